// Output file names, the digitization database (also those of real runs), the transfer file
// and the lists, writers on a full disk, the compaction measure, the fidelity measures and the
// restoration of the start diagram.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bgs.h"
#include "demo1_engine.h"
#include "memory_refusal.h"
#include "mmi.h"
#include "output.h"
#include "params.h"
#include "photographs.h"
#include "picture.h"
#include "restore.h"
#include "run.h"
#include "vor.h"

namespace {

// ---- Output file names ----------------------------------------------------------------------

struct Settings {
  const char *dir;
  int approach, adaption, prediction, restoration, ipnum, max_samples;
};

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
  char slot[8][FILE_NAME_SIZE];
};

Names all_names(const char *picture)
{
  Names n;
  Create_File_Names(picture, n.slot[0], n.slot[1], n.slot[2], n.slot[3], n.slot[4],
                    n.slot[5], n.slot[6], n.slot[7]);
  return n;
}

class FileNames : public ::testing::Test {
 protected:
  void SetUp() override
  {
    saved_max = MAX_SAMPLE_POINTS;
    apply({"", 2, 0, 1, 1, 1, 4096});
  }
  void TearDown() override
  {
    apply({"", 2, 0, 1, 1, 1, saved_max - 10});
  }
  int saved_max = 0;
};

TEST_F(FileNames, EverySlotFollowsItsBase)
{
  const Names n = all_names("pics/tree.PGM");
  const char *expected[8] = {"tree_A2_A0_P1_R1_N1.pgm",   "tree_A2_A0-diagram.pgm",
                             "tree_A2_A0-samples.pgm",    "tree_A2_A0-samples.lst",
                             "tree_A2_A0-pixels.lst",     "tree_A2_A0_P1_R1_N1-coded.dat",
                             "tree_A2_A0_SPZ4096.dgtz",   "tree_A2_A0_P1_R1_N1.stat"};
  for (int i = 0; i < 8; i++)
    EXPECT_STREQ(n.slot[i], expected[i]) << i;

  apply({"out/dir", -3, 12, 9, 5, 7, 100});
  EXPECT_STREQ(all_names("demo1").slot[0], "out/dir/demo1_A-3_A12_P9_R5_N7.pgm");
  EXPECT_STREQ(all_names("demo1").slot[6], "out/dir/demo1_A-3_A12_SPZ100.dgtz");
}

TEST_F(FileNames, PictureNameLosesDirectoryAndEnding)
{
  struct Case {
    const char *picture, *restored;
  };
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
  Create_File_Names("demo1", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, db, nullptr);
  EXPECT_STREQ(db, "demo1_A2_A0_SPZ4096.dgtz");
  Create_File_Names("demo1", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                    nullptr);

  // 228 characters of directory: the samples picture fits, the transfer file does not.
  const std::string dir(228, 'd');
  char samples_pic[FILE_NAME_SIZE] = "untouched";
  char coded[FILE_NAME_SIZE] = "untouched";
  apply({dir.c_str(), 2, 0, 1, 1, 1, 4096});
  Create_File_Names("demo1", nullptr, nullptr, samples_pic, nullptr, nullptr, coded, nullptr,
                    nullptr);
  EXPECT_EQ(std::string(samples_pic), dir + "/demo1_A2_A0-samples.pgm");
  EXPECT_STREQ(coded, "");
  testing::internal::CaptureStdout();
  EXPECT_EQ(file_name_fits(coded), FALSE);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "ERROR - file name longer than 255 characters refused\n");
  EXPECT_EQ(file_name_fits(samples_pic), TRUE);
}

// ---- The store's files ----------------------------------------------------------------------

class StoreFiles : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { start_engine_on_demo1(); }
  void SetUp() override
  {
    SAMPLING_APPROACH = 2;
    ASSERT_EQ(Reset_DB(), VOR_OK);
  }
  // A few samples placed by the insertion, the first at the given point.
  static void sample(int count)
  {
    INTERPULATION_METHOD = PREDICTION_METHOD;
    ASSERT_EQ(Add_Vor_Point(TRUE, 0.8, 0.1), VOR_OK);
    for (int i = 1; i < count; i++)
      ASSERT_EQ(Add_Vor_Point(FALSE, 0.0, 0.0), VOR_OK) << Last_Vor_Errmsg();
  }
  std::string save(const std::string &name) const
  {
    EXPECT_EQ(Save_DB(dir.file(name).c_str()), 1);
    return dir.read(name);
  }
  TempDir dir;
};

