// The names of a run's output files, made from its picture's name and its settings, and the
// refusal of names too long for the file system.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "output.h"
#include "parameters.h"
#include "params.h"
#include "shell.h"

namespace {

struct Settings {
  const char *dir;
  // These fields mirror the globals that apply() writes, one for one.
  int approach, adaption, prediction, restoration, ipnum, max_samples;
};

// The directory is copied with snprintf, so it is cut to PARAM_STRING_SIZE. MAX_SAMPLE_POINTS is
// stored 10 above max_samples, yet the .dgtz name shows max_samples: 4096 gives SPZ4096.
void apply(const Settings &s)
{
  std::snprintf(OUTPUT_DIRECTORY, PARAM_STRING_SIZE, "%s", s.dir);
  SAMPLING_APPROACH = s.approach;
  ADAPTION_METHOD = s.adaption;
  PREDICTION_METHOD = s.prediction;
  RESTORATION_METHOD = s.restoration;
  IPNUM = s.ipnum;
  MAX_SAMPLE_POINTS = s.max_samples + 10;
}

struct Names {
  // The eight name buffers, in the order Create_File_Names takes them.
  char slot[8][FILE_NAME_SIZE];
};

Names all_names(const char *picture)
{
  // Returned by value, so each call's names are a copy of the arrays.
  Names n;
  Create_File_Names(picture, n.slot[0], n.slot[1], n.slot[2], n.slot[3], n.slot[4],
                    n.slot[5], n.slot[6], n.slot[7]);
  return n;
}

// Every test names the outputs of one run's settings; the parameters are put back after it.
class FileNames : public ::testing::Test {
 protected:
  // An empty directory gives names with no directory part.
  void SetUp() override { apply({"", 2, 0, 1, 1, 1, 4096}); }
  // The snapshot member is made before SetUp runs, so restore() brings back the parameters as they
  // were before apply().
  void TearDown() override { parameters.restore(); }
  ParameterSnapshot parameters;
};

TEST_F(FileNames, EverySlotFollowsItsBase)
{
  // Each slot's base is the picture name without its directory and .pgm ending, then
  // _A<approach>_A<adaption>. Some slots add _P, _R and _N, the .dgtz slot adds _SPZ.
  const Names n = all_names("pics/tree.PGM");
  const char *expected[8] = {"tree_A2_A0_P1_R1_N1.pgm",   "tree_A2_A0-diagram.pgm",
                             "tree_A2_A0-samples.pgm",    "tree_A2_A0-samples.lst",
                             "tree_A2_A0-pixels.lst",     "tree_A2_A0_P1_R1_N1-coded.dat",
                             "tree_A2_A0_SPZ4096.dgtz",   "tree_A2_A0_P1_R1_N1.stat"};
  for (int i = 0; i < 8; i++)
    EXPECT_STREQ(n.slot[i], expected[i]) << i;

  // A negative approach is printed as A-3, and the directory is joined with '/'.
  apply({"out/dir", -3, 12, 9, 5, 7, 100});
  EXPECT_STREQ(all_names("demo1").slot[0], "out/dir/demo1_A-3_A12_P9_R5_N7.pgm");
  EXPECT_STREQ(all_names("demo1").slot[6], "out/dir/demo1_A-3_A12_SPZ100.dgtz");
}

TEST_F(FileNames, PictureNameLosesDirectoryAndEnding)
{
  struct Case {
    const char *picture, *restored;
  };
  // Only a final ".pgm", in any letter case, is dropped, and only the part after the last '/' is
  // kept. A bare "pgm" stays, while ".pgm" and "dir/" leave an empty base.
  for (const Case &c : {Case{"x.PGM", "x_A2_A0_P1_R1_N1.pgm"},
                        Case{"x.pGm", "x_A2_A0_P1_R1_N1.pgm"},
                        Case{"x.pgm.bak", "x.pgm.bak_A2_A0_P1_R1_N1.pgm"},
                        Case{"pgm", "pgm_A2_A0_P1_R1_N1.pgm"},
                        Case{".pgm", "_A2_A0_P1_R1_N1.pgm"},
                        Case{"a/b/tree.pgm", "tree_A2_A0_P1_R1_N1.pgm"},
                        Case{"/tree.pgm", "tree_A2_A0_P1_R1_N1.pgm"},
                        Case{"dir/ab", "ab_A2_A0_P1_R1_N1.pgm"},
                        Case{"dir/", "_A2_A0_P1_R1_N1.pgm"},
                        Case{"!0.5", "!0.5_A2_A0_P1_R1_N1.pgm"}})
    EXPECT_STREQ(all_names(c.picture).slot[0], c.restored) << c.picture;
}

TEST_F(FileNames, NullSlotsAreLeftAndTooLongNamesAreNotCut)
{
  char db[FILE_NAME_SIZE] = "untouched";
  // Null slots are skipped, and a call with all of them null only has to return.
  Create_File_Names("demo1", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, db, nullptr);
  EXPECT_STREQ(db, "demo1_A2_A0_SPZ4096.dgtz");
  Create_File_Names("demo1", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                    nullptr);

  // 228 characters of directory: the samples picture fits, the transfer file does not.
  const std::string dir(228, 'd');
  char samples_pic[FILE_NAME_SIZE] = "untouched";
  char coded[FILE_NAME_SIZE] = "untouched";
  apply({dir.c_str(), 2, 0, 1, 1, 1, 4096});
  // The samples name is 228 + 1 + 23 = 252 characters, within the limit. The coded name is 228 + 1
  // + 30 = 259, so it is not written.
  Create_File_Names("demo1", nullptr, nullptr, samples_pic, nullptr, nullptr, coded, nullptr,
                    nullptr);
  EXPECT_EQ(std::string(samples_pic), dir + "/demo1_A2_A0-samples.pgm");
  // An overlong name is refused whole, never cut short.
  EXPECT_STREQ(coded, "");
  testing::internal::CaptureStdout();
  // The slot emptied by the refusal is reported as not fitting, and the error line is printed to
  // stdout.
  EXPECT_EQ(file_name_fits(coded), FALSE);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "ERROR - file name longer than 255 characters refused\n");
  EXPECT_EQ(file_name_fits(samples_pic), TRUE);
}

}  // namespace
