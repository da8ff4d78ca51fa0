// The restoration of the whole picture on the 256 by 256 unit-square screen: every pixel that
// the triangle walk reaches keeps the value of its last visit, and every pixel that it leaves
// out is restored as the triangle holding its centre restores, or from the nearest sample
// where no triangle holds it; the start diagram's restoration covers the picture. The fidelity
// measures of a restored picture and their report.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "delaunay.h"
#include "engine_store_fixture.h"
#include "restore.h"
#include "shell.h"

namespace {

const int SIDE = 256;
const double UNTOUCHED = -1.0;

int at(int i, int j) { return j * SIDE + i; }

// What a restoration must give, rebuilt from its parts.
struct Expected {
  std::vector<double> gray = std::vector<double>(SIDE * SIDE, UNTOUCHED);
  std::vector<bool> reached = std::vector<bool>(SIDE * SIDE, false);
};

struct Walk {
  Set *set;
  Expected *e;
};

int walk_pixel(int x, int y, boolean, void *data_p, double *)
{
  Walk *w = static_cast<Walk *>(data_p);
  double g = 0.0;
  Restore_Pixel(x, y, FALSE, w->set, &g);
  w->e->gray[at(x, y)] = g;
  w->e->reached[at(x, y)] = true;
  return 1;
}

// The highest node whose closed triangle holds the point, 0 for none.
int node_holding(Point p)
{
  for (int n = NEXT_VD - 1; n >= 5; n--) {
    const VorNode &v = VD[n];
    if (v.type != VD_NODE || v.cp[1] == 0 || v.cp[2] == 0 || v.cp[3] == 0)
      continue;
    const Sample &a = SP[v.cp[1]], &b = SP[v.cp[2]], &c = SP[v.cp[3]];
    if (p.x < std::min({a.x, b.x, c.x}) || p.x > std::max({a.x, b.x, c.x}) ||
        p.y < std::min({a.y, b.y, c.y}) || p.y > std::max({a.y, b.y, c.y}))
      continue;
    if (In_Triangle(p, {a.x, a.y}, {b.x, b.y}, {c.x, c.y}))
      return n;
  }
  return 0;
}

class RestorePicture : public EngineStore {
 protected:
  Set *set = nullptr;

  void SetUp() override
  {
    EngineStore::SetUp();
    set = Alloc_Set(SET_SIZE);
  }
  void TearDown() override
  {
    Free_Set(set);
    EngineStore::TearDown();
  }

  // Every triangle walked with its own neighbourhood, in the order of the nodes; then each
  // pixel not reached from the neighbourhood of the node holding its centre, found afresh.
  Expected expected(int method, int ipnum)
  {
    INTERPULATION_METHOD = method;
    IPNUM = ipnum;
    Expected e;
    Walk w = {set, &e};
    for (int n = 5; n < NEXT_VD; n++) {
      if (VD[n].type != VD_NODE)
        continue;
      EXPECT_EQ(Find_Closest_Samples(n, ipnum + 1, set), VOR_OK);
      EXPECT_EQ(For_Each_Pixel_In_Delaunay_Triangle(n, walk_pixel, &w), VOR_OK);
    }
    for (int j = 0; j < SIDE; j++)
      for (int i = 0; i < SIDE; i++) {
        const int n = e.reached[at(i, j)] ? 0 : node_holding({X_stow(i), Y_stow(j)});
        if (n == 0)
          continue;
        EXPECT_EQ(Find_Closest_Samples(n, ipnum + 1, set), VOR_OK);
        Restore_Pixel(i, j, FALSE, set, &e.gray[at(i, j)]);
      }
    return e;
  }

