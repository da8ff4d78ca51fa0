// The picture buffers, the sampled-pixel map, PGM loading and saving and the built-in pictures.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <cmath>
#include <string>

#include "bgs.h"
#include "misc.h"
#include "params.h"
#include "picture.h"
#include "run.h"

namespace {

// Batch screen and buffers of a w by h picture with the batch geometry, the buffers w by h
// unless other buffer sizes are given.
void set_up_pictures(int w, int h, int buffer_w = 0, int buffer_h = 0) {
  INTERACTIVE_MODE = FALSE;
  set_batch_geometry(w, h);
  ASSERT_EQ(Init_Graphics(WIN_MIN_X, WIN_MIN_Y, WIN_MAX_X, WIN_MAX_Y), 0);
  if (buffer_w > 0) {
    PICTURE_SIZE_X = buffer_w;
    PICTURE_SIZE_Y = buffer_h;
  }
  Free_Picture();
  testing::internal::CaptureStdout();
  ASSERT_EQ(Init_Picture(), 0);
  testing::internal::GetCapturedStdout();
  max_color = 255;
}

double at(int i, int j) { return Get_Pixel_Gray_Level(the_picture, i, j); }

void fill(double *pic, double gray) {
  for (int j = 0; j < PICTURE_SIZE_Y; j++)
    for (int i = 0; i < PICTURE_SIZE_X; i++) Set_Pixel_Gray_Level(pic, i, j, gray);
}

// A P2 or P5 file of w by h samples, sample (k, r) = value(k, r).
template <typename F>
std::string pgm(bool raw, int w, int h, int maxval, F value) {
  std::string s = std::string(raw ? "P5" : "P2") + "\n" + std::to_string(w) + " " +
                  std::to_string(h) + "\n" + std::to_string(maxval) + "\n";
  for (int r = 0; r < h; r++)
    for (int k = 0; k < w; k++)
      s += raw ? std::string(1, (char)value(k, r)) : std::to_string(value(k, r)) + " ";
  return s;
}

int pattern(int k, int r) { return (k + 3 * r) % 256; }

TEST(Picture, InitPrintsTheRectangleAndStartsBlackAndUnsampled) {
  set_up_pictures(100, 50);
  for (boolean interactive : {FALSE, TRUE}) {
    INTERACTIVE_MODE = interactive;
    Free_Picture();
    testing::internal::CaptureStdout();
    ASSERT_EQ(Init_Picture(), 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Image size are (0,0) - (99,49)\n");
    EXPECT_EQ(pic_minsx, 0);
    EXPECT_EQ(pic_maxsx, 99);
    EXPECT_EQ(pic_maxsy, 0);
    EXPECT_EQ(pic_minsy, 49);
    // Only the window program reads pictures back, so only it has the third buffer.
    ASSERT_EQ(diagram_picture != nullptr, interactive == TRUE);
    for (int j = 0; j < 50; j++)
      for (int i = 0; i < 100; i++) {
        ASSERT_EQ(the_picture[j * 100 + i], 0.0);
        ASSERT_EQ(restored_picture[j * 100 + i], 0.0);
        if (interactive) {
          ASSERT_EQ(diagram_picture[j * 100 + i], 0.0);
        }
        ASSERT_EQ(pbuffer[j * 100 + i], 'n');
      }
  }
  INTERACTIVE_MODE = FALSE;
}

// Buffers whose size overflows or exceeds the machine's memory are refused with the failure
// result, never with an exception, and none is allocated. The last side gives buffers that
// each fit the memory and that the system would hand out untouched, but that together exceed
// it: only the comparison with the machine's memory refuses them.
TEST(Picture, BuffersBeyondTheMachinesMemoryAreRefused) {
  const double memory = machine_memory();
  ASSERT_GT(memory, 0.0);
  const int together_too_large = static_cast<int>(std::ceil(std::sqrt(memory / 10)));
  for (int side : {1 << 30, 1 << 20, together_too_large}) {
    set_up_pictures(256, 256);
    Free_Picture();
    PICTURE_SIZE_X = PICTURE_SIZE_Y = side;
    testing::internal::CaptureStdout();
    EXPECT_EQ(Init_Picture(), 1) << side;
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Image size are (0,0) - (255,255)\nThe picture buffers of " + std::to_string(side) +
                  " by " + std::to_string(side) + " pixels cannot be made: not enough memory.\n");
    EXPECT_EQ(the_picture, nullptr) << side;
    EXPECT_EQ(pbuffer, nullptr) << side;
  }
  set_up_pictures(100, 50);
}

TEST(Picture, RectangleTestsAndZoneCodes) {
  set_up_pictures(100, 100);
  EXPECT_EQ(In_Picture(PIC_MAX_X, PIC_MAX_Y), TRUE);
  EXPECT_EQ(In_Picture(PIC_MIN_X, PIC_MIN_Y), TRUE);
  EXPECT_EQ(In_Picture(std::nextafter(PIC_MAX_X, 2.0), 0.5), FALSE);
  EXPECT_EQ(On_Picture_Edge(PIC_MIN_X, 5.0), TRUE);
  EXPECT_EQ(On_Picture_Edge(0.3, PIC_MAX_Y), TRUE);
  EXPECT_EQ(On_Picture_Edge(0.3, 0.7), FALSE);
  double x = -0.5, y = 0.25;
  Into_Picture(&x, &y);
  EXPECT_EQ(x, 0.0);
  EXPECT_EQ(y, 0.25);
  x = 3.0, y = -2.0;
  Into_Picture(&x, &y);
  EXPECT_EQ(x, 1.0);
  EXPECT_EQ(y, 0.0);

  struct ZoneCase {
    double x, y;
    int zone;
  };
  for (const ZoneCase &c : {ZoneCase{-0.1, 0.5, 12}, {0.5, 0.5, 22}, {1.2, -0.3, 31},
                            {1.0, 1.0, 22}, {-1, 2, 13}, {0.5, 2, 23}, {2, 2, 33},
                            {2, 0.5, 32}, {-1, -1, 11}, {0.5, -1, 21}, {0.0, 0.0, 22}})
    EXPECT_EQ(Area_Of(c.x, c.y), c.zone) << c.x << "," << c.y;
}

TEST(Picture, SampledPixelMap) {
  set_up_pictures(100, 100);
  EXPECT_EQ(Count_Sampled_Around(0, 0), 5);  // the five neighbours outside the buffer
  EXPECT_EQ(Count_Sampled_Around(50, 50), 0);
  EXPECT_EQ(Count_Sampled_Around(99, 50), 3);

  Set_PBuffer_Pixel(49, 49, TRUE);
  Set_PBuffer_Pixel(51, 51, TRUE);
  Set_PBuffer_Pixel(50, 50, TRUE);  // the centre itself does not count
  EXPECT_EQ(Count_Sampled_Around(50, 50), 2);
  EXPECT_EQ(Get_PBuffer_Pixel(49, 49), TRUE);
  Set_PBuffer_Pixel(49, 49, 2);  // anything but TRUE marks it not sampled
  EXPECT_EQ(Get_PBuffer_Pixel(49, 49), FALSE);
  EXPECT_EQ(Get_PBuffer_Pixel(-1, 0), TRUE);
  EXPECT_EQ(Get_PBuffer_Pixel(0, 100), TRUE);

  testing::internal::CaptureStdout();
  Set_PBuffer_Pixel(PICTURE_SIZE_X, 0, TRUE);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "Info : request to set a PBuffer pixel fell outsize bounds (100,0)\n");
  Reset_PBuffer();
  EXPECT_EQ(Count_Sampled_Around(50, 50), 0);
}