int32_t int_at(const std::string &bytes, size_t offset)
{
  int32_t v;
  std::memcpy(&v, bytes.data() + offset, 4);
  return v;
}

void put_int_at(std::string &bytes, size_t offset, int32_t v)
{
  std::memcpy(&bytes[offset], &v, 4);
}

void put_double_at(std::string &bytes, size_t offset, double v)
{
  std::memcpy(&bytes[offset], &v, 8);
}

// Offsets of fields in a database of `next_vd` diagram entries.
size_t vd_field(int entry, size_t field)
{
  return 12 + 96 * static_cast<size_t>(entry) + field;
}

size_t sp_field(int next_vd, int entry, size_t field)
{
  return 12 + 96 * static_cast<size_t>(next_vd) + 36 * static_cast<size_t>(entry) + field;
}

const size_t VD_X = 4, VD_Y = 12, VD_D2 = 68, VD_WEIGHT = 76;
const size_t SP_X = 0, SP_Y = 8, SP_GRAY = 16;

// A number put into a database at a field's offset.
struct Number {
  const char *what;
  size_t offset;
  double value;
};

TEST_F(StoreFiles, DatabaseOfTheStartDiagram)
{
  const std::string db = save("reset.dgtz");
  ASSERT_EQ(db.size(), 1781u);
  EXPECT_EQ(int_at(db, 0), MAX_SAMPLE_POINTS);
  EXPECT_EQ(int_at(db, 4), 9);
  EXPECT_EQ(int_at(db, 8), 15);
  EXPECT_EQ(db.substr(1776), std::string("Zelk\0", 5));
  // VD entry 13 lies at the centre: x at record offset 4, d2 at 68.
  double x, d2;
  std::memcpy(&x, db.data() + 12 + 96 * 13 + 4, 8);
  std::memcpy(&d2, db.data() + 12 + 96 * 13 + 68, 8);
  EXPECT_EQ(x, 0.5);
  EXPECT_EQ(d2, 0.5);
  // SP entry 5, the upper left corner, after the 15 VD records.
  double sx, sy;
  std::memcpy(&sx, db.data() + 12 + 96 * 15 + 36 * 5, 8);
  std::memcpy(&sy, db.data() + 12 + 96 * 15 + 36 * 5 + 8, 8);
  EXPECT_EQ(sx, 0.0);
  EXPECT_EQ(sy, 1.0);
}

TEST_F(StoreFiles, DatabaseSavedAfterALoadIsByteIdentical)
{
  sample(40);
  const int next_sp = NEXT_SP, next_vd = NEXT_VD;
  const std::string first = save("first.dgtz");
  EXPECT_EQ(first.size(), 17u + 96u * next_vd + 36u * next_sp);
  ASSERT_EQ(Reset_DB(), VOR_OK);
  testing::internal::CaptureStdout();
  EXPECT_EQ(Load_DB(dir.file("first.dgtz").c_str()), next_sp);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(NEXT_VD, next_vd);
  EXPECT_EQ(save("second.dgtz"), first);
}

