// Batch runs whose output files cannot be written: names that are directories, links to a full
// device, an output directory that is a file, names too long, a small file system. Every
// failure prints its own line, the run goes on where it may, and it ends with exit status 1.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "params.h"
#include "run.h"
#include "vor.h"

namespace {

// Standard output after the sampling run's first line; what comes before it does not depend
// on the outputs.
std::vector<std::string> run_lines(const std::string &out)
{
  std::vector<std::string> lines;
  bool started = false;
  for (const std::string &line : lines_of(out)) {
    if (started)
      lines.push_back(line);
    started = started || line == "Voronoi Diagram Builder started ...";
  }
  return lines;
}

// A statistics file that was closed at the end of a successful run.
bool closed_after_success(const std::string &stat)
{
  const std::string end = "Closing file ...\nProcess finished successfully\n";
  return stat.size() > end.size() && stat.compare(stat.size() - end.size(), end.size(), end) == 0;
}

void full_device(const TempDir &dir, const std::string &name)
{
  std::filesystem::create_symlink("/dev/full", dir.file(name));
}

void directory(const TempDir &dir, const std::string &name)
{
  std::filesystem::create_directory(dir.file(name));
}

// Runs the words in `dir`, in a mount namespace of their own where a file system of
// `options` is mounted on "m"; exit status 99 where the machine allows no such mount. The word
// "probe" alone only mounts.
RunResult run_on_a_mount(const std::string &options, const std::vector<std::string> &words,
                         const TempDir &dir)
{
  std::vector<std::string> argv = {
      "/usr/bin/unshare", "-rm", "/bin/sh", "-c",
      "mount -t tmpfs -o " + options +
          " tmpfs m || exit 99; [ \"$0\" = probe ] || exec \"$0\" \"$@\""};
  argv.insert(argv.end(), words.begin(), words.end());
  return run_program(argv, dir.path());
}

const char *const STAT = "demo1_A2_A0_P1_R1_N1.stat";
const char *const PIC = "demo1_A2_A0_P1_R1_N1.pgm";
const char *const DB = "demo1_A2_A0_SPZ80.dgtz";
const std::string STARTED = "Stat file initialized ...";
const std::string BUILT = "Builder Initialization phase finished ...";
const std::string SAVING_PIC = std::string("Saving restored picture ...(under ") + PIC + ")";
const std::string SAVING_DB = std::string("Saving Database...(under ") + DB + ")";
const std::string DB_FAILED = std::string("Saving Database as '") + DB + "' FAILED .";
const std::string CANT_OPEN_STAT =
    std::string("Cant open statictics file ") + STAT + ". statistical support is disabled.";

struct OutputCase {
  const char *what;
  std::vector<std::string> args;                   // after -i demo1 -S 80 -SD 40
  std::function<void(const TempDir &)> prepare;    // makes the names fail
  std::vector<std::string> lines;                  // after the builder's first line
};

TEST(OutputFailures, EveryFailedOutputHasItsLineAndEndsWithStatusOne)
{
  const std::vector<OutputCase> cases = {
      {"database name is a directory", {"-ospr", "-db"},
       [](const TempDir &d) { directory(d, DB); },
       {STARTED, BUILT, "Restoring...", SAVING_DB, DB_FAILED, "Finished ..."}},
      {"database name links to a full device", {"-ospr", "-db"},
       [](const TempDir &d) { full_device(d, DB); },
       {STARTED, BUILT, "Restoring...", SAVING_DB, DB_FAILED, "Finished ..."}},
      {"statistics file links to a full device", {"-db"},
       [](const TempDir &d) { full_device(d, STAT); },
       {STARTED, BUILT, "Error while writing statistics file " + std::string(STAT) + ".",
        "Restoring...", SAVING_PIC, SAVING_DB, "Finished ..."}},
      {"statistics file name is a directory", {},
       [](const TempDir &d) { directory(d, STAT); },
       {CANT_OPEN_STAT, STARTED, BUILT, "Restoring...", SAVING_PIC, "Finished ..."}},
      {"sequence pictures: a directory and a full device", {"-S", "130", "+oseq"},
       [](const TempDir &d) {
         directory(d, PIC + std::string("-1"));
         full_device(d, PIC + std::string("-2"));
       },
       {STARTED, BUILT,
        "Saving restored picture as '" + std::string(PIC) +
            "-1' FAILED . File can't be open for writing.",
        "Saving restored picture as '" + std::string(PIC) +
            "-2' FAILED . Error while writing picture to the file.",
        "Restoring...", SAVING_PIC, "Finished ..."}},
  };
  for (const OutputCase &c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    c.prepare(dir);
    std::vector<std::string> args = {"-i", "demo1", "-S", "80", "-SD", "40"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const RunResult r = run_korvindo(args, dir.path());
    EXPECT_EQ(r.status, 1) << r.out;
    EXPECT_EQ(run_lines(r.out), c.lines);
  }
}

// A run that could not save its outputs is refused before it samples: one line that names the
// directory or the name and says why, and exit status 255, as for the other start-up failures.
TEST(OutputFailures, RunsThatCannotSaveAreRefusedAtStartUp)
{
  const std::string fits(229, 'd');  // with "/" and the statistics name, 255 characters
  struct Case {
    const char *what;
    std::vector<std::string> args;  // after -i demo1 -S 80 -SD 40
    std::string line;
  };
  const std::string too_long = "' refused: it is longer than 255 characters.";
  const std::vector<Case> cases = {
      {"missing directory", {"-odir", "nodir"},
       "Output directory 'nodir' refused: it does not exist."},
      {"directory below a file", {"-odir", "f/sub"},
       "Output directory 'f/sub' refused: Not a directory."},
      {"file", {"-odir", "f"}, "Output directory 'f' refused: it is not a directory."},
      {"statistics name", {"-ospr", "-odir", fits + "d"},
       "Output file name '" + fits + "d/" + STAT + too_long},
      {"sequence picture name", {"+oseq", "-odir", fits},
       "Output file name '" + fits + "/" + PIC + "-1" + too_long},
      {"database name", {"-ospr", "-db", "-S", "1000000", "-odir", fits},
       "Output file name '" + fits + "/demo1_A2_A0_SPZ1000000.dgtz" + too_long},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    dir.write("f", "");
    directory(dir, fits);
    directory(dir, fits + "d");
    std::vector<std::string> args = {"-i", "demo1", "-S", "80", "-SD", "40"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const RunResult r = run_korvindo(args, dir.path());
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.out.find("Digitization started"), std::string::npos);
    ASSERT_GE(r.out.size(), c.line.size() + 1);
    EXPECT_EQ(r.out.substr(r.out.size() - c.line.size() - 1), c.line + "\n");
    EXPECT_TRUE(std::filesystem::is_empty(dir.file(fits)));
    EXPECT_TRUE(std::filesystem::is_empty(dir.file(fits + "d")));
  }
  // The names that just fit are taken: the same run without the sequence or the database.
  TempDir dir;
  directory(dir, fits);
  const RunResult r = run_korvindo({"-i", "demo1", "-S", "80", "-SD", "40", "-ospr", "-db",
                                    "-odir", fits}, dir.path());
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_TRUE(dir.exists(fits + "/" + STAT));
}

// A directory on a file system mounted read-only, in a mount namespace of the test's own.
TEST(OutputFailures, ReadOnlyDirectoryIsRefusedAtStartUp)
{
  TempDir dir;
  directory(dir, "m");
  const RunResult probe = run_on_a_mount("ro", {"probe"}, dir);
  if (probe.status != 0)
    GTEST_SKIP() << "no read-only file system can be mounted here: " << probe.err;
  const RunResult r = run_on_a_mount(
      "ro", {KORVINDO_BIN, "-i", "demo1", "-S", "80", "-SD", "40", "-odir", "m"}, dir);
  EXPECT_EQ(r.status, 255);
  EXPECT_EQ(r.out.find("Digitization started"), std::string::npos);
  const std::string line =
      "Output directory 'm' refused: no file can be made in it (Read-only file system).\n";
  ASSERT_GE(r.out.size(), line.size());
  EXPECT_EQ(r.out.substr(r.out.size() - line.size()), line);
}

// What does get written is whole: the restored picture and the statistics beside a failed
// database, the other sequence pictures beside failed ones.
TEST(OutputFailures, TheOtherOutputsAreWrittenInFull)
{
  {
    TempDir dir;
    full_device(dir, DB);
    const RunResult r = run_korvindo({"-i", "demo1", "-S", "80", "-SD", "40", "-db"}, dir.path());
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(dir.read(PIC).size(), 15u + 65536u);
    EXPECT_TRUE(closed_after_success(dir.read(STAT)));
  }
  {
    TempDir dir;
    directory(dir, PIC + std::string("-1"));
    const RunResult r =
        run_korvindo({"-i", "demo1", "-S", "130", "-SD", "40", "+oseq"}, dir.path());
    EXPECT_EQ(r.status, 1);
    for (const char *seq : {"-2", "-3"})
      EXPECT_EQ(dir.read(PIC + std::string(seq)).size(), 15u + 65536u) << seq;
    EXPECT_TRUE(closed_after_success(dir.read(STAT)));
  }
}

// A file system of 64 KiB, mounted in a mount namespace of the test's own: the database does
// not fit, and neither does any picture of a sequence; the statistics file, whose rows are
// written as they come and which the failed pictures leave room for, is written whole.
TEST(OutputFailures, SmallFileSystem)
{
  TempDir dir;
  directory(dir, "m");
  const RunResult probe = run_on_a_mount("size=64k", {"probe"}, dir);
  if (probe.status != 0)
    GTEST_SKIP() << "no small file system can be mounted here: " << probe.err;
  auto run = [&](const std::vector<std::string> &args) {
    std::vector<std::string> words = {KORVINDO_BIN, "-i", "demo1", "-odir", "m"};
    words.insert(words.end(), args.begin(), args.end());
    return run_on_a_mount("size=64k", words, dir);
  };

  RunResult r = run({"-S", "1000", "-SD", "500", "-ospr", "-db"});
  EXPECT_EQ(r.status, 1) << r.out;
  EXPECT_EQ(run_lines(r.out),
            (std::vector<std::string>{STARTED, BUILT, "Restoring...",
                                      "Saving Database...(under m/demo1_A2_A0_SPZ1000.dgtz)",
                                      "Saving Database as 'm/demo1_A2_A0_SPZ1000.dgtz' FAILED .",
                                      "Finished ..."}));

  r = run({"-S", "130", "-SD", "40", "+oseq"});
  EXPECT_EQ(r.status, 1) << r.out;
  const std::string seq = std::string("Saving restored picture as 'm/") + PIC;
  const std::string cut = "' FAILED . Error while writing picture to the file.";
  EXPECT_EQ(run_lines(r.out),
            (std::vector<std::string>{STARTED, BUILT, seq + "-1" + cut, seq + "-2" + cut,
                                      seq + "-3" + cut, "Restoring...",
                                      "Saving restored picture ...(under m/" +
                                          std::string(PIC) + ")",
                                      seq + cut}));
}

// The earlier outputs of a run lie on a file system that is then filled up. The same run with
// more statistics rows cannot write any of its files: each failure has its line, and every
// earlier file stays byte for byte, with no temporary file beside it.
TEST(OutputFailures, FullFileSystemLeavesTheEarlierFiles)
{
  TempDir dir;
  directory(dir, "m");
  directory(dir, "after");
  const RunResult earlier =
      run_korvindo({"-i", "demo1", "-S", "80", "-SD", "40", "-db", "-odir", "."}, dir.path());
  ASSERT_EQ(earlier.status, 0) << earlier.out;
  const std::vector<std::string> outputs = {PIC, STAT, DB};
  // Mounts a small file system, puts the earlier outputs in it, fills it, runs korvindo with
  // the arguments and copies what the file system then holds to "after".
  const std::string script =
      "mount -t tmpfs -o size=512k tmpfs m || exit 99; [ \"$0\" = probe ] && exit 0;"
      "cp " + std::string(PIC) + " " + STAT + " " + DB + " m/ &&"
      "{ cat /dev/zero > m/fill; true; } 2>/dev/null && \"$0\" \"$@\" > out.txt;"
      "echo $? > status; rm -f m/fill; cp -a m/. after/";
  const RunResult probe =
      run_program({"/usr/bin/unshare", "-rm", "/bin/sh", "-c", script, "probe"}, dir.path());
  if (probe.status != 0)
    GTEST_SKIP() << "no small file system can be mounted here: " << probe.err;

  struct Case {
    std::vector<std::string> args;
    std::vector<std::string> lines;
  };
  const std::string stat_failed =
      "Error while writing statistics file m/" + std::string(STAT) + ".";
  const Case cases[] = {
      {{}, {STARTED, BUILT, stat_failed, "Restoring...",
            "Saving restored picture ...(under m/" + std::string(PIC) + ")",
            "Saving restored picture as 'm/" + std::string(PIC) +
                "' FAILED . Error while writing picture to the file."}},
      {{"-ospr"}, {STARTED, BUILT, stat_failed, "Restoring...",
                   "Saving Database...(under m/" + std::string(DB) + ")",
                   "Saving Database as 'm/" + std::string(DB) + "' FAILED .", "Finished ..."}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.args.empty() ? "picture and database" : "database alone");
    std::vector<std::string> argv = {"/usr/bin/unshare", "-rm", "/bin/sh", "-c", script,
                                     KORVINDO_BIN, "-i", "demo1", "-S", "80", "-SD", "20",
                                     "-db", "-odir", "m"};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    const RunResult r = run_program(argv, dir.path());
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(dir.read("status"), "1\n");
    EXPECT_EQ(run_lines(dir.read("out.txt")), c.lines);
    std::vector<std::string> left;
    for (const auto &e : std::filesystem::directory_iterator(dir.file("after")))
      left.push_back(e.path().filename().string());
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{PIC, STAT, DB}));
    for (const std::string &n : outputs)
      EXPECT_TRUE(dir.read("after/" + n) == dir.read(n)) << n;
    std::filesystem::remove_all(dir.file("after"));
    directory(dir, "after");
  }
}

