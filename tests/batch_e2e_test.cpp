// The batch run end to end: korvindo started in a fresh directory, its standard output, exit
// status, statistics file, restored pictures and database compared with what they must be;
// where memory must run out, the program's entry runs in a child of the test.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "memory_refusal.h"
#include "photographs.h"
#include "run.h"

// The entry module has no library of its own; its start-up entry is renamed out of the way.
#define main korvindo_entry
#include "main.cpp"
#undef main

namespace {

// Standard output without the parameter listing.
std::vector<std::string> progress_of(const RunResult &r)
{
  std::vector<std::string> lines;
  for (const std::string &l : lines_of(r.out))
    if (l.compare(0, 9, "value of ") != 0)
      lines.push_back(l);
  return lines;
}

std::vector<std::string> concat(std::vector<std::string> a, const std::vector<std::string> &b)
{
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// The lines of a run that samples successfully, up to the restoration.
std::vector<std::string> sampling_lines(const std::string &size_line, const std::string &rect,
                                        bool grid)
{
  std::vector<std::string> l = {size_line, "Image size are " + rect, "Loading...", "Sampling...",
                                "", "Digitization started ...", "", "DB Initialized ...",
                                "Voronoi Diagram Builder started ...",
                                "Stat file initialized ..."};
  if (grid)
    l.push_back("PBuffer initialized ...");
  l.push_back("Builder Initialization phase finished ...");
  l.push_back("Restoring...");
  return l;
}

const char *const DEMO_SIZE = "Picture size is (256x256x256)";
const char *const DEMO_RECT = "(0,0) - (255,255)";

struct Stat_Table {
  std::vector<std::string> header;  // the sixteen header lines
  std::vector<int> counts;          // sample count of every row
  std::vector<double> mse;          // MSE of every row
  std::vector<std::string> closing; // the lines after the last rule
};

const char *const RULE =
    "+---------++----------+----------++----------+----------+----------+----------+";

// Splits a statistics file, checking that every row is followed by the rule.
Stat_Table read_stat(const std::string &text)
{
  Stat_Table t;
  std::vector<std::string> l = lines_of(text);
  EXPECT_GE(l.size(), 17u);
  if (l.size() < 17)
    return t;
  t.header.assign(l.begin(), l.begin() + 17);
  size_t i = 17;
  while (i < l.size() && l[i].compare(0, 2, "| ") == 0) {
    int count;
    double compaction, bpp, mse, med, snr, db;
    EXPECT_EQ(std::sscanf(l[i].c_str(), "| %d  || %lf | %lf || %lf | %lf | %lf | %lf |", &count,
                          &compaction, &bpp, &mse, &med, &snr, &db),
              7)
        << l[i];
    t.counts.push_back(count);
    t.mse.push_back(mse);
    EXPECT_EQ(i + 1 < l.size() ? l[i + 1] : "", RULE);
    i += 2;
  }
  t.closing.assign(l.begin() + i, l.end());
  return t;
}

std::vector<std::string> stat_header(const std::string &picture, int approach, bool grid,
                                     int adaption, int prediction, int restoration, int ipnum)
{
  auto num = [](const char *label, int v) { return std::string(label) + std::to_string(v); };
  return {"-------------------------------------------",
          "-     Korvindo Statistical Output         -",
          "-------------------------------------------",
          "",
          "Picture Name                  : " + picture,
          num("Sampling Approacth            : ", approach),
          std::string("Grid Alignment                : ") + (grid ? "true" : "false"),
          num("Adaption Method               : ", adaption),
          num("Prediction Method             : ", prediction),
          num("Restoration Method            : ", restoration),
          num("Number of Interpulation Points: ", ipnum),
          "",
          "+-----------------------------------------------------------------------------+",
          "|                                 Performance                                 |",
          RULE,
          "| Samples ||compaction|    bpp   ||    MSE   |    MED   |    SNR   |    dB    |",
          RULE};
}

// The database's header and its samples' positions.
struct Database {
  int capacity = 0, next_sp = 0, next_vd = 0;
  size_t size = 0;
  std::string bytes;
  double sample(int i, int field) const
  {
    double v;
    std::memcpy(&v, bytes.data() + 12 + 96 * static_cast<size_t>(next_vd) + 36 * i + 8 * field,
                8);
    return v;
  }
};

Database read_db(const std::string &path)
{
  Database d;
  d.bytes = read_file(path);
  d.size = d.bytes.size();
  if (d.size >= 12) {
    std::memcpy(&d.capacity, d.bytes.data(), 4);
    std::memcpy(&d.next_sp, d.bytes.data() + 4, 4);
    std::memcpy(&d.next_vd, d.bytes.data() + 8, 4);
  }
  return d;
}

std::string pgm_header(int w, int h) { return "P5\n" + std::to_string(w) + " " + std::to_string(h) + "\n255\n"; }

void expect_picture(const TempDir &dir, const std::string &name, int w, int h)
{
  const std::string pic = dir.read(name);
  const std::string header = pgm_header(w, h);
  ASSERT_EQ(pic.size(), header.size() + static_cast<size_t>(w) * h) << name;
  EXPECT_EQ(pic.substr(0, header.size()), header) << name;
}

// ---- One full-size run ----------------------------------------------------------------------

TEST(BatchRun, Demo1AtTheDefaultMaximum)
{
  TempDir dir;
  const RunResult r = run_korvindo({"-i", "demo1", "-db", "+oseq"}, dir.path());
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(progress_of(r),
            concat(sampling_lines(DEMO_SIZE, DEMO_RECT, false),
                   {"Saving restored picture ...(under demo1_A2_A0_P1_R1_N1.pgm)",
                    "Saving Database...(under demo1_A2_A0_SPZ4096.dgtz)", "Finished ..."}));
  const Stat_Table t = read_stat(dir.read("demo1_A2_A0_P1_R1_N1.stat"));
  EXPECT_EQ(t.header, stat_header("demo1", 2, false, 0, 1, 1, 1));
  EXPECT_EQ(t.counts, (std::vector<int>{1024, 2048, 3072, 4096}));
  EXPECT_EQ(t.closing, (std::vector<std::string>{"Closing file ...", "Process finished successfully"}));
  ASSERT_EQ(t.mse.size(), 4u);
  for (size_t i = 1; i < t.mse.size(); i++)
    EXPECT_LT(t.mse[i], t.mse[i - 1]);
  EXPECT_LT(t.mse.back(), 100.0);  // levels of 0..255: the restoration is close

  expect_picture(dir, "demo1_A2_A0_P1_R1_N1.pgm", 256, 256);
  for (const char *seq : {"-1", "-2", "-3"})
    expect_picture(dir, std::string("demo1_A2_A0_P1_R1_N1.pgm") + seq, 256, 256);
  EXPECT_FALSE(dir.exists("demo1_A2_A0_P1_R1_N1.pgm-4"));
  EXPECT_FALSE(dir.exists("demo1_A2_A0_P1_R1_N1.pgm-0"));

  const Database d = read_db(dir.file("demo1_A2_A0_SPZ4096.dgtz"));
  EXPECT_EQ(d.capacity, 4106);
  EXPECT_EQ(d.next_sp, 4101);
  EXPECT_EQ(d.size, 17u + 96u * d.next_vd + 36u * d.next_sp);
  EXPECT_EQ(d.sample(9, 0), 0.8);  // approach 2: the fixed point first
  EXPECT_EQ(d.sample(9, 1), 0.1);
}

// ---- Settings table at a modest sample count ------------------------------------------------

struct Settings_Case {
  std::vector<std::string> args;
  const char *picture;
  int approach, adaption, prediction, restoration;
  bool grid;
};

std::string base_of(const Settings_Case &c)
{
  return std::string(c.picture) + "_A" + std::to_string(c.approach) + "_A" +
         std::to_string(c.adaption) + "_P" + std::to_string(c.prediction) + "_R" +
         std::to_string(c.restoration) + "_N1";
}

TEST(BatchRun, EverySettingSamplesRestoresAndReports)
{
  std::vector<Settings_Case> cases;
  for (int a = 1; a <= 7; a++)
    cases.push_back({{"-A", std::to_string(a)}, "demo1", a, 0, 1, 1, false});
  for (int m = 1; m <= 3; m++)
    cases.push_back({{"-a", std::to_string(m)}, "demo2", 2, m, 1, 1, false});
  for (int p = 2; p <= 9; p++)
    cases.push_back({{"-p", std::to_string(p)}, "demo3", 2, 0, p, 1, false});
  for (int m = 2; m <= 9; m++)
    cases.push_back({{"-r", std::to_string(m)}, "demo2", 2, 0, 1, m, false});
  cases.push_back({{"+g"}, "demo1", 2, 0, 1, 1, true});
  cases.push_back({{"+g", "-a", "1", "-A", "6"}, "demo3", 6, 1, 1, 1, true});

  for (const Settings_Case &c : cases) {
    TempDir dir;
    const std::vector<std::string> args =
        concat({"-i", c.picture, "-S", "120", "-SD", "40"}, c.args);
    const RunResult r = run_korvindo(args, dir.path());
    const std::string base = base_of(c);
    SCOPED_TRACE(base);
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(progress_of(r),
              concat(sampling_lines(DEMO_SIZE, DEMO_RECT, c.grid),
                     {"Saving restored picture ...(under " + base + ".pgm)", "Finished ..."}));
    const Stat_Table t = read_stat(dir.read(base + ".stat"));
    EXPECT_EQ(t.header, stat_header(c.picture, c.approach, c.grid, c.adaption, c.prediction,
                                    c.restoration, 1));
    EXPECT_EQ(t.counts, (std::vector<int>{40, 80, 120}));  // the last row is not repeated
    EXPECT_EQ(t.closing,
              (std::vector<std::string>{"Closing file ...", "Process finished successfully"}));
    expect_picture(dir, base + ".pgm", 256, 256);
  }
}

TEST(BatchRun, SequenceSuppressionDatabaseAndDirectory)
{
  {
    TempDir dir;
    const RunResult r =
        run_korvindo({"-i", "demo1", "-S", "130", "-SD", "40", "+oseq"}, dir.path());
    ASSERT_EQ(r.status, 0) << r.out;
    const Stat_Table t = read_stat(dir.read("demo1_A2_A0_P1_R1_N1.stat"));
    EXPECT_EQ(t.counts, (std::vector<int>{40, 80, 120, 130}));  // a last row of its own
    for (const char *seq : {"-1", "-2", "-3"})
      expect_picture(dir, std::string("demo1_A2_A0_P1_R1_N1.pgm") + seq, 256, 256);
    EXPECT_FALSE(dir.exists("demo1_A2_A0_P1_R1_N1.pgm-4"));
  }
  {
    TempDir dir;
    const RunResult r =
        run_korvindo({"-i", "demo1", "-S", "80", "-SD", "40", "+oseq", "-ospr"}, dir.path());
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(progress_of(r), concat(sampling_lines(DEMO_SIZE, DEMO_RECT, false), {"Finished ..."}));
    EXPECT_FALSE(dir.exists("demo1_A2_A0_P1_R1_N1.pgm"));
    EXPECT_FALSE(dir.exists("demo1_A2_A0_P1_R1_N1.pgm-1"));
    EXPECT_TRUE(dir.exists("demo1_A2_A0_P1_R1_N1.stat"));
  }
  {
    TempDir dir;
    const RunResult r =
        run_korvindo({"-i", "demo2", "-S", "80", "-SD", "40", "-ospr", "-db"}, dir.path());
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(progress_of(r),
              concat(sampling_lines(DEMO_SIZE, DEMO_RECT, false),
                     {"Saving Database...(under demo2_A2_A0_SPZ80.dgtz)", "Finished ..."}));
    const Database d = read_db(dir.file("demo2_A2_A0_SPZ80.dgtz"));
    EXPECT_EQ(d.capacity, 90);
    EXPECT_EQ(d.next_sp, 85);
    EXPECT_EQ(d.size, 17u + 96u * d.next_vd + 36u * d.next_sp);
  }
  {
    TempDir dir;
    ASSERT_TRUE(std::filesystem::create_directory(dir.file("out")));
    const RunResult r = run_korvindo(
        {"-i", "demo3", "-S", "40", "-SD", "40", "-db", "-odir", "out"}, dir.path());
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(progress_of(r),
              concat(sampling_lines(DEMO_SIZE, DEMO_RECT, false),
                     {"Saving restored picture ...(under out/demo3_A2_A0_P1_R1_N1.pgm)",
                      "Saving Database...(under out/demo3_A2_A0_SPZ40.dgtz)", "Finished ..."}));
    expect_picture(dir, "out/demo3_A2_A0_P1_R1_N1.pgm", 256, 256);
    EXPECT_TRUE(dir.exists("out/demo3_A2_A0_P1_R1_N1.stat"));
    EXPECT_TRUE(dir.exists("out/demo3_A2_A0_SPZ40.dgtz"));
  }
}

// A run of root that replaces the outputs of another user, 0600 files of uid 1234, leaves them
// that user's, with their group and mode, so that their owner can still read them.
TEST(BatchRun, ReplacedOutputsKeepTheirOwner)
{
  if (geteuid() != 0)
    GTEST_SKIP() << "not root: no file can be given to another owner here";
  TempDir dir;
  const std::vector<std::string> outputs = {"demo1_A2_A0_P1_R1_N1.pgm",
                                            "demo1_A2_A0_P1_R1_N1.stat", "demo1_A2_A0_SPZ40.dgtz"};
  for (const std::string &n : outputs) {
    dir.write(n, "earlier");
    ASSERT_EQ(chown(dir.file(n).c_str(), 1234, 2345), 0);
    ASSERT_EQ(chmod(dir.file(n).c_str(), 0600), 0);
  }
  const RunResult r = run_korvindo({"-i", "demo1", "-S", "40", "-SD", "20", "-db"}, dir.path());
  ASSERT_EQ(r.status, 0) << r.out;
  for (const std::string &n : outputs) {
    struct stat st;
    ASSERT_EQ(stat(dir.file(n).c_str(), &st), 0) << n;
    EXPECT_EQ(st.st_uid, 1234u) << n;
    EXPECT_EQ(st.st_gid, 2345u) << n;
    EXPECT_EQ(st.st_mode & 07777, 0600u) << n;
    EXPECT_NE(dir.read(n), "earlier") << n;
  }
}

// ---- Pictures from files ------------------------------------------------------------------

std::string raw_pgm(int w, int h, unsigned char (*grey)(int, int))
{
  std::string p = pgm_header(w, h);
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++)
      p.push_back(static_cast<char>(grey(x, y)));
  return p;
}

TEST(BatchRun, PlainAndWidePictureFiles)
{
  TempDir dir;
  // A plain grey ramp, one level per column.
  std::string grays = "P2\n256 256\n255\n";
  for (int y = 0; y < 256; y++)
    for (int x = 0; x < 256; x++)
      grays += std::to_string(x) + (x == 255 ? "\n" : " ");
  dir.write("ramp.pgm", grays);
  RunResult r = run_korvindo(
      {"-i", "ramp.pgm", "-S", "100", "-SD", "50", "-r", "9", "-ipnum", "6"}, dir.path());
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(progress_of(r),
            concat(sampling_lines("Picture size is (256x256x255)", DEMO_RECT, false),
                   {"Saving restored picture ...(under ramp_A2_A0_P1_R9_N6.pgm)",
                    "Finished ..."}));
  const Stat_Table t = read_stat(dir.read("ramp_A2_A0_P1_R9_N6.stat"));
  EXPECT_EQ(t.header, stat_header("ramp.pgm", 2, false, 0, 1, 9, 6));
  ASSERT_EQ(t.mse.size(), 2u);
  EXPECT_LT(t.mse.back(), 1.0);  // planes through six samples restore a ramp almost exactly
  expect_picture(dir, "ramp_A2_A0_P1_R9_N6.pgm", 256, 256);

  // 512 by 256: ten random points, all inside the half-height picture.
  dir.write("wide.pgm", raw_pgm(512, 256, [](int x, int y) {
              return static_cast<unsigned char>((x / 32 + y / 32) % 2 ? 200 : 40);
            }));
  r = run_korvindo({"-i", "wide.pgm", "-S", "60", "-SD", "20", "-A", "4", "-db"}, dir.path());
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(progress_of(r).front(), "Picture size is (512x256x255)");
  EXPECT_EQ(progress_of(r)[1], "Image size are (0,0) - (511,255)");
  expect_picture(dir, "wide_A4_A0_P1_R1_N1.pgm", 512, 256);
  const Database d = read_db(dir.file("wide_A4_A0_SPZ60.dgtz"));
  ASSERT_EQ(d.next_sp, 65);
  for (int i = 9; i < 19; i++) {
    EXPECT_GE(d.sample(i, 0), 0.0);
    EXPECT_LT(d.sample(i, 0), 1.0);
    EXPECT_GE(d.sample(i, 1), 0.0);
    EXPECT_LT(d.sample(i, 1), 0.5);
  }
}

// A grey ramp along the longer side of a picture a few pixels thick, with a noise of up to
// three levels either way that repeats from run to run.
std::string noisy_ramp(int w, int h)
{
  std::string p = pgm_header(w, h);
  const int length = std::max(w, h);
  unsigned state = 16;
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++) {
      state = state * 1103515245u + 12345u;
      const int noise = static_cast<int>((state >> 16) % 7) - 3;
      const int level = 20 + 200 * (w > h ? x : y) / (length - 1) + noise;
      p.push_back(static_cast<char>(std::clamp(level, 0, 255)));
    }
  return p;
}

