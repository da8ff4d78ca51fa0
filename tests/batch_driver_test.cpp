// The digitization driver and the initial-point generators inside one process: counters
// that start afresh or go on from run to run, and the refused sampling approaches.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "demo1_engine.h"
#include "run.h"

// The entry module has no library of its own; its start-up entry is renamed out of the way.
#define main korvindo_entry
#include "main.cpp"
#undef main

namespace {

class Driver : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { start_engine_on_demo1(); }
  void SetUp() override
  {
    // Batch runs write their statistics file into the working directory.
    saved_dir = std::filesystem::current_path();
    std::filesystem::current_path(dir.path());
    SAMPLES_DELTA = 1000;
  }
  void TearDown() override { std::filesystem::current_path(saved_dir); }

  static int digitize(int approach, int count)
  {
    SAMPLING_APPROACH = approach;
    testing::internal::CaptureStdout();
    const int result = Do_Digitization(MODE_CALCULATIONS_ONLY, count);
    last_output = testing::internal::GetCapturedStdout();
    return result;
  }
  static std::string last_output;
  TempDir dir;
  std::filesystem::path saved_dir;
};
std::string Driver::last_output;

TEST_F(Driver, DiagonalPointsRepeatInEveryRun)
{
  for (int run = 0; run < 2; run++) {
    ASSERT_EQ(digitize(APPROACH_DIAGONAL_POINTS, 30), 1) << last_output;
    for (int k = 0; k < 11; k++) {
      EXPECT_DOUBLE_EQ(SP[9 + k].x, (5 + 8 * k) / 100.0) << run << " " << k;
      EXPECT_DOUBLE_EQ(SP[9 + k].y, (5 + 8 * k) / 100.0) << run << " " << k;
    }
  }
  // A run shorter than its eleven points takes only as many; the next starts afresh.
  ASSERT_EQ(digitize(APPROACH_DIAGONAL_POINTS, 3), 1);
  EXPECT_EQ(NEXT_SP, 12);
  ASSERT_EQ(digitize(APPROACH_DIAGONAL_POINTS, 12), 1);
  EXPECT_DOUBLE_EQ(SP[9].x, 0.05);
  EXPECT_DOUBLE_EQ(SP[19].x, 0.85);
}

TEST_F(Driver, CirclePointsGoOnRoundTheEllipse)
{
  ASSERT_EQ(digitize(APPROACH_CIRCLE_POINTS, 25), 1);
  const double first_x = SP[9].x, first_y = SP[9].y;
  ASSERT_EQ(digitize(APPROACH_CIRCLE_POINTS, 25), 1);  // a full turn on: the same start
  EXPECT_DOUBLE_EQ(SP[9].x, first_x);
  EXPECT_DOUBLE_EQ(SP[9].y, first_y);
  ASSERT_EQ(digitize(APPROACH_CIRCLE_POINTS, 5), 1);  // five points move the next run on
  ASSERT_EQ(digitize(APPROACH_CIRCLE_POINTS, 1), 1);
  double x, y;
  circle_level = 15 + 18 * (20 + 20 + 5);
  circle_point(&x, &y);
  EXPECT_EQ(SP[9].x, x);
  EXPECT_EQ(SP[9].y, y);
  EXPECT_NEAR(x, 0.5 + 0.4 * std::cos(105 * 6.283185307179586 / 360), 1e-12);
}

TEST_F(Driver, RandomPointsContinueTheSequence)
{
  ASSERT_EQ(digitize(APPROACH_RANDOM_POINT, 2), 1);
  const double first = SP[9].x;
  ASSERT_EQ(digitize(APPROACH_RANDOM_POINT, 2), 1);
  EXPECT_NE(SP[9].x, first);
  EXPECT_GE(SP[9].x, 0.0);
  EXPECT_LT(SP[9].x, 1.0);
}