TEST_F(StoreFiles, BadDatabasesAreRefusedAndLeaveTheStore)
{
  sample(30);
  const std::string good = save("good.dgtz");
  const int next_vd = NEXT_VD, next_sp = NEXT_SP;
  const size_t sp_base = 12 + 96 * static_cast<size_t>(next_vd);
  struct Bad {
    const char *what;
    std::string bytes;
  };
  std::vector<Bad> bad;
  bad.push_back({"empty", ""});
  bad.push_back({"short header", good.substr(0, 10)});
  bad.push_back({"short", good.substr(0, good.size() - 1)});
  bad.push_back({"long", good + "x"});
  std::string b = good;
  put_int_at(b, 4, MAX_SAMPLE_POINTS + 1);
  bad.push_back({"NEXT_SP too large", b});
  b = good;
  put_int_at(b, 8, MAX_VD_SIZE + 1);
  bad.push_back({"NEXT_VD too large", b});
  b = good;
  put_int_at(b, 8, -5);
  bad.push_back({"NEXT_VD negative", b});
  b = good;
  put_int_at(b, 12 + 96 * 20, 3);
  bad.push_back({"type 3", b});
  b = good;
  put_int_at(b, 12 + 96 * 20 + 20 + 4, next_sp);
  bad.push_back({"creator index", b});
  b = good;
  put_int_at(b, 12 + 96 * 20 + 36 + 8, next_vd);
  bad.push_back({"neighbour index", b});
  b = good;
  put_int_at(b, 12 + 96 * 20 + 52 + 4, -1);
  bad.push_back({"edge point index", b});
  b = good;
  put_int_at(b, 12 + 0 + 92, 1);
  bad.push_back({"VD entry 0", b});
  b = good;
  put_int_at(b, sp_base + 32, 7);
  bad.push_back({"SP entry 0", b});
  b = good;
  put_int_at(b, sp_base + 36 * 12 + 32, 256);
  bad.push_back({"prediction error", b});

  // Numbers that no store holds: not finite, a negative distance, a sample outside the
  // picture (further out than the external points, which lie 0.015 beyond the corners).
  const double nan = std::nan(""), inf = HUGE_VAL;
  const Number numbers[] = {
      {"VD x NaN", vd_field(20, VD_X), nan},
      {"VD y infinite", vd_field(20, VD_Y), inf},
      {"node at infinity far beyond", vd_field(1, VD_Y), inf},
      {"VD d2 NaN", vd_field(20, VD_D2), nan},
      {"VD d2 infinite", vd_field(20, VD_D2), inf},
      {"VD d2 negative", vd_field(20, VD_D2), -1e-9},
      {"VD weight NaN", vd_field(20, VD_WEIGHT), nan},
      {"VD weight minus infinite", vd_field(20, VD_WEIGHT), -inf},
      {"SP x NaN", sp_field(next_vd, 12, SP_X), nan},
      {"SP y minus infinite", sp_field(next_vd, 12, SP_Y), -inf},
      {"external point x NaN", sp_field(next_vd, 2, SP_X), nan},
      {"SP grey NaN", sp_field(next_vd, 12, SP_GRAY), nan},
      {"external point grey infinite", sp_field(next_vd, 3, SP_GRAY), inf},
      {"sample right of the picture", sp_field(next_vd, 12, SP_X), 1.5},
      {"sample below the picture", sp_field(next_vd, 12, SP_Y), -0.015},
      {"corner outside the picture", sp_field(next_vd, 5, SP_X), -1.0},
      {"last sample outside the picture", sp_field(next_vd, next_sp - 1, SP_Y), 1.0e300},
  };
  for (const Number &n : numbers) {
    b = good;
    put_double_at(b, n.offset, n.value);
    bad.push_back({n.what, b});
  }

  for (const Bad &c : bad) {
    dir.write("bad.dgtz", c.bytes);
    testing::internal::CaptureStdout();
    EXPECT_EQ(Load_DB(dir.file("bad.dgtz").c_str()), 0) << c.what;
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 1) << c.what << ": " << out;
    EXPECT_EQ(NEXT_SP, next_sp) << c.what;
    EXPECT_EQ(NEXT_VD, next_vd) << c.what;
    EXPECT_EQ(save("after.dgtz"), good) << c.what;
  }
  // A file that cannot be opened and one of another capacity are refused without a word.
  std::string other = good;
  put_int_at(other, 0, MAX_SAMPLE_POINTS + 1);
  dir.write("other.dgtz", other);
  for (const char *name : {"missing.dgtz", "other.dgtz"}) {
    testing::internal::CaptureStdout();
    EXPECT_EQ(Load_DB(dir.file(name).c_str()), 0) << name;
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "") << name;
    EXPECT_EQ(save("after.dgtz"), good) << name;
  }
}

// What a store does hold loads: greys beyond 0..1 (a constant picture keeps any grey),
// negative weights (grid alignment), a sample a rounding error outside the border, entries
// far outside the picture and minus zero.
TEST_F(StoreFiles, NumbersAStoreHoldsAreLoaded)
{
  sample(30);
  const std::string good = save("good.dgtz");
  const int next_vd = NEXT_VD, next_sp = NEXT_SP;
  const Number numbers[] = {
      {"grey above 1", sp_field(next_vd, 12, SP_GRAY), 1.5},
      {"grey below 0", sp_field(next_vd, 3, SP_GRAY), -0.2},
      {"negative weight", vd_field(20, VD_WEIGHT), -8.0},
      {"weight minus zero", vd_field(20, VD_WEIGHT), -0.0},
      {"sample a rounding error left of the border", sp_field(next_vd, 12, SP_X), -6.9e-18},
      {"sample just inside the external points", sp_field(next_vd, 12, SP_Y), 1.0149},
      {"node far outside", vd_field(20, VD_X), -1e12},
      {"external point far outside", sp_field(next_vd, 1, SP_Y), 1e6},
  };
  for (const Number &n : numbers) {
    std::string b = good;
    put_double_at(b, n.offset, n.value);
    dir.write("held.dgtz", b);
    ASSERT_EQ(Reset_DB(), VOR_OK);
    testing::internal::CaptureStdout();
    EXPECT_EQ(Load_DB(dir.file("held.dgtz").c_str()), next_sp) << n.what;
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "") << n.what;
    EXPECT_EQ(save("again.dgtz"), b) << n.what;
  }
}

