// The nine pixel interpolation methods and Restore_Pixel, on small hand-made sample sets
// around the centre of pixel (127, 127) of the 256 by 256 unit-square screen.
#include <cmath>
#include <initializer_list>
#include <vector>

#include "engine_store_fixture.h"
#include "restore.h"

namespace {

const int COL = 127, ROW = 127;

struct Hand { double dx, dy, gray; };  // offset from the pixel centre and grey

class Interpolation : public EngineStore {
 protected:
  Set *set = nullptr;
  Point c;

  void SetUp() override
  {
    EngineStore::SetUp();
    set = Alloc_Set(SET_SIZE);
    Set_Point(&c, X_stow(COL), Y_stow(ROW));
  }
  void TearDown() override
  {
    Free_Set(set);
    EngineStore::TearDown();
  }

  // Fills SP from entry 9 on with the samples and the set with their indices in this order.
  void samples(const std::vector<Hand> &hands)
  {
    Clear_Set(set);
    int i = 9;
    for (const Hand &h : hands) {
      Set_SP_Entry(i, c.x + h.dx, c.y + h.dy, h.gray, 0.0, 0);
      Add_Element(set, i++);
    }
  }
  // Samples at absolute places.
  void samples_at(std::initializer_list<Hand> places)
  {
    Clear_Set(set);
    int i = 9;
    for (const Hand &h : places) {
      Set_SP_Entry(i, h.dx, h.dy, h.gray, 0.0, 0);
      Add_Element(set, i++);
    }
  }
  double interpolate(int method, int ipnum, boolean flag = FALSE)
  {
    INTERPULATION_METHOD = method;
    IPNUM = ipnum;
    double g = -7.0;
    EXPECT_EQ(Restore_Pixel(COL, ROW, flag, set, &g), 1);
    return g;
  }

  // A = 0.1 east (0.2), B = 0.2 north (0.6), C = 0.3 west (0.3), D = 0.4 south (0.8),
  // held out of distance order.
  void four_samples()
  {
    samples({{-0.3, 0, 0.3}, {0.1, 0, 0.2}, {0, -0.4, 0.8}, {0, 0.2, 0.6}});
  }
};

struct MethodCase { int method, ipnum; double expected; };

}  // namespace

TEST_F(Interpolation, MethodsOnFourSamples)
{
  const MethodCase cases[] = {
      // IPNUM 1: the nearest grey, methods 3 and 4 too (B is strictly farther).
      {1, 1, 0.2}, {2, 1, 0.2}, {3, 1, 0.2}, {4, 1, 0.2}, {5, 1, 0.2}, {6, 1, 0.2}, {7, 1, 0.2},
      // IPNUM 2, used A and B, reference C.
      {1, 2, 0.4},
      {2, 2, (10 * 0.2 + 5 * 0.6) / 15},            // w = 1 / d
      {3, 2, (2 * 0.2 + 0.5 * 0.6) / 2.5},          // w = (0.3 - d) / d
      {4, 2, (20.0 / 27 * 0.2 + 7.0 / 27 * 0.6)},   // t = 1/3 and 2/3
      {5, 2, (1.0 / 3 - 0.4 * 0.4) / 0.6},          // est 1/3, equal weights, mean 0.4
      {6, 2, 0.2},                                  // the darker of two
      {7, 2, 0.2},                                  // keys 2 and 3
      // IPNUM 3: median of 0.2, 0.6, 0.3; keys 2, 3, 1 put A in the middle.
      {1, 3, 1.1 / 3}, {6, 3, 0.3}, {7, 3, 0.2},
      // IPNUM 4: no fifth element for methods 3 and 4.
      {1, 4, 0.475}, {6, 4, 0.3}, {3, 4, 0.0}, {4, 4, 0.0},
      // More than the set holds: the methods use what there is.
      {1, 6, 0.475}, {6, 6, 0.3}, {3, 6, 0.0},
      // Selectors outside 1 to 9 mean; IPNUM below 1 counts as 1.
      {0, 2, 0.4}, {10, 2, 0.4}, {-1, 2, 0.4}, {1, 0, 0.2}, {2, -3, 0.2}};
  for (const MethodCase &k : cases) {
    four_samples();
    EXPECT_NEAR(interpolate(k.method, k.ipnum), k.expected, 1e-12)
        << "method " << k.method << " IPNUM " << k.ipnum;
  }
}