// Edges that cross a thin picture from beyond one side to beyond the other hold its largest
// empty circles; their border crossings are candidates, so the samples spread along the
// whole length.
TEST(BatchRun, ThinPicturesAreSampledAlongTheirWholeLength)
{
  struct Case {
    int w, h, samples;
  };
  for (const Case &c : {Case{1000, 3, 300}, {3, 1000, 300}, {2000, 5, 300}, {2000, 5, 1000},
                        {800, 4, 300}}) {
    TempDir dir;
    const std::string name = "ramp" + std::to_string(c.w) + "x" + std::to_string(c.h);
    dir.write(name + ".pgm", noisy_ramp(c.w, c.h));
    const std::string n = std::to_string(c.samples);
    const RunResult r =
        run_korvindo({"-i", name + ".pgm", "-S", n, "-SD", n, "-db", "-ospr"}, dir.path());
    ASSERT_EQ(r.status, 0) << r.out;
    const Database d = read_db(dir.file(name + "_A2_A0_SPZ" + n + ".dgtz"));
    ASSERT_EQ(d.next_sp, c.samples + 5);
    std::vector<double> along;  // the corners and every placed sample
    for (int i = 5; i < d.next_sp; i++)
      along.push_back(d.sample(i, c.w > c.h ? 0 : 1));
    std::sort(along.begin(), along.end());
    double largest = 0.0;
    for (size_t i = 1; i < along.size(); i++)
      largest = std::max(largest, along[i] - along[i - 1]);
    const double mean = (along.back() - along.front()) / (along.size() - 1);
    EXPECT_LE(largest, 3 * mean) << name << " with " << n << " samples";
  }
}