// A run on a constant picture beyond white or below black gives its samples that grey, and
// its database loads back as the window saved it.
TEST_F(StoreFiles, DatabaseOfAConstantPictureOutsideBlackAndWhiteLoads)
{
  struct demo1_again {
    ~demo1_again()
    {
      const char *message = nullptr;
      EXPECT_EQ(Load_Picture("demo1", &message), TRUE);
    }
  } restore;
  for (const char *picture : {"!1.5", "!-0.25"}) {
    const char *message = nullptr;
    ASSERT_EQ(Load_Picture(picture, &message), TRUE) << picture;
    ASSERT_EQ(Reset_DB(), VOR_OK);
    sample(30);
    const double grey = std::atof(picture + 1);
    EXPECT_EQ(SP[NEXT_SP - 1].gray, grey) << picture;
    const int next_sp = NEXT_SP;
    save("constant.dgtz");
    ASSERT_EQ(Reset_DB(), VOR_OK);
    testing::internal::CaptureStdout();
    EXPECT_EQ(Load_DB(dir.file("constant.dgtz").c_str()), next_sp) << picture;
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "") << picture;
    EXPECT_EQ(SP[next_sp - 1].gray, grey) << picture;
  }
}

// A 17-byte file that claims 20,000,000 diagram entries, in a store that could hold them, is
// refused by its length before the 2 GB that its counts would need are asked for: under a
// limit of 256 MB more the load returns its refusal instead of ending in an abort.
TEST_F(StoreFiles, CountsAreHeldAgainstTheFileLengthBeforeAnythingIsAllocated)
{
  const int claimed_vd = 20000000;
  std::string tiny(17, '\0');
  put_int_at(tiny, 0, MAX_SAMPLE_POINTS);
  put_int_at(tiny, 4, MAX_SAMPLE_POINTS);
  put_int_at(tiny, 8, claimed_vd);
  dir.write("tiny.dgtz", tiny);
  const std::string name = dir.file("tiny.dgtz");
  const int status = run_in_child([&] {
    if (Init_DB(MAX_SAMPLE_POINTS, claimed_vd, SET_SIZE) != VOR_OK)
      return 2;
    limit_memory_growth(256u << 20);
    return Load_DB(name.c_str()) == 0 ? 0 : 1;
  });
  EXPECT_EQ(status, 0);
}

// A named pipe would block the load for ever and a directory cannot be read: both are refused
// with one line before anything is read, and the store keeps what it held.
TEST_F(StoreFiles, NamesThatAreNoRegularFileAreNotRead)
{
  sample(12);
  const std::string good = save("good.dgtz");
  ASSERT_TRUE(make_fifo(dir.file("pipe.dgtz")));
  ASSERT_EQ(mkdir(dir.file("folder.dgtz").c_str(), 0700), 0);
  for (const char *name : {"pipe.dgtz", "folder.dgtz"}) {
    const std::string path = dir.file(name);
    testing::internal::CaptureStdout();
    EXPECT_EQ(Load_DB(path.c_str()), 0) << name;
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "DB file " + path + " refused: not a regular file\n");
    EXPECT_EQ(save("after.dgtz"), good) << name;
  }
}

TEST_F(StoreFiles, WrongSignatureOnlyWarns)
{
  sample(12);
  std::string db = save("good.dgtz");
  const int next_sp = NEXT_SP;
  db[db.size() - 5] = 'X';
  dir.write("sig.dgtz", db);
  ASSERT_EQ(Reset_DB(), VOR_OK);
  testing::internal::CaptureStdout();
  EXPECT_EQ(Load_DB(dir.file("sig.dgtz").c_str()), next_sp);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "Singature error. DB might be incorrect !!!\n");
}

