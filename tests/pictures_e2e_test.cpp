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

// Each refused picture gets one line that names it and says why, then the start-up's two
// lines, after the listing; a picture of another kind is named for what it is, with the
// command that converts it.
TEST(PicturesE2E, PicturesThatCannotBeUsedAreRefusedAtStartUp) {
  struct RefusedCase {
    const char *name;
    const char *content;  // null: no such file; "/": a directory
    size_t size;          // of the content, which may hold NUL bytes; 0: its string length
    const char *cause;
  };
  const RefusedCase cases[] = {
      {"missing.pgm", nullptr, 0, "it does not exist"},
      {"grays", nullptr, 0,  // a built-in name batch start-up does not know
       "it does not exist (the batch mode's built-in pictures are demo1, demo2 and demo3)"},
      {"folder.pgm", "/", 0, "it is a directory"},
      {"photo.png", "\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16,
       "it is a PNG picture, not a PGM one; convert it first, e.g. convert photo.png -colorspace "
       "Gray -depth 8 photo.pgm"},
      {"photo.jpg", "\xFF\xD8\xFF\xE0\0\x10JFIF", 10,
       "it is a JPEG picture, not a PGM one; convert it first, e.g. convert photo.jpg -colorspace "
       "Gray -depth 8 photo.pgm"},
      {"colour.ppm", "P6\n2 2\n255\nabcdefghijkl", 0,
       "it is a colour PPM picture, not a PGM one; convert it first, e.g. convert colour.ppm "
       "-colorspace Gray -depth 8 colour.pgm"},
      {"bitmap.pbm", "P4\n8 2\nab", 0,
       "it is a PBM bitmap, not a PGM one; convert it first, e.g. convert bitmap.pbm -colorspace "
       "Gray -depth 8 bitmap.pgm"},
      {"deep.pgm", "P2\n2 2\n65535\n1 2 3 4\n", 0,
       "it has more than 255 grey levels (its maximum is 65535); convert it first, e.g. convert "
       "deep.pgm -colorspace Gray -depth 8 deep-grey.pgm"},
      {"small.pgm", "p5\n2 2\n255\nabcd", 0,
       "it is not a PGM picture (it does not begin with P2 or P5)"},
      {"empty.pgm", "", 0, "it is empty"},
      {"nul.pgm", "P5\0\n2 2\n255\nabcd", 15,
       "its magic number P5 is followed by byte 0x00, not by white space or a comment"},
      {"glued.pgm", "P52 2\n255\nabcd", 0,
       "its magic number P5 is followed by '2', not by white space or a comment"},
      {"zero.pgm", "P2\n2 2\n0\n0 0 0 0\n", 0, "its maximum grey value is 0"},
      {"letter.pgm", "P2\n2 x\n255\n1 2 3 4\n", 0,
       "its height is not a whole number (it begins with 'x')"},
      {"short.pgm", "P2\n2 2", 0, "its header ends before its maximum grey value"},
      {"height0.pgm", "P2\n2 0\n255\n", 0, "its height is 0"},
      {"column.pgm", "P2\n1 4\n255\n1 2 3 4\n", 0, "it is 1 by 4 pixels, smaller than 2 by 2"},
      {"dot.pgm", "P5\n1 1\n255\na", 0, "it is 1 by 1 pixels, smaller than 2 by 2"},
      {"row.pgm", "P5\n4 1\n255\nabcd", 0, "it is 4 by 1 pixels, smaller than 2 by 2"},
      {"cut.pgm", "P5\n4 4\n255\nabcdefgh", 0, "its raster is cut short: 16 bytes expected, 8 found"},
      {"cutplain.pgm", "P2\n4 4\n255\n1 2 3 4 5 6 7 8", 0,
       "its raster is cut short: 16 samples need at least 31 bytes, 16 found"},
      {"bare.pgm", "P5\n4 4\n255\n", 0, "its raster is cut short: 16 bytes expected, 0 found"},
  };
  const std::string refusal =
      "Input picture invalid or does not exists.\nUse 'korvindo -h' for brief instructions\n";
  for (const RefusedCase &c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    if (c.content != nullptr && std::string(c.content) == "/")
      ASSERT_TRUE(std::filesystem::create_directory(dir.file(c.name)));
    else if (c.content != nullptr)
      dir.write(c.name, std::string(c.content, c.size != 0 ? c.size : std::strlen(c.content)));
    const RunResult r = run_korvindo({"-i", c.name}, dir.path());
    EXPECT_EQ(r.status, 255);
    const std::string tail = "value of INTERACTIVE_MODE is false \nInput picture '" +
                             std::string(c.name) + "' refused: " + c.cause + ".\n" + refusal;
    ASSERT_GE(r.out.size(), tail.size()) << r.out;
    EXPECT_EQ(r.out.substr(r.out.size() - tail.size()), tail);
  }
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
  EXPECT_NE(r.out.find("value of INTERACTIVE_MODE is false \nInput picture 'huge.pgm' refused: "
                       "its raster is cut short: 268435456 bytes expected, 99 found.\nInput "
                       "picture invalid or does not exists.\nUse 'korvindo -h' for brief "
                       "instructions\n"),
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
    const char *cause;
  };
  const DamagedCase cases[] = {
      {"plain raster ends early", "P2\n3 3\n255\n100 200 250 100 100\n",
       "its raster ends after 5 of 9 samples"},
      {"plain garbage in the raster", "P2\n3 3\n255\n1 2 3 4 x 6 7 8 9\n",
       "sample 5 of its raster is not a whole number"},
      {"plain sample above the maximum", "P2\n3 3\n1\n0 1 0 1 99999 1 0 1 0\n",
       "sample 5 of its raster is 99999, outside 0 to its maximum 1"},
      {"raw sample above the maximum", "P5\n3 3\n15\n\x01\x02\x03\x04\x20\x06\x07\x08\x09",
       "sample 5 of its raster is 32, outside 0 to its maximum 15"},
  };
  for (const DamagedCase &c : cases) {
    TempDir dir;
    dir.write("p.pgm", c.content);
    const RunResult r = run_korvindo({"-i", "p.pgm", "-S", "12", "-SD", "6", "-db"}, dir.path());
    EXPECT_EQ(r.status, 1) << c.what;
    const std::string tail = std::string("Loading...\nInput picture 'p.pgm' refused: ") + c.cause +
                             ".\nCant open picture 'p.pgm'. File format is not supported .\n";
    ASSERT_GE(r.out.size(), tail.size()) << c.what;
    EXPECT_EQ(r.out.substr(r.out.size() - tail.size()), tail) << c.what << "\n" << r.out;
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()),
                            std::filesystem::directory_iterator()),
              1)
        << c.what;
  }
}

}  // namespace
