// The dither threshold matrix file: the default when it is missing, its echo when it is
// good, and the default again, with one line, for every file that is not a matrix.

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "mmi.h"
#include "run.h"

namespace {

struct Loaded {
  int size = -1, gray_max = -1;
  int mat[THRESHOLD_MATRIX_SIZE][THRESHOLD_MATRIX_SIZE] = {};
  std::string out;
};

// Loads the matrix in `dir` with `content` as the file (none when null), catching the echo.
Loaded load_in(const TempDir &dir, const char *content)
{
  if (content != nullptr) dir.write("korvindo.dither_threshold_matrix", content);
  Loaded l;
  char cwd[4096];
  if (getcwd(cwd, sizeof cwd) == nullptr || chdir(dir.path().c_str()) != 0) return l;
  std::fflush(stdout);
  const int saved = dup(1);
  FILE *f = std::fopen("stdout.txt", "w");
  dup2(fileno(f), 1);
  Load_Threshold_Matrix(&l.size, &l.gray_max, l.mat);
  std::fflush(stdout);
  dup2(saved, 1);
  close(saved);
  std::fclose(f);
  l.out = read_file("stdout.txt");
  if (chdir(cwd) != 0) l.out += "(could not go back)";
  return l;
}

void expect_default(const Loaded &l)
{
  EXPECT_EQ(l.size, 8);
  EXPECT_EQ(l.gray_max, 255);
  for (int i = 0; i < THRESHOLD_MATRIX_SIZE; i++)
    for (int j = 0; j < THRESHOLD_MATRIX_SIZE; j++) EXPECT_EQ(l.mat[i][j], 128);
}

TEST(MmiHalftone, MissingMatrixFileGivesTheDefault)
{
  TempDir dir;
  const Loaded l = load_in(dir, nullptr);
  EXPECT_EQ(l.out, "Setting default values\n");
  expect_default(l);
}

TEST(MmiHalftone, MatrixFileIsReadRowByRowAndEchoed)
{
  TempDir dir;
  const Loaded l = load_in(dir, "3 10\n1 2 3\n4 5 6\n7\n8 9 and more");
  EXPECT_EQ(l.out, "Size is 3\n1 2 3 \n4 5 6 \n7 8 9 \n");
  EXPECT_EQ(l.size, 3);
  EXPECT_EQ(l.gray_max, 10);
  EXPECT_EQ(l.mat[0][2], 3);
  EXPECT_EQ(l.mat[2][0], 7);
  const Loaded one = load_in(dir, "1 1 0");
  EXPECT_EQ(one.out, "Size is 1\n0 \n");
  std::string largest = "16 255";
  for (int k = 0; k < 256; k++) largest += " " + std::to_string(k);
  const Loaded sixteen = load_in(dir, largest.c_str());
  EXPECT_EQ(sixteen.size, 16);
  EXPECT_EQ(sixteen.mat[15][15], 255);
  EXPECT_EQ(sixteen.mat[1][0], 16);
}

TEST(MmiHalftone, FilesThatAreNoMatrixGiveTheDefault)
{
  for (const char *content : {"", "8", "0 255", "17 255 1", "-3 255", "2 0 1 2 3 4",
                              "2 255 1 2 3", "2 255 1 2 x 4", "x y",
                              // numbers beyond an int are not cut into one that fits
                              "4294967297 255 7", "1 4294967297 5", "1 255 99999999999"}) {
    SCOPED_TRACE(std::string("file: '") + content + "'");
    TempDir dir;
    const Loaded l = load_in(dir, content);
    EXPECT_EQ(l.out, "Threshold matrix file is not valid - default values are used\n");
    expect_default(l);
  }
}

// A named pipe would block the reader and a directory cannot be read: both give the default.
TEST(MmiHalftone, NamesThatAreNoRegularFileGiveTheDefault)
{
  TempDir dir;
  const std::string name = dir.file("korvindo.dither_threshold_matrix");
  ASSERT_TRUE(make_fifo(name));
  const Loaded from_pipe = load_in(dir, nullptr);
  EXPECT_EQ(from_pipe.out, "Threshold matrix file is not valid - default values are used\n");
  expect_default(from_pipe);
  ASSERT_EQ(unlink(name.c_str()), 0);
  ASSERT_EQ(mkdir(name.c_str(), 0700), 0);
  const Loaded from_folder = load_in(dir, nullptr);
  EXPECT_EQ(from_folder.out, "Threshold matrix file is not valid - default values are used\n");
  expect_default(from_folder);
}

}  // namespace
