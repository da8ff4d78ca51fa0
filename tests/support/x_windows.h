// The four drawing windows as plain X windows on a test's own server, the engine started
// over them as the interactive mode starts it, and the read-back of what a window shows.
#ifndef KORVINDO_TEST_X_WINDOWS_H
#define KORVINDO_TEST_X_WINDOWS_H

#include <string>
#include <vector>

#include "bgs.h"

// The interface's canvases are this many pixels on a side.
constexpr int TEST_WINDOW_SIDE = 258;

// Opens the display and makes the four drawing windows as plain mapped windows, filling the
// display handles as the interface does. Returns nullptr when the display cannot be opened.
Display *open_test_windows(const std::string &display_name);

// Closes the display and clears the handles.
void close_test_windows(Display *dpy);

// Starts the engine over the open windows as the interactive mode does on the unit square:
// the transforms, 256 by 256 picture buffers holding `picture`, and the store. What the
// start-up prints is swallowed. False when a step fails.
bool start_interactive_engine(const char *picture);

// Releases the store, closes the display and sets the batch mode back.
void stop_interactive_engine(Display *dpy);

// The X pixel values of the w by h rectangle at column x, row y of `window`, row by row, read
// once the server has carried out every request sent before; empty when the window cannot be
// read back.
std::vector<unsigned long> read_back(Display *dpy, Window window, int x, int y, int w, int h);

#endif