// ---- Killed runs ------------------------------------------------------------------------------

// A raw 256 by 256 picture; `seed` changes every sample.
std::string picture_of(int seed)
{
  std::string s = "P5\n256 256\n255\n";
  for (int y = 0; y < 256; y++)
    for (int x = 0; x < 256; x++)
      s += static_cast<char>((x * x / 7 + 3 * y + seed * (x ^ y)) % 256);
  return s;
}

// Whether a database loads into a store of its own capacity.
bool database_loads(const std::string &path, const std::string &bytes)
{
  if (bytes.size() < 12)
    return false;
  int32_t head[3];
  std::memcpy(head, bytes.data(), sizeof head);
  return run_in_child([&] {
           INTERACTIVE_MODE = FALSE;
           MAX_SAMPLE_POINTS = head[0];
           if (Init_DB(head[0], head[2], SET_SIZE) != VOR_OK)
             return 2;
           return Load_DB(path.c_str()) == head[1] ? 0 : 1;
         }) == 0;
}

// Whether a file under a final name is whole: a picture of the header and every byte of the
// raster, a database that loads, a statistics file that was closed.
bool whole(const TempDir &dir, const std::string &name)
{
  const std::string bytes = dir.read(name);
  if (name.find(".pgm") != std::string::npos)
    return bytes.size() == 15 + 65536 && bytes.compare(0, 15, "P5\n256 256\n255\n") == 0;
  if (name.find(".dgtz") != std::string::npos)
    return database_loads(dir.file(name), bytes);
  return closed_after_success(bytes);
}

