#include "x_windows.h"

#include <X11/Xlib.h>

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
    do XWindowEvent(dpy, WIND[w], StructureNotifyMask, &event);
    while (event.type != MapNotify);
  }
  display = dpy;
  screen_num = screen;
  display_depth = DefaultDepth(dpy, screen);
  return dpy;
}

void close_test_windows(Display *dpy)
{
  if (dpy != nullptr) XCloseDisplay(dpy);
  display = nullptr;
  cms = nullptr;
}
