// The error displays, the histograms and the window read-back, drawn into the four windows of
// an X server of the test's own and read back pixel by pixel.
#include <gtest/gtest.h>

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

const int SIDE = 256;

class PictureDisplay : public ::testing::Test {
 protected:
  void SetUp() override
  {
    ASSERT_TRUE(server_.ok());
    dpy_ = open_test_windows(server_.display());
    ASSERT_NE(dpy_, nullptr);
    ASSERT_TRUE(start_interactive_engine("!0.5"));
    fill(restored_picture, 0.5);
  }

  void TearDown() override
  {
    stop_interactive_engine(dpy_);
  }

  static void fill(double *pic, double grey)
  {
    for (int j = 0; j < SIDE; j++)
      for (int i = 0; i < SIDE; i++) Set_Pixel_Gray_Level(pic, i, j, grey);
  }

  // The X pixel values of a window's drawing area, row by row.
  std::vector<unsigned long> window(int win)
  {
    std::vector<unsigned long> values = read_back(dpy_, WIND[win], 0, 0, SIDE, SIDE);
    if (values.empty()) ADD_FAILURE() << "window " << win << " cannot be read back";
    return values;
  }

  // The pixels of a rectangle of the window.
  std::vector<unsigned long> part(int win, int x0, int y0, int x1, int y1)
  {
    const std::vector<unsigned long> all = window(win);
    std::vector<unsigned long> values;
    for (int j = y0; j <= y1; j++)
      for (int i = x0; i <= x1; i++) values.push_back(all[j * SIDE + i]);
    return values;
  }

  // The scale label as the histogram draws it, rendered alone in window 2 for comparison.
  std::vector<unsigned long> label_alone(const char *text)
  {
    Clear_Window(WIND_RESTORE);
    Text(WIND_RESTORE, 128 - 8 * (int)std::string(text).size(), 10, text, 0.4);
    return part(WIND_RESTORE, 80, 0, 125, 12);
  }

  std::vector<unsigned long> label_shown() { return part(WIND_DEBUG, 80, 0, 125, 12); }

  // The highest row that the bar of a bin reaches in its column.
  int bar_top(int bin)
  {
    const int column = X_wtos((double)bin / 520);
    const std::vector<unsigned long> w = window(WIND_DEBUG);
    int top = SIDE;
    for (int j = SIDE - 1; j >= 0; j--)
      if (w[j * SIDE + column] == pixel[0]) top = j;
    return top;
  }

  Xvfb server_;
  Display *dpy_ = nullptr;
};

TEST_F(PictureDisplay, EqualPicturesShowNoErrorAnywhere)
{
  Draw_Diff_Picture();
  for (unsigned long v : window(WIND_DEBUG)) ASSERT_EQ(v, pixel[0]);
  testing::internal::CaptureStdout();
  Draw_Error(1);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "% marked pixels =  0.000\n");
  for (unsigned long v : window(WIND_DEBUG)) ASSERT_EQ(v, pixel[0]);
  // Every count in the zero bin: the scale is the least one, 1000.
  Draw_Error_Histogram();
  EXPECT_EQ(label_shown(), label_alone("1000"));
}

TEST_F(PictureDisplay, OneWrongPixelIsMarkedWithItsError)
{
  Set_Pixel_Gray_Level(the_picture, 10, 20, 1.0);
  Set_Pixel_Gray_Level(restored_picture, 10, 20, 0.0);
  Draw_Diff_Picture();
  std::vector<unsigned long> w = window(WIND_DEBUG);
  EXPECT_EQ(w[20 * SIDE + 10], pixel[255]);
  EXPECT_EQ(w[20 * SIDE + 11], pixel[0]);
  testing::internal::CaptureStdout();
  Draw_Error(255);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "% marked pixels =  0.002\n");
  w = window(WIND_DEBUG);
  EXPECT_EQ(w[20 * SIDE + 10], pixel[C_wtos(1.0)]);
  EXPECT_EQ(w[21 * SIDE + 10], pixel[0]);
}