// The statistics table so far: its header, then whole rows, each followed by its rule.
bool rows_so_far(const std::string &stat)
{
  const std::string rule =
      "+---------++----------+----------++----------+----------+----------+----------+";
  const size_t table = stat.find("| Samples ||");
  if (table == std::string::npos || stat.back() != '\n')
    return false;
  bool row = false;  // the table's own rule comes first
  for (const std::string &line : lines_of(stat.substr(stat.find('\n', table) + 1))) {
    if (row ? line.rfind("| ", 0) != 0 : line != rule)
      return false;
    row = !row;
  }
  return row;
}

// Runs with sequence pictures and a database are killed at several moments, by a signal from
// outside and in the middle of a write that exceeds the file size allowed (the first sequence
// picture, then the database). Under every final name there is then either the earlier file,
// of a run on another picture of the same name, or a whole new one; temporary files are all
// that may lie beside them, and the statistics file's one holds its rows so far. The signals
// come at fifths of the time that the earlier run took, whatever the machine's speed.
TEST(OutputFailures, KilledRunsLeaveOnlyWholeFilesUnderTheirNames)
{
  const std::vector<std::string> run = {"-i", "p.pgm", "-S", "4000", "-SD", "300", "+oseq",
                                        "-db", "-setsize", "400"};
  TempDir earlier;
  earlier.write("p.pgm", picture_of(1));
  const auto started = std::chrono::steady_clock::now();
  ASSERT_EQ(run_korvindo(run, earlier.path()).status, 0);
  const double took =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  const auto kill_at = [took](double share) {
    return std::vector<std::string>{"/usr/bin/timeout", "-s", "KILL", std::to_string(took * share)};
  };
  std::vector<std::string> names;
  for (const auto &e : std::filesystem::directory_iterator(earlier.path()))
    if (e.path().filename() != "p.pgm")
      names.push_back(e.path().filename().string());
  ASSERT_EQ(names.size(), 16u);  // the picture, 13 of the sequence, statistics, database

  struct Kill {
    std::vector<std::string> how;  // the program that runs korvindo
  };
  const Kill kills[] = {
      {kill_at(0.2)}, {kill_at(0.4)}, {kill_at(0.6)}, {kill_at(0.8)},
      {{"/usr/bin/prlimit", "--fsize=30000"}}, {{"/usr/bin/prlimit", "--fsize=70000"}},
  };
  int stopped = 0, rows_kept = 0;
  for (const Kill &k : kills) {
    SCOPED_TRACE(k.how.back());
    TempDir dir;
    dir.write("p.pgm", picture_of(2));
    for (const std::string &n : names)
      std::filesystem::copy_file(earlier.file(n), dir.file(n));
    std::vector<std::string> argv = k.how;
    argv.push_back(KORVINDO_BIN);
    argv.insert(argv.end(), run.begin(), run.end());
    const RunResult r = run_program(argv, dir.path());
    stopped += r.status != 0;
    for (const auto &e : std::filesystem::directory_iterator(dir.path())) {
      const std::string n = e.path().filename().string();
      if (n == "p.pgm")
        continue;
      const size_t tmp = n.find(".tmp-");
      if (tmp != std::string::npos) {
        EXPECT_NE(std::find(names.begin(), names.end(), n.substr(0, tmp)), names.end()) << n;
        if (n.find(".stat.tmp-") != std::string::npos) {
          EXPECT_TRUE(rows_so_far(dir.read(n))) << dir.read(n);
          rows_kept += dir.read(n).find("|    300  ||") != std::string::npos;
        }
        continue;
      }
      ASSERT_NE(std::find(names.begin(), names.end(), n), names.end()) << n;
      EXPECT_TRUE(dir.read(n) == earlier.read(n) || whole(dir, n)) << n;
    }
    for (const std::string &n : names)
      EXPECT_TRUE(dir.exists(n)) << n;
  }
  EXPECT_GE(stopped, 3);    // the file size limits stop their runs whatever the machine's speed
  EXPECT_GE(rows_kept, 1);  // a run stopped after its first row
}

