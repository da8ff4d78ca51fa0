// The X drawing layer against a real X server of the test's own: the grey colour map, the
// one-bit case, and where points, lines, rectangles and circles land.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "bgs.h"
#include "params.h"
#include "x_windows.h"
#include "xvfb.h"

// Xlib's macros (None, Bool, Status) would collide with the test framework's names.
#include <X11/Xlib.h>

namespace {


// An X server with four mapped plain windows in the handles, as the interface fills them.
class XLayer {
 public:
  explicit XLayer(int depth) : server_(depth) {
    if (!server_.ok()) return;
    dpy_ = open_test_windows(server_.display());
  }
  ~XLayer() {
    close_test_windows(dpy_);
  }
  bool ok() const { return dpy_ != nullptr; }

  // Init_Graphics on the default window in interactive mode; returns what it printed.
  std::string init_graphics() {
    INTERACTIVE_MODE = TRUE;
    testing::internal::CaptureStdout();
    EXPECT_EQ(Init_Graphics(0.0, 0.0, 1.0, 1.0), 0);
    return testing::internal::GetCapturedStdout();
  }

  unsigned long pixel_at(int win, int x, int y) {
    const std::vector<unsigned long> values = read_back(dpy_, WIND[win], x, y, 1, 1);
    EXPECT_EQ(values.size(), 1u);
    return values.empty() ? ~0UL : values[0];
  }
  bool drawn(int win, int x, int y, int color) { return pixel_at(win, x, y) == pixel[color]; }
  unsigned long white() const { return WhitePixel(dpy_, screen_num); }

  // The 16-bit red, green and blue of an X pixel value.
  XColor color_of(unsigned long value) {
    XColor c;
    c.pixel = value;
    XQueryColor(dpy_, DefaultColormap(dpy_, screen_num), &c);
    return c;
  }

