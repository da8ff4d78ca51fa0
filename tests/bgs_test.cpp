// The world, screen and colour transforms on the batch screen (the picture's own size, 256
// colour indices, no display).

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "bgs.h"
#include "params.h"

namespace {

// Batch screen of a w by h picture with the batch geometry: the longer side is 1.0.
void batch_screen(int w, int h) {
  INTERACTIVE_MODE = FALSE;
  PICTURE_SIZE_X = w;
  PICTURE_SIZE_Y = h;
  const int m = w > h ? w : h;
  testing::internal::CaptureStdout();
  ASSERT_EQ(Init_Graphics(0.0, 0.0, (double)w / m, (double)h / m), 0);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");  // batch mode prints nothing
}

TEST(Bgs, WindowBoundsLandOnFirstAndLastColumnAndRow) {
  for (int side : {2, 3, 100, 256, 257, 512}) {
    batch_screen(side, side);
    EXPECT_EQ(X_wtos(0.0), 0) << side;
    EXPECT_EQ(X_wtos(1.0), side - 1) << side;
    EXPECT_EQ(Y_wtos(1.0), 0) << side;
    EXPECT_EQ(Y_wtos(0.0), side - 1) << side;
  }
  batch_screen(100, 50);
  EXPECT_EQ(Y_wtos(0.5), 0);
  EXPECT_EQ(Y_wtos(0.0), 49);
  EXPECT_EQ(X_wtos(1.0), 99);
}

TEST(Bgs, BatchScreenIsThePictureWithIdentityPixels) {
  PICTURE_SIZE_X = 100;
  PICTURE_SIZE_Y = 50;
  INTERACTIVE_MODE = FALSE;
  display = nullptr;  // no X call may be made
  int maxx = -1, maxy = -1, maxc = -1;
  EXPECT_EQ(get_x_window_attr(&maxx, &maxy, &maxc), TRUE);
  EXPECT_EQ(maxx, 99);
  EXPECT_EQ(maxy, 49);
  EXPECT_EQ(maxc, 255);
  EXPECT_EQ(pixel[17], 17UL);
  EXPECT_EQ(pixel[255], 255UL);
  EXPECT_EQ(cms, nullptr);
}

TEST(Bgs, DefaultScreenTransformsAndPixelCentres) {
  batch_screen(256, 256);  // the geometry of the interactive default window
  EXPECT_EQ(sx_range, 256);
  EXPECT_EQ(sy_range, 256);
  EXPECT_EQ(pixel_width, 1.0 / 255);
  EXPECT_EQ(X_wtos(0.5), 127);
  EXPECT_EQ(Y_wtos(0.5), 128);
  EXPECT_EQ(X_stow(0), 0.5 / 255);
  EXPECT_EQ(X_stow(255), 255.5 / 255);
  EXPECT_EQ(Y_stow(255), 0.5 / 255);
  for (int n = 0; n <= 255; n++) {
    EXPECT_EQ(X_wtos(X_stow(n)), n);
    EXPECT_EQ(Y_wtos(Y_stow(n)), n);
  }
  // Less than one step outside still gives the first column and the last row (truncation
  // toward zero); farther out the transforms leave the screen.
  EXPECT_EQ(X_wtos(-0.5 / 255), 0);
  EXPECT_EQ(Y_wtos(-0.5 / 255), 255);
  EXPECT_EQ(X_wtos(-1.5 / 255), -1);
  EXPECT_EQ(X_wtos(2500.0), 637500);  // a node at infinity
  // Values no int can hold are kept within range rather than overflowing.
  EXPECT_EQ(X_wtos(1e300), 1 << 30);
  EXPECT_EQ(X_wtos(-1e300), -(1 << 30));
  EXPECT_EQ(X_wtos(std::nan("")), 0);
}

TEST(Bgs, ColourIndicesAndBands) {
  batch_screen(256, 256);
  EXPECT_EQ(color_range, 256);
  EXPECT_EQ(color_width, 1.0 / 256);
  struct Case {
    double gray;
    int color;
  };
  const double inf = std::numeric_limits<double>::infinity();
  for (const Case &c : {Case{1.0, 255}, {0.999, 255}, {0.5, 128}, {1.0 / 256, 1}, {-0.1, 0},
                        {1.7, 255}, {0.0, 0}, {std::nan(""), 0}, {inf, 255}, {-inf, 0}})
    EXPECT_EQ(C_wtos(c.gray), c.color) << c.gray;
  EXPECT_EQ(C_stow(0), 0.001953125);
  EXPECT_EQ(C_stow(255), 0.998046875);

  // A one-bit display: two colour indices split at 0.5.
  max_sc = 1;
  color_range = 2;
  color_width = 0.5;
  EXPECT_EQ(C_wtos(0.49), 0);
  EXPECT_EQ(C_wtos(0.5), 1);
  EXPECT_EQ(C_wtos(1.0), 1);
}

TEST(Bgs, EmptyOrInvertedWindowIsRefused) {
  batch_screen(100, 100);
  EXPECT_EQ(Init_Graphics(0, 0, 0, 1), 255);
  EXPECT_EQ(Init_Graphics(0, 1, 1, 1), 255);
  EXPECT_EQ(Init_Graphics(1, 0, 0, 1), 255);
  EXPECT_EQ(max_wx, 1.0);  // nothing stored
  EXPECT_EQ(max_sx, 99);
}

TEST(Bgs, PixelTestsAndBounds) {
  batch_screen(100, 100);
  EXPECT_EQ(Same_X_Pixel(0.1, 0.0, 0.1, 0.9), 1);
  EXPECT_EQ(Same_Y_Pixel(0.0, 0.1, 0.9, 0.1), 1);
  EXPECT_EQ(Same_Pixel(0.1, 0.0, 0.1, 0.9), 0);
  EXPECT_EQ(Same_Pixel(X_stow(40), Y_stow(7), X_stow(40) + 0.4 / 99, Y_stow(7) - 0.4 / 99), 1);
  EXPECT_EQ(Same_Pixel(X_stow(40), Y_stow(7), X_stow(40) + 0.6 / 99, Y_stow(7)), 0);
  EXPECT_EQ(Same_Pixel(X_stow(40), Y_stow(7), X_stow(40), Y_stow(7) - 0.6 / 99), 0);
  EXPECT_EQ(In_Screen(0, 0), 1);
  EXPECT_EQ(In_Screen(99, 99), 1);
  EXPECT_EQ(In_Screen(100, 0), 0);
  EXPECT_EQ(In_Screen(0, -1), 0);
  double dx = 0, dy = 0;
  Grid_Delta(&dx, &dy);
  EXPECT_EQ(dx, 1.0 / 99);
  EXPECT_EQ(dy, 1.0 / 99);

  int b[4] = {-1, -1, -1, -1};
  testing::internal::CaptureStdout();
  Load_Bounds(&b[0], &b[1], &b[2], &b[3]);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "Loading Bounds...\n1...\n2...\n3...\nLoading Bounds finised ...\n");
  EXPECT_EQ(b[0], 0);
  EXPECT_EQ(b[1], 0);
  EXPECT_EQ(b[2], 99);
  EXPECT_EQ(b[3], 99);
}

}  // namespace
