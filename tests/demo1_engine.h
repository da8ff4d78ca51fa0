// Start-up of the engine as the batch mode makes it for "demo1": a 256 by 256 picture on the
// unit square, the transforms, the picture buffers holding demo1 and the engine's store.
#ifndef KORVINDO_TESTS_DEMO1_ENGINE_H
#define KORVINDO_TESTS_DEMO1_ENGINE_H

#include <gtest/gtest.h>

#include "bgs.h"
#include "params.h"
#include "picture.h"
#include "vor.h"

// Call from SetUpTestSuite.
inline void start_engine_on_demo1()
{
  PICTURE_SIZE_X = PICTURE_SIZE_Y = 256;
  ASSERT_EQ(Init_Graphics(WIN_MIN_X, WIN_MIN_Y, WIN_MAX_X, WIN_MAX_Y), 0);
  ASSERT_EQ(Init_Picture(), 0);
  const char *message = nullptr;
  ASSERT_EQ(Load_Picture("demo1", &message), TRUE);
  ASSERT_EQ(Init_Voronoi(), VOR_OK);
}

#endif