// Every database that a batch run saves loads back whole, as the window program (a 256 by 256
// picture on the unit square, its own INFINITE) and as a process of the run's own geometry
// would load it: built-in and photographic pictures, a plain one, pictures that are not
// square, every approach, every adaption, grid alignment.
TEST(SavedDatabases, EveryDatabaseOfARealRunLoads)
{
  TempDir dir;
  std::string failed;
  for (const char *name : {"camera", "coins", "page"})
    failed += write_photograph(name, dir.file(std::string(name) + ".pgm"));
  const bool photos = failed.empty();
  dir.write("plain.pgm", "P2\n17 13\n255\n" + [] {
    std::string raster;
    for (int i = 0; i < 17 * 13; i++)
      raster += std::to_string((i * 37) % 256) + " ";
    return raster;
  }());
  struct Run {
    std::vector<std::string> args;
    const char *db;
    int w, h;  // of the picture
    bool photo;
  };
  std::vector<Run> runs;
  for (int approach = 1; approach <= 7; approach++)
    runs.push_back({{"-i", "demo1", "-S", "300", "-A", std::to_string(approach)}, nullptr, 256,
                     256, false});
  runs.push_back({{"-i", "demo2", "-S", "400", "-a", "1"}, "demo2_A2_A1_SPZ400.dgtz", 256, 256,
                  false});
  runs.push_back({{"-i", "demo3", "-S", "400", "-a", "2", "-ewm", "3"},
                  "demo3_A2_A2_SPZ400.dgtz", 256, 256, false});
  runs.push_back({{"-i", "demo1", "-S", "400", "-a", "3", "+g"}, "demo1_A2_A3_SPZ400.dgtz", 256,
                  256, false});
  runs.push_back({{"-i", "plain.pgm", "-S", "60"}, "plain_A2_A0_SPZ60.dgtz", 17, 13, false});
  runs.push_back({{"-i", "camera.pgm", "-S", "2000", "-a", "1", "+g"},
                  "camera_A2_A1_SPZ2000.dgtz", 512, 512, true});
  runs.push_back({{"-i", "coins.pgm", "-S", "1500", "-a", "2", "-A", "4"},
                  "coins_A4_A2_SPZ1500.dgtz", 384, 303, true});
  runs.push_back({{"-i", "page.pgm", "-S", "1500", "-a", "3", "-A", "6"},
                  "page_A6_A3_SPZ1500.dgtz", 384, 191, true});
  int loaded_runs = 0;
  for (const Run &run : runs) {
    if (run.photo && !photos)
      continue;
    std::vector<std::string> args = run.args;
    const std::string requested = *(std::find(args.begin(), args.end(), "-S") + 1);
    args.insert(args.end(), {"-SD", std::to_string(std::stoi(requested) / 2), "-ospr", "-db"});
    const std::string db =
        run.db != nullptr ? run.db : "demo1_A" + run.args.back() + "_A0_SPZ300.dgtz";
    SCOPED_TRACE(db);
    const RunResult r = run_korvindo(args, dir.path());
    ASSERT_EQ(r.status, 0) << r.out;
    const std::string bytes = dir.read(db);
    ASSERT_GT(bytes.size(), 12u);
    const int next_sp = int_at(bytes, 4);
    const int capacity = int_at(bytes, 0);
    for (bool window : {true, false}) {
      const int status = run_in_child([&] {
        if (window) {  // the built-in geometry of the interactive mode
          PIC_MIN_X = WIN_MIN_X = PIC_MIN_Y = WIN_MIN_Y = 0.0;
          PIC_MAX_X = WIN_MAX_X = PIC_MAX_Y = WIN_MAX_Y = PIC_W = PIC_H = 1.0;
          INFINITE = 2500.0;
        } else {
          set_batch_geometry(run.w, run.h);
        }
        INTERACTIVE_MODE = FALSE;
        MAX_SAMPLE_POINTS = capacity;
        if (Init_DB(MAX_SAMPLE_POINTS, MAX_VD_SIZE, SET_SIZE) != VOR_OK)
          return 2;
        return Load_DB(dir.file(db).c_str()) == next_sp ? 0 : 1;
      });
      EXPECT_EQ(status, 0) << (window ? "as the window loads it" : "in the run's geometry");
    }
    loaded_runs++;
  }
  if (!photos)
    GTEST_SKIP() << "the photographs could not be converted: " << failed;
  EXPECT_EQ(loaded_runs, static_cast<int>(runs.size()));
}

