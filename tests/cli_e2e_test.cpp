// End-to-end tests of the command line, the parameter file, validation and the listing, run
// on the built korvindo binary. Every case ends before a picture is sampled.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "run.h"
#include "xvfb.h"

namespace {

// Expected byte for byte as the whole standard output of a run given -h. The help test shows that
// a switch after -h (such as -x) is never reported, so -h ends the reading of the command line
// with status 1.
const char HELP[] =
    "Korvindo can be used with the following optional switches :\n\n"
    "+I                 - Set interactive mode.\n"
    "-I                 - Set non-interactive mode (default).\n"
    "-i <picname>       - Set input picture's file name\n"
    "-odir <dir-path>   - Set directory for output operations\n"
    "+oseq              - Set output sequence flag\n"
    "-ospr              - Set picture output suppression flag\n"
    "-db                - Set digitization database output flag\n"
    "-stat              - Set statistical collection of performance\n"
    "-S <#samples>      - Set requested number of samples\n"
    "-SD <#interval>    - Set samples delta interval for statistics\n"
    "-A <approach>      - Set sampling approach\n"
    "-u <update rate>   - set the sampling update rate\n"
    "+g                 - set grid alignment mode in sampling\n"
    "-g                 - reset grid alignment mode in sampling\n"
    "-ewm <ewm method>  - set the method for retreiving the next sample when\n"
    "                     there are some equal weighted candidates\n"
    "                       1 - FIFO   based retreiving\n"
    "                       2 - LIFO   based retreiving\n"
    "                       3 - RANDOM based retreiving\n"
    "                       4 - XY     based retreiving\n"
    "-a <adaption>      - set adaption method for sampling\n"
    "                       0 - for no adaption\n"
    "                       1 - for variance based adaption\n"
    "                       2 - for deriative based adaption\n"
    "                       3 - for prediction based adaption\n"
    "-p <prediction>    - set prediction method\n"
    "                       1 - for mean prediction \n"
    "                       2 - for distance weighted mean prediction \n"
    "                       3 - for continouse weighted mean prediction \n"
    "                       4 - for H3 weighted mean prediction \n"
    "                       5 - for back diffusion prediction \n"
    "                       6 - for median prediction \n"
    "                       7 - for weighted median prediction \n"
    "                       8 - for directional model (#1a) prediction \n"
    "-r <restoration>   - set restoration method\n"
    "                       1 - for mean restoration\n"
    "                       2 - for distance weighted mean restoration\n"
    "                       3 - for continouse weighted mean restoration\n"
    "                       4 - for H3 weighted mean restoration\n"
    "                       5 - for back diffusion restoration\n"
    "                       6 - for median restoration\n"
    "                       7 - for weighted median restoration\n"
    "                       8 - for directional model (#1a) restoration\n"
    "-ipnum <ipnum>     - set number of interpulation points\n"
    "\n"
    "In addition, the following are less common switches\n"
    "that should be used only when instructed by KORVINDO :\n\n"
    "-setsize <setsize> - Set the size of internal sets\n"
    "-D <dbsize>        - Set size of internal database\n"
    "\n";

// Closing line of every refused command-line value. It follows a line that names the switch and,
// where there is one, the value.
const char CLI_PROBLEMS[] = "CLI Parameters problems ... \nUse 'korvindo -h' for brief help.\n";
// Last line of every run whose validation fails; it comes after all the ERROR lines of the failed
// checks.
const char INVALID[] = "Parameters are invalid - revalidate them and then return !!\n";
// Last line when the batch start-up refuses the input picture. It follows one line that gives the
// picture's name and the reason.
const char NO_PICTURE[] =
    "Input picture invalid or does not exists.\nUse 'korvindo -h' for brief instructions\n";

// The listing of the defaults, with the lines that a case changes given as replacements.
std::string listing(const std::vector<std::pair<int, std::string>> &changed = {}) {
  // The 31 default lines in printed order; a case's replacements address them by 1-based position,
  // so 31 is INTERACTIVE_MODE. MAX_SAMPLE_POINTS is listed as the requested count plus 10: the
  // default 4106 is the 4096 named in the validation messages, and -S 2000 lists 2010.
  std::vector<std::string> lines = {
      "value of INFINITE is 2500.000000\n",    "value of SET_SIZE is 100 \n",
      "value of MAX_SAMPLE_POINTS  is 4106 \n", "value of SAMPLES_DELTA  is 1024 \n",
      "value of MAX_VD_SIZE  is 10000 \n",      "value of INPUT_PICTURE is  \n",
      "value of OUTPUT_DIRECTORY is  \n",       "value of OUTPUT_SEQUENCE is false \n",
      "value of OUTPUT_SUPPRESS is false \n",   "value of DB_STORE is false \n",
      "value of STAT_OUTPUT is false \n",       "value of PICTURE_SIZE_X is 256 \n",
      "value of PICTURE_SIZE_Y is 256 \n",      "value of UPDATE_RATE is 256 \n",
      "value of PIC_MIN_X  is 0.000000\n",      "value of PIC_MAX_X  is 1.000000\n",
      "value of PIC_MIN_Y  is 0.000000\n",      "value of PIC_MAX_Y  is 1.000000\n",
      "value of PIC_W  is 1.000000\n",          "value of PIC_H  is 1.000000\n",
      "value of WIN_MIN_X  is 0.000000\n",      "value of WIN_MAX_X  is 1.000000\n",
      "value of WIN_MIN_Y  is 0.000000\n",      "value of WIN_MAX_Y  is 1.000000\n",
      "value of ADAPTION_METHOD is 0 \n",       "value of PREDICTION_METHOD is 1 \n",
      "value of RESTORATION_METHOD is 1 \n",    "value of IPNUM is 1 \n",
      "value of GA_MODE is false \n",           "value of ESP_DISTANCE  is 3.000000\n",
      "value of INTERACTIVE_MODE is false \n",
  };
  // at() throws for a position outside 1 to 31, so a wrong index fails the test instead of writing
  // past the vector.
  for (const auto &c : changed) lines.at(c.first - 1) = c.second;
  std::string text;
  for (const std::string &l : lines) text += l;
  return text;
}

// One run of the binary: the parameter file to place beside it, the arguments, and the expected
// standard output, exit status and standard error, which defaults to empty.
struct Case {
  const char *name;
  // An empty string means no file is written, so no case here can give an empty korvindo.prm.
  std::string prm;  // content of korvindo.prm, none when empty
  std::vector<std::string> args;
  std::string out;
  int status;
  std::string err = "";
};

// Each case gets its own fresh directory, so a parameter file from an earlier case cannot leak
// into this one.
RunResult run_case(const Case &c) {
  TempDir dir;
  if (!c.prm.empty()) dir.write("korvindo.prm", c.prm);
  return run_korvindo(c.args, dir.path());
}

// Every one of the three outputs must match exactly; SCOPED_TRACE puts the case name on each
// failure, because all cases share one test.
void expect_cases(const std::vector<Case> &cases) {
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    RunResult r = run_case(c);
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.err, c.err);
  }
}

