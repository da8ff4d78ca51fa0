// Windows whose content the server does not keep: what the X layer draws while a window is
// covered comes back at the expose, and the read-back for saving returns it; a window that
// was unmapped and mapped again (an iconified frame) comes back whole, whatever backing store
// the server offers.

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "bgs.h"
#include "params.h"
#include "picture.h"
#include "x_windows.h"
#include "xvfb.h"

// Xlib's macros (None, Bool, Status) would collide with the test framework's names.
#include <X11/Xlib.h>

namespace {

// A server of the test's own with the four windows in the handles. The windows ask for
// backing store, as the interface's canvases do, when `ask` is set.
class CoveredWindows {
 public:
  CoveredWindows(const std::vector<std::string> &options, bool ask, int depth = 24)
      : server_(depth, "1280x1024", options) {
    if (!server_.ok()) return;
    dpy_ = open_test_windows(server_.display());
    if (dpy_ == nullptr) return;
    for (int w = 0; w < WIND_COUNT; w++) {
      XSetWindowAttributes attributes;
      attributes.backing_store = ask ? Always : NotUseful;
      XChangeWindowAttributes(dpy_, WIND[w], CWBackingStore, &attributes);
      XSelectInput(dpy_, WIND[w], StructureNotifyMask | ExposureMask);
    }
    INTERACTIVE_MODE = TRUE;
    testing::internal::CaptureStdout();
    EXPECT_EQ(Init_Graphics(0.0, 0.0, 1.0, 1.0), 0);
    testing::internal::GetCapturedStdout();
  }
  ~CoveredWindows() { close_test_windows(dpy_); }
  bool ok() const { return dpy_ != nullptr; }

  // An unmanaged window over the whole of window `win`.
  void cover(int win) {
    XWindowAttributes a;
    XGetWindowAttributes(dpy_, WIND[win], &a);
    XSetWindowAttributes attributes;
    attributes.override_redirect = True;
    attributes.background_pixel = BlackPixel(dpy_, screen_num);
    cover_ = XCreateWindow(dpy_, RootWindow(dpy_, screen_num), a.x - 5, a.y - 5,
                           (unsigned)a.width + 10, (unsigned)a.height + 10, 0, CopyFromParent,
                           InputOutput, CopyFromParent, CWOverrideRedirect | CWBackPixel,
                           &attributes);
    XMapRaised(dpy_, cover_);
    XSync(dpy_, False);
  }

  // Takes the cover away; returns the exposed rectangles of window `win`, not yet repaired.
  std::vector<XExposeEvent> uncover(int win) {
    XDestroyWindow(dpy_, cover_);
    return exposures(win);
  }

  // Unmaps window `win` and maps it again, as an iconify and a deiconify do; returns the
  // exposed rectangles, not yet repaired.
  std::vector<XExposeEvent> unmap_and_map(int win) {
    XUnmapWindow(dpy_, WIND[win]);
    XMapWindow(dpy_, WIND[win]);
    XEvent event;
    do XWindowEvent(dpy_, WIND[win], StructureNotifyMask, &event);
    while (event.type != MapNotify);
    return exposures(win);
  }

  // The whole window as the server shows it.
  std::vector<unsigned long> shown(int win) {
    return read_back(dpy_, WIND[win], 0, 0, TEST_WINDOW_SIDE, TEST_WINDOW_SIDE);
  }

 private:
  std::vector<XExposeEvent> exposures(int win) {
    XSync(dpy_, False);
    std::vector<XExposeEvent> exposed;
    XEvent event;
    while (XCheckTypedWindowEvent(dpy_, WIND[win], Expose, &event)) exposed.push_back(event.xexpose);
    return exposed;
  }