TEST(Picture, PixelAccessIsBoundedAndGrayLevelReadsTheNearestPixel) {
  set_up_pictures(100, 100);
  for (int j = 0; j < 100; j++)
    for (int i = 0; i < 100; i++) Set_Pixel_Gray_Level(the_picture, i, j, (i + 100 * j) / 1e4);
  Set_Pixel_Gray_Level(the_picture, -1, 0, 9.0);
  Set_Pixel_Gray_Level(the_picture, 0, 100, 9.0);
  EXPECT_EQ(at(-1, 0), 0.0);
  EXPECT_EQ(at(100, 0), 0.0);
  EXPECT_EQ(at(0, 0), 0.0);
  EXPECT_EQ(at(99, 99), 0.9999);

  EXPECT_EQ(Gray_Level(X_stow(30), Y_stow(40)), at(30, 40));
  // Left of and above the picture: the top left pixel of the rectangle.
  EXPECT_EQ(Gray_Level(-0.3, 1.4), at(pic_minsx, pic_maxsy));
  EXPECT_EQ(Gray_Level(7.0, -7.0), at(99, 99));

  Clear_Picture(the_picture);
  EXPECT_EQ(at(0, 0), 1.0);
  EXPECT_EQ(at(99, 99), 1.0);

  // A 256 by 256 screen over smaller buffers: pixels beyond them read the nearest one.
  set_up_pictures(256, 256, 100, 60);
  fill(the_picture, 0.0);
  Set_Pixel_Gray_Level(the_picture, 99, 59, 0.75);
  Set_Pixel_Gray_Level(the_picture, 99, 0, 0.25);
  EXPECT_EQ(Gray_Level(0.9, 0.1), 0.75);  // column 229, row 230
  EXPECT_EQ(Gray_Level(1.0, 1.0), 0.25);  // column 255, row 0
}