  static void restore(int method, int ipnum)
  {
    for (int j = 0; j < SIDE; j++)
      for (int i = 0; i < SIDE; i++)
        Set_Pixel_Gray_Level(restored_picture, i, j, UNTOUCHED);
    RESTORATION_METHOD = method;
    IPNUM = ipnum;
    ASSERT_EQ(Restore_Picture(), VOR_OK) << Last_Vor_Errmsg();
  }
  static double restored(int i, int j) { return Get_Pixel_Gray_Level(restored_picture, i, j); }
  static int untouched_pixels()
  {
    int untouched = 0;
    for (int j = 0; j < SIDE; j++)
      for (int i = 0; i < SIDE; i++)
        untouched += restored(i, j) == UNTOUCHED;
    return untouched;
  }
};

TEST_F(RestorePicture, PixelsTheWalkLeavesOutTakeTheValueOfTheTriangleHoldingThem)
{
  // The thin triangle of the sample at (0.1, 0.4), the lower left corner and the external
  // sample beyond it is walked in column 0 at the corner's x only, which stops two rows short
  // of the rows that its centre's x holds.
  for (const Point &p : {Point{0.6, 0.5}, Point{0.1, 0.4}, Point{0.003, 0.9}})
    ASSERT_EQ(Add_Vor_Point(TRUE, p.x, p.y), VOR_OK) << Last_Vor_Errmsg();
  const Expected walked = expected(1, 1);
  std::vector<int> gaps;
  for (int k = 0; k < SIDE * SIDE; k++)
    if (!walked.reached[k])
      gaps.push_back(k);
  ASSERT_EQ(gaps, (std::vector<int>{at(0, 244), at(0, 245)}));
  const VorNode &thin = VD[node_holding({X_stow(0), Y_stow(244)})];
  EXPECT_EQ(std::vector<int>(thin.cp + 1, thin.cp + 4), (std::vector<int>{10, 4, 8}));

  // With the mean of the one nearest sample, the gap takes the grey of the corner (0, 0).
  restore(1, 1);
  EXPECT_EQ(restored(0, 244), ramp_gray(0, 255));
  EXPECT_EQ(restored(0, 245), ramp_gray(0, 255));

  // Every pixel, reached or not, to the last bit, whatever the method.
  const int methods[][2] = {{1, 1}, {2, 3}, {5, 2}, {9, 4}};
  for (const auto &m : methods) {
    const Expected e = expected(m[0], m[1]);
    restore(m[0], m[1]);
    int wrong = 0;
    for (int j = 0; j < SIDE; j++)
      for (int i = 0; i < SIDE; i++)
        wrong += restored(i, j) != e.gray[at(i, j)] || e.gray[at(i, j)] == UNTOUCHED;
    EXPECT_EQ(wrong, 0) << "method " << m[0] << " IPNUM " << m[1];
  }
}

TEST_F(RestorePicture, PixelsInNoTriangleTakeTheGreyOfTheNearestSample)
{
  // The start diagram without the node of the upper left half: no triangle holds the pixel
  // centres there, but for those on the diagonal, which the lower right triangle holds.
  VD[13].type = VD_UNUSED;
  const Expected walked = expected(1, 1);
  struct NearestCase {
    int i, j;
    double gray;
  };
  const NearestCase cases[] = {
      {3, 200, ramp_gray(0, 255)},  // nearest the corner (0, 0)
      {200, 20, ramp_gray(255, 0)}, // nearest (1, 1)
      {127, 5, ramp_gray(0, 0)},    // as near (0, 1) as (1, 1): the lower index, (0, 1)
  };
  for (const NearestCase &k : cases) {
    ASSERT_FALSE(walked.reached[at(k.i, k.j)]);
    ASSERT_EQ(node_holding({X_stow(k.i), Y_stow(k.j)}), 0);
  }
  restore(2, 1);
  for (const NearestCase &k : cases)
    EXPECT_EQ(restored(k.i, k.j), k.gray) << k.i << "," << k.j;
  EXPECT_EQ(untouched_pixels(), 0);
}

TEST_F(RestorePicture, RestorationOfTheStartDiagramCoversThePicture)
{
  PREDICTION_METHOD = 2;
  INTERPULATION_METHOD = PREDICTION_METHOD;  // as the sampling leaves it
  restore(1, 1);
  EXPECT_EQ(INTERPULATION_METHOD, 1);
  EXPECT_STREQ(Last_Vor_Errmsg(), "Restoration initiated ...");
  EXPECT_EQ(untouched_pixels(), 0);
  PREDICTION_METHOD = 1;
}

// ---- Fidelity ------------------------------------------------------------------------------

class Fidelity : public EngineStore {};

TEST_F(Fidelity, OfOnePixelOffByTenLevels)
{
  for (int j = 0; j < 256; j++)
    for (int i = 0; i < 256; i++) {
      Set_Pixel_Gray_Level(the_picture, i, j, (i % 200) / 256.0 + 0.5 / 256);
      Set_Pixel_Gray_Level(restored_picture, i, j, Get_Pixel_Gray_Level(the_picture, i, j));
    }
  const int saved = FIDELITY_CRITERIA;
  FIDELITY_CRITERIA = FIDELITY_MSE;
  EXPECT_EQ(Calculate_Fidelity(), 0.0);
  FIDELITY_CRITERIA = FIDELITY_SNR;
  EXPECT_TRUE(std::isinf(Calculate_Fidelity()));

  Set_Pixel_Gray_Level(restored_picture, 17, 33, (17 + 10) / 256.0 + 0.5 / 256);
  const double expected[6] = {0.0, 100.0 / 65536, 10.0 / 256, 10.0, 0.0, 0.0};
  for (int c : {1, 2, 3, 0, 5}) {
    FIDELITY_CRITERIA = c;
    EXPECT_DOUBLE_EQ(Calculate_Fidelity(), expected[c]) << c;
  }
  FIDELITY_CRITERIA = FIDELITY_SNR;
  double restored_sum = 0.0, error_sum = 100.0;
  for (int j = 0; j < 256; j++)
    for (int i = 0; i < 256; i++) {
      const int r = C_wtos(Get_Pixel_Gray_Level(restored_picture, i, j));
      restored_sum += static_cast<double>(r) * r;
    }
  EXPECT_DOUBLE_EQ(Calculate_Fidelity(), restored_sum / error_sum);
  FIDELITY_CRITERIA = FIDELITY_MED;
  testing::internal::CaptureStdout();
  Set_Fidelity();
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Fidelity  :  10.00000000\n");
  FIDELITY_CRITERIA = saved;
}

}  // namespace