TEST(BatchRun, PhotographicPicture)
{
  TempDir dir;
  const std::string failed = write_photographs(dir.path(), {"camera"});
  if (!failed.empty())
    GTEST_SKIP() << failed;
  const RunResult r =
      run_korvindo({"-i", "camera.pgm", "-S", "1000", "-SD", "500", "-a", "1", "-r", "2"},
                   dir.path());
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(progress_of(r),
            concat(sampling_lines("Picture size is (512x512x255)", "(0,0) - (511,511)", false),
                   {"Saving restored picture ...(under camera_A2_A1_P1_R2_N1.pgm)",
                    "Finished ..."}));
  const Stat_Table t = read_stat(dir.read("camera_A2_A1_P1_R2_N1.stat"));
  EXPECT_EQ(t.counts, (std::vector<int>{500, 1000}));
  ASSERT_EQ(t.mse.size(), 2u);
  EXPECT_LT(t.mse[1], t.mse[0]);
  expect_picture(dir, "camera_A2_A1_P1_R2_N1.pgm", 512, 512);
}

// ---- Sets that grow ---------------------------------------------------------------------------

// The names of the files in a directory, and their contents.
std::map<std::string, std::string> files_of(const TempDir &dir)
{
  std::map<std::string, std::string> files;
  for (const auto &e : std::filesystem::directory_iterator(dir.path()))
    files[e.path().filename().string()] = read_file(e.path().string());
  return files;
}