class PictureFiles : public testing::Test {
 protected:
  void SetUp() override { set_up_pictures(256, 256); }

  // Loads a file of that content; the message is null on success.
  const char *load(const std::string &content, const std::string &name = "p.pgm") {
    dir_.write(name, content);
    const char *message = nullptr;
    const boolean ok = Load_Picture(dir_.file(name).c_str(), &message);
    EXPECT_EQ(ok == TRUE, message == nullptr);
    return message;
  }

  TempDir dir_;
};

TEST_F(PictureFiles, LargerFileIsCutAndLowerOneContinuedWithBlackRows) {
  fill(the_picture, 0.3);  // the picture loaded before must not show through
  ASSERT_EQ(load(pgm(false, 300, 200, 255, pattern)), nullptr);
  for (int r = 0; r < 256; r++)
    for (int k = 0; k < 256; k++)
      ASSERT_EQ(at(k, r), r < 200 ? pattern(k, r) / 255.0 : 0.0) << k << "," << r;
  EXPECT_EQ(max_color, 255);
}

TEST_F(PictureFiles, NarrowerFileContinuesEachRowWithItsLastSample) {
  fill(the_picture, 0.3);
  ASSERT_EQ(load(pgm(true, 100, 100, 255, pattern)), nullptr);
  for (int r = 0; r < 256; r++)
    for (int k = 0; k < 256; k++) {
      const double want = r >= 100 ? 0.0 : pattern(k < 100 ? k : 99, r) / 255.0;
      ASSERT_EQ(at(k, r), want) << k << "," << r;
    }
}

TEST_F(PictureFiles, RawFirstSampleMayBeALineEndOrABlank) {
  for (int first : {10, 32}) {
    auto sample = [first](int k, int r) { return k + r == 0 ? first : 200; };
    ASSERT_EQ(load(pgm(true, 2, 2, 255, sample)), nullptr);
    EXPECT_EQ(at(0, 0), first / 255.0);
    EXPECT_EQ(at(1, 0), 200 / 255.0);
    EXPECT_EQ(at(1, 1), 200 / 255.0);
  }
}

TEST_F(PictureFiles, MaximumDividesTheSamples) {
  ASSERT_EQ(load("P2\n2 2\n15\n15 7\n0 15\n"), nullptr);
  EXPECT_EQ(at(0, 0), 1.0);
  EXPECT_EQ(at(1, 0), 7 / 15.0);
  EXPECT_EQ(at(0, 1), 0.0);
  EXPECT_EQ(max_color, 15);
}

TEST_F(PictureFiles, CommentLinesInTheHeaderAreSkipped) {
  const std::string file = "P2\n# written by hand\n3 2\n# two rows\n255\n1 2 3\n4 5 6\n";
  ASSERT_EQ(load(file), nullptr);
  EXPECT_EQ(at(2, 0), 3 / 255.0);
  EXPECT_EQ(at(0, 1), 4 / 255.0);
  int w = -1, h = -1, c = -1;
  Get_Picture_Dim(dir_.file("p.pgm").c_str(), &w, &h, &c);
  EXPECT_EQ(w, 3);
  EXPECT_EQ(h, 2);
  EXPECT_EQ(c, 255);
}

