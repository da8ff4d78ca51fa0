// The four drawing windows made directly with Xlib, filling the display handles the way the
// interface does, the engine started and stopped over them, and the window read-back.
#include "x_windows.h"

#include <gtest/gtest.h>

#include "params.h"
#include "picture.h"
#include "vor.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

// Lays the windows out in a two-column grid 300 pixels apart: w=0 at (10,10), w=1 at (310,10), w=2
// at (10,310), w=3 at (310,310), each borderless on a white background.
Display *open_test_windows(const std::string &display_name)
{
  Display *dpy = XOpenDisplay(display_name.c_str());
  if (dpy == nullptr) return nullptr;
  const int screen = DefaultScreen(dpy);
  const Window root = RootWindow(dpy, screen);
  for (int w = 0; w < WIND_COUNT; w++) {
    WIND[w] = XCreateSimpleWindow(dpy, root, 10 + 300 * (w % 2), 10 + 300 * (w / 2),
                                  TEST_WINDOW_SIDE, TEST_WINDOW_SIDE, 0, BlackPixel(dpy, screen),
                                  WhitePixel(dpy, screen));
    XSelectInput(dpy, WIND[w], StructureNotifyMask);
    XMapWindow(dpy, WIND[w]);
    XEvent event;
    // Blocks until this window's MapNotify arrives, skipping other structure events, so later
    // drawing lands on a mapped window.
    do XWindowEvent(dpy, WIND[w], StructureNotifyMask, &event);
    while (event.type != MapNotify);
  }
  // The global handles are set only once all four windows are mapped; a failed open leaves them
  // untouched.
  display = dpy;
  screen_num = screen;
  display_depth = DefaultDepth(dpy, screen);
  return dpy;
}

void close_test_windows(Display *dpy)
{
  // A null display still clears the handles.
  if (dpy != nullptr) XCloseDisplay(dpy);
  display = nullptr;
  cms = nullptr;
}

bool start_interactive_engine(const char *picture)
{
  INTERACTIVE_MODE = TRUE;
  PICTURE_SIZE_X = PICTURE_SIZE_Y = 256;
  PIC_MIN_X = PIC_MIN_Y = WIN_MIN_X = WIN_MIN_Y = 0.0;
  PIC_MAX_X = PIC_MAX_Y = WIN_MAX_X = WIN_MAX_Y = 1.0;
  PIC_W = PIC_H = 1.0;
  testing::internal::CaptureStdout();
  const char *message = nullptr;
  // The && chain stops at the first failing step, yet the capture below is still ended and its
  // text discarded.
  const bool ok = Init_Graphics(WIN_MIN_X, WIN_MIN_Y, WIN_MAX_X, WIN_MAX_Y) == 0 &&
                  Init_Picture() == 0 && Load_Picture(picture, &message) &&
                  Init_Voronoi() == VOR_OK;
  testing::internal::GetCapturedStdout();
  return ok;
}

void stop_interactive_engine(Display *dpy)
{
  End_Voronoi();
  close_test_windows(dpy);
  INTERACTIVE_MODE = FALSE;
}

std::vector<unsigned long> read_back(Display *dpy, Window window, int x, int y, int w, int h)
{
  // Waits until the server has handled every earlier request, so the image shows all drawing sent
  // so far.
  XSync(dpy, False);
  std::vector<unsigned long> values;
  XImage *image = XGetImage(dpy, window, x, y, w, h, AllPlanes, ZPixmap);
  if (image == nullptr) return values;
  // Pixels are stored row by row, at index j*w+i.
  values.reserve(static_cast<size_t>(w) * h);
  for (int j = 0; j < h; j++)
    for (int i = 0; i < w; i++) values.push_back(XGetPixel(image, i, j));
  XDestroyImage(image);
  return values;
}