// The lines of a file in `dir`, whose last line ends as every other does.
std::vector<std::string> written_lines(const TempDir &dir, const std::string &name)
{
  const std::string text = dir.read(name);
  EXPECT_TRUE(text.empty() || text.back() == '\n') << name << ": the last line has no line end";
  return lines_of(text);
}

TEST_F(StoreFiles, TransferFileListsInitialPointsAndDeltas)
{
  sample(5);
  const int deltas[5] = {5, -5, -123, 0, 255};
  for (int i = 0; i < 5; i++)
    SP[9 + i].delta = deltas[i];
  ASSERT_EQ(Save_Transfer_File(dir.file("t.dat").c_str()), TRUE);
  const std::vector<std::string> t = written_lines(dir, "t.dat");
  ASSERT_EQ(t.size(), 9u + 5u);
  EXPECT_EQ(t[0], "Number of sample points");
  EXPECT_EQ(t[1], "13");
  EXPECT_EQ(t[2], "Number of Initial points");
  EXPECT_EQ(t[3], "1");
  EXPECT_EQ(t[4], "Initial points list :");
  EXPECT_EQ(t[5], "0.800000,0.100000");
  EXPECT_EQ(t[6], "-------------------------");
  EXPECT_EQ(t[7], "-      Delta list       -");
  EXPECT_EQ(t[8], "-------------------------");
  // Zeros pad after the sign to three characters.
  const char *const delta_lines[5] = {"005", "-05", "-123", "000", "255"};
  for (int i = 0; i < 5; i++)
    EXPECT_EQ(t[9 + i], delta_lines[i]) << i;

  struct Case {
    int approach;
    const char *count;
  };
  // Approach 5 places 11 points but only 5 were placed; 0 and 8 have none.
  for (const Case &c : {Case{1, "0"}, Case{5, "5"}, Case{0, "0"}, Case{8, "0"}, Case{-2, "0"}}) {
    SAMPLING_APPROACH = c.approach;
    ASSERT_EQ(Save_Transfer_File(dir.file("t.dat").c_str()), TRUE);
    const std::vector<std::string> l = written_lines(dir, "t.dat");
    EXPECT_EQ(l[3], c.count) << c.approach;
    EXPECT_EQ(l.size(), 13u + std::stoul(c.count)) << c.approach;
  }
  EXPECT_EQ(Save_Transfer_File(dir.file("no/such/dir/t.dat").c_str()), FALSE);
}

TEST_F(StoreFiles, SampleAndPixelLists)
{
  sample(3);
  ASSERT_EQ(Save_Samples_List(dir.file("s.lst").c_str()), 1);
  ASSERT_EQ(Save_Pixels_List(dir.file("p.lst").c_str()), 1);
  const std::vector<std::string> s = written_lines(dir, "s.lst");
  const std::vector<std::string> p = written_lines(dir, "p.lst");
  ASSERT_EQ(s.size(), 7u);
  ASSERT_EQ(p.size(), 7u);
  EXPECT_EQ(s[0], "Sample     1  (entry     5 in VD) is at :  (0.000000,1.000000)");
  EXPECT_EQ(s[4], "Sample     5  (entry     9 in VD) is at :  (0.800000,0.100000)");
  EXPECT_EQ(p[0], "    1   0   0");
  EXPECT_EQ(p[2], "    3 255 255");
  EXPECT_EQ(p[4], "    5 204 230");  // (0.8, 0.1): column 0.8 * 255, row 255 - int(0.1 * 255)
  EXPECT_EQ(Save_Samples_List(dir.file("no/such/dir/s.lst").c_str()), 0);
  EXPECT_EQ(Save_Pixels_List(dir.file("no/such/dir/p.lst").c_str()), 0);
}

// Writes that fail only when the buffer is flushed at the close are failures too.
TEST_F(StoreFiles, WritersReportAFullDisk)
{
  sample(3);
  EXPECT_EQ(Save_DB("/dev/full"), 0);
  EXPECT_EQ(Save_Transfer_File("/dev/full"), FALSE);
  EXPECT_EQ(Save_Samples_List("/dev/full"), 0);
  EXPECT_EQ(Save_Pixels_List("/dev/full"), 0);
}