// Plain files may hold comments wherever white space may stand, in the raster too; a raw file
// keeps its single white-space byte after the maximum, so a "#" behind it is a sample.
TEST_F(PictureFiles, PlainCommentsStandWhereverWhiteSpaceMay) {
  for (const char *file : {"P2\n3 2\n255 # the maximum\n1 2 3\n4 5 6\n",
                           "P2\n3 2\n255\n1 2 # the first row\n3\n# the second row\n4 5 6\n",
                           "P2\n3 2\n255\n1 2 3#no blank before\n4#\n5 6"}) {
    SCOPED_TRACE(file);
    fill(the_picture, 0.3);
    ASSERT_EQ(load(file), nullptr);
    for (int k = 0; k < 3; k++) {
      EXPECT_EQ(at(k, 0), (k + 1) / 255.0) << k;
      EXPECT_EQ(at(k, 1), (k + 4) / 255.0) << k;
    }
    int w = -1, h = -1, c = -1;
    Get_Picture_Dim(dir_.file("p.pgm").c_str(), &w, &h, &c);
    EXPECT_EQ(w, 3);
    EXPECT_EQ(h, 2);
    EXPECT_EQ(c, 255);
  }
  ASSERT_EQ(load("P5\n2 1\n255\n#A"), nullptr);
  EXPECT_EQ(at(0, 0), '#' / 255.0);
  EXPECT_EQ(at(1, 0), 'A' / 255.0);
}

// A comment straight after a raw file's maximum runs to its line end, "\n" or "\r", which is
// then the one white-space byte before the raster; one after a blank is the raster itself.
// The rasters are those that netpbm's pgmtopgm reads from these files.
TEST_F(PictureFiles, RawCommentStraightAfterTheMaximumEndsTheHeader) {
  struct Case {
    std::string file;
    int raster[6];
  };
  const Case cases[] = {
      {"P5\n3 2\n255# c\nABCDEF", {65, 66, 67, 68, 69, 70}},
      {"P5\n3 2\n255#\nABCDEF", {65, 66, 67, 68, 69, 70}},
      {"P5\n3 2\n255# c\r\nABCDE", {10, 65, 66, 67, 68, 69}},
      {"P5\n3 2\n255 # c\nABCDEF", {35, 32, 99, 10, 65, 66}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.file);
    fill(the_picture, 0.3);
    ASSERT_EQ(load(c.file), nullptr);
    for (int i = 0; i < 6; i++) EXPECT_EQ(at(i % 3, i / 3), c.raster[i] / 255.0) << i;
  }
  // A comment that the file ends in leaves no raster.
  fill(the_picture, 0.3);
  EXPECT_EQ(load("P5\n1 1\n255# c"), loadmsg2);
  EXPECT_EQ(at(0, 0), 0.3);
}

// A named pipe would block the reader and a directory cannot be read: neither is opened as a
// picture, and nothing changes.
TEST_F(PictureFiles, NamesThatAreNoRegularFileAreNotRead) {
  ASSERT_TRUE(make_fifo(dir_.file("pipe.pgm")));
  ASSERT_EQ(mkdir(dir_.file("folder.pgm").c_str(), 0700), 0);
  for (const char *name : {"pipe.pgm", "folder.pgm"}) {
    fill(the_picture, 0.3);
    const char *message = nullptr;
    EXPECT_EQ(Load_Picture(dir_.file(name).c_str(), &message), FALSE) << name;
    EXPECT_EQ(message, loadmsg1) << name;
    EXPECT_EQ(at(0, 0), 0.3) << name;
    int w = -1, h = -1, c = -1;
    Get_Picture_Dim(dir_.file(name).c_str(), &w, &h, &c);
    EXPECT_EQ(w, 0) << name;
    EXPECT_EQ(h, 0) << name;
    EXPECT_EQ(c, -1) << name;
  }
}

// The least that a file must hold: one byte per raw sample, one digit per plain sample with
// one white-space character between them.
TEST_F(PictureFiles, RasterOfTheLeastLengthLoads) {
  ASSERT_EQ(load(pgm(true, 16, 8, 255, [](int k, int r) { return 1 + k + 16 * r; })), nullptr);
  EXPECT_EQ(at(15, 7), 128 / 255.0);
  EXPECT_EQ(at(16, 7), 128 / 255.0);
  EXPECT_EQ(at(0, 8), 0.0);
  ASSERT_EQ(load("P2\n3 2\n9\n1 2 3 4 5 9"), nullptr);
  EXPECT_EQ(at(2, 1), 1.0);
  EXPECT_EQ(max_color, 9);
}