// Help ends with status 1, unlike the refusals, which end with 255.
TEST(CliEndToEnd, HelpEndsWithStatusOne) {
  // In the third case only Set.Size is counted, and the unknown word nokey does not stop the help
  // from printing.
  expect_cases({
      {"alone", "", {"-h"}, HELP, 1},
      {"after other switches", "", {"-u", "5", "+I", "-h", "-x"}, HELP, 1},
      // The parameter file is read first: its count line comes before the help.
      {"after the parameter file", "Set.Size 50 nokey", {"-h"},
       std::string("1 parameters were successfully read from the parameters file.\n") + HELP, 1},
  });
}

// Each refusal ends with 255, which is how an exit status of -1 reads once only its low eight bits
// are kept.
TEST(CliEndToEnd, RefusedCommandLines) {
  // In the stored-zero case the refused value of -A ends the reading, so the later -x is never
  // reported. For -S the value is stored plus 10, so -10 stores 0 and is refused with its given
  // text. 2147483640 fits an int but would pass 2147483647 with the 10 added, so it is reported as
  // out of range.
  expect_cases({
      {"unknown switch", "", {"-x"}, "Unknown switch '-x'.\nRun 'korvindo -h' for help.\n", 255},
      {"toolkit option", "", {"-u", "3", "-display", ":0"},
       "Unknown switch '-display'.\nRun 'korvindo -h' for help.\n", 255},
      // A refused value gets a line that names the switch and the value first.
      {"missing argument", "", {"-S"}, std::string("Switch -S has no value.\n") + CLI_PROBLEMS, 255},
      {"missing picture name", "", {"-A", "3", "-i"},
       std::string("Switch -i has no value.\n") + CLI_PROBLEMS, 255},
      {"stored zero", "", {"-A", "0", "-x"},
       std::string("Argument '0' of -A is refused: it may not be 0.\n") + CLI_PROBLEMS, 255},
      {"number that is no number", "", {"-u", "many"},
       std::string("Argument 'many' of -u is not a whole number.\n") + CLI_PROBLEMS, 255},
      {"exponent", "", {"-S", "1e3"},
       std::string("Argument '1e3' of -S is not a whole number.\n") + CLI_PROBLEMS, 255},
      {"trailing characters", "", {"-S", "2000x"},
       std::string("Argument '2000x' of -S is not a whole number.\n") + CLI_PROBLEMS, 255},
      {"fraction", "", {"-ipnum", "2.5"},
       std::string("Argument '2.5' of -ipnum is not a whole number.\n") + CLI_PROBLEMS, 255},
      {"nothing", "", {"-D", ""},
       std::string("Argument '' of -D is not a whole number.\n") + CLI_PROBLEMS, 255},
      {"letters", "", {"-D", "abc"},
       std::string("Argument 'abc' of -D is not a whole number.\n") + CLI_PROBLEMS, 255},
      {"prediction 0", "", {"-p", "0"},
       std::string("Argument '0' of -p is refused: it may not be 0.\n") + CLI_PROBLEMS, 255},
      {"ipnum 0", "", {"-ipnum", "0"},
       std::string("Argument '0' of -ipnum is refused: it may not be 0.\n") + CLI_PROBLEMS, 255},
      {"samples delta 0", "", {"-SD", "0"},
       std::string("Argument '0' of -SD is refused: it may not be 0.\n") + CLI_PROBLEMS, 255},
      {"samples that store 0", "", {"-S", "-10"},
       std::string("Argument '-10' of -S is refused: it may not be -10.\n") + CLI_PROBLEMS, 255},
      {"number out of range", "", {"-S", "2147483640"},
       std::string("Argument '2147483640' of -S is out of range.\n") + CLI_PROBLEMS, 255},
      {"overlong picture name", "", {"-i", std::string(256, 'p')},
       std::string("Argument of -i is longer than 255 characters.\n") + CLI_PROBLEMS, 255},
  });
}