  Xvfb server_;
  Display *dpy_ = nullptr;
  Window cover_ = 0;
};

// Every primitive once, in several greys, a far segment cut to the window among them.
void draw_scene(int win) {
  clear_x_window(win);
  draw_x_point(win, 3, 4, 0);
  draw_x_line(win, 10, 10, 200, 60, 128);
  draw_x_line(win, 20, 240, 20 + 640000, 240 - 320000, 0);
  draw_x_rectangle(win, 30, 100, 90, 140, 64);
  draw_x_circle(win, 150, 150, 40, 0);
  draw_x_string(win, 60, 220, "covered", 200);
  flush_x_request_buffer();
}

int at(int x, int y) { return y * TEST_WINDOW_SIDE + x; }

TEST(XsrvCopies, DrawingWhileCoveredComesBackAtTheExpose) {
  CoveredWindows x({"-bs"}, true);
  ASSERT_TRUE(x.ok());
  ASSERT_NE(x_window_content(WIND_SAMPLES), WIND[WIND_SAMPLES]);
  draw_scene(WIND_PICTURE);
  const std::vector<unsigned long> want = x.shown(WIND_PICTURE);
  ASSERT_EQ(want.size(), (size_t)TEST_WINDOW_SIDE * TEST_WINDOW_SIDE);
  ASSERT_EQ(want[at(3, 4)], pixel[0]);

  // Drawn over older content, all of it while covered.
  x.cover(WIND_SAMPLES);
  draw_x_line(WIND_SAMPLES, 0, 0, 257, 257, 0);
  draw_scene(WIND_SAMPLES);
  const std::vector<XExposeEvent> exposed = x.uncover(WIND_SAMPLES);
  ASSERT_FALSE(exposed.empty());
  // The server itself kept nothing: the window shows its background until repaired.
  EXPECT_NE(x.shown(WIND_SAMPLES), want);
  for (const XExposeEvent &e : exposed)
    expose_x_window(WIND_SAMPLES, e.x, e.y, e.width, e.height);
  EXPECT_EQ(x.shown(WIND_SAMPLES), want);
}

TEST(XsrvCopies, ReadBackReturnsWhatWasDrawnWhileCovered) {
  CoveredWindows x({"-bs"}, true);
  ASSERT_TRUE(x.ok());
  std::vector<double> pic((size_t)PICTURE_SIZE_X * PICTURE_SIZE_Y, 0.5);
  x.cover(WIND_SAMPLES);
  draw_x_point(WIND_SAMPLES, 7, 9, 0);
  clear_x_window(WIND_SAMPLES);
  draw_x_line(WIND_SAMPLES, 0, 100, 253, 100, 0);
  draw_x_point(WIND_SAMPLES, 40, 41, 0);
  draw_x_point(WIND_SAMPLES, 41, 41, 255);
  ASSERT_EQ(copy_BW_window_to_picture_buffer(WIND_SAMPLES, pic.data()), TRUE);
  for (int i = 0; i < 254; i++)
    for (int j = 0; j < 254; j++) {
      const bool black = j == 100 || (i == 40 && j == 41);
      ASSERT_EQ(Get_Pixel_Gray_Level(pic.data(), i, j), black ? 1.0 : 0.0) << i << "," << j;
    }
  EXPECT_EQ(Get_Pixel_Gray_Level(pic.data(), 254, 100), 0.5);
  EXPECT_EQ(Get_Pixel_Gray_Level(pic.data(), 100, 255), 0.5);
}

// Every window has a copy, whatever backing store the server offers and the windows ask for,
// and an unmapped and mapped window is put back from it. The server's default keeps a
// window's content only while it is mapped; "+bs" keeps it always, but no server promises
// to. Each case is a test of its own: the X layer is set up once per process, as in the
// program.
struct CopyCase {
  const char *name;
  std::vector<std::string> options;
  bool ask;
  int depth = 24;
};

void PrintTo(const CopyCase &c, std::ostream *os) { *os << c.name; }

class XsrvCopyCases : public testing::TestWithParam<CopyCase> {};

TEST_P(XsrvCopyCases, EveryWindowHasACopyAndComesBackFromItWhenMappedAgain) {
  const CopyCase &c = GetParam();
  CoveredWindows x(c.options, c.ask, c.depth);
  ASSERT_TRUE(x.ok());
  for (int w = 0; w < WIND_COUNT; w++)
    EXPECT_NE(x_window_content(w), WIND[w]) << "window " << w;
  draw_scene(WIND_RESTORE);
  const std::vector<unsigned long> want = x.shown(WIND_RESTORE);
  ASSERT_EQ(want[at(3, 4)], pixel[0]);
  for (const XExposeEvent &e : x.unmap_and_map(WIND_RESTORE))
    expose_x_window(WIND_RESTORE, e.x, e.y, e.width, e.height);
  EXPECT_EQ(x.shown(WIND_RESTORE), want);
}

INSTANTIATE_TEST_SUITE_P(XsrvCopies, XsrvCopyCases,
                         testing::Values(CopyCase{"DefaultAsked", {}, true},
                                         CopyCase{"DefaultNotAsked", {}, false},
                                         CopyCase{"AlwaysAsked", {"+bs"}, true},
                                         CopyCase{"NoneAsked", {"-bs"}, true},
                                         CopyCase{"Depth16DefaultAsked", {}, true, 16},
                                         CopyCase{"Depth16AlwaysAsked", {"+bs"}, true, 16}),
                         [](const testing::TestParamInfo<CopyCase> &param_info) {
                           return std::string(param_info.param.name);
                         });

}  // namespace
