// Unit tests of the run-time parameters: the parameter file, the switches, the raise of the
// diagram capacity, validation, the batch geometry and the listing.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "misc.h"
#include "parameters.h"
#include "params.h"
#include "run.h"
#include "vor.h"

namespace {

// The built-in defaults, taken as the test program starts, before any test changes them.
const ParameterSnapshot DEFAULTS;

// Each test starts from the defaults, inside an empty working directory of its own.
class Params : public ::testing::Test {
 protected:
  // Defaults are restored before leaving the starting directory, so a test never begins with
  // values left by an earlier one. The later chdir puts the test inside dir_, so the parameter
  // file is found under its bare name "korvindo.prm".
  void SetUp() override {
    DEFAULTS.restore();
    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    old_dir_ = cwd;
    ASSERT_EQ(chdir(dir_.path().c_str()), 0);
  }
  // Goes back to the directory saved in SetUp and restores the defaults once more, so the global
  // parameters changed here do not reach the next test or the listing tests.
  void TearDown() override {
    EXPECT_EQ(chdir(old_dir_.c_str()), 0);
    DEFAULTS.restore();
  }

  // Reads `content` as the parameter file; returns what was printed.
  std::string read_file(const std::string &content) {
    // The file is written into dir_, which SetUp made the working directory, so Init_Parameters
    // reads exactly this content. Stdout is captured because the reader prints its count line
    // there.
    dir_.write("korvindo.prm", content);
    testing::internal::CaptureStdout();
    Init_Parameters();
    return testing::internal::GetCapturedStdout();
  }