 private:
  Xvfb server_;
  Display *dpy_ = nullptr;
};

// Entry i of the colour map segment holds floor(255 i / 256) on each channel.
void expect_grey_segment(XLayer &x) {
  ASSERT_NE(cms, nullptr);
  for (int i = 0; i < 256; i++) {
    EXPECT_EQ(pixel[i], cms->pixel_of[i]);
    const XColor c = x.color_of(pixel[i]);
    const unsigned short want = (unsigned short)((255 * i / 256) * 257);
    EXPECT_EQ(c.red, want) << "entry " << i;
    EXPECT_EQ(c.green, want) << "entry " << i;
    EXPECT_EQ(c.blue, want) << "entry " << i;
  }
  EXPECT_EQ(pixel[0], pixel[1]);
  EXPECT_EQ(x.color_of(pixel[128]).red, 127 * 257);
  EXPECT_EQ(x.color_of(pixel[255]).red, 254 * 257);
}

TEST(XsrvDepth24, InitReportsTheScreenAndAllocatesTheGreys) {
  XLayer x(24);
  ASSERT_TRUE(x.ok());
  EXPECT_EQ(x.init_graphics(),
            "Allocated 256 colors\n"
            "min_sx is 0 and max_sx is 255\n"
            "min_sy is 0 and max_sy is 255\n"
            "sx_range is 256\n"
            "sy_range is 256\n"
            "max color is 255\n"
            "pixel_width  is 0.00392157\n"
            "pixel_height is 0.00392157\n");
  EXPECT_EQ(max_sx, 255);
  EXPECT_EQ(max_sy, 255);
  EXPECT_EQ(max_sc, 255);
  expect_grey_segment(x);
}

TEST(XsrvDepth24, PrimitivesLandOnTheirPixelsInTheirColour) {
  XLayer x(24);
  ASSERT_TRUE(x.ok());
  x.init_graphics();

  // A dot at the window's centre: column trunc(127.5), row 255 - 127.
  Dot(WIND_SAMPLES, 0.5, 0.5, 0.0, 7);
  // A line along row 20 from column 10 to 30, in grey 0.5 (colour index 128).
  Segment(WIND_SAMPLES, X_stow(10), Y_stow(20), X_stow(30), Y_stow(20), 0.5, 2, 3);
  // The outline at (10, 40) of width 20 and height 5.
  draw_x_rectangle(WIND_RESTORE, 10, 40, 30, 45, C_wtos(0.25));
  // A circle of radius 5 round (100, 100).
  draw_x_circle(WIND_DEBUG, 100, 100, 5, C_wtos(0.0));
  Update_Display();

  EXPECT_TRUE(x.drawn(WIND_SAMPLES, 127, 128, 0));
  for (const auto &p : {std::pair<int, int>{126, 128}, {128, 128}, {127, 127}, {127, 129}})
    EXPECT_EQ(x.pixel_at(WIND_SAMPLES, p.first, p.second), x.white());

  for (int col = 10; col <= 30; col++) EXPECT_TRUE(x.drawn(WIND_SAMPLES, col, 20, 128)) << col;
  EXPECT_EQ(x.pixel_at(WIND_SAMPLES, 9, 20), x.white());
  EXPECT_EQ(x.pixel_at(WIND_SAMPLES, 31, 20), x.white());
  EXPECT_EQ(x.pixel_at(WIND_SAMPLES, 20, 21), x.white());
  EXPECT_EQ(x.color_of(pixel[128]).red, 127 * 257);

  for (int col = 10; col <= 30; col++) {
    EXPECT_TRUE(x.drawn(WIND_RESTORE, col, 40, 64)) << col;
    EXPECT_TRUE(x.drawn(WIND_RESTORE, col, 45, 64)) << col;
  }
  for (int row = 40; row <= 45; row++) {
    EXPECT_TRUE(x.drawn(WIND_RESTORE, 10, row, 64)) << row;
    EXPECT_TRUE(x.drawn(WIND_RESTORE, 30, row, 64)) << row;
  }
  EXPECT_EQ(x.pixel_at(WIND_RESTORE, 20, 42), x.white());
  EXPECT_EQ(x.pixel_at(WIND_RESTORE, 31, 40), x.white());
  EXPECT_EQ(x.pixel_at(WIND_RESTORE, 10, 46), x.white());

  // The arc fills its box at (95, 95) of side 11: it touches every side, the centre is empty.
  int left = 1000, right = -1, top = 1000, bottom = -1;
  for (int row = 85; row <= 115; row++)
    for (int col = 85; col <= 115; col++)
      if (x.pixel_at(WIND_DEBUG, col, row) != x.white()) {
        EXPECT_TRUE(x.drawn(WIND_DEBUG, col, row, 0));
        left = std::min(left, col);
        right = std::max(right, col);
        top = std::min(top, row);
        bottom = std::max(bottom, row);
      }
  EXPECT_EQ(left, 95);
  EXPECT_EQ(top, 95);
  EXPECT_EQ(right, 95 + 11);
  EXPECT_EQ(bottom, 95 + 11);
  EXPECT_EQ(x.pixel_at(WIND_DEBUG, 100, 100), x.white());

  Clear_Window(WIND_SAMPLES);
  EXPECT_EQ(x.pixel_at(WIND_SAMPLES, 127, 128), x.white());
  EXPECT_EQ(x.pixel_at(WIND_SAMPLES, 20, 20), x.white());
}

// An edge towards a node at infinity: its far end lies 640000 pixels away, far beyond the 16
// bits of an X request; it must be drawn up to the window's edge, in its own direction.
TEST(XsrvDepth24, FarSegmentIsCutToTheWindowInItsDirection) {
  XLayer x(24);
  ASSERT_TRUE(x.ok());
  x.init_graphics();
  draw_x_line(WIND_SAMPLES, 50, 50, 50 + 640000, 50 + 320000, 0);
  draw_x_line(WIND_SAMPLES, -640000, 200, 640000, 200, 0);
  Update_Display();

  // Slope 1/2 down and right from (50, 50), up to the last column.
  for (int col : {50, 100, 180, 250, TEST_WINDOW_SIDE - 1}) {
    const int row = 50 + (col - 50) / 2;
    EXPECT_TRUE(x.drawn(WIND_SAMPLES, col, row, 0) || x.drawn(WIND_SAMPLES, col, row + 1, 0))
        << "column " << col;
  }
  // Coordinates wrapped to 16 bits would have sent it up and to the left instead.
  for (int col = 0; col < 50; col++)
    for (int row = 0; row < 50; row++) ASSERT_EQ(x.pixel_at(WIND_SAMPLES, col, row), x.white());
  // Both ends far out: the whole row across the window.
  for (int col = 0; col < TEST_WINDOW_SIDE; col++) EXPECT_TRUE(x.drawn(WIND_SAMPLES, col, 200, 0));

  // The same through the world transforms: the default node at infinity lies at 2500.
  Segment(WIND_RESTORE, 0.5, 0.5, INFINITE, 0.5, 0.0, 1, 1);
  Update_Display();
  EXPECT_EQ(X_wtos(INFINITE), 637500);
  for (int col = 127; col < TEST_WINDOW_SIDE; col++) EXPECT_TRUE(x.drawn(WIND_RESTORE, col, 128, 0));
  EXPECT_EQ(x.pixel_at(WIND_RESTORE, 126, 128), x.white());
}

TEST(XsrvDepth24, OneBitDisplayUsesBlackAndWhite) {
  XLayer x(24);
  ASSERT_TRUE(x.ok());
  display_depth = 1;
  cms = nullptr;
  const std::string out = x.init_graphics();
  EXPECT_EQ(out.rfind("Display  had depth 1. Using black and white colors only...\n", 0), 0u);
  EXPECT_EQ(out.find("Allocated"), std::string::npos);
  EXPECT_EQ(max_sx, 255);
  EXPECT_EQ(max_sy, 255);
  EXPECT_EQ(max_sc, 1);
  EXPECT_EQ(pixel[0], BlackPixel(display, screen_num));
  EXPECT_EQ(pixel[1], WhitePixel(display, screen_num));
  EXPECT_EQ(pixel[2], 0UL);
  EXPECT_EQ(cms, nullptr);
  EXPECT_EQ(C_wtos(0.49), 0);
  EXPECT_EQ(C_wtos(0.5), 1);

  Segment(WIND_DEBUG, X_stow(0), Y_stow(10), X_stow(40), Y_stow(10), 0.3, 1, 1);
  Dot(WIND_DEBUG, X_stow(20), Y_stow(10), 0.7, 1);
  Update_Display();
  EXPECT_EQ(x.pixel_at(WIND_DEBUG, 19, 10), BlackPixel(display, screen_num));
  EXPECT_EQ(x.pixel_at(WIND_DEBUG, 20, 10), WhitePixel(display, screen_num));
}

TEST(XsrvDepth8, GreysAndDrawingOnAColormappedDisplay) {
  XLayer x(8);
  if (!x.ok() || display_depth != 8) GTEST_SKIP() << "the X server offers no depth 8";
  x.init_graphics();
  // The server's default colormap has fewer free cells than there are greys: each entry
  // holds its own grey where a cell was free, and otherwise the closest colour the colormap
  // holds.
  ASSERT_NE(cms, nullptr);
  std::vector<XColor> cells(DefaultVisual(display, screen_num)->map_entries);
  for (size_t k = 0; k < cells.size(); k++) cells[k].pixel = k;
  XQueryColors(display, DefaultColormap(display, screen_num), cells.data(), (int)cells.size());
  int exact = 0;
  for (int i = 0; i < 256; i++) {
    const long want = (255 * i / 256) * 257;
    auto distance = [want](const XColor &c) {
      return std::labs(c.red - want) + std::labs(c.green - want) + std::labs(c.blue - want);
    };
    const long got = distance(x.color_of(pixel[i]));
    if (got == 0) exact++;
    for (const XColor &cell : cells)
      ASSERT_LE(got, distance(cell)) << "entry " << i << " cell " << cell.pixel;
  }
  EXPECT_GE(exact, 128);
  EXPECT_EQ(pixel[0], pixel[1]);
  Dot(WIND_PICTURE, X_stow(5), Y_stow(6), 0.5, 1);
  Update_Display();
  EXPECT_TRUE(x.drawn(WIND_PICTURE, 5, 6, 128));
  EXPECT_EQ(x.pixel_at(WIND_PICTURE, 6, 6), x.white());
}

}  // namespace