// Standard output with the listing's SET_SIZE line left out.
std::string without_set_size(const std::string &out)
{
  std::string kept;
  for (const std::string &l : lines_of(out))
    if (l.compare(0, 18, "value of SET_SIZE ") != 0)
      kept += l + "\n";
  return kept;
}

struct GrowthCase {
  const char *name;
  std::string picture;  // demo1, a photograph of python3-skimage, or a ramp WxH
  std::vector<std::string> switches;
};

std::ostream &operator<<(std::ostream &os, const GrowthCase &c) { return os << c.name; }

class SetGrowth : public ::testing::TestWithParam<GrowthCase> {};

// Runs that outgrow the sets of the default capacity many times over (long walks at a high
// IPNUM, many samples on a photograph, thin pictures) end as they do with sets large enough
// from the start: every output the same but the listing's line of the capacity.
TEST_P(SetGrowth, RunsAtTheDefaultCapacityAsWithALargeOne)
{
  const GrowthCase &c = GetParam();
  TempDir grown, large;
  std::string input = c.picture;
  for (const TempDir *dir : {&grown, &large}) {
    if (c.picture.compare(0, 4, "ramp") == 0) {
      const size_t x = c.picture.find('x');
      dir->write(c.picture + ".pgm", noisy_ramp(std::stoi(c.picture.substr(4, x - 4)),
                                                std::stoi(c.picture.substr(x + 1))));
    } else if (c.picture != "demo1") {
      const std::string failed = write_photographs(dir->path(), {c.picture});
      if (!failed.empty())
        GTEST_SKIP() << failed;
    }
  }
  if (c.picture != "demo1")
    input += ".pgm";
  const std::vector<std::string> run = concat({"-i", input}, c.switches);
  const RunResult r = run_korvindo(run, grown.path());
  const RunResult wide = run_korvindo(concat(run, {"-setsize", "100000"}), large.path());
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out.find("too small"), std::string::npos) << r.out;
  EXPECT_EQ(without_set_size(r.out), without_set_size(wide.out));
  EXPECT_EQ(r.err, wide.err);
  EXPECT_EQ(r.status, wide.status);
  const std::map<std::string, std::string> files = files_of(grown), wide_files = files_of(large);
  ASSERT_EQ(files.size(), wide_files.size());
  for (auto f = files.begin(), w = wide_files.begin(); f != files.end(); ++f, ++w) {
    EXPECT_EQ(f->first, w->first);
    EXPECT_TRUE(f->second == w->second) << f->first << " differs";
  }
}