TEST_F(Interpolation, SortBringsTheNearestToTheFrontStably)
{
  // Two samples at one place keep their order; the third is nearer than both.
  samples({{0.2, 0, 0.1}, {0.2, 0, 0.9}, {0, 0.1, 0.5}, {0.3, 0.3, 0.4}});
  interpolate(1, 2);
  EXPECT_EQ(std::vector<int>(set->elements, set->elements + 3), (std::vector<int>{11, 9, 10}));
  EXPECT_EQ(set->next_to_read, 0);
}

TEST_F(Interpolation, MedianPositions)
{
  // Lower median: position IPNUM - IPNUM/2 of the sorted used greys.
  samples({{0.1, 0, 0.6}, {0.2, 0, 0.2}, {0.3, 0, 0.9}, {0.4, 0, 0.4}, {0.5, 0, 0.1},
           {0.6, 0, 0.7}});
  const MethodCase cases[] = {{6, 1, 0.6}, {6, 2, 0.2}, {6, 3, 0.6}, {6, 4, 0.4},
                              {6, 5, 0.4}, {6, 6, 0.4}};
  for (const MethodCase &k : cases)
    EXPECT_EQ(interpolate(k.method, k.ipnum), k.expected) << "IPNUM " << k.ipnum;
  // Elements behind the used ones stay where they are.
  samples({{0.1, 0, 0.9}, {0.2, 0, 0.5}, {0.3, 0, 0.1}});
  interpolate(6, 2);
  EXPECT_EQ(set->elements[2], 11);
}

TEST_F(Interpolation, WeightedMedianKeysASampleOnTheCentreInfinite)
{
  // Z lies on the centre: key INFINITE, after A (key 2) and B (key 3).
  samples({{0, 0, 0.0}, {0.1, 0, 0.2}, {0, 0.2, 0.6}});
  EXPECT_EQ(interpolate(7, 3), 0.6);
  EXPECT_EQ(weighted_sample_gray(9, &c), INFINITE);
  EXPECT_NEAR(weighted_sample_gray(10, &c), 2.0, 1e-12);
}

TEST_F(Interpolation, SamePixelRule)
{
  // S lies in the centre's pixel, off the centre.
  const Hand S{0.001, 0.0005, 0.95};
  samples({{0.1, 0, 0.2}, S, {0, 0.2, 0.6}, {-0.3, 0, 0.3}});
  for (int method : {2, 3, 4, 8})
    EXPECT_EQ(interpolate(method, 2), 0.95) << method;
  EXPECT_NEAR(interpolate(1, 2), (0.95 + 0.2) / 2, 1e-12);  // the mean does not test it
  // Back diffusion: est 0.95 from S, corrected by A alone, not clamped.
  EXPECT_NEAR(interpolate(5, 2), (0.95 - 0.4 * 0.2) / 0.6, 1e-12);
  // Without an element IPNUM + 1, methods 3 and 4 give 0.0 even so.
  samples({S, {0.1, 0, 0.2}});
  EXPECT_EQ(interpolate(3, 2), 0.0);
  EXPECT_EQ(interpolate(4, 2), 0.0);
  // Back diffusion keeps est when the weighted sum of the other greys is 0.0.
  samples({{0.001, 0.0005, 0.9}, {0.1, 0, 0.0}, {0, 0.2, 0.0}});
  EXPECT_EQ(interpolate(5, 3), 0.9);
}

TEST_F(Interpolation, ReferenceWeightsAllZeroGiveTheNearestGrey)
{
  // The reference element lies exactly as far as the used sample.
  samples({{0.1, 0, 0.7}, {0.1, 0, 0.1}});
  EXPECT_EQ(interpolate(3, 1), 0.7);
  EXPECT_EQ(interpolate(4, 1), 0.7);
}

