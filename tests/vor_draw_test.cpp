// The drawing of samples and of the Voronoi diagram during a sampling run in the diagram
// mode, read back from the samples window of an X server of the test's own.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "bgs.h"
#include "params.h"
#include "picture.h"
#include "vor.h"
#include "x_windows.h"
#include "xvfb.h"

// Xlib's macros (None, Bool, Status) would collide with the test framework's names.
#include <X11/Xlib.h>

namespace {


// An X server with the four windows in the handles, as the interface makes them, and the
// engine started in interactive mode on the unit square.
class DiagramWindow : public ::testing::Test {
 protected:
  void SetUp() override
  {
    ASSERT_TRUE(server_.ok());
    dpy_ = open_test_windows(server_.display());
    ASSERT_NE(dpy_, nullptr);

    ASSERT_TRUE(start_interactive_engine("demo1"));
  }

  void TearDown() override
  {
    stop_interactive_engine(dpy_);
  }

  // Window 1 as it is now: true where a pixel is black.
  std::vector<bool> black_pixels()
  {
    const std::vector<unsigned long> values = read_back(dpy_, WIND[WIND_SAMPLES], 0, 0, 256, 256);
    std::vector<bool> black(256 * 256, false);
    if (values.empty()) {
      ADD_FAILURE() << "window 1 cannot be read back";
      return black;
    }
    for (size_t k = 0; k < black.size(); k++) black[k] = values[k] == pixel[0];
    return black;
  }

  Xvfb server_;
  Display *dpy_ = nullptr;
};

bool black_at(const std::vector<bool> &black, double wx, double wy)
{
  int x = X_wtos(wx), y = Y_wtos(wy);
  return x >= 0 && x < 256 && y >= 0 && y < 256 && black[y * 256 + x];
}

// True when the pixel of the point or one of its eight neighbours is black: a thin line
// passes within half a pixel of its ideal course.
bool black_near(const std::vector<bool> &black, double wx, double wy)
{
  int x0 = X_wtos(wx), y0 = Y_wtos(wy);
  for (int dy = -1; dy <= 1; dy++)
    for (int dx = -1; dx <= 1; dx++) {
      int x = x0 + dx, y = y0 + dy;
      if (x >= 0 && x < 256 && y >= 0 && y < 256 && black[y * 256 + x])
        return true;
    }
  return false;
}

TEST_F(DiagramWindow, DiagramModeDrawsTheNewSamplesAndTheirEdgesInBlack)
{
  Clear_Window(WIND_SAMPLES);
  testing::internal::CaptureStdout();
  ASSERT_EQ(Build_Voronoi(300, 0, nullptr, MODE_VORONOI_DIAGRAM), VOR_OK) << Last_Vor_Errmsg();
  testing::internal::GetCapturedStdout();
  const std::vector<bool> drawn = black_pixels();

  // Every sample dot of the run; a later erased edge may whiten a few of them.
  int samples = 0, dots = 0;
  for (int s = 9; s < NEXT_SP; s++, samples++)
    dots += black_at(drawn, SP[s].x, SP[s].y);
  EXPECT_EQ(samples, 300);
  EXPECT_GE(dots, samples * 97 / 100) << dots << " of " << samples << " sample dots are black";

  // Every node of the diagram inside the picture is painted, and its edges run through the
  // midpoints between it and its neighbours inside the picture.
  int nodes = 0, painted = 0, edges = 0, edges_seen = 0;
  for (int n = 5; n < NEXT_VD; n++) {
    const VorNode &v = VD[n];
    if (v.type != VD_NODE || !In_Picture(v.x, v.y))
      continue;
    nodes++;
    painted += v.pf == TRUE;
    for (int i = 1; i <= 3; i++) {
      const VorNode &m = VD[v.nv[i]];
      if (!In_Picture(m.x, m.y))
        continue;
      edges++;
      edges_seen += black_near(drawn, (v.x + m.x) / 2, (v.y + m.y) / 2);
    }
  }
  EXPECT_EQ(painted, nodes);
  EXPECT_GT(edges, 600);
  EXPECT_GE(edges_seen, edges * 98 / 100) << edges_seen << " of " << edges << " edges";

  // What the run left is the diagram of now: drawn afresh, it covers nearly every black
  // pixel of the incremental drawing (erasures repaint exactly the lines they drew).
  Clear_Window(WIND_SAMPLES);
  Draw_Voronoi();
  const std::vector<bool> fresh = black_pixels();
  int black = 0, stale = 0;
  for (int p = 0; p < 256 * 256; p++) {
    black += drawn[p];
    stale += drawn[p] && !fresh[p];
  }
  EXPECT_GT(black, 2000);
  EXPECT_LE(stale, black / 200) << stale << " of " << black << " black pixels are stale";
}

TEST_F(DiagramWindow, StartDiagramIsDrawnOnceAndSamplesOnlyModeDrawsNoEdges)
{
  Clear_Window(WIND_SAMPLES);
  Draw_Voronoi();
  for (int n = 5; n <= 14; n++)
    EXPECT_EQ(VD[n].pf, TRUE) << n;
  EXPECT_EQ(VD[1].pf, FALSE);
  std::vector<bool> before = black_pixels();
  Draw_From_Last_Node();  // everything is painted: nothing more is drawn
  EXPECT_EQ(black_pixels(), before);
  // The corners of the picture and the two diagonals of the start diagram's centre pair.
  EXPECT_TRUE(before[0]);
  EXPECT_TRUE(before[255 * 256 + 255]);
  EXPECT_TRUE(black_near(before, 0.5, 0.75));

  ASSERT_EQ(Reset_DB(), VOR_OK);
  Clear_Window(WIND_SAMPLES);
  testing::internal::CaptureStdout();
  ASSERT_EQ(Build_Voronoi(100, 0, nullptr, MODE_SAMPLES_ONLY), VOR_OK) << Last_Vor_Errmsg();
  testing::internal::GetCapturedStdout();
  std::vector<bool> dots = black_pixels();
  int black = 0, on_samples = 0;
  for (int p = 0; p < 256 * 256; p++)
    black += dots[p];
  for (int s = 5; s < NEXT_SP; s++)
    on_samples += black_at(dots, SP[s].x, SP[s].y);
  EXPECT_EQ(on_samples, 104);
  EXPECT_LE(black, 104);  // one pixel per sample, the corners included, and no edges
  EXPECT_GE(black, 100);
}

}  // namespace