// Each file case passes -A 8 so that validation fails right after the listing and the run never
// samples.
TEST(CliEndToEnd, ParameterFileCases) {
  // The count line is printed only when the file ends on a word after the last value. Files whose
  // last word is a value, as in the second and fifth cases, print no count line.
  const std::string count = " parameters were successfully read from the parameters file.\n";
  // Keys match in any case. With 12abc the 12 is kept and IPNUM 4 is not applied, so the count is
  // 1. Setting PIC_MAX_X to 0.5 also changes PIC_W, listed as 0.5 - 0.0. The word limit is 99
  // characters, so 100 w's are refused. The directory is "/" plus 255 characters, 256 in all.
  expect_cases({
      {"keys in any case", "set.size 50 MAXIMUM.SAMPLES 2000 end", {"-A", "8"},
       "2" + count +
           listing({{2, "value of SET_SIZE is 50 \n"},
                    {3, "value of MAX_SAMPLE_POINTS  is 2010 \n"}}) +
           "ERROR :Illegal sampling approach (maximum = 7)\n" + INVALID,
       255},
      // The switches win over the file.
      {"file ending after a value", "Set.Size 50\nIPNUM 3\n", {"-setsize", "70", "-A", "8"},
       listing({{2, "value of SET_SIZE is 70 \n"}, {28, "value of IPNUM is 3 \n"}}) +
           "ERROR :Illegal sampling approach (maximum = 7)\n" + INVALID,
       255},
      {"interactive mode from the file", "Interactive.Mode TRUE stop", {"-i", "x.pgm", "-A", "8"},
       "1" + count + listing({{31, "value of INTERACTIVE_MODE is true \n"}}) +
           "ERROR :Illegal sampling approach (maximum = 7)\n" + INVALID,
       255, "Input set to image x.pgm\n"},
      {"number followed by letters", "Set.Size 12abc IPNUM 4", {"-A", "8"},
       "1" + count + listing({{2, "value of SET_SIZE is 12 \n"}}) +
           "ERROR :Illegal sampling approach (maximum = 7)\n" + INVALID,
       255},
      {"picture width from the file", "Picture.Maximum.X 0.5", {"-A", "8"},
       listing({{16, "value of PIC_MAX_X  is 0.500000\n"}, {19, "value of PIC_W  is 0.500000\n"}}) +
           "ERROR :Illegal sampling approach (maximum = 7)\n" + INVALID,
       255},
      {"overlong word", std::string(100, 'w'), {},
       "Parameters file problems ... a word is longer than 99 characters.\n", 255},
      {"overlong directory", "Output.Directory /" + std::string(255, 'd'), {},
       "Parameters file problems ... Output.Directory is longer than 255 characters.\n", 255},
      {"int out of range", "IPNUM 99999999999", {},
       "Parameters file problems ... value of IPNUM is out of range.\n", 255},
  });
}

