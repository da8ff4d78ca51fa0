// Batch start-up as users meet it: the picture's size line, the picture's screen rectangle,
// the geometry derived from the picture, and the refusal of pictures that cannot be used.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>

#include "run.h"

namespace {

std::string pgm_file(const std::string &magic, int w, int h, int maxval) {
  std::string s = magic + "\n" + std::to_string(w) + " " + std::to_string(h) + "\n" +
                  std::to_string(maxval) + "\n";
  for (int r = 0; r < h; r++)
    for (int k = 0; k < w; k++) {
      const int v = (7 * k + 3 * r) % (maxval + 1);
      s += magic == "P5" ? std::string(1, (char)v) : std::to_string(v) + "\n";
    }
  return s;
}

double double_at(const std::string &file, size_t offset) {
  double v = 0.0;
  if (offset + sizeof v <= file.size()) std::memcpy(&v, file.data() + offset, sizeof v);
  return v;
}

int32_t int_at(const std::string &file, size_t offset) {
  int32_t v = 0;
  if (offset + sizeof v <= file.size()) std::memcpy(&v, file.data() + offset, sizeof v);
  return v;
}

// The world geometry as the digitization database records it: the picture's upper right
// corner (sample 8 is the last of the four corners, the largest x and y of them) and the
// height of node 1, which stands at +INFINITE above the picture.
struct Geometry {
  double max_x = 0, max_y = 0, infinite = 0;
};

Geometry geometry_of(const std::string &db) {
  Geometry g;
  const int32_t next_vd = int_at(db, 8);
  g.infinite = double_at(db, 12 + 96 * 1 + 12);
  const size_t samples = 12 + 96 * (size_t)next_vd;
  for (int i = 5; i <= 8; i++) {
    const double x = double_at(db, samples + 36 * i), y = double_at(db, samples + 36 * i + 8);
    if (x > g.max_x) g.max_x = x;
    if (y > g.max_y) g.max_y = y;
  }
  return g;
}

struct SizeCase {
  const char *picture;   // a built-in name, or a file made of `magic`, w, h and maxval
  const char *magic;
  int w, h, maxval;
  const char *lines;     // the size line and the rectangle line
  Geometry geometry;
};

TEST(PicturesE2E, BatchStartUpSizesTheGeometryFromThePicture) {
  const SizeCase cases[] = {
      {"demo1", nullptr, 0, 0, 0,
       "Picture size is (256x256x256)\nImage size are (0,0) - (255,255)\n", {1.0, 1.0, 25.0}},
      {"square.pgm", "P2", 100, 100, 255,
       "Picture size is (100x100x255)\nImage size are (0,0) - (99,99)\n", {1.0, 1.0, 25.0}},
      {"low.pgm", "P5", 100, 50, 200,
       "Picture size is (100x50x200)\nImage size are (0,0) - (99,49)\n", {1.0, 0.5, 25.0}},
      {"wide.pgm", "P5", 512, 256, 255,
       "Picture size is (512x256x255)\nImage size are (0,0) - (511,255)\n", {1.0, 0.5, 25.0}},
      {"tall.pgm", "P5", 256, 512, 255,
       "Picture size is (256x512x255)\nImage size are (0,0) - (255,511)\n", {0.5, 1.0, 12.5}},
  };
  for (const SizeCase &c : cases) {
    TempDir dir;
    if (c.magic != nullptr) dir.write(c.picture, pgm_file(c.magic, c.w, c.h, c.maxval));
    const RunResult r = run_korvindo(
        {"-i", c.picture, "-S", "12", "-SD", "8", "-ospr", "-db", "-odir", dir.path()}, dir.path());
    EXPECT_EQ(r.status, 0) << c.picture << "\n" << r.out;
    EXPECT_NE(r.out.find(std::string("value of INTERACTIVE_MODE is false \n") + c.lines),
              std::string::npos)
        << c.picture << "\n" << r.out;
    const std::string base = std::string(c.picture).substr(0, std::string(c.picture).find('.'));
    const std::string db = dir.read(base + "_A2_A0_SPZ12.dgtz");
    ASSERT_FALSE(db.empty()) << c.picture;
    const Geometry g = geometry_of(db);
    EXPECT_EQ(g.max_x, c.geometry.max_x) << c.picture;
    EXPECT_EQ(g.max_y, c.geometry.max_y) << c.picture;
    EXPECT_EQ(g.infinite, c.geometry.infinite) << c.picture;
  }
}

TEST(PicturesE2E, PicturesThatCannotBeUsedAreRefusedAtStartUp) {
  struct RefusedCase {
    const char *what;
    const char *content;  // null: no such file
  };
  const RefusedCase cases[] = {
      {"missing file", nullptr},
      {"grays", nullptr},  // a built-in name batch start-up does not know
      {"P6 magic", "P6\n2 2\n255\nabcdefghijkl"},
      {"small letters", "p5\n2 2\n255\nabcd"},
      {"empty file", ""},
      {"maximum 0", "P2\n2 2\n0\n0 0 0 0\n"},
      {"maximum above one byte", "P2\n2 2\n65535\n1 2 3 4\n"},
      {"height not a number", "P2\n2 x\n255\n1 2 3 4\n"},
      {"height 0", "P2\n2 0\n255\n"},
      {"one column", "P2\n1 4\n255\n1 2 3 4\n"},
      {"one row", "P5\n4 1\n255\nabcd"},
      {"raw cut at half its raster", "P5\n4 4\n255\nabcdefgh"},
      {"plain cut at half its raster", "P2\n4 4\n255\n1 2 3 4 5 6 7 8"},
      {"no raster at all", "P5\n4 4\n255\n"},
  };
  const std::string refusal =
      "Input picture invalid or does not exists.\nUse 'korvindo -h' for brief instructions\n";
  for (const RefusedCase &c : cases) {
    TempDir dir;
    const std::string name = c.content != nullptr ? "p.pgm" : c.what;
    if (c.content != nullptr) dir.write(name, c.content);
    const RunResult r = run_korvindo({"-i", name}, dir.path());
    EXPECT_EQ(r.status, 255) << c.what;
    ASSERT_GE(r.out.size(), refusal.size()) << c.what;
    EXPECT_EQ(r.out.substr(r.out.size() - refusal.size()), refusal) << c.what;
    EXPECT_NE(r.out.find("value of INTERACTIVE_MODE is false \n" + refusal), std::string::npos)
        << c.what;
  }
  // No picture named at all.
  TempDir dir;
  const RunResult r = run_korvindo({}, dir.path());
  EXPECT_EQ(r.status, 255);
  EXPECT_NE(r.out.find("value of INTERACTIVE_MODE is false \n" + refusal), std::string::npos);
}

// A file of 118 bytes whose header claims 16384 by 16384 pixels is refused by its length at
// start-up, at once and before the 4.5 GB of buffers that its size would take are asked for.
TEST(PicturesE2E, HugeHeaderOverAFewBytesIsRefusedAtOnce) {
  TempDir dir;
  std::string file = "P5\n16384 16384\n255\n";
  file += std::string(118 - file.size(), 'x');
  dir.write("huge.pgm", file);
  const auto start = std::chrono::steady_clock::now();
  const RunResult r = run_korvindo({"-i", "huge.pgm"}, dir.path());
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
  EXPECT_EQ(r.status, 255);
  EXPECT_NE(r.out.find("value of INTERACTIVE_MODE is false \nInput picture invalid or does not "
                       "exists.\nUse 'korvindo -h' for brief instructions\n"),
            std::string::npos)
      << r.out;
  EXPECT_EQ(r.out.find("Picture size is"), std::string::npos);
}

// A raster that holds enough bytes but does not read whole is refused by the load, with the
// load's message and exit status 1, before anything is sampled or written.
TEST(PicturesE2E, DamagedRasterIsRefusedByTheLoad) {
  struct DamagedCase {
    const char *what;
    const char *content;
  };
  const DamagedCase cases[] = {
      {"plain raster ends early", "P2\n3 3\n255\n100 200 250 100 100\n"},
      {"plain garbage in the raster", "P2\n3 3\n255\n1 2 3 4 x 6 7 8 9\n"},
      {"plain sample above the maximum", "P2\n3 3\n1\n0 1 0 1 99999 1 0 1 0\n"},
      {"raw sample above the maximum", "P5\n3 3\n15\n\x01\x02\x03\x04\x20\x06\x07\x08\x09"},
  };
  for (const DamagedCase &c : cases) {
    TempDir dir;
    dir.write("p.pgm", c.content);
    const RunResult r = run_korvindo({"-i", "p.pgm", "-S", "12", "-SD", "6", "-db"}, dir.path());
    EXPECT_EQ(r.status, 1) << c.what;
    const std::string tail = "Loading...\nCant open picture 'p.pgm'. File format is not supported .\n";
    ASSERT_GE(r.out.size(), tail.size()) << c.what;
    EXPECT_EQ(r.out.substr(r.out.size() - tail.size()), tail) << c.what << "\n" << r.out;
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()),
                            std::filesystem::directory_iterator()),
              1)
        << c.what;
  }
}

}  // namespace
