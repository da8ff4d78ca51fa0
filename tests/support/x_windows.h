// The four drawing windows as plain X windows on a test's own server, and the engine started
// over them as the interactive mode starts it.
#ifndef KORVINDO_TEST_X_WINDOWS_H
#define KORVINDO_TEST_X_WINDOWS_H

#include <string>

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

#endif
