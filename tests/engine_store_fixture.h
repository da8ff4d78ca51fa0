// Start-up of the engine as the batch mode makes it, for the store and interpolation tests:
// a 256 by 256 picture on the unit square, the transforms, the picture buffers with a known
// grey ramp, and a freshly built start diagram for every test.
#ifndef KORVINDO_TESTS_ENGINE_STORE_FIXTURE_H
#define KORVINDO_TESTS_ENGINE_STORE_FIXTURE_H

#include <gtest/gtest.h>

#include "bgs.h"
#include "params.h"
#include "picture.h"
#include "vor.h"

// The grey of the test picture at column i, row j (row 0 at the top): every corner differs.
inline double ramp_gray(int i, int j)
{
  return 0.5 * i / 256.0 + 0.25 * j / 256.0;
}

class EngineStore : public ::testing::Test {
 protected:
  static void SetUpTestSuite()
  {
    static bool started = false;
    if (started)
      return;
    started = true;
    INTERACTIVE_MODE = FALSE;
    PICTURE_SIZE_X = PICTURE_SIZE_Y = 256;
    PIC_MIN_X = PIC_MIN_Y = WIN_MIN_X = WIN_MIN_Y = 0.0;
    PIC_MAX_X = PIC_MAX_Y = WIN_MAX_X = WIN_MAX_Y = 1.0;
    PIC_W = PIC_H = 1.0;
    ASSERT_EQ(Init_Graphics(WIN_MIN_X, WIN_MIN_Y, WIN_MAX_X, WIN_MAX_Y), 0);
    ASSERT_EQ(Init_Picture(), 0);
  }

  void SetUp() override
  {
    IPNUM = 1;
    INTERPULATION_METHOD = 1;
    for (int j = 0; j < PICTURE_SIZE_Y; j++)
      for (int i = 0; i < PICTURE_SIZE_X; i++)
        Set_Pixel_Gray_Level(the_picture, i, j, ramp_gray(i, j));
    ASSERT_EQ(Init_Voronoi(), VOR_OK);
  }

  void TearDown() override { End_Voronoi(); }
};

#endif