// Case names number the checks in the order they run. The last case shows that failed checks print
// in that order, and that all checks run rather than stopping at the first failure.
TEST(CliEndToEnd, EachValidationCheck) {
  // Worked limits: -S 500 stores 510, so any SAMPLES_DELTA above 510 is refused and the default
  // 1024 fails. For -S -5 the stored 5 is below the minimum of 9. -SD 1 keeps the delta check
  // quiet in that case. External.Samples.Distance 0.5 is below the default 3.0.
  const std::vector<Case> cases = {
      {"1 INFINITE", "Window.Maximum.Y 3000.0", {},
       "ERROR :INFINITE value is less than WIN_MAX_X\n", 0},
      {"2 picture in window", "Picture.Maximum.X 2.0", {}, "picture size overflows window size\n",
       0},
      {"3 picture size", "Picture.Maximum.X 0.0", {}, "ERROR :Picture size illegal\n", 0},
      {"4 external samples", "External.Samples.Distance 0.5", {},
       "ERROR :External samples points too close to picture\n", 0},
      {"5 diagram size", "", {"-S", "1000000000", "-D", "2147483647"},
       "ERROR :VD_SIZE of 2147483647 is too small. use -D switch to increase it.\n"
       "ERROR :Maximum samples of 1000000000 is too big. use -S switch to decrease it.\n"
       "ERROR :Data base sizes exceed the memory of this machine. use -S, -D or -setsize "
       "switch to decrease them.\n",
       0},
      {"6 samples delta of a small maximum", "", {"-S", "500"},
       "ERROR :SAMPLES_DELTA of 1024 is too big for 500 samples: use -SD switch with at most "
       "510.\nERROR : SAMPLES_DELTA nust be less than MAX_SAMPLE_POINTS (500)\n",
       0},
      {"6 samples delta", "", {"-SD", "5000"},
       "ERROR :SAMPLES_DELTA of 5000 is too big for 4096 samples: use -SD switch with at most "
       "4106.\nERROR : SAMPLES_DELTA nust be less than MAX_SAMPLE_POINTS (4096)\n",
       0},
      {"7 sampling approach", "", {"-A", "8"}, "ERROR :Illegal sampling approach (maximum = 7)\n",
       0},
      {"8 to 10 methods", "", {"-a", "4", "-p", "10", "-r", "10"},
       "ERROR :Illegal adaption method (maximum = 3)\n"
       "ERROR :Illegal prediction method (maximum = 9)\n"
       "ERROR :Illegal restoration method (maximum = 9)\n",
       0},
      {"11 IPNUM", "", {"-ipnum", "17"}, "ERROR :IPNUM too big (maximum = 16\n", 0},
      {"intervals and counts below 1", "Update.Rate 0 Samples.Delta 0", {"-ipnum", "-1", "-setsize", "-5"},
       "ERROR :UPDATE_RATE too small (minimum = 1)\n"
       "ERROR :SAMPLES_DELTA too small (minimum = 1)\n"
       "ERROR :IPNUM too small (minimum = 1)\n"
       "ERROR :SET_SIZE too small (minimum = 1)\n",
       0},
      {"start diagram entries", "", {"-S", "-5", "-D", "14", "-SD", "1"},
       "ERROR :MAX_SAMPLE_POINTS too small (minimum = 9)\n"
       "ERROR :MAX_VD_SIZE too small (minimum = 15)\n",
       0},
      {"several checks in order", "Picture.Maximum.X 2.0", {"-ipnum", "17", "-A", "9"},
       "picture size overflows window size\n"
       "ERROR :Illegal sampling approach (maximum = 7)\n"
       "ERROR :IPNUM too big (maximum = 16\n",
       0},
  };
  // These cases are checked by hand rather than with expect_cases: each must end with 255, and
  // only the tail is fixed.
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    RunResult r = run_case(c);
    // The listing comes first, then the failed checks, then the one closing line.
    std::string tail = c.out + INVALID;
    // Guards the substr below, which would throw if the output were shorter than the tail.
    ASSERT_GE(r.out.size(), tail.size());
    EXPECT_EQ(r.out.substr(r.out.size() - tail.size()), tail);
    // Everything before the tail must be the listing alone, with no count line and no other text.
    const std::vector<std::string> head = lines_of(r.out.substr(0, r.out.size() - tail.size()));
    for (const std::string &line : head)
      EXPECT_EQ(line.compare(0, 9, "value of "), 0) << line.substr(0, 40);
    // Exactly the 31 listed parameters, so any extra line before the checks fails here.
    EXPECT_EQ(head.size(), 31u);
    EXPECT_EQ(r.status, 255);
  }
}