const GrowthCase growth_cases[] = {
    {"demo1_ipnum12", "demo1", {"-ipnum", "12"}},
    {"demo1_ipnum14", "demo1", {"-ipnum", "14"}},
    {"demo1_ipnum16", "demo1", {"-ipnum", "16"}},
    {"camera_ipnum12", "camera", {"-ipnum", "12"}},
    {"camera_ipnum14", "camera", {"-ipnum", "14"}},
    {"camera_ipnum16", "camera", {"-ipnum", "16"}},
    {"camera_26214", "camera", {"-S", "26214"}},
    {"camera_13107_a2", "camera", {"-S", "13107", "-a", "2"}},
    {"moon_26214_a1_r8_ipnum4", "moon", {"-S", "26214", "-a", "1", "-r", "8", "-ipnum", "4"}},
    {"ramp1000x3", "ramp1000x3", {"-S", "300", "-SD", "300"}},
    {"ramp3x1000", "ramp3x1000", {"-S", "300", "-SD", "300"}},
    {"ramp2000x5_300", "ramp2000x5", {"-S", "300", "-SD", "300"}},
    {"ramp2000x5_1000", "ramp2000x5", {"-S", "1000", "-SD", "1000"}},
    {"ramp800x4", "ramp800x4", {"-S", "300", "-SD", "300"}},
};

INSTANTIATE_TEST_SUITE_P(Runs, SetGrowth, ::testing::ValuesIn(growth_cases),
                         [](const ::testing::TestParamInfo<GrowthCase> &param_info) {
                           return std::string(param_info.param.name);
                         });

// ---- Every pixel restored ------------------------------------------------------------------

// The restored raster of a P5 picture written by a run, empty when the file is not one.
std::string raster_of(const TempDir &dir, const std::string &name, int w, int h)
{
  const std::string pic = dir.read(name);
  const std::string header = pgm_header(w, h);
  if (pic.compare(0, header.size(), header) != 0)
    return "";
  return pic.substr(header.size());
}

TEST(BatchRun, RestorationLeavesNoPixelOfAPhotographOut)
{
  // Photographs with every grey raised to at least 2, so that a black pixel of a restoration
  // can only be one that it left out. Each run has triangles whose walk misses pixels: the
  // moon's at 300 samples leave a stripe of column 0, rows 251 to 486, and two more.
  TempDir dir;
  ASSERT_EQ(write_photographs(dir.path(), {"moon", "camera", "coins"}, 2), "");
  struct PhotoCase {
    std::vector<std::string> args;
    const char *base;
    int w, h;
    double mse;  // of the last statistics row
  };
  const PhotoCase cases[] = {
      {{"-i", "moon.pgm", "-S", "300", "-SD", "299", "-a", "1"}, "moon_A2_A1_P1_R1_N1", 512, 512,
       60.428},
      {{"-i", "camera.pgm", "-S", "2000", "-SD", "1999", "-a", "2", "-A", "4"},
       "camera_A4_A2_P1_R1_N1", 512, 512, 435.692},
      {{"-i", "coins.pgm", "-S", "300", "-SD", "299", "-a", "2", "-A", "4"},
       "coins_A4_A2_P1_R1_N1", 384, 303, 2075.467},
  };
  for (const PhotoCase &c : cases) {
    const RunResult r = run_korvindo(c.args, dir.path());
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(r.out.find("Error in restoration"), std::string::npos) << c.base;
    const std::string raster = raster_of(dir, std::string(c.base) + ".pgm", c.w, c.h);
    ASSERT_EQ(raster.size(), static_cast<size_t>(c.w) * c.h) << c.base;
    EXPECT_EQ(std::count(raster.begin(), raster.end(), '\0'), 0) << c.base;
    const Stat_Table t = read_stat(dir.read(std::string(c.base) + ".stat"));
    ASSERT_FALSE(t.mse.empty()) << c.base;
    EXPECT_EQ(t.mse.back(), c.mse) << c.base;
  }
}

