// Start-up of the engine as the batch mode makes it for "demo1": a 256 by 256 picture on the
// unit square, the transforms, the picture buffers holding demo1 and the engine's store; and
// the fixture of the tests that work on that store.
#ifndef KORVINDO_TESTS_DEMO1_ENGINE_H
#define KORVINDO_TESTS_DEMO1_ENGINE_H

#include <gtest/gtest.h>

#include "bgs.h"
#include "parameters.h"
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

// The engine on demo1, started once for the suite: every test starts from the start diagram,
// and the parameters it changes are put back after it.
class Demo1Store : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { start_engine_on_demo1(); }
  void SetUp() override { ASSERT_EQ(Reset_DB(), VOR_OK); }
  void TearDown() override { parameters_.restore(); }

  // A few samples placed by the insertion, the first at (0.8, 0.1).
  static void sample(int count)
  {
    INTERPULATION_METHOD = PREDICTION_METHOD;
    ASSERT_EQ(Add_Vor_Point(TRUE, 0.8, 0.1), VOR_OK);
    for (int i = 1; i < count; i++)
      ASSERT_EQ(Add_Vor_Point(FALSE, 0.0, 0.0), VOR_OK) << Last_Vor_Errmsg();
  }

 private:
  ParameterSnapshot parameters_;
};

#endif