  // Constructed with the fixture, before SetUp runs, so its path already exists when SetUp changes
  // into it.
  TempDir dir_;
  std::string old_dir_;
};

// Builds a real argv from the words and returns what Parse_CLI_Parameters returns, optionally
// handing back both streams. Stderr is captured too, because the input echo goes there, not to
// stdout.
boolean parse(std::vector<std::string> words, std::string *out = nullptr,
              std::string *err = nullptr) {
  // The program name becomes argv[0], so the switches start at index 1 as they do in a real
  // start-up.
  words.insert(words.begin(), "korvindo");
  std::vector<char *> argv;
  // The pointers point into the strings held by `words`, a by-value copy that lives until the
  // function returns. No word is inserted after this loop, so the pointers stay valid.
  for (std::string &w : words) argv.push_back(&w[0]);
  argv.push_back(nullptr);
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  // argc counts the program name but not the trailing null pointer. For {"-u", "5"} it is 3.
  boolean result = Parse_CLI_Parameters(static_cast<int>(words.size()), argv.data());
  std::string o = testing::internal::GetCapturedStdout();
  std::string e = testing::internal::GetCapturedStderr();
  if (out) *out = o;
  if (err) *err = e;
  return result;
}

// The result goes out through the pointer because the return value carries the printed error
// lines.
std::string validation_output(boolean *result) {
  testing::internal::CaptureStdout();
  *result = Parameters_Valid();
  return testing::internal::GetCapturedStdout();
}

// Printed after the number of values read, but only when an unknown word ends the reading. A value
// of the wrong form, or the end of the file, ends it without this line.
const char COUNT_LINE[] = " parameters were successfully read from the parameters file.\n";

// One parameter file: its text, the exact stdout expected, and the checks run on the globals
// afterwards.
struct FileCase {
  const char *content;
  std::string printed;
  std::function<void()> check;
};

TEST_F(Params, ParameterFileCases) {
  const FileCase cases[] = {
      {"set.size 50 MAXIMUM.SAMPLES 2000 end", std::string("2") + COUNT_LINE,
       [] {
         // Keys match whatever their case. "end" is an unknown key, so the reading stops and
         // prints the count 2.
         EXPECT_EQ(SET_SIZE, 50);
         // The capacity is the number of samples plus 10: 2000 read becomes 2010.
         EXPECT_EQ(MAX_SAMPLE_POINTS, 2010);
       }},
      // The last key with its value, then the end of the file: no count line.
      {"Set.Size 50\nIPNUM 3\n", "",
       [] {
         // Here the file ends right after a value, so no count line appears.
         EXPECT_EQ(SET_SIZE, 50);
         EXPECT_EQ(IPNUM, 3);
       }},
      {"Interactive.Mode TRUE nokey", std::string("1") + COUNT_LINE,
       [] { EXPECT_EQ(INTERACTIVE_MODE, TRUE); }},
      {"Interactive.Mode true Interactive.Mode yes", "", [] { EXPECT_EQ(INTERACTIVE_MODE, FALSE); }},
      // The characters behind a number are read as the next key.
      {"Set.Size 12abc Update.Rate 5", std::string("1") + COUNT_LINE,
       [] {
         // 12 is taken from "12abc" and "abc" is then read as a key. It matches none, so one value
         // is counted.
         EXPECT_EQ(SET_SIZE, 12);
         // Still the default 256, because the reading stopped before Update.Rate.
         EXPECT_EQ(UPDATE_RATE, 256);
       }},
      {"Picture.Maximum.X 0.5", "",
       [] {
         // The width is derived as PIC_MAX_X - PIC_MIN_X, which is 0.5 - 0 = 0.5. The height keeps
         // its default 1.0.
         EXPECT_EQ(PIC_W, 0.5);
         EXPECT_EQ(PIC_H, 1.0);
       }},
      // A value of the wrong form, or none at all, ends the reading silently.
      {"IPNUM 4 Set.Size x12 IPNUM 5", "",
       [] {
         // "x12" is not a number, so the reading stops silently: IPNUM keeps the earlier 4, and
         // the later 5 is never read.
         EXPECT_EQ(IPNUM, 4);
         EXPECT_EQ(SET_SIZE, 100);
       }},
      {"Set.Size", "", [] { EXPECT_EQ(SET_SIZE, 100); }},
      {"Set.Size 5 set.SIZE 7", "", [] { EXPECT_EQ(SET_SIZE, 7); }},
      {"Maximum.Samples -10", "", [] { EXPECT_EQ(MAX_SAMPLE_POINTS, 0); }},
      {"Infinite.Value -.5E+1 External.Samples.Distance 1e1", "",
       [] {
         // "-.5E+1" is read as -5.0, with no digit before the point and a signed exponent.
         EXPECT_EQ(INFINITE, -5.0);
         EXPECT_EQ(ESP_DISTANCE, 10.0);
       }},
      // An "e" without exponent digits is left for the next key.
      {"Infinite.Value 2.5ex", std::string("1") + COUNT_LINE, [] { EXPECT_EQ(INFINITE, 2.5); }},
      {"Infinite.Value . IPNUM 2", "", [] { EXPECT_EQ(INFINITE, 2500.0); }},
      {"Output.Directory /tmp/out Output.Sequence TRUE Grid.Alignment.Mode True", "",
       [] {
         // The value after Output.Sequence and Grid.Alignment.Mode is read as TRUE in upper, lower
         // or mixed case.
         EXPECT_STREQ(OUTPUT_DIRECTORY, "/tmp/out");
         EXPECT_EQ(OUTPUT_SEQUENCE, TRUE);
         EXPECT_EQ(GA_MODE, TRUE);
       }},
      {"Picture.Size.X 100 Picture.Size.Y 50 Sampling.Approach 6 Adaption.Method 2 "
       "Equal.Weight.Method 3 Prediction.Method 7 Restoration.Method 9 Samples.Delta 64 "
       "Maximum.VD.Size 20000",
       "",
       [] {
         EXPECT_EQ(PICTURE_SIZE_X, 100);
         EXPECT_EQ(PICTURE_SIZE_Y, 50);
         EXPECT_EQ(SAMPLING_APPROACH, 6);
         EXPECT_EQ(ADAPTION_METHOD, 2);
         EXPECT_EQ(EQUAL_WEIGHT_METHOD, 3);
         EXPECT_EQ(PREDICTION_METHOD, 7);
         EXPECT_EQ(RESTORATION_METHOD, 9);
         EXPECT_EQ(SAMPLES_DELTA, 64);
         EXPECT_EQ(MAX_VD_SIZE, 20000);
       }},
      {"Picture.Minimum.X -1 Picture.Minimum.Y 0.25 Picture.Maximum.Y 0.75 Window.Minimum.X -2 "
       "Window.Maximum.X 3 Window.Minimum.Y -4 Window.Maximum.Y 5",
       "",
       [] {
         // PIC_W is 1 - (-1) = 2.0 and PIC_H is 0.75 - 0.25 = 0.5. The window bounds are taken as
         // given.
         EXPECT_EQ(PIC_W, 2.0);
         EXPECT_EQ(PIC_H, 0.5);
         EXPECT_EQ(WIN_MIN_X, -2.0);
         EXPECT_EQ(WIN_MAX_X, 3.0);
         EXPECT_EQ(WIN_MIN_Y, -4.0);
         EXPECT_EQ(WIN_MAX_Y, 5.0);
       }},
  };
  // Defaults are restored for each case because all cases share one fixture and the globals carry
  // over. The trace names the failing content.
  for (const FileCase &c : cases) {
    SCOPED_TRACE(c.content);
    DEFAULTS.restore();
    EXPECT_EQ(read_file(c.content), c.printed);
    c.check();
  }
}

TEST_F(Params, MissingParameterFileChangesNothing) {
  // Without a parameter file nothing is derived again, so the changed PIC_MAX_X leaves PIC_W at
  // 1.0.
  PIC_MAX_X = 2.0;  // PIC_W is not recomputed without a file
  testing::internal::CaptureStdout();
  Init_Parameters();
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(PIC_W, 1.0);
}

// Each content must end the process with exit code 255. The limits are: a word of 100 characters,
// a directory of 256, a value above INT_MAX, samples whose capacity of 2147483640 + 10 would pass
// INT_MAX, a double overflow, and numbers written in 100 or 101 characters even though their
// values are small.
TEST_F(Params, OverlongWordsAndValuesOutOfRangeEndTheProcess) {
  for (const std::string &content :
       {std::string(100, 'a'), "Interactive.Mode " + std::string(100, 't'),
        "Output.Directory /" + std::string(255, 'd'), std::string("Set.Size 2147483648"),
        std::string("Maximum.Samples 2147483640"), std::string("Infinite.Value 1e999"),
        "Set.Size " + std::string(99, '0') + "5",
        "Infinite.Value 0." + std::string(96, '0') + "1e1"}) {
    SCOPED_TRACE(content.substr(0, 30));
    dir_.write("korvindo.prm", content);
    // EXPECT_EXIT runs the reader in a child process, so the exit does not end the test program.
    EXPECT_EXIT(Init_Parameters(), testing::ExitedWithCode(255), "");
  }
  // The longest words still fit.
  EXPECT_EQ(read_file(std::string(99, 'a')), std::string("0") + COUNT_LINE);
  // "/" plus 254 characters gives 255 characters, the longest directory name kept.
  read_file("Output.Directory /" + std::string(254, 'd'));
  EXPECT_EQ(std::strlen(OUTPUT_DIRECTORY), 255u);
  // A 99-character number holding the value 7 is accepted.
  read_file("Set.Size " + std::string(98, '0') + "7");
  EXPECT_EQ(SET_SIZE, 7);
}

// A NUL byte would cut a word: a word holding one matches no key, and a value holding one is
// refused with its reason, as an over-long name is.
TEST_F(Params, NulBytesCutNoWord) {
  using namespace std::string_literals;
  // "Set.Size\0xyz" is one word that matches no key, so the reading stops after IPNUM with the
  // count 1.
  EXPECT_EQ(read_file("IPNUM 3 Set.Size\0xyz 5"s), "1"s + COUNT_LINE);
  EXPECT_EQ(IPNUM, 3);
  EXPECT_EQ(SET_SIZE, 100);
  struct Refused {
    std::string content;
    const char *reason;
  };
  for (const Refused &c : {Refused{"Output.Directory ab\0cd"s, "Output.Directory holds a NUL character."},
                           Refused{"Interactive.Mode true\0x"s, "Interactive.Mode holds a NUL character."}}) {
    DEFAULTS.restore();
    dir_.write("korvindo.prm", c.content);
    testing::internal::CaptureStdout();
    // apply_parameter_file returns the reason instead of exiting, so the text can be compared.
    // Init_Parameters below exits with 255 on the same file.
    const char *reason = apply_parameter_file("korvindo.prm");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    ASSERT_NE(reason, nullptr);
    EXPECT_STREQ(reason, c.reason);
    // Nothing of a refused value is stored: the directory stays empty and the mode stays FALSE.
    EXPECT_STREQ(OUTPUT_DIRECTORY, "");
    EXPECT_EQ(INTERACTIVE_MODE, FALSE);
    EXPECT_EXIT(Init_Parameters(), testing::ExitedWithCode(255), "");
  }
}

// Only a regular file is read: a named pipe would block the start-up for ever.
TEST_F(Params, ParameterFileThatIsNoRegularFileIsRefused) {
  // Both a named pipe and a directory under the parameter file's name are refused by the same
  // check. SET_SIZE shows that nothing was read.
  ASSERT_TRUE(make_fifo("korvindo.prm"));
  EXPECT_STREQ(apply_parameter_file("korvindo.prm"), "korvindo.prm is not a regular file.");
  ASSERT_EQ(unlink("korvindo.prm"), 0);
  ASSERT_EQ(mkdir("korvindo.prm", 0700), 0);
  EXPECT_STREQ(apply_parameter_file("korvindo.prm"), "korvindo.prm is not a regular file.");
  EXPECT_EQ(SET_SIZE, 100);
}

// One command line, whether Parse_CLI_Parameters accepts it, and the checks on the globals that
// follow.
struct SwitchCase {
  std::vector<std::string> words;
  boolean accepted;
  std::function<void()> check;
};

TEST_F(Params, SwitchesTable) {
  const SwitchCase cases[] = {
      {{}, TRUE, [] { EXPECT_EQ(MAX_VD_SIZE, 10000); }},
      {{"-a", "0"}, TRUE, [] { EXPECT_EQ(ADAPTION_METHOD, 0); }},
      {{"-A", "0"}, FALSE, [] { EXPECT_EQ(SAMPLING_APPROACH, 0); }},
      {{"-p", "0", "-r", "5"}, FALSE, [] { EXPECT_EQ(RESTORATION_METHOD, 1); }},
      {{"-u", "abc"}, FALSE, [] {}},
      // Only a whole number is taken: nothing is stored from one with letters behind it.
      {{"-u", "12abc"}, FALSE, [] { EXPECT_EQ(UPDATE_RATE, 256); }},
      {{"-S", "1e3"}, FALSE, [] { EXPECT_EQ(MAX_SAMPLE_POINTS, 4106); }},
      {{"-u", " -7"}, TRUE, [] { EXPECT_EQ(UPDATE_RATE, -7); }},
      {{"-u", "5", "-u", "7"}, TRUE, [] { EXPECT_EQ(UPDATE_RATE, 7); }},
      {{"-S", "-10"}, FALSE, [] { EXPECT_EQ(MAX_SAMPLE_POINTS, 0); }},
      {{"-S", "0"}, TRUE, [] { EXPECT_EQ(MAX_SAMPLE_POINTS, 10); }},
      {{"-S", "2147483640"}, FALSE, [] { EXPECT_EQ(MAX_SAMPLE_POINTS, 4106); }},
      {{"-setsize", "40", "-SD", "64", "-D", "20000", "-ewm", "4", "-ipnum", "9"}, TRUE,
       [] {
         // Five long-named switches each set their own field in one call.
         EXPECT_EQ(SET_SIZE, 40);
         EXPECT_EQ(SAMPLES_DELTA, 64);
         EXPECT_EQ(MAX_VD_SIZE, 20000);
         EXPECT_EQ(EQUAL_WEIGHT_METHOD, 4);
         EXPECT_EQ(IPNUM, 9);
       }},
      {{"+I", "-I"}, TRUE, [] { EXPECT_EQ(INTERACTIVE_MODE, FALSE); }},
      {{"+oseq", "-ospr", "-db", "-stat", "+g"}, TRUE,
       [] {
         // A "-" or "+" prefix on these flags sets them to TRUE. Only "-I" and "-g" turn a mode
         // back off.
         EXPECT_EQ(OUTPUT_SEQUENCE, TRUE);
         EXPECT_EQ(OUTPUT_SUPPRESS, TRUE);
         EXPECT_EQ(DB_STORE, TRUE);
         EXPECT_EQ(STAT_OUTPUT, TRUE);
         EXPECT_EQ(GA_MODE, TRUE);
       }},
      {{"+g", "-g"}, TRUE, [] { EXPECT_EQ(GA_MODE, FALSE); }},
      // An argument is taken whatever it looks like.
      {{"-odir", "-h"}, TRUE, [] { EXPECT_STREQ(OUTPUT_DIRECTORY, "-h"); }},
      {{"-i"}, FALSE, [] {}},
      {{"-S"}, FALSE, [] {}},
      {{"-i", std::string(256, 'p')}, FALSE, [] { EXPECT_STREQ(INPUT_PICTURE, ""); }},
      {{"-odir", std::string(255, 'o')}, TRUE,
       [] { EXPECT_EQ(std::strlen(OUTPUT_DIRECTORY), 255u); }},
  };
  // Each word is cut to 20 characters in the trace, so the 256-character arguments do not swamp a
  // failure message.
  for (const SwitchCase &c : cases) {
    std::string trace;
    for (const std::string &w : c.words) trace += w.substr(0, 20) + " ";
    SCOPED_TRACE(trace);
    DEFAULTS.restore();
    // The checks run even for a refused line, to show what was or was not stored before the
    // refusal.
    EXPECT_EQ(parse(c.words), c.accepted);
    c.check();
  }
}

TEST_F(Params, InputPictureEchoAndInteractiveModeDropsIt) {
  std::string out, err;
  // The echo of the input name is written to stderr and nothing to stdout.
  EXPECT_EQ(parse({"-i", "lena.pgm"}, &out, &err), TRUE);
  EXPECT_STREQ(INPUT_PICTURE, "lena.pgm");
  EXPECT_EQ(err, "Input set to image lena.pgm\n");
  EXPECT_EQ(out, "");

  DEFAULTS.restore();
  // "+I" drops the picture name even when it comes after "-i", though the echo is still printed.
  EXPECT_EQ(parse({"-i", "lena.pgm", "+I"}, &out, &err), TRUE);
  EXPECT_EQ(err, "Input set to image lena.pgm\n");
  EXPECT_STREQ(INPUT_PICTURE, "");

  // Interactive mode from the parameter file drops the name as well.
  DEFAULTS.restore();
  // Interactive mode set by the parameter file before the switches also leaves INPUT_PICTURE
  // empty.
  read_file("Interactive.Mode true");
  EXPECT_EQ(parse({"-i", "lena.pgm"}), TRUE);
  EXPECT_STREQ(INPUT_PICTURE, "");
}

// The -S argument, with the capacity and diagram size expected after parsing.
struct RaiseCase {
  const char *samples;  // argument of -S
  int capacity;
  int vd_size;
};

TEST_F(Params, DiagramCapacityIsRaisedToTheSmallestAcceptedSize) {
  // MAX_VD_SIZE is raised to 2.2 × capacity, rounded up, when that exceeds the current size and
  // fits an int. For 4537 the capacity is 4547, and 2.2 × 4547 = 10003.4 gives 10004. For
  // 2000000000 the product of about 4.4e9 does not fit, so 10000 stays.
  const RaiseCase cases[] = {
      {"4096", 4106, 10000},  // the defaults need no raise
      {"5000", 5010, 11022},
      {"4536", 4546, 10002},
      {"4535", 4545, 10000},  // 2.2 x 4545 = 9999
      {"4537", 4547, 10004},  // 10003.4 rounded up
      {"900000000", 900000010, 1980000022},
      {"2000000000", 2000000010, 10000},  // the raised size would not fit an int
  };
  for (const RaiseCase &c : cases) {
    SCOPED_TRACE(c.samples);
    DEFAULTS.restore();
    EXPECT_EQ(parse({"-S", c.samples}), TRUE);
    EXPECT_EQ(MAX_SAMPLE_POINTS, c.capacity);
    EXPECT_EQ(MAX_VD_SIZE, c.vd_size);
  }
  // A larger -D stays as given.
  DEFAULTS.restore();
  // 2.2 × 5010 = 11022 is below the given 30000, so no raise happens.
  EXPECT_EQ(parse({"-D", "30000", "-S", "5000"}), TRUE);
  EXPECT_EQ(MAX_VD_SIZE, 30000);
}

// A name for the trace, the changes made to the defaults, and the exact lines validation must
// print.
struct ValidationCase {
  const char *name;
  std::function<void()> set;
  std::string lines;
};

// 2.2 × 4106 = 9033.2, so 9033 entries are refused, while 4545 samples with 9999 entries meet the
// ratio exactly. SAMPLES_DELTA may equal the capacity 4106 but not exceed it.
TEST_F(Params, ValidationTable) {
  const ValidationCase cases[] = {
      {"defaults", [] {}, ""},
      {"picture wider than the window", [] { PIC_MAX_X = 2.0; },
       "picture size overflows window size\n"},
      {"empty picture", [] { PIC_MAX_X = 0.0; }, "ERROR :Picture size illegal\n"},
      {"window above INFINITE", [] { WIN_MAX_Y = 3000.0; },
       "ERROR :INFINITE value is less than WIN_MAX_X\n"},
      {"window left of the picture", [] { WIN_MIN_X = 0.5; }, "picture size overflows window size\n"},
      {"equal edges", [] { WIN_MIN_Y = PIC_MIN_Y = -1.0; }, ""},
      {"external samples close", [] { ESP_DISTANCE = 0.999; },
       "ERROR :External samples points too close to picture\n"},
      {"ratio below 2.2", [] { MAX_VD_SIZE = 9033; },
       "ERROR :VD_SIZE of 9033 is too small. use -D switch to increase it.\n"},
      {"ratio exactly 2.2", [] { MAX_SAMPLE_POINTS = 4545; MAX_VD_SIZE = 9999; }, ""},
      // The line before the check's own names the switch and the largest value it takes.
      {"delta above the capacity", [] { SAMPLES_DELTA = 5000; },
       "ERROR :SAMPLES_DELTA of 5000 is too big for 4096 samples: use -SD switch with at most "
       "4106.\nERROR : SAMPLES_DELTA nust be less than MAX_SAMPLE_POINTS (4096)\n"},
      {"delta equal to the capacity", [] { SAMPLES_DELTA = 4106; }, ""},
      {"approach 8", [] { SAMPLING_APPROACH = 8; },
       "ERROR :Illegal sampling approach (maximum = 7)\n"},
      {"approaches 7 and -3", [] { SAMPLING_APPROACH = -3; }, ""},
      {"three methods",
       [] {
         // Each method above its maximum (3, 9 and 9) gets its own line, in this order.
         ADAPTION_METHOD = 4;
         PREDICTION_METHOD = 10;
         RESTORATION_METHOD = 10;
       },
       "ERROR :Illegal adaption method (maximum = 3)\n"
       "ERROR :Illegal prediction method (maximum = 9)\n"
       "ERROR :Illegal restoration method (maximum = 9)\n"},
      {"method 9 and IPNUM 16",
       [] {
         // 9 and 16 are the largest values accepted.
         PREDICTION_METHOD = RESTORATION_METHOD = 9;
         IPNUM = 16;
       },
       ""},
      {"IPNUM 17", [] { IPNUM = 17; }, "ERROR :IPNUM too big (maximum = 16\n"},
      {"zero intervals and counts",
       [] {
         // All four zero fields are reported, one line each, and none of the lines stops the
         // others.
         UPDATE_RATE = 0;
         SAMPLES_DELTA = 0;
         IPNUM = 0;
         SET_SIZE = 0;
       },
       "ERROR :UPDATE_RATE too small (minimum = 1)\n"
       "ERROR :SAMPLES_DELTA too small (minimum = 1)\n"
       "ERROR :IPNUM too small (minimum = 1)\n"
       "ERROR :SET_SIZE too small (minimum = 1)\n"},
      {"smallest start diagram", [] { MAX_SAMPLE_POINTS = 9; MAX_VD_SIZE = 20; SAMPLES_DELTA = 1; },
       ""},
      {"too few entries for the start diagram",
       [] {
         // 9 samples and 15 entries are the minima. Here 14 / 5 = 2.8 still meets the ratio, so
         // only the two minima fail.
         MAX_SAMPLE_POINTS = 5;
         MAX_VD_SIZE = 14;
         SAMPLES_DELTA = 1;
       },
       "ERROR :MAX_SAMPLE_POINTS too small (minimum = 9)\n"
       "ERROR :MAX_VD_SIZE too small (minimum = 15)\n"},
      // Sizes that no machine of ours holds: 242 and 283 GB.
      {"raised size beyond an int",
       [] {
         // 2.2 × 1000000010 exceeds INT_MAX, so the ratio fails as well as the memory check. The
         // samples line shows the capacity minus 10.
         MAX_SAMPLE_POINTS = 1000000010;
         MAX_VD_SIZE = INT_MAX;
       },
       "ERROR :VD_SIZE of 2147483647 is too small. use -D switch to increase it.\n"
       "ERROR :Maximum samples of 1000000000 is too big. use -S switch to decrease it.\n"
       "ERROR :Data base sizes exceed the memory of this machine. use -S, -D or -setsize "
       "switch to decrease them.\n"},
      {"stores beyond the memory",
       [] {
         // 976128930 × 2.2 = 2147483646 fits within INT_MAX, so only the memory line remains.
         MAX_SAMPLE_POINTS = 976128930;
         MAX_VD_SIZE = INT_MAX;
       },
       "ERROR :Data base sizes exceed the memory of this machine. use -S, -D or -setsize "
       "switch to decrease them.\n"},
  };
  // A case passes validation only when it prints nothing: any printed line must come with FALSE.
  for (const ValidationCase &c : cases) {
    SCOPED_TRACE(c.name);
    DEFAULTS.restore();
    c.set();
    boolean result = TRUE;
    EXPECT_EQ(validation_output(&result), c.lines);
    EXPECT_EQ(result, c.lines.empty() ? TRUE : FALSE);
  }
}

// The memory check counts a diagram entry at its size in the store, which is not the size of
// its database record (96 bytes): diagram entries that fill the memory by themselves are
// refused, 99% of them (the samples and sets of the defaults take far less than the rest)
// accepted.
TEST_F(Params, MemoryCheckTakesTheEntriesAsTheStoreHoldsThem) {
  // Entries are counted at sizeof(VorNode). The test is skipped when the memory is unknown or the
  // count would not fit an int.
  const double memory = machine_memory();
  const double entries = memory / sizeof(VorNode);
  if (memory <= 0.0 || entries >= INT_MAX)
    GTEST_SKIP() << "the memory of this machine is unknown or too large for the check";
  const std::string refusal =
      "ERROR :Data base sizes exceed the memory of this machine. use -S, -D or -setsize "
      "switch to decrease them.\n";
  boolean result = TRUE;
  // One entry more than fit the memory on their own must be refused.
  MAX_VD_SIZE = static_cast<int>(entries) + 1;
  EXPECT_EQ(validation_output(&result), refusal);
  // At 99% of that count the remaining memory still holds the default samples and sets, so
  // validation passes.
  MAX_VD_SIZE = static_cast<int>(entries * 0.99);
  EXPECT_EQ(validation_output(&result), "");
  EXPECT_EQ(result, TRUE);
}

// The picture keeps its aspect with the longer side 1.0; the nodes at infinity lie 25 widths
// out, or 25 heights out for a picture more than 25 times as tall as wide (25 widths of a
// picture exactly that tall reach the window's top edge, which validation would accept).
TEST_F(Params, BatchGeometryFollowsThePicturesAspect) {
  // Pixel size, then the expected picture maximum in each axis and the expected INFINITE.
  struct GeometryCase {
    int w, h;
    double max_x, max_y, infinite;
  };
  // The longer side becomes 1.0. For 256 by 512 the width is 0.5 and INFINITE is 25 × 0.5 = 12.5.
  // For 2 by 50 the ratio is exactly 25, so 25 widths give 1.0, while 2 by 51 is taller than that
  // and uses 25 heights.
  for (const GeometryCase &c : {GeometryCase{256, 256, 1.0, 1.0, 25.0},
                                {512, 256, 1.0, 0.5, 25.0},
                                {256, 512, 0.5, 1.0, 12.5},
                                {17, 13, 1.0, 13.0 / 17, 25.0},
                                {2, 50, 0.04, 1.0, 1.0},
                                {2, 51, 2.0 / 51, 1.0, 25.0},
                                {2, 60, 2.0 / 60, 1.0, 25.0}}) {
    SCOPED_TRACE(std::to_string(c.w) + " by " + std::to_string(c.h));
    // One call sets the pixel size and all picture and window bounds, with the window equal to the
    // picture.
    set_batch_geometry(c.w, c.h);
    EXPECT_EQ(PICTURE_SIZE_X, c.w);
    EXPECT_EQ(PICTURE_SIZE_Y, c.h);
    EXPECT_EQ(PIC_MIN_X, 0.0);
    EXPECT_EQ(PIC_MIN_Y, 0.0);
    EXPECT_EQ(WIN_MIN_X, 0.0);
    EXPECT_EQ(WIN_MIN_Y, 0.0);
    EXPECT_EQ(PIC_MAX_X, c.max_x);
    EXPECT_EQ(PIC_MAX_Y, c.max_y);
    EXPECT_EQ(WIN_MAX_X, c.max_x);
    EXPECT_EQ(WIN_MAX_Y, c.max_y);
    EXPECT_EQ(PIC_W, c.max_x);
    EXPECT_EQ(PIC_H, c.max_y);
    EXPECT_EQ(INFINITE, c.infinite);
  }
}

TEST_F(Params, ListingOfTheDefaults) {
  testing::internal::CaptureStdout();
  Print_Parameters();
  // Integers and booleans end with a space, doubles print six decimals, and some names are
  // followed by two spaces. The comparison is exact, so each of these details matters.
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "value of INFINITE is 2500.000000\n"
            "value of SET_SIZE is 100 \n"
            "value of MAX_SAMPLE_POINTS  is 4106 \n"
            "value of SAMPLES_DELTA  is 1024 \n"
            "value of MAX_VD_SIZE  is 10000 \n"
            "value of INPUT_PICTURE is  \n"
            "value of OUTPUT_DIRECTORY is  \n"
            "value of OUTPUT_SEQUENCE is false \n"
            "value of OUTPUT_SUPPRESS is false \n"
            "value of DB_STORE is false \n"
            "value of STAT_OUTPUT is false \n"
            "value of PICTURE_SIZE_X is 256 \n"
            "value of PICTURE_SIZE_Y is 256 \n"
            "value of UPDATE_RATE is 256 \n"
            "value of PIC_MIN_X  is 0.000000\n"
            "value of PIC_MAX_X  is 1.000000\n"
            "value of PIC_MIN_Y  is 0.000000\n"
            "value of PIC_MAX_Y  is 1.000000\n"
            "value of PIC_W  is 1.000000\n"
            "value of PIC_H  is 1.000000\n"
            "value of WIN_MIN_X  is 0.000000\n"
            "value of WIN_MAX_X  is 1.000000\n"
            "value of WIN_MIN_Y  is 0.000000\n"
            "value of WIN_MAX_Y  is 1.000000\n"
            "value of ADAPTION_METHOD is 0 \n"
            "value of PREDICTION_METHOD is 1 \n"
            "value of RESTORATION_METHOD is 1 \n"
            "value of IPNUM is 1 \n"
            "value of GA_MODE is false \n"
            "value of ESP_DISTANCE  is 3.000000\n"
            "value of INTERACTIVE_MODE is false \n");
}

TEST_F(Params, ListingShowsChangedValues) {
  // "-S 5000" gives the capacity 5010 and the raised size 11022, and "+I" drops the name from
  // "-i".
  ASSERT_EQ(parse({"-odir", "/tmp", "-i", "demo2", "-db", "-S", "5000", "+g", "+I"}), TRUE);
  // Set directly after parsing: the listing prints the current value, 0.125000, and derives
  // nothing again.
  PIC_W = 0.125;
  testing::internal::CaptureStdout();
  Print_Parameters();
  std::string listing = testing::internal::GetCapturedStdout();
  for (const char *line :
       {"value of MAX_SAMPLE_POINTS  is 5010 \n", "value of MAX_VD_SIZE  is 11022 \n",
        "value of INPUT_PICTURE is  \n", "value of OUTPUT_DIRECTORY is /tmp \n",
        "value of DB_STORE is true \n", "value of PIC_W  is 0.125000\n",
        "value of GA_MODE is true \n", "value of INTERACTIVE_MODE is true \n"})
    EXPECT_NE(listing.find(line), std::string::npos) << line;
}

}  // namespace