TEST(BatchRun, PictureOfOneGreyIsRestoredExactlyByEveryMethod)
{
  // Also where the nearest samples determine no plane: fewer than three, or on one line.
  TempDir dir;
  dir.write("flat.pgm", raw_pgm(97, 61, [](int, int) { return static_cast<unsigned char>(128); }));
  for (int method = 1; method <= 9; method++)
    for (int ipnum = 1; ipnum <= 4; ipnum++) {
      const std::string m = std::to_string(method), n = std::to_string(ipnum);
      const RunResult r = run_korvindo(
          {"-i", "flat.pgm", "-S", "200", "-SD", "100", "-p", m, "-r", m, "-ipnum", n}, dir.path());
      ASSERT_EQ(r.status, 0) << r.out;
      const std::string base = "flat_A2_A0_P" + m + "_R" + m + "_N" + n;
      const Stat_Table t = read_stat(dir.read(base + ".stat"));
      EXPECT_EQ(t.mse, (std::vector<double>{0.0, 0.0})) << base;
    }
}

// The final picture of a run is restored from its samples alone, whatever rows the table had
// before it: a run of many rows, each restored from the last one, ends with the picture of a
// run of one row, and so do the sequence pictures of its rows. Every restoration method with
// IPNUM 1 to 16, a thin picture, rows after every insertion, and on 12 by 9 pixels 5,925
// samples, some fifty a pixel, whose triangles' visits to a pixel run past the count kept of
// them, with a last row a sample after the one before. (Built with the restoration check, every
// row's restoration is also compared with the plain one.)
struct RowsCase {
  std::string name;
  std::vector<std::string> args;
  std::string base;
  int w, h;
  const char *many_rows, *one_row;
};

std::ostream &operator<<(std::ostream &os, const RowsCase &c) { return os << c.name; }

std::vector<RowsCase> rows_cases()
{
  std::vector<RowsCase> cases = {
      {"stripes_r9_n5",
       {"-i", "stripes.pgm", "-S", "5939", "-ipnum", "5", "-r", "9", "-D", "200000", "-setsize",
        "6000"},
       "stripes_A2_A0_P1_R9_N5", 12, 9, "4", "5900"},
      {"thin_r2_n3", {"-i", "thin.pgm", "-S", "250", "-r", "2", "-ipnum", "3", "-D", "3000"},
       "thin_A2_A0_P1_R2_N3", 300, 3, "20", "250"},
      // The first rows of a run with a row after every insertion change the links of nodes
      // whose certified pixels took a sample of their first ring.
      {"every_insertion_a1_r2_n2", {"-i", "demo1", "-S", "80", "-a", "1", "-r", "2", "-ipnum", "2"},
       "demo1_A2_A1_P1_R2_N2", 256, 256, "1", "80"},
  };
  for (int method = 1; method <= 9; method++)
    for (const int ipnum : {method, std::min(method + 7, 16)}) {
      const std::string m = std::to_string(method), n = std::to_string(ipnum);
      std::vector<std::string> args = {"-i", "demo2", "-S", "300", "-r", m, "-ipnum", n};
      if (ipnum % 2 == 0)
        args.push_back("+oseq");
      cases.push_back({"demo2_r" + m + "_n" + n, args, "demo2_A2_A0_P1_R" + m + "_N" + n, 256,
                       256, "25", "300"});
    }
  return cases;
}

class FinalPicture : public ::testing::TestWithParam<RowsCase> {};

TEST_P(FinalPicture, DoesNotDependOnTheRowsBeforeIt)
{
  const RowsCase &c = GetParam();
  TempDir dir;
  dir.write("stripes.pgm", raw_pgm(12, 9, [](int x, int y) {
              return static_cast<unsigned char>((x * 20 + y * 7) % 256);
            }));
  dir.write("thin.pgm", raw_pgm(300, 3, [](int x, int y) {
              return static_cast<unsigned char>((x * 13 + y * 90) % 256);
            }));
  std::string pictures[2];
  for (int k = 0; k < 2; k++) {
    const RunResult r =
        run_korvindo(concat(c.args, {"-SD", k == 0 ? c.many_rows : c.one_row}), dir.path());
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    pictures[k] = raster_of(dir, c.base + ".pgm", c.w, c.h);
    ASSERT_EQ(pictures[k].size(), static_cast<size_t>(c.w) * c.h);
  }
  EXPECT_EQ(pictures[0], pictures[1]);
  if (c.args.back() != "+oseq")
    return;
  // The row at 25 samples, as a run of that many samples ends.
  const std::string row = raster_of(dir, c.base + ".pgm-1", c.w, c.h);
  ASSERT_EQ(run_korvindo(concat(c.args, {"-S", "25", "-SD", "25"}), dir.path()).status, 0);
  EXPECT_EQ(row, raster_of(dir, c.base + ".pgm", c.w, c.h));
}

