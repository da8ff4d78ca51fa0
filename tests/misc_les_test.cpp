// The double helpers, the key wait, the output files, and the Gauss-Jordan solver with its
// console helpers.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "misc.h"
#include "run.h"

// The solver module has no header; its callers declare what they use.
void Gauss_Jordan(double a[][51], int n, double b[][51], int m);
void Print_Matrix(double a[][51], int n, int m);
void Get_Matrix(const char *msg, double a[][51], int n, int m);

namespace {

typedef double Matrix[51][51];

// Standard input from a file holding the text, for the console readers.
struct Stdin {
  TempDir dir;
  explicit Stdin(const std::string &text) {
    dir.write("stdin", text);
    EXPECT_NE(std::freopen(dir.file("stdin").c_str(), "r", stdin), nullptr);
  }
};

template <typename F>
std::string captured(F f) {
  testing::internal::CaptureStdout();
  f();
  std::fflush(stdout);
  return testing::internal::GetCapturedStdout();
}

void fill(Matrix &a, double value) {
  for (auto &row : a)
    for (double &x : row) x = value;
}

}  // namespace

TEST(Misc, MinMaxSign) {
  const double nan = NAN;
  struct Case { double a, b, min, max; };
  for (const Case &c : {Case{1, 2, 1, 2}, {2, 1, 1, 2}, {-3, -3, -3, -3}, {-0.0, 0.0, -0.0, 0.0}}) {
    EXPECT_EQ(dmin(c.a, c.b), c.min);
    EXPECT_EQ(dmax(c.a, c.b), c.max);
  }
  // Equal values: dmin gives the first, dmax the second.
  EXPECT_TRUE(std::signbit(dmin(-0.0, 0.0)));
  EXPECT_FALSE(std::signbit(dmax(-0.0, 0.0)));
  EXPECT_FALSE(std::signbit(dmin(0.0, -0.0)));
  // Unordered comparisons: dmin gives num2, dmax gives num1.
  EXPECT_EQ(dmin(nan, 4), 4);
  EXPECT_TRUE(std::isnan(dmin(4, nan)));
  EXPECT_EQ(dmax(4, nan), 4);
  EXPECT_TRUE(std::isnan(dmax(nan, 4)));

  struct Sign { double num, sign; };
  for (const Sign &s : {Sign{-2.5, -1.0}, {1e-300, 1.0}, {0.0, 0.0}, {-0.0, 0.0}, {nan, 0.0},
                        {-INFINITY, -1.0}}) {
    EXPECT_EQ(dsign(s.num), s.sign) << s.num;
    if (s.sign == 0.0) {
      EXPECT_FALSE(std::signbit(dsign(s.num))) << "a positive zero for " << s.num;
    }
  }
}

TEST(Misc, WaitForKeyDiscardsOneCharacter) {
  Stdin in("xy");
  Wait_For_Key();
  EXPECT_EQ(std::getchar(), 'y');
}

TEST(Misc, CloseOutputTellsWhetherEverythingWasWritten) {
  TempDir dir;
  file_ptr good(std::fopen(dir.file("out").c_str(), "w"));
  ASSERT_TRUE(good);
  std::fputs("kept\n", good.get());
  EXPECT_TRUE(close_output(good));
  EXPECT_FALSE(good);
  EXPECT_EQ(dir.read("out"), "kept\n");

  // The write fails only when the close flushes it.
  file_ptr full(std::fopen("/dev/full", "w"));
  ASSERT_TRUE(full);
  EXPECT_GE(std::fputs("lost\n", full.get()), 0);
  EXPECT_FALSE(close_output(full));

  // A write that failed on the way, though the close itself succeeds.
  file_ptr read_only(std::fopen(dir.file("out").c_str(), "r"));
  ASSERT_TRUE(read_only);
  EXPECT_EQ(std::fputc('x', read_only.get()), EOF);
  EXPECT_FALSE(close_output(read_only));

  file_ptr none;
  EXPECT_FALSE(close_output(none));
}

