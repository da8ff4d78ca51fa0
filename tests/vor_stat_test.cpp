// The statistics file and the compaction measure of its rows: a row whose restoration failed
// says so on standard error and is written all the same.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "demo1_engine.h"
#include "memory_refusal.h"
#include "params.h"
#include "restore.h"
#include "run.h"
#include "vor.h"

namespace {

// The statistics file is written in a directory of the test's own; the fixture puts the
// output directory and the picture's name back.
class VorStat : public Demo1Store {
 protected:
  TempDir dir;
};

TEST_F(VorStat, CompactionIsEntropyTimesSampleRate)
{
  // Right after a reset the rate's numerator is -1: no positive rate.
  EXPECT_LE(Calculate_Compaction(), 0.0);
  // 4096 samples counted, half with error 0 and half with error 1: one bit per sample.
  ASSERT_GE(MAX_SAMPLE_POINTS, 4101);
  NEXT_SP = 4101;
  for (int i = 5; i < NEXT_SP; i++)
    SP[i].delta = (i % 2 == 0) ? 0 : 1;
  EXPECT_DOUBLE_EQ(Calculate_Compaction(), 4091.0 / 65536.0);
  for (int i = 5; i < NEXT_SP; i++)
    SP[i].delta = -255 + (i % 4);  // four equal shares: two bits
  EXPECT_DOUBLE_EQ(Calculate_Compaction(), 2.0 * 4091.0 / 65536.0);
  ASSERT_EQ(Reset_DB(), VOR_OK);
}

// A statistics row whose restoration fails, here for want of memory, says so on standard error
// with its sample count and the engine's message, and is written all the same; a row whose
// restoration succeeds prints nothing.
TEST_F(VorStat, StatisticsRowWhoseRestorationFailedSaysSoOnStandardError)
{
  sample(12);
  std::snprintf(OUTPUT_DIRECTORY, sizeof OUTPUT_DIRECTORY, "%s", dir.path().c_str());
  std::snprintf(INPUT_PICTURE, sizeof INPUT_PICTURE, "demo1");
  Init_Stat_File();
  testing::internal::CaptureStderr();
  refuse_allocation = true;
  Update_Stat_File(TRUE);
  refuse_allocation = false;
  Update_Stat_File(TRUE);
  const std::string err = testing::internal::GetCapturedStderr();
  Close_Stat_File("Process finished successfully");
  EXPECT_EQ(err, "Restoration of the statistics row of 16 samples failed: ERROR - failed to "
                 "allocate set CS in Restore_Picture\n");
  EXPECT_EQ(stat_restoration_failed(), TRUE);
  const std::string stat = dir.read("demo1_A2_A0_P1_R1_N1.stat");
  size_t rows = 0;
  for (size_t at = 0; (at = stat.find("|     16  ||", at)) != std::string::npos; at++)
    rows++;
  EXPECT_EQ(rows, 2u) << stat;
}

}  // namespace
