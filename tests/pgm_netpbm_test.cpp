// PGM headers as netpbm reads them, cross-checked against netpbm's own pgmtopgm: for each file
// both accept it or both refuse it, and an accepted one gives the same size, maximum and
// raster, both to the loader and to the batch start-up of the built program.
//
// Two rules of the format's own are kept where netpbm is lenient or strict otherwise, and are
// left out here: white space before the magic number is skipped (netpbm refuses it), and the
// magic number must be followed by white space or a comment (netpbm reads "P53 2" as width 3).

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "bgs.h"
#include "params.h"
#include "picture.h"
#include "run.h"

namespace {

const char PGMTOPGM[] = "/usr/bin/pgmtopgm";

// The bytes of a literal, NUL bytes included.
template <size_t N>
std::string bytes(const char (&literal)[N]) {
  return std::string(literal, N - 1);
}

// A picture as a reader gives it: refused, or its size, maximum and raster.
struct Read {
  bool accepted = false;
  int w = 0, h = 0, maxval = 0;
  std::vector<int> raster;
};

// What pgmtopgm makes of the file: it writes a raw PGM of what it read, or refuses.
Read read_by_netpbm(const std::string &file) {
  TempDir dir;
  const RunResult r = run_program({PGMTOPGM}, dir.path(), file);
  Read read;
  int length = 0;
  if (r.status != 0 ||
      std::sscanf(r.out.c_str(), "P5\n%d %d\n%d\n%n", &read.w, &read.h, &read.maxval, &length) != 3)
    return read;
  read.accepted = true;
  for (size_t i = length; i < r.out.size(); i++)
    read.raster.push_back(static_cast<unsigned char>(r.out[i]));
  return read;
}

// What the loader makes of it, into buffers of the picture's own size.
Read read_by_loader(const std::string &file) {
  TempDir dir;
  dir.write("p.pgm", file);
  const std::string name = dir.file("p.pgm");
  Read read;
  Get_Picture_Dim(name.c_str(), &read.w, &read.h, &read.maxval);
  if (read.w == 0) return read;
  set_batch_geometry(read.w, read.h);
  if (Init_Graphics(WIN_MIN_X, WIN_MIN_Y, WIN_MAX_X, WIN_MAX_Y) != 0) return read;
  testing::internal::CaptureStdout();
  const int made = Init_Picture();
  testing::internal::GetCapturedStdout();
  const char *message = nullptr;
  if (made != 0 || !Load_Picture(name.c_str(), &message)) return read;
  read.accepted = true;
  for (int r = 0; r < read.h; r++)
    for (int k = 0; k < read.w; k++)
      read.raster.push_back(static_cast<int>(Get_Pixel_Gray_Level(the_picture, k, r) * max_color + 0.5));
  return read;
}

TEST(PgmAsNetpbmReadsIt, HeadersAgreeWithPgmtopgm) {
  ASSERT_EQ(access(PGMTOPGM, X_OK), 0) << "netpbm is missing: run scripts/install-deps";
  const std::string file_cases[] = {
      std::string("P5\n3 2\n255\nABCDEF"),
      bytes("P5\0\n3 2\n255\nABCDEF"),  // a NUL after the magic number
      "P5x3 2\n255\nABCDEF",
      "P5#c\n3 2\n255\nABCDEF",  // a comment straight after the magic number
      "P2#c\n3 2\n255\n1 2 3 4 5 6\n",
      "P5#c\r3 2\n255\nABCDEF",  // comments that a CR ends
      "P5\n3 2 #c\r255\nABCDEF",
      "P2\n3 2 #c\r255\n1 2 3 4 5 6\n",
      "P2\n3 2\n255\n1 2 #c\r3 4 5 6\n",
      "P5\n3 2\n255#c\rABCDEF",  // a comment after the maximum ends the header
      "P5\n3 2\n255 # c\nABCDEF",  // one after a blank is the raster
      "P5\n3 2\n255\n#c\nABCDEF",
      "P5\t3\f2\v255\rABCDEF",  // any white space between the fields
      "P5\n+3 2\n255\nABCDEF",
      "P5\n3 2\n0\nABCDEF",
      "P2\n3 2\n255\n1 2 3 4 5 999\n",
      "P5\n3 2\n255\nABC",
  };
  for (const std::string &file : file_cases) {
    SCOPED_TRACE(testing::PrintToString(file));
    const Read netpbm = read_by_netpbm(file);
    const Read loader = read_by_loader(file);
    EXPECT_EQ(loader.accepted, netpbm.accepted);
    if (!netpbm.accepted || !loader.accepted) continue;
    EXPECT_EQ(loader.w, netpbm.w);
    EXPECT_EQ(loader.h, netpbm.h);
    EXPECT_EQ(loader.maxval, netpbm.maxval);
    EXPECT_EQ(loader.raster, netpbm.raster);
  }
}

// The batch start-up reads the header as the loader does: a header that netpbm refuses is
// refused with its own line, one that it reads starts the run with its size.
TEST(PgmAsNetpbmReadsIt, BatchStartUpAgreesWithPgmtopgm) {
  ASSERT_EQ(access(PGMTOPGM, X_OK), 0) << "netpbm is missing: run scripts/install-deps";
  const std::string file_cases[] = {
      bytes("P5\0\n3 2\n255\nABCDEF"),
      "P5#c\n3 2\n255\nABCDEF",
      "P2\n3 2 #c\r255\n1 2 3 4 5 6\n",
      "P5\n3 2\n0\nABCDEF",
  };
  for (const std::string &file : file_cases) {
    SCOPED_TRACE(testing::PrintToString(file));
    const Read netpbm = read_by_netpbm(file);
    TempDir dir;
    dir.write("p.pgm", file);
    const RunResult r = run_korvindo({"-i", "p.pgm", "-S", "6", "-SD", "6", "-ospr"}, dir.path());
    if (netpbm.accepted) {
      EXPECT_EQ(r.status, 0) << r.out;
      EXPECT_NE(r.out.find("Picture size is (" + std::to_string(netpbm.w) + "x" +
                           std::to_string(netpbm.h) + "x" + std::to_string(netpbm.maxval) + ")\n"),
                std::string::npos)
          << r.out;
    } else {
      EXPECT_EQ(r.status, 255) << r.out;
      EXPECT_NE(r.out.find("Input picture 'p.pgm' refused: "), std::string::npos) << r.out;
    }
  }
}

}  // namespace