// The temporary files in a directory.
std::vector<std::string> temporaries_in(const TempDir &dir)
{
  std::vector<std::string> found;
  for (const auto &e : std::filesystem::directory_iterator(dir.path()))
    if (e.path().filename().string().find(".tmp-") != std::string::npos)
      found.push_back(e.path().filename().string());
  return found;
}

// Runs korvindo in `dir` with its output discarded, and once it is writing its statistics
// sends it the signal; the wait status, or -1 when the run never began to write.
int status_of_a_stopped_run(const TempDir &dir, const std::vector<std::string> &args, int sig)
{
  std::vector<std::string> argv = {KORVINDO_BIN};
  argv.insert(argv.end(), args.begin(), args.end());
  std::vector<char *> words;
  for (std::string &a : argv)
    words.push_back(&a[0]);
  words.push_back(nullptr);
  std::fflush(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
    dup2(null, 2);
    if (chdir(dir.path().c_str()) == 0)
      execv(words[0], words.data());
    _exit(127);
  }
  bool writing = false;
  for (int wait = 0; wait < 2000 && !writing; wait++) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    writing = !temporaries_in(dir).empty();
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(50));  // into the sequence pictures
  kill(pid, writing ? sig : SIGKILL);
  int status = 0;
  waitpid(pid, &status, 0);
  return writing ? status : -1;
}