// Without a usable picture the listing is still printed in full before the refusal. Naming a
// picture with -i also writes "Input set to image" to standard error.
TEST(CliEndToEnd, BatchStartUpWithoutAPictureListsThenRefuses) {
  // In the third case -odir takes "-h" as its directory, because a switch that needs a value takes
  // the next word whatever it looks like. For that reason no help is shown.
  expect_cases({
      {"no -i", "", {},
       listing() + "Input picture '' refused: no picture is named (give one with -i).\n" +
           NO_PICTURE,
       255},
      {"missing file", "", {"-i", "nosuch.pgm", "-odir", "/tmp", "-db", "-S", "5000"},
       listing({{3, "value of MAX_SAMPLE_POINTS  is 5010 \n"},
                {5, "value of MAX_VD_SIZE  is 11022 \n"},
                {6, "value of INPUT_PICTURE is nosuch.pgm \n"},
                {7, "value of OUTPUT_DIRECTORY is /tmp \n"},
                {10, "value of DB_STORE is true \n"}}) +
           "Input picture 'nosuch.pgm' refused: it does not exist.\n" + NO_PICTURE,
       255, "Input set to image nosuch.pgm\n"},
      {"argument that looks like a switch", "", {"-odir", "-h", "+g", "+oseq", "-ospr", "-stat"},
       listing({{7, "value of OUTPUT_DIRECTORY is -h \n"},
                {8, "value of OUTPUT_SEQUENCE is true \n"},
                {9, "value of OUTPUT_SUPPRESS is true \n"},
                {11, "value of STAT_OUTPUT is true \n"},
                {29, "value of GA_MODE is true \n"}}) +
           "Input picture '' refused: no picture is named (give one with -i).\n" + NO_PICTURE,
       255},
  });
}

// The transforms need two pixels in each direction, so thinner pictures are refused.
TEST(CliEndToEnd, BatchStartUpRefusesPicturesOfOnePixelWidthOrHeight) {
  // Each header names a width and height followed by maxval 255. Five raster values are appended
  // below for all three, whatever size the header claims.
  const std::pair<const char *, const char *> cases[] = {
      {"P2\n1 5\n255\n", "it is 1 by 5 pixels, smaller than 2 by 2"},
      {"P2\n5 1\n255\n", "it is 5 by 1 pixels, smaller than 2 by 2"},
      {"P2\n5 0\n255\n", "its height is 0"},
  };
  // Structured bindings give each header together with the reason its refusal line must carry.
  for (const auto &[header, cause] : cases) {
    SCOPED_TRACE(header);
    TempDir dir;
    // Five samples of 100 fill a 1 by 5 or 5 by 1 raster exactly.
    dir.write("thin.pgm", std::string(header) + "100 100 100 100 100\n");
    RunResult r = run_korvindo({"-i", "thin.pgm"}, dir.path());
    // The listing shows the picture name, then the refusal names the file and the cause, then
    // NO_PICTURE.
    EXPECT_EQ(r.out, listing({{6, "value of INPUT_PICTURE is thin.pgm \n"}}) +
                         "Input picture 'thin.pgm' refused: " + cause + ".\n" + NO_PICTURE);
    EXPECT_EQ(r.status, 255);
  }
}