TEST_F(PictureDisplay, ErrorHistogramScaleIsOneBelowTheLargestNonzeroBin)
{
  // 1500 pixels with error 3 and 1200 with error -2 give the scale 1499.
  int n = 0;
  for (int j = 0; j < SIDE && n < 2700; j++)
    for (int i = 0; i < SIDE && n < 2700; i++, n++)
      Set_Pixel_Gray_Level(restored_picture, i, j, n < 1500 ? (128 - 3) / 256.0 : (128 + 2) / 256.0);
  Draw_Error_Histogram();
  EXPECT_EQ(label_shown(), label_alone("1499"));
  EXPECT_NE(label_shown(), label_alone("1500"));
  // The axis and the centre line.
  const std::vector<unsigned long> w = window(WIND_DEBUG);
  for (int i = 0; i < SIDE; i++) EXPECT_EQ(w[243 * SIDE + i], pixel[0]) << i;
  for (int j = 0; j < SIDE; j++) EXPECT_EQ(w[j * SIDE + 127], pixel[0]) << j;
  // The bar of error -2 rises 0.9 * 1200 / 1499 above the axis.
  EXPECT_EQ(bar_top(258), Y_wtos(0.05 + 0.9 * 1200 / 1499));
}

TEST_F(PictureDisplay, SampleHistogramsAndMarksOfTheStartDiagram)
{
  // No placed sample: the least scale 256, and a share of 0 on the grey ground.
  Draw_Prediction_Error_Histogram();
  EXPECT_EQ(label_shown(), label_alone("256"));
  testing::internal::CaptureStdout();
  Draw_Samples_Error(10);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "Number of samples with error is : 0 ( 0.000%)\n");
  for (unsigned long v : window(WIND_DEBUG)) ASSERT_EQ(v, pixel[C_wtos(0.6)]);

  // Prediction errors 0, 0, 3, 3, 3, -2: the scale is 2, drawn as 256.
  const int deltas[] = {0, 0, 3, 3, 3, -2};
  for (int k = 0; k < 6; k++) {
    SP[9 + k] = SP[5];
    SP[9 + k].delta = deltas[k];
  }
  const int saved_next_sp = NEXT_SP;
  NEXT_SP = 15;
  Draw_Prediction_Error_Histogram();
  EXPECT_EQ(label_shown(), label_alone("256"));
  EXPECT_EQ(bar_top(263), Y_wtos(0.05 + 0.9 * 3 / 256));
  NEXT_SP = saved_next_sp;
  Histogram(300, std::vector<int>(HISTOGRAM_BINS, 0).data());
  EXPECT_EQ(label_shown(), label_alone("300"));
}

TEST_F(PictureDisplay, ReadBackTurnsBlackIntoWhiteAndKeepsTheLastTwoRowsAndColumns)
{
  Clear_Window(WIND_SAMPLES);
  Pixel(WIND_SAMPLES, 10, 20, 0.0);
  Pixel(WIND_SAMPLES, 253, 253, 0.0);
  Pixel(WIND_SAMPLES, 254, 254, 0.0);
  Update_Display();
  fill(diagram_picture, 0.5);
  ASSERT_TRUE(copy_BW_window_to_picture_buffer(WIND_SAMPLES, diagram_picture));
  EXPECT_EQ(Get_Pixel_Gray_Level(diagram_picture, 10, 20), 1.0);
  EXPECT_EQ(Get_Pixel_Gray_Level(diagram_picture, 253, 253), 1.0);
  EXPECT_EQ(Get_Pixel_Gray_Level(diagram_picture, 0, 0), 0.0);
  for (int k = 0; k < SIDE; k++) {
    EXPECT_EQ(Get_Pixel_Gray_Level(diagram_picture, 254, k), 0.5);
    EXPECT_EQ(Get_Pixel_Gray_Level(diagram_picture, k, 255), 0.5);
  }
}

TEST_F(PictureDisplay, TriangulationOfTheStartDiagramSplitsThePicture)
{
  Clear_Window(WIND_SAMPLES);
  Draw_Delaunay_Triangulation(WIND_SAMPLES, 0.0, 1, 1);
  const std::vector<unsigned long> w = window(WIND_SAMPLES);
  // The picture's border and one of its diagonals are sides of the triangles.
  EXPECT_EQ(w[0 * SIDE + 128], pixel[0]);
  EXPECT_EQ(w[128 * SIDE + 0], pixel[0]);
  const bool rising = w[128 * SIDE + 127] == pixel[0] || w[127 * SIDE + 127] == pixel[0] ||
                      w[128 * SIDE + 128] == pixel[0];
  EXPECT_TRUE(rising);
}

}  // namespace