// A run stopped by SIGTERM (a batch queue's time limit) or SIGHUP (a closed terminal) while it
// writes its statistics and its sequence pictures removes every temporary file, and ends by
// that signal.
TEST(OutputFailures, RunsStoppedBySignalsLeaveNoTemporaryFile)
{
  for (int sig : {SIGTERM, SIGHUP}) {
    SCOPED_TRACE(strsignal(sig));
    TempDir dir;
    const int status = status_of_a_stopped_run(
        dir, {"-i", "demo1", "-S", "30000", "-SD", "300", "+oseq", "-db"}, sig);
    ASSERT_NE(status, -1) << "the run wrote no temporary file";
    EXPECT_TRUE(WIFSIGNALED(status)) << status;
    EXPECT_EQ(WIFSIGNALED(status) ? WTERMSIG(status) : 0, sig);
    EXPECT_EQ(temporaries_in(dir), std::vector<std::string>{});
    EXPECT_FALSE(dir.exists(STAT));
  }
}

// Two runs that write the same statistics file at once: the file is whole, that of one run or
// of the other, never one run's lines inside the other's table.
TEST(OutputFailures, RunsAtOnceLeaveOneWholeStatisticsFile)
{
  const std::vector<std::vector<std::string>> runs = {
      {"-i", "demo1", "-S", "300", "-SD", "20", "-ospr"},
      {"-i", "demo1", "-S", "200", "-SD", "30", "-ospr"}};
  std::vector<std::string> alone;
  for (const auto &args : runs) {
    TempDir dir;
    ASSERT_EQ(run_korvindo(args, dir.path()).status, 0);
    alone.push_back(dir.read(STAT));
  }
  std::string both;
  for (const auto &args : runs) {
    both += "'" + std::string(KORVINDO_BIN) + "'";
    for (const std::string &a : args)
      both += " " + a;
    both += " > /dev/null & ";
  }
  both += "wait";
  for (int trial = 0; trial < 3; trial++) {
    TempDir dir;
    ASSERT_EQ(run_program({"/bin/sh", "-c", both}, dir.path()).status, 0);
    const std::string stat = dir.read(STAT);
    EXPECT_TRUE(stat == alone[0] || stat == alone[1]) << stat;
  }
}

}  // namespace