// A picture more than 25 times as tall as wide keeps the nodes at infinity outside the window
// and runs to its end.
TEST(CliEndToEnd, BatchStartUpAcceptsAVeryTallPicture) {
  // A 2 by 60 picture is 30 times as tall as wide, past the 25 the test's comment names.
  TempDir dir;
  std::string raster;
  // 120 values, 0, 2, ..., 238, fill 2 by 60 and all stay within maxval 255.
  for (int i = 0; i < 120; i++) raster += std::to_string(i * 2) + " ";
  dir.write("tall.pgm", "P2\n2 60\n255\n" + raster + "\n");
  // -S 20 stores 30, so -SD 10 passes validation; -ospr suppresses the picture output.
  RunResult r = run_korvindo({"-i", "tall.pgm", "-S", "20", "-SD", "10", "-ospr"}, dir.path());
  // The size line shows width x height x maxval, so the picture was read as 2 by 60.
  EXPECT_NE(r.out.find("Picture size is (2x60x255)\n"), std::string::npos);
  EXPECT_NE(r.out.find("Finished ...\n"), std::string::npos);
  // Status 0 means the sampling ran to its end.
  EXPECT_EQ(r.status, 0);
}

// A named pipe as the picture, the parameter file or samples.ini would make the start-up or
// the sampling wait for a writer for ever; a directory cannot be read. None is opened as a
// file: each run ends at once with its line.
TEST(CliEndToEnd, NamesThatAreNoRegularFileAreNotRead) {
  // The same name is tried once as a named pipe and once as a directory, except samples.ini, which
  // is tried only as a pipe.
  struct Pipe_Case {
    const char *name;  // the name made a named pipe, or a directory
    bool directory;
    std::vector<std::string> args;
    std::string last_line;
    int status;
  };
  // Both non-regular forms of the parameter file end the run with this one line.
  const std::string prm_refused =
      "Parameters file problems ... korvindo.prm is not a regular file.\n";
  // The samples.ini case is the only one that must finish: -S 30 stores 40, so -SD 30 passes.
  // Status 0 together with the info line shows the fixed point was used instead of reading the
  // pipe.
  const Pipe_Case cases[] = {
      {"pic.pgm", false, {"-i", "pic.pgm"}, NO_PICTURE, 255},
      {"pic.pgm", true, {"-i", "pic.pgm"}, NO_PICTURE, 255},
      {"korvindo.prm", false, {"-i", "demo1"}, prm_refused, 255},
      {"korvindo.prm", true, {"-i", "demo1"}, prm_refused, 255},
      {"samples.ini", false, {"-i", "demo1", "-A", "7", "-S", "30", "-SD", "30", "-ospr"},
       "Finished ...\n", 0},
  };
  for (const Pipe_Case &c : cases) {
    // The trace tells the pipe and directory runs of one name apart.
    SCOPED_TRACE(std::string(c.name) + (c.directory ? " as a directory" : " as a named pipe"));
    TempDir dir;
    // mkdir with mode 0700 makes a directory the test itself can enter; a failure here makes the
    // case meaningless, so it asserts.
    if (c.directory)
      ASSERT_EQ(mkdir(dir.file(c.name).c_str(), 0700), 0);
    else
      ASSERT_TRUE(make_fifo(dir.file(c.name)));
    // Runs with no added environment entries.
    RunResult r = run_korvindo(c.args, dir.path(), {}, 20);
    EXPECT_EQ(r.status, c.status) << r.out;
    // Guards the substr that takes the last line.
    ASSERT_GE(r.out.size(), c.last_line.size());
    EXPECT_EQ(r.out.substr(r.out.size() - c.last_line.size()), c.last_line) << r.out;
    // Only samples.ini leads to an extra info line, which is checked anywhere in the output.
    if (std::string(c.name) == "samples.ini") {
      EXPECT_NE(r.out.find("Info : samples.ini is not readable, the fixed point is used\n"),
                std::string::npos);
    }
  }
}