// A statistics row whose restoration fails, here for want of memory, says so on standard error
// with its sample count and the engine's message, and is written all the same; a row whose
// restoration succeeds prints nothing.
TEST_F(StoreFiles, StatisticsRowWhoseRestorationFailedSaysSoOnStandardError)
{
  sample(12);
  char saved_directory[sizeof OUTPUT_DIRECTORY], saved_picture[sizeof INPUT_PICTURE];
  std::memcpy(saved_directory, OUTPUT_DIRECTORY, sizeof saved_directory);
  std::memcpy(saved_picture, INPUT_PICTURE, sizeof saved_picture);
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
  std::memcpy(OUTPUT_DIRECTORY, saved_directory, sizeof saved_directory);
  std::memcpy(INPUT_PICTURE, saved_picture, sizeof saved_picture);
  EXPECT_EQ(err, "Restoration of the statistics row of 16 samples failed: ERROR - failed to "
                 "allocate set CS in Restore_Picture\n");
  EXPECT_EQ(stat_restoration_failed(), TRUE);
  const std::string stat = dir.read("demo1_A2_A0_P1_R1_N1.stat");
  size_t rows = 0;
  for (size_t at = 0; (at = stat.find("|     16  ||", at)) != std::string::npos; at++)
    rows++;
  EXPECT_EQ(rows, 2u) << stat;
}

// ---- Compaction and fidelity ----------------------------------------------------------------

TEST_F(StoreFiles, CompactionIsEntropyTimesSampleRate)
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

TEST_F(StoreFiles, FidelityOfOnePixelOffByTenLevels)
{
  for (int j = 0; j < 256; j++)
    for (int i = 0; i < 256; i++) {
      Set_Pixel_Gray_Level(the_picture, i, j, (i % 200) / 256.0 + 0.5 / 256);
      Set_Pixel_Gray_Level(restored_picture, i, j, Get_Pixel_Gray_Level(the_picture, i, j));
    }
  const int saved = FIDELITY_CRITERIA;
  FIDELITY_CRITERIA = FIDELITY_MSE;
  EXPECT_EQ(Calculate_Fidelity(), 0.0);
  FIDELITY_CRITERIA = FIDELITY_SNR;
  EXPECT_TRUE(std::isinf(Calculate_Fidelity()));

  Set_Pixel_Gray_Level(restored_picture, 17, 33, (17 + 10) / 256.0 + 0.5 / 256);
  const double expected[6] = {0.0, 100.0 / 65536, 10.0 / 256, 10.0, 0.0, 0.0};
  for (int c : {1, 2, 3, 0, 5})
    {
      FIDELITY_CRITERIA = c;
      EXPECT_DOUBLE_EQ(Calculate_Fidelity(), expected[c]) << c;
    }
  FIDELITY_CRITERIA = FIDELITY_SNR;
  double restored_sum = 0.0, error_sum = 100.0;
  for (int j = 0; j < 256; j++)
    for (int i = 0; i < 256; i++) {
      const int r = C_wtos(Get_Pixel_Gray_Level(restored_picture, i, j));
      restored_sum += static_cast<double>(r) * r;
    }
  EXPECT_DOUBLE_EQ(Calculate_Fidelity(), restored_sum / error_sum);
  FIDELITY_CRITERIA = FIDELITY_MED;
  testing::internal::CaptureStdout();
  Set_Fidelity();
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Fidelity  :  10.00000000\n");
  FIDELITY_CRITERIA = saved;
  const char *message = nullptr;
  ASSERT_EQ(Load_Picture("demo1", &message), TRUE);
}

TEST_F(StoreFiles, RestorationOfTheStartDiagramCoversThePicture)
{
  for (int j = 0; j < 256; j++)
    for (int i = 0; i < 256; i++)
      Set_Pixel_Gray_Level(restored_picture, i, j, -1.0);
  RESTORATION_METHOD = 1;
  PREDICTION_METHOD = 2;
  ASSERT_EQ(Restore_Picture(), VOR_OK);
  EXPECT_EQ(INTERPULATION_METHOD, 1);
  EXPECT_STREQ(Last_Vor_Errmsg(), "Restoration initiated ...");
  int untouched = 0;
  for (int j = 0; j < 256; j++)
    for (int i = 0; i < 256; i++)
      untouched += Get_Pixel_Gray_Level(restored_picture, i, j) == -1.0;
  EXPECT_EQ(untouched, 0);
  PREDICTION_METHOD = 1;
}

}  // namespace