// The interactive mode reports the counts of the start diagram before the error lines.
TEST_F(Driver, IllegalApproachStartsNoRun)
{
  for (boolean interactive : {FALSE, TRUE})
    for (int approach : {0, -3, 8}) {
      SCOPED_TRACE("approach " + std::to_string(approach) +
                   (interactive ? ", interactive" : ", batch"));
      ASSERT_EQ(digitize(APPROACH_FIXED_POINT, 20), 1);  // counts of an earlier run
      INTERACTIVE_MODE = interactive;
      EXPECT_EQ(digitize(approach, 20), 0);
      INTERACTIVE_MODE = FALSE;
      EXPECT_EQ(last_output,
                std::string("\nDigitization started ...\n\nDB Initialized ...\n") +
                    (interactive ? "Total of 8 samples used 14 VD entries\n" : "") +
                    "ERROR         - non VOR_OK status returned\n"
                    "ERROR MESSAGE - 'WARRNING - illegal sampling approach'\n");
      EXPECT_EQ(samples, 8);
      EXPECT_EQ(vdentries, 14);
      EXPECT_EQ(NEXT_SP, 9);
      EXPECT_EQ(NEXT_VD, 15);
    }
}

TEST_F(Driver, TooManySamplesAreRefused)
{
  EXPECT_EQ(digitize(APPROACH_FIXED_POINT, MAX_SAMPLE_POINTS + 1), 0);
  EXPECT_NE(last_output.find("ERROR MESSAGE - 'WARRNING - Too many requested samples'\n"),
            std::string::npos);
  EXPECT_EQ(NEXT_SP, 9);
  // Refused before the statistics file is opened.
  EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

TEST_F(Driver, SelectedPointComesFromTheFile)
{
  double x = -1, y = -1;
  selected_point(&x, &y);  // no file: the fixed point
  EXPECT_EQ(x, 0.8);
  EXPECT_EQ(y, 0.1);
  dir.write("samples.ini", "0.3,0.4\n0.9,0.9\n");
  selected_point(&x, &y);
  EXPECT_EQ(x, 0.3);
  EXPECT_EQ(y, 0.4);
  dir.write("samples.ini", "0.3 0.4\n");
  testing::internal::CaptureStdout();
  selected_point(&x, &y);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "Info : samples.ini is not readable, the fixed point is used\n");
  EXPECT_EQ(x, 0.8);
}

// A user's point outside the picture (in the window program, which reads samples.ini at each
// run) ends the run with the engine's message, which closes the statistics file of a batch
// run; one within rounding of the picture's border starts no run at all.
TEST_F(Driver, UserPointsThatNoRunTakes)
{
  dir.write("samples.ini", "1.5,0.5\n");
  EXPECT_EQ(digitize(APPROACH_SELECTED_POINT, 20), 0);
  EXPECT_NE(last_output.find("ERROR         - non VOR_OK status returned\nERROR MESSAGE - "
                             "'WARRNING - user defined sample is outsize picture area'\n"),
            std::string::npos)
      << last_output;
  std::string stat;
  for (const auto &entry : std::filesystem::directory_iterator(dir.path())) {
    if (entry.path().extension() == ".stat") stat = read_file(entry.path());
  }
  EXPECT_NE(stat.find("Closing file ...\nWARRNING - user defined sample is outsize picture area\n"),
            std::string::npos)
      << stat;
  for (const char *point : {"1e-300,0.5", "1,1e-17", "0.999999999999999,0.999999999999999"}) {
    SCOPED_TRACE(point);
    dir.write("samples.ini", point);
    EXPECT_EQ(digitize(APPROACH_SELECTED_POINT, 20), 0);
    EXPECT_EQ(last_output.find("BUG"), std::string::npos) << last_output;
    EXPECT_NE(last_output.find("ERROR MESSAGE - 'samples.ini refused: its point " +
                               std::string(point) + " lies within 1e-09 of a "),
              std::string::npos)
        << last_output;
    EXPECT_EQ(NEXT_SP, 9);
  }
}

TEST_F(Driver, ReleasedStoreIsNeverSampled)
{
  Free_All();
  EXPECT_EQ(digitize(APPROACH_FIXED_POINT, 10), 0);
  EXPECT_EQ(last_output,
            "\nDigitization started ...\n"
            "ERROR         - non VOR_OK status returned\n"
            "ERROR MESSAGE - 'ERROR - store could not be reset'\n");
  ASSERT_EQ(Init_Voronoi(), VOR_OK);
}

}  // namespace
