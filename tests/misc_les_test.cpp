// The double helpers, the key wait, and the Gauss-Jordan solver with its console helpers.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "misc.h"
#include "run.h"

// The solver module has no header; its callers declare what they use.
void Gauss_Jordan(double a[][51], int n, double b[][51], int m);
// Arrays of 51 columns: row and column 0 are unused, so n and m go up to 50.
void Print_Matrix(double a[][51], int n, int m);
void Get_Matrix(const char *msg, double a[][51], int n, int m);

namespace {

typedef double Matrix[51][51];

// Standard input from a file holding the text, for the console readers.
struct Stdin {
  // The TempDir is a member so the file outlives the reopened stdin for the whole test.
  TempDir dir;
  explicit Stdin(const std::string &text) {
    dir.write("stdin", text);
    EXPECT_NE(std::freopen(dir.file("stdin").c_str(), "r", stdin), nullptr);
  }
};

template <typename F>
std::string captured(F f) {
  // Flushing before the capture is read takes in output still buffered by C stdio.
  testing::internal::CaptureStdout();
  f();
  std::fflush(stdout);
  return testing::internal::GetCapturedStdout();
}

// A marker value makes any write outside the used part visible.
void fill(Matrix &a, double value) {
  for (auto &row : a)
    for (double &x : row) x = value;
}

}  // namespace

TEST(Misc, MinMaxSign) {
  const double nan = NAN;
  struct Case { double a, b, min, max; };
  // -0.0 and 0.0 compare equal, so the signbit checks below are what tell them apart.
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
  // NaN and both zeros give 0, and even 1e-300 gives 1.
  for (const Sign &s : {Sign{-2.5, -1.0}, {1e-300, 1.0}, {0.0, 0.0}, {-0.0, 0.0}, {nan, 0.0},
                        {-INFINITY, -1.0}}) {
    EXPECT_EQ(dsign(s.num), s.sign) << s.num;
    // EXPECT_EQ cannot see the sign of a zero, so signbit checks that it is positive.
    if (s.sign == 0.0) {
      EXPECT_FALSE(std::signbit(dsign(s.num))) << "a positive zero for " << s.num;
    }
  }
}

TEST(Misc, WaitForKeyDiscardsOneCharacter) {
  Stdin in("xy");
  // Exactly one character is consumed: 'x' is gone and 'y' remains.
  Wait_For_Key();
  EXPECT_EQ(std::getchar(), 'y');
}

// Both arguments change in place: a becomes its inverse and b the solutions. Nothing is printed on
// success.
TEST(Les, GaussJordanInvertsAndSolves) {
  Matrix a, b;
  fill(a, 9);
  fill(b, 9);
  // Swapping the two unknowns turns the right-hand side (2, 3) into (3, 2).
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
  // Check: 2·6 + 15 − 23 = 4, 6 + 45 − 46 = 5, and 6 = 6.
  x[1][1] = 4, x[2][1] = 5, x[3][1] = 6;  // solution (6, 15, -23)
  // With e1 as the right-hand side, the solution is the inverse's first column, so it must match
  // inv exactly.
  x[1][2] = 1, x[2][2] = 0, x[3][2] = 0;  // first column of the inverse
  Gauss_Jordan(inv, 3, x, 2);
  const double want[4] = {0, 6, 15, -23};
  for (int i = 1; i <= 3; i++) {
    EXPECT_NEAR(x[i][1], want[i], 1e-12) << i;
    EXPECT_EQ(x[i][2], inv[i][1]) << i;
    for (int j = 1; j <= 3; j++) {
      double sum = 0;
      // m3 times the computed inverse must give the identity.
      for (int k = 1; k <= 3; k++) sum += m3[i][k] * inv[k][j];
      EXPECT_NEAR(sum, i == j ? 1.0 : 0.0, 1e-12) << i << "," << j;
    }
  }
}

// A zero row reports a zero pivot at step 2. Equal rows may fail at either step. n = 0 does
// nothing, and sizes outside 0 to 50 are refused with a message.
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
    // Refused calls and n = 0 leave a and b untouched. A failure at step 2 may already have
    // changed them, so those cases are not checked here.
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

// Each element takes seven characters with three decimals, between "|" and " |", with a blank line
// after the matrix. 123.4567 rounds to 123.457 and -0.0004 prints as -0.000.
TEST(Les, PrintMatrixAlignsInSevenCharacters) {
  Matrix a;
  fill(a, 0);
  a[1][1] = 1.5, a[1][2] = -2;
  a[2][1] = 123.4567, a[2][2] = -0.0004;
  EXPECT_EQ(captured([&] { Print_Matrix(a, 1, 2); }), "|   1.500 -2.000 |\n\n");
  EXPECT_EQ(captured([&] { Print_Matrix(a, 2, 2); }),
            "|   1.500 -2.000 |\n| 123.457 -0.000 |\n\n");
  // 51 columns exceed the limit of 50, so the call is refused.
  EXPECT_NE(captured([&] { Print_Matrix(a, 2, 51); }).find("refused"), std::string::npos);
}

TEST(Les, GetMatrixPromptsRowByRowAndStoresZeroForUnreadableInput) {
  // After "abc" fails, the rest of its line is dropped: the third element reads -2, not 7.
  Stdin in("1.5\nabc 7\n-2\n");
  Matrix a;
  fill(a, 9);
  std::string out = captured([&] { Get_Matrix("A", a, 1, 3); });
  EXPECT_EQ(a[1][1], 1.5);
  EXPECT_EQ(a[1][2], 0.0);
  EXPECT_EQ(a[1][3], -2);
  // Only the n rows asked for are written, so row 2 keeps its marker.
  EXPECT_EQ(a[2][1], 9);
  EXPECT_EQ(out,
            "A : give element (1,1) : A : give element (1,2) : not a number, 0.0 stored\n"
            "A : give element (1,3) : ");

  Stdin refused("5\n");
  // A negative row count is refused before anything is read, and a keeps its values.
  EXPECT_NE(captured([&] { Get_Matrix("B", a, -1, 1); }).find("refused"), std::string::npos);
  EXPECT_EQ(a[1][1], 1.5);
}