INSTANTIATE_TEST_SUITE_P(Runs, FinalPicture, ::testing::ValuesIn(rows_cases()),
                         [](const ::testing::TestParamInfo<RowsCase> &param_info) {
                           return param_info.param.name;
                         });

// ---- Initial points -------------------------------------------------------------------------

// The first placed samples of a run, read back from its database.
Database initial_run(const TempDir &dir, const std::vector<std::string> &extra, int approach)
{
  const RunResult r = run_korvindo(
      concat({"-i", "demo1", "-S", "30", "-SD", "30", "-ospr", "-db", "-A",
              std::to_string(approach)},
             extra),
      dir.path());
  EXPECT_EQ(r.status, 0) << r.out;
  return read_db(dir.file("demo1_A" + std::to_string(approach) + "_A0_SPZ30.dgtz"));
}

TEST(BatchRun, InitialPointsOfTheApproaches)
{
  TempDir dir;
  Database d = initial_run(dir, {}, 2);
  EXPECT_EQ(d.sample(9, 0), 0.8);
  EXPECT_EQ(d.sample(9, 1), 0.1);

  d = initial_run(dir, {}, 6);
  EXPECT_NEAR(d.sample(9, 0), 0.886370, 1e-6);
  EXPECT_NEAR(d.sample(9, 1), 0.603528, 1e-6);
  for (int k = 0; k < 20; k++) {  // every 18 degrees from 15 on
    const double a = (15 + 18 * k) * 6.283185307179586 / 360;
    EXPECT_DOUBLE_EQ(d.sample(9 + k, 0), 0.5 + 0.4 * std::cos(a)) << k;
    EXPECT_DOUBLE_EQ(d.sample(9 + k, 1), 0.5 + 0.4 * std::sin(a)) << k;
  }

  d = initial_run(dir, {}, 5);
  for (int k = 0; k < 11; k++) {
    EXPECT_DOUBLE_EQ(d.sample(9 + k, 0), (5 + 8 * k) / 100.0) << k;
    EXPECT_DOUBLE_EQ(d.sample(9 + k, 1), (5 + 8 * k) / 100.0) << k;
  }

  // Approach 1 starts at the centre; approach 7 reads samples.ini or falls back.
  d = initial_run(dir, {}, 1);
  EXPECT_EQ(d.sample(9, 0), 0.5);
  EXPECT_EQ(d.sample(9, 1), 0.5);
  d = initial_run(dir, {}, 7);
  EXPECT_EQ(d.sample(9, 0), 0.8);
  dir.write("samples.ini", "0.25,0.75\n");
  d = initial_run(dir, {}, 7);
  EXPECT_EQ(d.sample(9, 0), 0.25);
  EXPECT_EQ(d.sample(9, 1), 0.75);
  dir.write("samples.ini", "middle\n");
  const RunResult r = run_korvindo(
      {"-i", "demo1", "-S", "30", "-SD", "30", "-ospr", "-db", "-A", "7"}, dir.path());
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.out.find("Info : samples.ini is not readable, the fixed point is used\n"),
            std::string::npos);
  EXPECT_EQ(read_db(dir.file("demo1_A7_A0_SPZ30.dgtz")).sample(9, 0), 0.8);
}

// ---- Runs that stop early -------------------------------------------------------------------

const std::vector<std::string> STOPPED_BEFORE_BUILDER = {
    DEMO_SIZE, "Image size are (0,0) - (255,255)", "Loading...", "Sampling...", "",
    "Digitization started ...", "", "DB Initialized ..."};

// The program run with switches that start its sets at "-setsize"'s capacity, where memory
// for their growth cannot be had: they stay at it.
RunResult run_held_sets(const std::vector<std::string> &switches, const TempDir &dir)
{
  const int capacity = std::stoi(*(std::find(switches.begin(), switches.end(), "-setsize") + 1));
  return run_entry_in_child(korvindo_entry, switches, dir.path(), [capacity] {
    Free_Set(Alloc_Set(0));  // the sort scratch, of the default SET_SIZE, made beforehand
    refuse_set_growth(capacity);
  });
}

TEST(BatchRun, FailuresStopTheJobWithTheirLines)
{
  {  // the user's point outside the picture: refused at start-up, before anything is written
    TempDir dir;
    dir.write("samples.ini", "1.5,0.5\n");
    const RunResult r = run_korvindo({"-i", "demo1", "-S", "40", "-SD", "20", "-A", "7"}, dir.path());
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(progress_of(r),
              (std::vector<std::string>{
                  DEMO_SIZE, "samples.ini refused: its point 1.5,0.5 lies outside the picture; it "
                             "must lie in x 0 to 1 and y 0 to 1, on a side or at least 1e-09 from "
                             "it, and at least that from a corner."}));
    EXPECT_FALSE(dir.exists("demo1_A7_A0_P1_R1_N1.stat"));
  }
  {  // an insertion that fails (its sets cannot grow): its message ends the statistics file
    TempDir dir;
    const RunResult r =
        run_held_sets({"-i", "demo1", "-S", "200", "-SD", "20", "-setsize", "5"}, dir);
    EXPECT_EQ(r.status, 1);
    const std::vector<std::string> p = progress_of(r);
    ASSERT_GE(p.size(), 2u);
    EXPECT_EQ(p[p.size() - 2], "ERROR         - non VOR_OK status returned");
    const Stat_Table t = read_stat(dir.read("demo1_A2_A0_P1_R1_N1.stat"));
    ASSERT_EQ(t.closing.size(), 2u);
    EXPECT_EQ("ERROR MESSAGE - '" + t.closing[1] + "'", p.back());
  }
  {  // a sampling approach of 0 from the parameter file
    TempDir dir;
    dir.write("korvindo.prm", "Sampling.Approach 0\n");
    const RunResult r = run_korvindo({"-i", "demo1", "-S", "40", "-SD", "20"}, dir.path());
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(progress_of(r).back(), "ERROR MESSAGE - 'WARRNING - illegal sampling approach'");
    EXPECT_FALSE(dir.exists("demo1_A0_A0_P1_R1_N1.stat"));
  }
  {  // a picture that does not exist ends start-up
    TempDir dir;
    const RunResult r = run_korvindo({"-i", "missing.pgm"}, dir.path());
    EXPECT_EQ(r.status, 255);
    EXPECT_NE(r.out.find("Input picture invalid or does not exists.\n"), std::string::npos);
  }
}