// A header that claims 16384 by 16384 pixels in a file of 118 bytes is refused by its length
// at once: no raster is read and nothing is allocated for it, by the batch start-up's size nor
// by the load.
TEST_F(PictureFiles, HugeHeaderOverAFewBytesIsRefusedAtOnce) {
  std::string file = "P5\n16384 16384\n255\n";
  file += std::string(118 - file.size(), '\x55');
  ASSERT_EQ(file.size(), 118u);
  dir_.write("huge.pgm", file);
  const std::string name = dir_.file("huge.pgm");
  const int status = run_in_child([&] {
    limit_memory_growth(16u << 20);
    const auto start = std::chrono::steady_clock::now();
    int w = -1, h = -1, c = -1;
    Get_Picture_Dim(name.c_str(), &w, &h, &c);
    if (w != 0 || h != 0) return 2;
    // Buffers as large as the header asks: a raster read for them would not fit the limit,
    // which the load would report.
    PICTURE_SIZE_X = PICTURE_SIZE_Y = 16384;
    const char *message = nullptr;
    testing::internal::CaptureStdout();
    const boolean loaded = Load_Picture(name.c_str(), &message);
    if (!testing::internal::GetCapturedStdout().empty()) return 5;
    if (loaded != FALSE || message != loadmsg2) return 3;
    return std::chrono::steady_clock::now() - start < std::chrono::seconds(1) ? 0 : 4;
  });
  EXPECT_EQ(status, 0);
}

// A header that cannot be used, a file too short for the raster its header declares, and a
// raster that does not read whole as samples from 0 to the maximum are refused: the picture and
// its maximum stay as they were. Only the last kind leaves the batch start-up a size, as only
// reading the raster shows it.
TEST_F(PictureFiles, RefusedFilesLeaveThePictureAsItWas) {
  struct Case {
    const char *what;
    std::string content;
    bool size_known = false;
  };
  const std::string raw_header = "P5\n16 8\n255\n";
  const std::string raw = pgm(true, 16, 8, 255, [](int k, int r) { return 1 + k + 16 * r; });
  const std::string plain = pgm(false, 16, 8, 255, [](int k, int r) { return 100 + k + r; });
  const Case cases[] = {
      {"P6 magic", "P6\n2 2\n255\n1234"},
      {"small letters", "p5\n2 2\n255\n1234"},
      {"empty file", ""},
      {"no sizes", "P2\n"},
      {"width 0", "P2\n0 2\n255\n1 2\n"},
      {"negative height", "P2\n2 -2\n255\n1 2\n"},
      {"maximum 0", "P2\n2 2\n0\n0 0 0 0\n"},
      {"maximum above one byte", "P2\n2 2\n256\n1 2 3 4\n"},
      {"size not a number", "P2\nwide 2\n255\n1 2 3 4\n"},
      {"size beyond int", "P2\n99999999999 2\n255\n1\n"},
      {"too many pixels", "P5\n70000 70000\n255\nxyz"},
      {"no plain sample", "P2\n2 2\n255\n"},
      {"no raw sample", "P5\n2 2\n255\n"},
      {"plain sample not a number", "P2\n2 2\n255\nabc\n"},
      {"raw cut at half its raster", raw.substr(0, raw_header.size() + 64)},
      {"raw one byte short", raw.substr(0, raw.size() - 1)},
      {"plain cut at half its raster", plain.substr(0, plain.size() / 2)},
      {"plain ends early in long numbers", "P2\n3 2\n255\n100 200 250 100\n", true},
      {"plain ends in the middle of its white space", "P2\n3 2\n255\n1 2 3 4 5    \n", true},
      {"plain garbage in the raster", "P2\n3 2\n255\n10 x 30 40 50 60\n", true},
      {"plain raster all garbage", "P2\n2 2\n255\nabcdefgh\n", true},
      {"plain sample above the maximum", "P2\n2 2\n1\n0 1 99999 1\n", true},
      {"plain sample below 0", "P2\n2 2\n255\n0 -5 7 8\n", true},
      {"plain sample beyond an int", "P2\n2 2\n255\n1 2 3 99999999999\n", true},
      {"raw sample above the maximum", "P5\n2 2\n15\n\x01\x02\x10\x03", true},
      // A raster wider and higher than the buffer is read to its end, and checked there too.
      {"fault beyond the buffer",
       pgm(true, 300, 300, 200, [](int k, int r) { return k == 299 && r == 299 ? 201 : 7; }),
       true},
  };
  for (const Case &c : cases) {
    fill(the_picture, 0.3);
    max_color = 99;
    EXPECT_EQ(load(c.content), loadmsg2) << c.what;
    EXPECT_EQ(at(0, 0), 0.3) << c.what;
    EXPECT_EQ(at(255, 255), 0.3) << c.what;
    EXPECT_EQ(max_color, 99) << c.what;
    int w = -1, h = -1, m = -1;
    Get_Picture_Dim(dir_.file("p.pgm").c_str(), &w, &h, &m);
    EXPECT_EQ(w != 0 && h != 0 && m != -1, c.size_known) << c.what;
    if (!c.size_known) {
      EXPECT_EQ(w, 0) << c.what;
      EXPECT_EQ(h, 0) << c.what;
      EXPECT_EQ(m, -1) << c.what;
    }
  }
  const char *message = nullptr;
  EXPECT_EQ(Load_Picture(dir_.file("missing.pgm").c_str(), &message), FALSE);
  EXPECT_EQ(message, loadmsg1);
  EXPECT_STREQ(loadmsg1, "File does not exists .");
  EXPECT_STREQ(loadmsg2, "File format is not supported .");
  EXPECT_EQ(at(0, 0), 0.3);
}

