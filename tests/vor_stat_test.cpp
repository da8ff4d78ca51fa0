// The statistics file and the compaction measure of its rows: a row whose restoration failed
// says so on standard error and is written all the same.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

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
  EXPECT_EQ(err, "Restoration of the statistics row of 16 samples failed: not enough memory: "
                 "ERROR - failed to allocate set CS in Restore_Picture\n");
  EXPECT_EQ(stat_restoration_failed(), TRUE);
  const std::string stat = dir.read("demo1_A2_A0_P1_R1_N1.stat");
  size_t rows = 0;
  for (size_t at = 0; (at = stat.find("|     16  ||", at)) != std::string::npos; at++)
    rows++;
  EXPECT_EQ(rows, 2u) << stat;
}

// A table whose rows restore the picture from 30 samples, whole, and then from the first row
// after 20 samples more, with the allocations of one row's restoration refused, those that
// throw included.
class VorStatRows : public VorStat {
 protected:
  void SetUp() override
  {
    VorStat::SetUp();
    std::snprintf(OUTPUT_DIRECTORY, sizeof OUTPUT_DIRECTORY, "%s", dir.path().c_str());
    std::snprintf(INPUT_PICTURE, sizeof INPUT_PICTURE, "demo1");
  }

  static void start_table()
  {
    ASSERT_EQ(Reset_DB(), VOR_OK);
    sample(30);
    Init_Stat_File();
  }

  static void sample_on(int count)
  {
    INTERPULATION_METHOD = PREDICTION_METHOD;
    for (int i = 0; i < count; i++)
      ASSERT_EQ(Add_Vor_Point(FALSE, 0.0, 0.0), VOR_OK) << Last_Vor_Errmsg();
  }

  // The two rows, allocation `refused` of row `row`'s restoration and what follows it refused
  // once; what the rows said on standard error. FALSE when the refusal was not met inside the
  // restoration (it made fewer allocations): the table is then left unfinished.
  static bool rows_refusing(int row, long refused, std::string *err)
  {
    start_table();
    testing::internal::CaptureStderr();
    bool met = true;
    for (int r = 1; r <= 2 && met; r++) {
      refuse_throwing_too = r == row;
      one_refusal_after = r == row ? refused : -1;
      const int generation = vd_generation;
      try {
        Update_Stat_File(TRUE);
        met = r != row || one_refusal_after == -1;
      } catch (const std::bad_alloc &) {
        // Met after the restoration had ended, which starts the store's next generation.
        EXPECT_NE(vd_generation, generation) << "the refusal escaped the restoration";
        met = false;
      }
      refuse_throwing_too = false;
      one_refusal_after = -1;
      if (r == 1)
        sample_on(20);
    }
    *err = testing::internal::GetCapturedStderr();
    return met;
  }
};

struct Restored {
  std::vector<double> picture;
  int status;
  std::string message;
};

Restored restore_with(int (*restoration)(void))
{
  Restored r;
  r.status = restoration();
  r.message = Last_Vor_Errmsg();
  r.picture.assign(restored_picture, restored_picture + PICTURE_SIZE_X * PICTURE_SIZE_Y);
  INTERPULATION_METHOD = PREDICTION_METHOD;
  return r;
}

// An allocation refused inside a statistics row's restoration, whichever it is and of either
// kind, fails that row alone: the row says so on standard error, with "not enough memory", and
// is written all the same; the next restoration with memory gives the plain restoration's
// picture and the rows' measures those of the pictures, and the statistics file ends whole.
// Each allocation of the row that restores the whole picture and of the row that restores from
// the first one is refused in turn.
TEST_F(VorStatRows, EveryAllocationOfARowsRestorationRefusedFailsThatRowAlone)
{
  for (int row : {1, 2}) {
    int failed = 0;
    long k = 0;
    for (std::string err; rows_refusing(row, k, &err); k++) {
      SCOPED_TRACE("row " + std::to_string(row) + ", allocation " + std::to_string(k));
      if (!err.empty()) {
        failed++;
        EXPECT_EQ(err.rfind("Restoration of the statistics row of " +
                                std::to_string(row == 1 ? 34 : 54) + " samples failed: ",
                            0),
                  0u)
            << err;
        EXPECT_NE(err.find("not enough memory"), std::string::npos) << err;
        EXPECT_EQ(err.find('\n'), err.size() - 1) << err;
      }
      sample_on(5);
      const Restored again = restore_with(restore_picture_again);
      double mse, largest, snr, table_mse, table_largest, table_snr;
      fidelity_measures(&mse, &largest, &snr);
      table_fidelity_measures(&table_mse, &table_largest, &table_snr);
      EXPECT_EQ(table_mse, mse);
      EXPECT_EQ(table_largest, largest);
      const Restored plain = restore_with(restore_picture_plainly);
      EXPECT_EQ(again.status, VOR_OK) << again.message;
      EXPECT_EQ(again.status, plain.status);
      EXPECT_TRUE(again.picture == plain.picture);
      Close_Stat_File("Process finished successfully");
      const std::string stat = dir.read("demo1_A2_A0_P1_R1_N1.stat");
      EXPECT_NE(stat.find("|     34  ||"), std::string::npos) << stat;
      EXPECT_NE(stat.find("|     54  ||"), std::string::npos) << stat;
      EXPECT_NE(stat.find("Closing file ...\nProcess finished successfully\n"), std::string::npos);
    }
    Close_Stat_File("Process finished successfully");
    EXPECT_GT(k, 10) << "row " << row;
    EXPECT_GT(failed, 0) << "row " << row;
  }
}

}  // namespace