// Picture buffers too large for any machine end the interactive start-up with its line and
// status -1, the listing kept, instead of an abort that loses standard output.
TEST(CliEndToEnd, PictureBuffersBeyondMemoryEndTheStartUp) {
  // A virtual X server supplies the display that the interactive start-up needs before it
  // allocates the picture.
  Xvfb x;
  ASSERT_TRUE(x.ok());
  TempDir dir;
  // 1073741824 is 2 to the 30, so one buffer of 2^30 by 2^30 pixels is beyond any memory.
  dir.write("korvindo.prm", "Picture.Size.X 1073741824 Picture.Size.Y 1073741824");
  RunResult r = run_korvindo({"+I"}, dir.path(), {"DISPLAY=" + x.display()}, 60);
  const std::string listed = listing({{12, "value of PICTURE_SIZE_X is 1073741824 \n"},
                                      {13, "value of PICTURE_SIZE_Y is 1073741824 \n"},
                                      {31, "value of INTERACTIVE_MODE is true \n"}});
  // The listing must come first and unchanged, so standard output was flushed before the failure.
  ASSERT_EQ(r.out.compare(0, listed.size(), listed), 0) << r.out;
  const std::string tail = "Picture initialization problems ... exiting\n";
  ASSERT_GE(r.out.size(), tail.size());
  // The failure line must be the last output.
  EXPECT_EQ(r.out.substr(r.out.size() - tail.size()), tail) << r.out;
  EXPECT_EQ(r.status, 255);
}

// Interactive start-up drops the picture name, skips the batch geometry and prints
// the monitor banner after all start-up output; the interface then runs until it is stopped.
TEST(CliEndToEnd, InteractiveStartUpEndsWithTheBanner) {
  Xvfb x;
  ASSERT_TRUE(x.ok());
  TempDir dir;
  // -i demo1 is given so the test can check that it is dropped in interactive mode.
  RunResult r = run_korvindo({"-i", "demo1", "+I"}, dir.path(), {"DISPLAY=" + x.display()}, 4);
  const std::string banner =
      "=============================================================\n"
      "=        KORVINDO  :  Monitor Screen                        =\n"
      "=============================================================\n\n\n";
  const std::string listed = listing({{31, "value of INTERACTIVE_MODE is true \n"}});
  // Compared as a prefix, since the interface output follows the listing.
  ASSERT_EQ(r.out.compare(0, listed.size(), listed), 0) << r.out;
  size_t at = r.out.find(banner);
  ASSERT_NE(at, std::string::npos) << r.out;
  // No size line means the batch geometry and picture reading were skipped.
  EXPECT_EQ(r.out.find("Picture size is"), std::string::npos);
  // No "=====" after the banner shows the banner came after all other start-up output.
  EXPECT_EQ(r.out.find("=====", at + banner.size()), std::string::npos);
  // rfind at position 0 tests for a prefix: standard error begins with the picture line.
  EXPECT_EQ(r.err.rfind("Input set to image demo1\n", 0), 0u);
}

// A display that cannot be opened ends the interactive start-up like its other failures: the
// listing, then one line that names the display, and status -1; the toolkit says nothing.
TEST(CliEndToEnd, InteractiveStartUpWithoutADisplayEndsWithOneLine) {
  // A display number that no server of this machine serves.
  int free_number = 9000;
  // A display number is taken as free when neither its X socket nor its lock file exists. The
  // probe starts at 9000 and counts up.
  while (access(("/tmp/.X11-unix/X" + std::to_string(free_number)).c_str(), F_OK) == 0 ||
         access(("/tmp/.X" + std::to_string(free_number) + "-lock").c_str(), F_OK) == 0)
    free_number++;
  const std::string absent = ":" + std::to_string(free_number);
  struct DisplayCase {
    // An entry with no "=" removes DISPLAY; "DISPLAY=" sets it empty. Both give the not-set line.
    std::string env;  // DISPLAY's entry, a bare name to remove it
    std::string line;
  };
  const DisplayCase cases[] = {
      {"DISPLAY", "Display initialization problems ... DISPLAY is not set ... exiting\n"},
      {"DISPLAY=", "Display initialization problems ... DISPLAY is not set ... exiting\n"},
      {"DISPLAY=" + absent,
       "Display initialization problems ... cannot open display '" + absent + "' ... exiting\n"},
      {"DISPLAY=bogus",
       "Display initialization problems ... cannot open display 'bogus' ... exiting\n"},
  };
  const std::string listed = listing({{31, "value of INTERACTIVE_MODE is true \n"}});
  for (const DisplayCase &c : cases) {
    SCOPED_TRACE(c.env);
    TempDir dir;
    RunResult r = run_korvindo({"+I"}, dir.path(), {c.env}, 60);
    // The whole output is fixed: the listing, a blank line and the "building MMI" line, then the
    // display line.
    EXPECT_EQ(r.out, listed + "\nbuilding MMI ....\n" + c.line);
    // An empty standard error shows the toolkit printed nothing of its own.
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 255);
  }
}

}  // namespace
