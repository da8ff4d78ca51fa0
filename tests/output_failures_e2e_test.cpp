// Batch runs whose output files cannot be written: names that are directories, links to a full
// device, an output directory that is a file, names too long, a small file system. Every
// failure prints its own line, the run goes on where it may, and it ends with exit status 1.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "run.h"

namespace {

// Standard output after the sampling run's first line; what comes before it does not depend
// on the outputs.
std::vector<std::string> run_lines(const std::string &out)
{
  std::istringstream in(out);
  std::vector<std::string> lines;
  bool started = false;
  for (std::string line; std::getline(in, line);) {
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
const std::string REFUSED = "ERROR - file name longer than 255 characters refused";

struct Case {
  const char *what;
  std::vector<std::string> args;                   // after -i demo1 -S 80 -SD 40
  std::function<void(const TempDir &)> prepare;    // makes the names fail
  std::vector<std::string> lines;                  // after the builder's first line
};

TEST(OutputFailures, EveryFailedOutputHasItsLineAndEndsWithStatusOne)
{
  const std::string long_dir(245, 'd');
  const std::vector<Case> cases = {
      {"database name is a directory", {"-ospr", "-db"},
       [](const TempDir &d) { directory(d, DB); },
       {STARTED, BUILT, "Restoring...", SAVING_DB, DB_FAILED, "Finished ..."}},
      {"database name links to a full device", {"-ospr", "-db"},
       [](const TempDir &d) { full_device(d, DB); },
       {STARTED, BUILT, "Restoring...", SAVING_DB, DB_FAILED, "Finished ..."}},
      {"output directory is a file", {"-ospr", "-db", "-odir", "f"},
       [](const TempDir &d) { d.write("f", ""); },
       {"Cant open statictics file f/" + std::string(STAT) + ". statistical support is disabled.",
        STARTED, BUILT, "Restoring...", "Saving Database...(under f/" + std::string(DB) + ")",
        "Saving Database as 'f/" + std::string(DB) + "' FAILED .", "Finished ..."}},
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
      // The refusal stands alone: no save line with an empty name before it.
      {"database name too long", {"-ospr", "-db", "-odir", long_dir},
       [](const TempDir &) {},
       {REFUSED, STARTED, BUILT, "Restoring...", REFUSED, "Finished ..."}},
  };
  for (const Case &c : cases) {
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
// not fit; with a sequence, the pictures fill it and the statistics file then fails too.
TEST(OutputFailures, SmallFileSystem)
{
  TempDir dir;
  directory(dir, "m");
  const std::string mount =
      "mount -t tmpfs -o size=64k tmpfs m || exit 99; [ \"$0\" = probe ] || exec \"$0\" \"$@\"";
  const RunResult probe =
      run_program({"/usr/bin/unshare", "-rm", "/bin/sh", "-c", mount, "probe"}, dir.path());
  if (probe.status != 0)
    GTEST_SKIP() << "no small file system can be mounted here: " << probe.err;
  auto run = [&](const std::vector<std::string> &args) {
    std::vector<std::string> argv = {"/usr/bin/unshare", "-rm", "/bin/sh", "-c", mount,
                                     KORVINDO_BIN, "-i", "demo1", "-odir", "m"};
    argv.insert(argv.end(), args.begin(), args.end());
    return run_program(argv, dir.path());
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
                                      seq + "-3" + cut,
                                      "Error while writing statistics file m/" +
                                          std::string(STAT) + ".",
                                      "Restoring...", "Saving restored picture ...(under m/" +
                                          std::string(PIC) + ")",
                                      seq + cut}));
}

}  // namespace