// The names in a directory, sorted.
std::vector<std::string> names_in(const TempDir &dir) {
  std::vector<std::string> names;
  for (const auto &e : std::filesystem::directory_iterator(dir.path()))
    names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

mode_t mode_of(const std::string &path) {
  struct stat st;
  EXPECT_EQ(stat(path.c_str(), &st), 0) << path;
  return st.st_mode & 07777;
}

// Opens an output file of that path and writes the text into it.
void start_output(output_file &out, const std::string &path, const char *text) {
  ASSERT_TRUE(open_output(out, path.c_str())) << path;
  std::fputs(text, out.stream.get());
}

// Until it is committed an output file is a temporary file beside the earlier file, which
// keeps its content; the commit puts the whole new file in its place.
TEST(Misc, OutputFileReplacesTheEarlierFileOnlyWhenCommitted) {
  TempDir dir;
  dir.write("out", "earlier\n");
  output_file out;
  start_output(out, dir.file("out"), "new content\n");
  std::fflush(out.stream.get());
  EXPECT_EQ(dir.read("out"), "earlier\n");
  const std::vector<std::string> during = names_in(dir);
  ASSERT_EQ(during.size(), 2u);
  EXPECT_EQ(during[0], "out");
  EXPECT_EQ(during[1].rfind("out.tmp-", 0), 0u) << during[1];
  EXPECT_EQ(read_file(dir.file(during[1])), "new content\n");
  EXPECT_TRUE(commit_output(out));
  EXPECT_FALSE(out.stream);
  EXPECT_EQ(dir.read("out"), "new content\n");
  EXPECT_EQ(names_in(dir), std::vector<std::string>{"out"});

  // A new name, and one whose stream went out of use without a commit.
  start_output(out, dir.file("fresh"), "x");
  EXPECT_TRUE(commit_output(out));
  EXPECT_EQ(dir.read("fresh"), "x");
  {
    output_file dropped;
    start_output(dropped, dir.file("out"), "never whole");
  }
  EXPECT_EQ(dir.read("out"), "new content\n");
  EXPECT_EQ(names_in(dir), (std::vector<std::string>{"fresh", "out"}));
}

// A write that fails leaves the earlier file and no temporary file; so does a commit of a
// stream in error and a discarded file. Names that cannot be written as files fail at once.
TEST(Misc, FailedOutputLeavesTheEarlierFileAndNoTemporaryFile) {
  TempDir dir;
  dir.write("out", "earlier\n");
  output_file out;
  start_output(out, dir.file("out"), "half");
  EXPECT_EQ(std::fgetc(out.stream.get()), EOF);  // a stream for writing cannot be read
  EXPECT_FALSE(commit_output(out));
  start_output(out, dir.file("out"), "half");
  discard_output(out);
  EXPECT_FALSE(out.stream);
  EXPECT_EQ(dir.read("out"), "earlier\n");
  EXPECT_EQ(names_in(dir), std::vector<std::string>{"out"});

  std::filesystem::create_directory(dir.file("folder"));
  EXPECT_FALSE(open_output(out, dir.file("folder").c_str()));
  EXPECT_FALSE(open_output(out, dir.file("no/such/dir/out").c_str()));
  EXPECT_FALSE(commit_output(out));
  EXPECT_EQ(names_in(dir), (std::vector<std::string>{"folder", "out"}));

  // A device is written in place; a full one fails at the close.
  start_output(out, "/dev/full", "lost");
  EXPECT_FALSE(commit_output(out));
  ASSERT_TRUE(open_output(out, "/dev/null"));
  EXPECT_TRUE(commit_output(out));
}

// A new file gets the permissions that the umask leaves of 0666, as fopen gives; a file that
// replaces another keeps that one's permission bits, as writing over it would; a link keeps
// pointing at the new file.
TEST(Misc, OutputFileKeepsPermissionsAndLinks) {
  TempDir dir;
  const mode_t saved = umask(027);
  output_file out;
  ASSERT_TRUE(open_output(out, dir.file("new").c_str()));
  EXPECT_TRUE(commit_output(out));
  EXPECT_EQ(mode_of(dir.file("new")), 0640u);
  umask(saved);

  for (mode_t mode : {0600u, 0664u, 0750u}) {
    dir.write("old", "earlier");
    ASSERT_EQ(chmod(dir.file("old").c_str(), mode), 0);
    start_output(out, dir.file("old"), "new");
    EXPECT_TRUE(commit_output(out));
    EXPECT_EQ(mode_of(dir.file("old")), mode);
    EXPECT_EQ(dir.read("old"), "new");
  }

  std::filesystem::create_symlink("old", dir.file("link"));
  start_output(out, dir.file("link"), "through the link");
  EXPECT_TRUE(commit_output(out));
  EXPECT_TRUE(std::filesystem::is_symlink(dir.file("link")));
  EXPECT_EQ(dir.read("old"), "through the link");
}

// The temporary name of the longest name a directory takes is cut to fit beside it.
TEST(Misc, OutputFileOfTheLongestName) {
  TempDir dir;
  const std::string name(255, 'n');
  dir.write(name, "earlier");
  output_file out;
  start_output(out, dir.file(name), "new");
  EXPECT_TRUE(commit_output(out));
  EXPECT_EQ(dir.read(name), "new");
  EXPECT_EQ(names_in(dir), std::vector<std::string>{name});
}

TEST(Les, GaussJordanInvertsAndSolves) {
  Matrix a, b;
  fill(a, 9);
  fill(b, 9);
  a[1][1] = 0, a[1][2] = 1, a[2][1] = 1, a[2][2] = 0;  // its own inverse
  b[1][1] = 2, b[2][1] = 3;
  EXPECT_EQ(captured([&] { Gauss_Jordan(a, 2, b, 1); }), "");
  EXPECT_EQ(a[1][1], 0);
  EXPECT_EQ(a[1][2], 1);
  EXPECT_EQ(a[2][1], 1);
  EXPECT_EQ(a[2][2], 0);
  EXPECT_EQ(b[1][1], 3);
  EXPECT_EQ(b[2][1], 2);
  EXPECT_EQ(a[0][0], 9) << "row and column 0 are not used";
  EXPECT_EQ(b[1][2], 9) << "columns beyond m are not touched";

  // 3 by 3 with two right-hand sides: a X = b and a a^-1 = I.
  const double m3[4][4] = {{0}, {0, 2, 1, 1}, {0, 1, 3, 2}, {0, 1, 0, 0}};
  Matrix inv, x;
  fill(inv, 0);
  fill(x, 0);
  for (int i = 1; i <= 3; i++)
    for (int j = 1; j <= 3; j++) inv[i][j] = m3[i][j];
  x[1][1] = 4, x[2][1] = 5, x[3][1] = 6;  // solution (6, 15, -23)
  x[1][2] = 1, x[2][2] = 0, x[3][2] = 0;  // first column of the inverse
  Gauss_Jordan(inv, 3, x, 2);
  const double want[4] = {0, 6, 15, -23};
  for (int i = 1; i <= 3; i++) {
    EXPECT_NEAR(x[i][1], want[i], 1e-12) << i;
    EXPECT_EQ(x[i][2], inv[i][1]) << i;
    for (int j = 1; j <= 3; j++) {
      double sum = 0;
      for (int k = 1; k <= 3; k++) sum += m3[i][k] * inv[k][j];
      EXPECT_NEAR(sum, i == j ? 1.0 : 0.0, 1e-12) << i << "," << j;
    }
  }
}

TEST(Les, GaussJordanReportsSingularAndRefusesBadSizes) {
  struct Case { const char *what; double rows[3][3]; int n, m; const char *out; };
  const Case cases[] = {
      {"zero row", {{1, 2, 3}, {0, 0, 0}, {4, 5, 7}}, 3, 1, "Singular matrix - 2\n"},
      {"two equal rows", {{1, 2, 3}, {1, 2, 3}, {0, 1, 5}}, 3, 1, nullptr},
      {"n = 0", {{1, 2, 3}, {1, 2, 3}, {0, 1, 5}}, 0, 1, ""},
      {"n above 50", {{1, 2, 3}, {4, 5, 6}, {0, 1, 5}}, 51, 1, "refused"},
      {"m below 0", {{1, 2, 3}, {4, 5, 6}, {0, 1, 5}}, 3, -1, "refused"},
  };
  for (const Case &c : cases) {
    Matrix a, b;
    fill(a, 0);
    fill(b, 1);
    for (int i = 0; i < 3; i++)
      for (int j = 0; j < 3; j++) a[i + 1][j + 1] = c.rows[i][j];
    std::string out = captured([&] { Gauss_Jordan(a, c.n, b, c.m); });
    if (c.out == nullptr)
      EXPECT_TRUE(out == "Singular matrix - 1\n" || out == "Singular matrix - 2\n") << out;
    else if (std::strcmp(c.out, "refused") == 0)
      EXPECT_NE(out.find("refused"), std::string::npos) << out;
    else
      EXPECT_EQ(out, c.out) << c.what;
    if (c.out != nullptr && std::string(c.out) != "Singular matrix - 2\n") {
      for (int i = 0; i < 3; i++)
        for (int j = 0; j < 3; j++) EXPECT_EQ(a[i + 1][j + 1], c.rows[i][j]) << c.what;
      EXPECT_EQ(b[1][1], 1) << c.what;
    }
  }
}

TEST(Les, GaussJordanTakesTheLastOfEqualLargestPivots) {
  // Rows (1, 1) and (1, 1): the first pivot is the last 1 met, (2, 2), so row 2 is subtracted
  // from row 1; the second step then finds a zero pivot. The partly transformed right-hand
  // side shows which pivot was taken.
  Matrix a, b;
  fill(a, 1);
  fill(b, 0);
  b[1][1] = 1, b[2][1] = 2;
  EXPECT_EQ(captured([&] { Gauss_Jordan(a, 2, b, 1); }), "Singular matrix - 2\n");
  EXPECT_EQ(b[1][1], -1);
  EXPECT_EQ(b[2][1], 2);
}

TEST(Les, PrintMatrixAlignsInSevenCharacters) {
  Matrix a;
  fill(a, 0);
  a[1][1] = 1.5, a[1][2] = -2;
  a[2][1] = 123.4567, a[2][2] = -0.0004;
  EXPECT_EQ(captured([&] { Print_Matrix(a, 1, 2); }), "|   1.500 -2.000 |\n\n");
  EXPECT_EQ(captured([&] { Print_Matrix(a, 2, 2); }),
            "|   1.500 -2.000 |\n| 123.457 -0.000 |\n\n");
  EXPECT_NE(captured([&] { Print_Matrix(a, 2, 51); }).find("refused"), std::string::npos);
}

TEST(Les, GetMatrixPromptsRowByRowAndStoresZeroForUnreadableInput) {
  Stdin in("1.5\nabc 7\n-2\n");
  Matrix a;
  fill(a, 9);
  std::string out = captured([&] { Get_Matrix("A", a, 1, 3); });
  EXPECT_EQ(a[1][1], 1.5);
  EXPECT_EQ(a[1][2], 0.0);
  EXPECT_EQ(a[1][3], -2);
  EXPECT_EQ(a[2][1], 9);
  EXPECT_EQ(out,
            "A : give element (1,1) : A : give element (1,2) : not a number, 0.0 stored\n"
            "A : give element (1,3) : ");

  Stdin refused("5\n");
  EXPECT_NE(captured([&] { Get_Matrix("B", a, -1, 1); }).find("refused"), std::string::npos);
  EXPECT_EQ(a[1][1], 1.5);
}