// A run in a child in which the memory for a restoration's marks of pixels (five bits for
// each pixel of the 256 by 256 buffers, in 64-bit words) cannot be had: by every restoration,
// or by the first `times` ones.
RunResult run_without_pixel_marks(const std::vector<std::string> &switches, const TempDir &dir,
                                  int times)
{
  return run_entry_in_child(korvindo_entry, switches, dir.path(), [times] {
    refused_size = (256 * 256 / 64 + 1) * sizeof(uint64_t);
    refusals_left = times;
  });
}

// A restoration that fails (here because it cannot get memory for its marks of pixels) leaves
// the job going on to its end, with the rows, the picture and the sequence, but the run does
// not end as a good one.
TEST(BatchRun, AFailedRestorationEndsWithStatusOne)
{
  struct Case {
    std::vector<std::string> switches;
    int refusals;      // of the marks' memory; -1: every time
    bool final_fails;  // the final restoration prints its two lines
    int status;
  };
  const std::vector<std::string> run = {"-S", "40", "-SD", "10", "-ipnum", "6"};
  const Case cases[] = {
      {run, -1, true, 1},
      {concat(run, {"+oseq"}), -1, true, 1},
      // Only the first statistics row's restoration fails; the final one succeeds.
      {run, 1, false, 1},
      {concat(run, {"+oseq"}), 1, false, 1},
      {concat(run, {"+oseq"}), 0, false, 0},
  };
  for (const Case &c : cases) {
    TempDir dir;
    const RunResult r =
        run_without_pixel_marks(concat({"-i", "demo1"}, c.switches), dir, c.refusals);
    const std::string base = "demo1_A2_A0_P1_R1_N6";
    const bool oseq = c.switches.back() == "+oseq";
    SCOPED_TRACE(r.out);
    EXPECT_EQ(r.status, c.status);
    // Standard error holds the "-i" echo and a line for each row whose restoration failed.
    const std::vector<std::string> err = lines_of(r.err);
    const std::string row_failed = "Restoration of the statistics row of ";
    const std::string for_memory = " samples failed: not enough memory: ERROR - failed to "
                                   "allocate the pixel marks in Restore_Picture";
    const auto failed_rows = std::count_if(err.begin(), err.end(), [&](const std::string &l) {
      return l.rfind(row_failed, 0) == 0 && l.find(for_memory) != std::string::npos;
    });
    EXPECT_EQ(static_cast<size_t>(failed_rows) + 1, err.size()) << r.err;
    EXPECT_EQ(failed_rows, c.refusals < 0 ? 4 : c.refusals) << r.err;
    std::vector<std::string> ending;
    if (c.final_fails)
      ending = {"Restoration stopped: not enough memory.", "Error in restoration...",
                "MESSAGE - 'ERROR - failed to allocate the pixel marks in Restore_Picture'"};
    ending.push_back("Saving restored picture ...(under " + base + ".pgm)");
    ending.push_back("Finished ...");
    EXPECT_EQ(progress_of(r), concat(sampling_lines(DEMO_SIZE, DEMO_RECT, false), ending));
    expect_picture(dir, base + ".pgm", 256, 256);
    const Stat_Table t = read_stat(dir.read(base + ".stat"));
    ASSERT_EQ(t.counts, (std::vector<int>{10, 20, 30, 40}));
    EXPECT_EQ(t.closing, (std::vector<std::string>{"Closing file ...", "Process finished successfully"}));
    for (int k = 1; k < 4; k++)
      EXPECT_EQ(dir.exists(base + ".pgm-" + std::to_string(k)), oseq) << k;
  }
}

TEST(BatchRun, NoSamplesBeyondTheCorners)
{
  TempDir dir;
  const RunResult r = run_korvindo({"-i", "demo1", "-S", "4", "-SD", "1"}, dir.path());
  ASSERT_EQ(r.status, 0) << r.out;
  const Stat_Table t = read_stat(dir.read("demo1_A2_A0_P1_R1_N1.stat"));
  EXPECT_TRUE(t.counts.empty());
  EXPECT_EQ(t.closing, (std::vector<std::string>{"Closing file ...", "Process finished successfully"}));
  expect_picture(dir, "demo1_A2_A0_P1_R1_N1.pgm", 256, 256);
}

}  // namespace