TEST_F(Interpolation, PlaneMethods)
{
  // Greys on z = 2x + 3y + 1: the plane's value at the centre, far above 1.0.
  samples_at({{0.25, 0.25, 2.25}, {0.75, 0.25, 3.25}, {0.25, 0.75, 3.75}});
  EXPECT_NEAR(interpolate(9, 3), 2 * c.x + 3 * c.y + 1, 1e-12);

  // Method 8 weighs by the distance in the gradient's frame:
  // sqrt(2 / (G + 2)) * sqrt((D.e)^2 + (G + 1) (D.n)^2), e along the level line.
  const double A = 2, B = 3, G = A * A + B * B, len = std::sqrt(G);
  double sum = 0, norm = 0;
  for (int i = 9; i <= 11; i++) {
    double dx = SP[i].x - c.x, dy = SP[i].y - c.y;
    double de = (-B * dx + A * dy) / len, dn = (A * dx + B * dy) / len;
    double w = 1 / (std::sqrt(2 / (G + 2)) * std::sqrt(de * de + (G + 1) * dn * dn));
    sum += w * SP[i].gray;
    norm += w;
  }
  EXPECT_NEAR(interpolate(8, 3), sum / norm, 1e-9);

  // The three nearest on one line and the fourth off it determine the plane all the same.
  auto on_plane = [this](double dx, double dy) {
    return Hand{dx, dy, 2 * (c.x + dx) + 3 * (c.y + dy) + 1};
  };
  samples({on_plane(0.01, 0), on_plane(0.02, 0), on_plane(0.03, 0), on_plane(0, 0.04)});
  EXPECT_NEAR(interpolate(9, 4), 2 * c.x + 3 * c.y + 1, 1e-9);
}

TEST_F(Interpolation, PlaneMethodsWhenThePlaneIsNotDetermined)
{
  // Samples on one line: the flat plane through the mean grey; method 8 weighs like 2.
  samples_at({{0.25, 0.5, 0.2}, {0.5, 0.25, 0.5}, {0.75, 0.0, 0.8}});
  EXPECT_NEAR(interpolate(9, 3), 0.5, 1e-12);
  EXPECT_NEAR(interpolate(8, 3), interpolate(2, 3), 1e-12);
  // Fewer than three samples: the same.
  samples_at({{0.25, 0.5, 0.2}, {0.5, 0.75, 0.6}});
  EXPECT_NEAR(interpolate(8, 2), interpolate(2, 2), 1e-12);
  // x values summing to exactly 0: the plane fit gives 0, 0, 0.
  samples_at({{-0.25, 0.5, 0.2}, {0.25, 0.25, 0.5}, {0.0, 0.75, 0.8}});
  EXPECT_EQ(interpolate(9, 3), 0.0);
  EXPECT_NEAR(interpolate(8, 3), interpolate(2, 3), 1e-12);
}

TEST_F(Interpolation, PlaneMethodsOnSamplesThatDetermineNoPlaneGiveTheFlatPlane)
{
  // Two samples, and three on one line up to rounding: the plane fitted to them is rounding
  // residue and lies far outside the greys used; the flat plane through their mean counts.
  struct NoPlaneCase {
    std::vector<Hand> hands;
    double mean;
  };
  const NoPlaneCase cases[] = {
      {{{-0.046875, -0.203125, 0.0}, {-0.109375, -0.171875, 1.0}}, 0.5},
      {{{-0.1875, 0.0, 0.25}, {-0.09375, 0.109375, 0.5}, {0.0, 0.21875, 1.0}}, 1.75 / 3},
  };
  for (const NoPlaneCase &k : cases) {
    const int n = static_cast<int>(k.hands.size());
    samples(k.hands);
    interpolate(1, n);  // the nearest first, as the plane methods take them
    Point3D points[3];
    for (int i = 0; i < n; i++) {
      const Sample &s = SP[set->elements[i]];
      points[i] = {s.x, s.y, s.gray};
    }
    double A, B, C;
    MSE_Plane(n, points, &A, &B, &C);
    EXPECT_GT(std::fabs(A * c.x + B * c.y + C - k.mean), 1.0) << n;
    EXPECT_EQ(interpolate(9, n), k.mean) << n;
    EXPECT_NEAR(interpolate(8, n), interpolate(2, n), 1e-12) << n;
  }
}

TEST_F(Interpolation, FlagWritesTheRestoredPicture)
{
  four_samples();
  Set_Pixel_Gray_Level(restored_picture, COL, ROW, -1.0);
  interpolate(1, 2, FALSE);
  EXPECT_EQ(Get_Pixel_Gray_Level(restored_picture, COL, ROW), -1.0);
  double g = interpolate(1, 2, TRUE);
  EXPECT_EQ(Get_Pixel_Gray_Level(restored_picture, COL, ROW), g);
}

TEST_F(Interpolation, DistanceKeys)
{
  samples_at({{3.0, 4.0, 0.5}});
  Point origin;
  Set_Point(&origin, 0.0, 0.0);
  EXPECT_EQ(Distance(9, &origin), 25.0);
  EXPECT_EQ(Dist(3.0, 4.0, 0.0, 0.0), 5.0);
  EXPECT_EQ(sample_gray(9, NULL), 0.5);
  EXPECT_EQ(weighted_sample_gray(9, &origin), 0.1);
}