TEST_F(PictureFiles, PictureDimensions) {
  struct Case {
    const char *name;
    int w, h, c;
    bool file;  // a file of the test directory
  };
  dir_.write("wide.pgm", "P5\n512 256\n255\n" + std::string(512 * 256, '\x80'));
  dir_.write("wide_cut.pgm", "P5\n512 256\n255\n" + std::string(512 * 255, '\x80'));
  dir_.write("one_column.pgm", "P2\n1 5\n255\n1 2 3 4 5\n");
  for (const Case &c :
       {Case{"Demo3", 256, 256, 256, false}, {"DEMO1", 256, 256, 256, false},
        {"demo2", 256, 256, 256, false}, {"grays", 0, 0, -1, false}, {"!0.5", 0, 0, -1, false},
        {"wide.pgm", 512, 256, 255, true}, {"one_column.pgm", 1, 5, 255, true},
        {"wide_cut.pgm", 0, 0, -1, true}, {"missing.pgm", 0, 0, -1, true}}) {
    const std::string path = c.file ? dir_.file(c.name) : c.name;
    int w = -1, h = -1, m = -1;
    Get_Picture_Dim(path.c_str(), &w, &h, &m);
    EXPECT_EQ(w, c.w) << c.name;
    EXPECT_EQ(h, c.h) << c.name;
    EXPECT_EQ(m, c.c) << c.name;
  }
}

TEST_F(PictureFiles, ConstantPictures) {
  ASSERT_EQ(load("P2\n2 2\n15\n1 2 3 4\n"), nullptr);
  const char *message = nullptr;
  ASSERT_EQ(Load_Picture("!0.25", &message), TRUE);
  EXPECT_EQ(at(0, 0), 0.25);
  EXPECT_EQ(at(255, 255), 0.25);
  EXPECT_EQ(max_color, 15);  // unchanged
  ASSERT_EQ(Load_Picture("! 1.5xyz", &message), TRUE);
  EXPECT_EQ(at(17, 200), 1.5);
  for (const char *bad : {"!", "!abc", "! ", "!nan", "!inf"}) {
    message = nullptr;
    EXPECT_EQ(Load_Picture(bad, &message), FALSE) << bad;
    EXPECT_EQ(message, loadmsg2) << bad;
    EXPECT_EQ(at(17, 200), 1.5) << bad;
  }
}

