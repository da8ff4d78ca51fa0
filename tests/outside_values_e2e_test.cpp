// Values from outside that the geometry cannot hold are refused at start-up with a line that
// names the file, the key and the range: the outside points' distance of the parameter file
// and the user's point of samples.ini. What start-up takes runs on every kind of test picture,
// and no file, switch or picture reaches a message that says "BUG".

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "run.h"

namespace {

// A raw picture of w by h pixels: a ramp along its longer side with a little noise, as the
// thin test pictures are.
std::string ramp(int w, int h) {
  std::string s = "P5\n" + std::to_string(w) + " " + std::to_string(h) + "\n255\n";
  const int length = w > h ? w : h;
  unsigned int noise = 16;
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++) {
      noise = noise * 1103515245u + 12345u;
      s += static_cast<char>(20 + 200 * (w > h ? x : y) / (length - 1) + (noise >> 16) % 7);
    }
  return s;
}

// A batch run of `picture` ("demo1", or a ramp of that size) with the files of the case.
struct Picture_Run {
  std::string picture;
  int w, h;
  std::vector<std::string> switches;
};

RunResult run_case(const Picture_Run &c, const std::string &prm, const std::string &samples_ini) {
  TempDir dir;
  if (c.w > 0) dir.write(c.picture, ramp(c.w, c.h));
  if (!prm.empty()) dir.write("korvindo.prm", prm);
  if (!samples_ini.empty()) dir.write("samples.ini", samples_ini);
  std::vector<std::string> args = {"-i", c.picture, "-odir", ".", "-ospr"};
  args.insert(args.end(), c.switches.begin(), c.switches.end());
  return run_korvindo(args, dir.path());
}

void expect_no_bug(const RunResult &r) {
  EXPECT_EQ(r.out.find("BUG"), std::string::npos) << r.out;
  EXPECT_EQ(r.err.find("BUG"), std::string::npos) << r.err;
}

// The pictures whose runs the outside points' distance decides first: the thin ones.
const std::vector<Picture_Run> PICTURES = {
    {"demo1", 0, 0, {"-S", "600", "-SD", "200", "-A", "6"}},
    {"wide.pgm", 512, 256, {"-S", "1000", "-SD", "500", "-A", "1"}},
    {"ramp1000x3.pgm", 1000, 3, {"-S", "300", "-SD", "100", "-setsize", "400"}},
    {"ramp3x1000.pgm", 3, 1000, {"-S", "300", "-SD", "150", "-setsize", "400", "-a", "1"}},
    {"ramp2000x5.pgm", 2000, 5, {"-S", "1000", "-SD", "500", "-setsize", "400"}},
    {"dot.pgm", 2, 2, {"-S", "200", "-SD", "100", "-A", "4", "-ipnum", "16", "-r", "9"}},
};

TEST(OutsideValuesE2E, OutsidePointsDistanceIsRefusedAboveItsRange) {
  const std::pair<const char *, const char *> refused[] = {
      {"1e10", "1e+10"}, {"10000.5", "10000.5"}, {"1e300", "1e+300"}};
  for (const auto &[distance, listed] : refused) {
    SCOPED_TRACE(distance);
    const RunResult r =
        run_case(PICTURES[0], std::string("External.Samples.Distance ") + distance, "");
    EXPECT_EQ(r.status, 255);
    EXPECT_NE(r.out.find("value of INTERACTIVE_MODE is false \nERROR :External.Samples.Distance "
                         "of korvindo.prm is " +
                         std::string(listed) +
                         ", outside its range of 1 to 10000\nParameters are invalid - "
                         "revalidate them and then return !!\n"),
              std::string::npos)
        << r.out;
    expect_no_bug(r);
  }
  // The largest distance taken runs on every kind of picture.
  for (const Picture_Run &c : PICTURES) {
    SCOPED_TRACE(c.picture);
    const RunResult r = run_case(c, "External.Samples.Distance 10000", "");
    EXPECT_EQ(r.status, 0) << r.out;
    expect_no_bug(r);
  }
}

TEST(OutsideValuesE2E, UserPointThatNoRunTakesIsRefusedAtStartUp) {
  struct PointCase {
    const char *point;
    const char *where;  // empty: the point is taken
  };
  const PointCase cases[] = {
      {"1.5,0.5", "lies outside the picture"},
      {"0.5,-1e-300", "lies outside the picture"},
      {"nan,0.5", "lies outside the picture"},
      {"1e-15,1e-15", "lies within 1e-09 of a corner"},
      {"1,1e-17", "lies within 1e-09 of a corner"},
      {"0,0", "lies within 1e-09 of a corner"},
      {"1e-300,0.5", "lies within 1e-09 of a side without lying on it"},
      {"0.5,0.9999999999", "lies within 1e-09 of a side without lying on it"},
      {"0,0.5", ""},
      {"1e-09,0.5", ""},
      {"1e-09,1e-09", ""},
      {"0.25,0.75", ""},
  };
  for (const PointCase &c : cases) {
    SCOPED_TRACE(c.point);
    const RunResult r = run_case({"demo1", 0, 0, {"-S", "300", "-SD", "100", "-A", "7"}}, "",
                                 std::string(c.point) + "\n");
    expect_no_bug(r);
    if (c.where[0] == '\0') {
      EXPECT_EQ(r.status, 0) << r.out;
      continue;
    }
    EXPECT_EQ(r.status, 255);
    const std::string line = "samples.ini refused: its point " + std::string(c.point) + " " +
                             c.where +
                             "; it must lie in x 0 to 1 and y 0 to 1, on a side or at least 1e-09 "
                             "from it, and at least that from a corner.\n";
    ASSERT_GE(r.out.size(), line.size()) << r.out;
    EXPECT_EQ(r.out.substr(r.out.size() - line.size()), line);
  }
  // The range follows the picture: on a 1000x3 picture y runs from 0 to 0.003.
  const RunResult r = run_case(
      {"ramp1000x3.pgm", 1000, 3, {"-S", "300", "-SD", "100", "-setsize", "400", "-A", "7"}}, "",
      "0.5,0.004\n");
  EXPECT_NE(r.out.find("samples.ini refused: its point 0.5,0.004 lies outside the picture; it "
                       "must lie in x 0 to 1 and y 0 to 0.003,"),
            std::string::npos)
      << r.out;
}

}  // namespace