TEST_F(PictureFiles, BuiltInPictures) {
  const char *message = nullptr;
  max_color = 15;
  ASSERT_EQ(Load_Picture("GRAYS", &message), TRUE);
  EXPECT_EQ(max_color, 255);
  struct Case {
    int i, j;
    double gray;
  };
  for (const Case &c : {Case{0, 0, 0 / 15.0}, {64, 64, 0 / 15.0}, {65, 0, 1 / 15.0},
                        {0, 65, 4 / 15.0}, {255, 255, 15 / 15.0}, {128, 129, 9 / 15.0}})
    EXPECT_EQ(at(c.i, c.j), c.gray) << c.i << "," << c.j;

  ASSERT_EQ(Load_Picture("Demo1", &message), TRUE);
  EXPECT_EQ(at(10, 10), 0.8);    // outside the disc
  EXPECT_EQ(at(100, 128), 0.6);  // inside the disc
  EXPECT_EQ(at(150, 100), 1 - 0.6);  // disc, inside the inverted square up and right
  EXPECT_EQ(at(200, 60), 1 - 0.8);  // outside the disc, inside the square
  EXPECT_EQ(at(60, 200), 0.8);   // down and left: not inverted

  ASSERT_EQ(Load_Picture("demo2", &message), TRUE);
  EXPECT_EQ(at(0, 0), 1.0);
  const double near_centre = 128.5 / 255 - 0.5;  // column 128 and row 127
  EXPECT_NEAR(at(128, 127), 2 * std::hypot(near_centre, near_centre), 1e-12);
  EXPECT_NEAR(at(192, 127), 2 * std::hypot(192.5 / 255 - 0.5, near_centre), 1e-12);

  ASSERT_EQ(Load_Picture("demo3", &message), TRUE);
  EXPECT_EQ(at(0, 0), 1.0);
  EXPECT_EQ(at(255, 0), 0.0);
  EXPECT_EQ(at(0, 255), 0.0);
  EXPECT_EQ(at(255, 255), 1.0);

  ASSERT_EQ(Load_Picture("Black", &message), TRUE);
  EXPECT_EQ(at(3, 3), 0.0);
  ASSERT_EQ(Load_Picture("white", &message), TRUE);
  EXPECT_EQ(at(3, 3), 1.0);
  EXPECT_EQ(Demo_Picture(9, 3, 3), 1.0);
}

TEST(PictureSave, BatchPictureRoundTripWithLimitedGreys) {
  set_up_pictures(100, 100);
  TempDir dir;
  for (int j = 0; j < 100; j++)
    for (int i = 0; i < 100; i++) Set_Pixel_Gray_Level(restored_picture, i, j, (i % 50) / 49.0);
  const double greys[] = {1.0, 0.5, -0.2, 1.05, std::nan(""), 0.0};
  const unsigned char bytes[] = {255, 127, 0, 255, 0, 0};
  for (int k = 0; k < 6; k++) Set_Pixel_Gray_Level(restored_picture, k, 0, greys[k]);
  const char *message = nullptr;
  ASSERT_EQ(Save_Picture(dir.file("out.pgm").c_str(), restored_picture, &message), TRUE);
  const std::string file = read_file(dir.file("out.pgm"));
  const std::string header = "P5\n100 100\n255\n";
  ASSERT_EQ(file.size(), header.size() + 10000);
  EXPECT_EQ(file.substr(0, header.size()), header);
  for (int k = 0; k < 6; k++) EXPECT_EQ((unsigned char)file[header.size() + k], bytes[k]) << k;

  ASSERT_EQ(Load_Picture(dir.file("out.pgm").c_str(), &message), TRUE);
  for (int j = 0; j < 100; j++)
    for (int i = 0; i < 100; i++)
      ASSERT_EQ(at(i, j), (unsigned char)file[header.size() + j * 100 + i] / 255.0);
  EXPECT_EQ(at(3, 0), 1.0);
  EXPECT_EQ(at(2, 0), 0.0);
}

TEST(PictureSave, FailuresNameTheirReason) {
  set_up_pictures(100, 50);
  const char *message = nullptr;
  EXPECT_EQ(Save_Picture("/nonexistent-dir/out.pgm", the_picture, &message), FALSE);
  EXPECT_EQ(message, savemsg1);
  EXPECT_STREQ(savemsg1, "File can't be open for writing.");
  message = nullptr;
  EXPECT_EQ(Save_Picture("/dev/full", the_picture, &message), FALSE);
  EXPECT_EQ(message, savemsg2);
  EXPECT_STREQ(savemsg2, "Error while writing picture to the file.");
}

}  // namespace
