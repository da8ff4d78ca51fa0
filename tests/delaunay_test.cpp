// The pixel walk over Delaunay triangles: on the batch screen of a 256 by 256 picture, and over
// every triangle of diagrams sampled on generated pictures, where it stays within the box round
// its corners and within a pixel and an eighth of its triangle, as the restoration from the
// last one takes for granted.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <utility>
#include <vector>

#include "bgs.h"
#include "delaunay.h"
#include "demo1_engine.h"
#include "generated_engine.h"
#include "params.h"
#include "picture.h"
#include "vor.h"

namespace {

typedef std::pair<int, int> Pixel_At;

struct Visits {
  std::vector<Pixel_At> pixels;
  int refuse_after = -1;  // the callback refuses the call with this index
};

int record_pixel(int x, int y, boolean flag, void *data_p, double *value)
{
  Visits *v = static_cast<Visits *>(data_p);
  EXPECT_EQ(flag, TRUE);
  EXPECT_NE(value, nullptr);
  v->pixels.push_back(Pixel_At(x, y));
  return static_cast<int>(v->pixels.size()) - 1 == v->refuse_after ? 0 : 1;
}

// A free entry above the start diagram, made a node of the given three samples.
const int TEST_NODE = 30;

class DelaunayWalk : public Demo1Store {
 protected:
  static void make_node(int s1, int s2, int s3)
  {
    std::memset(&VD[TEST_NODE], 0, sizeof(VorNode));
    VD[TEST_NODE].type = VD_NODE;
    VD[TEST_NODE].cp[1] = s1;
    VD[TEST_NODE].cp[2] = s2;
    VD[TEST_NODE].cp[3] = s3;
  }
  static Visits walk(int node)
  {
    Visits v;
    EXPECT_EQ(For_Each_Pixel_In_Delaunay_Triangle(node, record_pixel, &v), VOR_OK);
    return v;
  }
};

TEST_F(DelaunayWalk, EntriesWithoutATriangleGiveNoCall)
{
  for (int node : {1, 2, 3, 4}) {  // nodes at infinity: a zero creator
    EXPECT_TRUE(walk(node).pixels.empty()) << node;
  }
  make_node(5, 7, 8);
  for (int type : {VD_UNUSED, VD_EDGE_POINT}) {
    VD[TEST_NODE].type = type;
    EXPECT_TRUE(walk(TEST_NODE).pixels.empty()) << type;
  }
}

// Corners (0,0), (0,1), (1,0): one part with its vertical side on the first column.
TEST_F(DelaunayWalk, CornerTriangleIsWalkedColumnByColumnFromTheBottom)
{
  make_node(8, 5, 7);
  const Visits v = walk(TEST_NODE);
  std::vector<Pixel_At> expected;
  for (int r = 255; r >= 0; r--)  // first column at x = 0: the whole vertical side
    expected.push_back(Pixel_At(0, r));
  for (int k = 1; k < 255; k++) {  // inner columns: up to the hypotenuse at the centre
    const int top = Y_wtos(1.0 - X_stow(k));
    for (int r = 255; r >= top; r--)
      expected.push_back(Pixel_At(k, r));
  }
  expected.push_back(Pixel_At(255, 255));  // last column at the apex alone
  EXPECT_EQ(v.pixels, expected);
}

TEST_F(DelaunayWalk, SplitTriangleVisitsItsMiddleColumnTwice)
{
  // Samples 9, 10, 11 at places that need a split at the middle corner's x.
  const double places[3][2] = {{0.1, 0.2}, {0.5, 0.9}, {0.9, 0.4}};
  NEXT_SP = 9;
  for (const auto &p : places)
    ASSERT_EQ(Add_SP_Point(p[0], p[1], 0.0), 1);
  make_node(11, 9, 10);
  const Visits v = walk(TEST_NODE);
  const int middle = X_wtos(0.5);
  std::vector<Pixel_At> at_middle;
  for (const Pixel_At &p : v.pixels)
    if (p.first == middle)
      at_middle.push_back(p);
  ASSERT_FALSE(at_middle.empty());
  ASSERT_EQ(at_middle.size() % 2, 0u);
  const size_t half = at_middle.size() / 2;
  EXPECT_EQ(std::vector<Pixel_At>(at_middle.begin(), at_middle.begin() + half),
            std::vector<Pixel_At>(at_middle.begin() + half, at_middle.end()));
  // Both visits run from S, where the side L-R crosses x = 0.5 (y = 0.3), up to M.
  EXPECT_EQ(at_middle.front(), Pixel_At(middle, Y_wtos(0.3)));
  EXPECT_EQ(at_middle[half - 1], Pixel_At(middle, Y_wtos(0.9)));
  EXPECT_EQ(v.pixels.front().first, X_wtos(0.1));
  EXPECT_EQ(v.pixels.back().first, X_wtos(0.9));
}

TEST_F(DelaunayWalk, NeighbouringTrianglesBothVisitTheirCommonSide)
{
  // Start nodes 13 and 14 split the picture along the diagonal from (0,0) to (1,1).
  const Visits upper = walk(13), lower = walk(14);
  const int column = 100;
  const int row = Y_wtos(X_stow(column));
  auto holds = [&](const Visits &v) {
    for (const Pixel_At &p : v.pixels)
      if (p == Pixel_At(column, row))
        return true;
    return false;
  };
  EXPECT_TRUE(holds(upper));
  EXPECT_TRUE(holds(lower));
}

TEST_F(DelaunayWalk, TrianglesOfTheExternalPointsStayInsideThePicture)
{
  for (int node = 5; node <= 12; node++) {
    const Visits v = walk(node);
    for (const Pixel_At &p : v.pixels) {
      EXPECT_GE(p.first, pic_minsx);
      EXPECT_LE(p.first, pic_maxsx);
      EXPECT_GE(p.second, pic_maxsy);
      EXPECT_LE(p.second, pic_minsy);
    }
  }
}

TEST_F(DelaunayWalk, RefusingCallbackStopsTheWalkAtOnce)
{
  make_node(8, 5, 7);
  Visits v;
  v.refuse_after = 0;
  EXPECT_EQ(For_Each_Pixel_In_Delaunay_Triangle(TEST_NODE, record_pixel, &v), VOR_ERROR);
  EXPECT_EQ(v.pixels.size(), 1u);
  EXPECT_STREQ(Last_Vor_Errmsg(), "ERROR : in 'func' called by Trace_Y_triangle() !!");
}

// The visits that walk_visits counts at a pixel are those that the walk makes there, for
// every pixel round every triangle of a sampled diagram and for triangles with a vertical side,
// thin ones and ones reaching past the picture.
TEST_F(DelaunayWalk, VisitsOfAPixelAreThoseOfTheWalk)
{
  INTERPULATION_METHOD = PREDICTION_METHOD;
  for (int k = 0; k < 1500; k++)
    ASSERT_EQ(Add_Vor_Point(FALSE, 0.0, 0.0), VOR_OK) << Last_Vor_Errmsg();
  std::vector<std::vector<int>> made = {{1, 5, 6}, {5, 6, 8}, {8, 5, 7}, {2, 4, 6}};
  int checked = 0, twice = 0;
  const auto check = [&](int s1, int s2, int s3) {
    triangle_walk w;
    ASSERT_EQ(start_corners_walk(&w, s1, s2, s3), VOR_OK);
    std::map<Pixel_At, int> counts;
    int x, y;
    int x0 = pic_maxsx, x1 = pic_minsx, y0 = pic_minsy, y1 = pic_maxsy;
    while (next_triangle_pixel(&w, &x, &y)) {
      counts[Pixel_At(x, y)]++;
      x0 = std::min(x0, x), x1 = std::max(x1, x), y0 = std::min(y0, y), y1 = std::max(y1, y);
    }
    for (int i = x0 - 2; i <= x1 + 2; i++)
      for (int j = y0 - 2; j <= y1 + 2; j++) {
        triangle_walk one;
        ASSERT_EQ(start_corners_walk(&one, s1, s2, s3), VOR_OK);
        const auto at = counts.find(Pixel_At(i, j));
        ASSERT_EQ(walk_visits(&one, i, j), at == counts.end() ? 0 : at->second)
            << s1 << " " << s2 << " " << s3 << " at " << i << "," << j;
        checked++;
        twice += at != counts.end() && at->second == 2;
      }
  };
  for (int n = 5; n < NEXT_VD; n++)
    if (VD[n].type == VD_NODE && VD[n].cp[3] != 0)
      check(VD[n].cp[1], VD[n].cp[2], VD[n].cp[3]);
  for (const std::vector<int> &t : made)
    check(t[0], t[1], t[2]);
  EXPECT_GT(checked, 65536);
  EXPECT_GT(twice, 0);
}

TEST_F(DelaunayWalk, PartWithApexOnItsVerticalSideIsSkipped)
{
  Point a = {0.5, 0.2}, b = {0.5, 0.8}, c = {0.5, 0.5};
  Visits v;
  EXPECT_EQ(Trace_Y_Triangle(a, b, c, record_pixel, &v), VOR_OK);
  EXPECT_TRUE(v.pixels.empty());
}

// ---- Walks over the triangles of sampled diagrams ------------------------------------------

// Each test starts the engine on pictures of its own; the parameters are put back after it.
class TriangleWalk : public ::testing::Test {
 protected:
  void TearDown() override { parameters.restore(); }
  ParameterSnapshot parameters;
};

// The restoration from the last one looks for the triangles that may reach a pixel within one
// column and one row of the box of their corners, clamped to the picture: every pixel that a
// walk reaches lies there, on a picture sampled densely enough for thin and border triangles.
TEST_F(TriangleWalk, ReachesOnlyPixelsWithinItsCornersBox)
{
  const EngineCase c = {"ramps", Content::ramps, 200, 150, 1, 1, 1, 1, 1, 100, 6000, 0};
  start_engine(c);
  srand(1);
  ASSERT_EQ(Reset_DB(), VOR_OK);
  INTERPULATION_METHOD = PREDICTION_METHOD;
  for (int k = 0; k < c.samples; k++)
    ASSERT_EQ(Add_Vor_Point(FALSE, 0.0, 0.0), VOR_OK) << Last_Vor_Errmsg();
  int walked = 0;
  for (int n = 5; n < NEXT_VD; n++) {
    triangle_walk w;
    if (VD[n].type != VD_NODE || start_triangle_walk(&w, n) != VOR_OK)
      continue;
    const VorNode &v = VD[n];
    const Sample &a = SP[v.cp[1]], &b = SP[v.cp[2]], &d = SP[v.cp[3]];
    const int c0 = std::max(X_wtos(std::min({a.x, b.x, d.x})), pic_minsx);
    const int c1 = std::min(X_wtos(std::max({a.x, b.x, d.x})), pic_maxsx);
    const int r0 = std::max(Y_wtos(std::max({a.y, b.y, d.y})), pic_maxsy);
    const int r1 = std::min(Y_wtos(std::min({a.y, b.y, d.y})), pic_minsy);
    int x, y;
    while (next_triangle_pixel(&w, &x, &y)) {
      ASSERT_TRUE(x >= c0 - 1 && x <= c1 + 1 && y >= r0 - 1 && y <= r1 + 1)
          << "node " << n << " reaches (" << x << ", " << y << ")";
      walked++;
    }
  }
  EXPECT_GT(walked, c.width * c.height);
  End_Voronoi();
}

// The distance, in pixels, from point p to the segment from a to b, each axis measured in its
// own pixel size.
double pixel_distance_to_segment(Point p, Point a, Point b)
{
  const double ax = a.x / pixel_width, ay = a.y / pixel_height;
  const double dx = b.x / pixel_width - ax, dy = b.y / pixel_height - ay;
  const double px = p.x / pixel_width - ax, py = p.y / pixel_height - ay;
  const double length2 = dx * dx + dy * dy;
  const double t = length2 > 0.0 ? std::clamp((px * dx + py * dy) / length2, 0.0, 1.0) : 0.0;
  return std::hypot(px - t * dx, py - t * dy);
}

// The distance, in pixels, from point p to the closed triangle of a, b and c: 0 within it, as
// In_Triangle holds it.
double pixel_distance_to_triangle(Point p, Point a, Point b, Point c)
{
  if (In_Triangle(p, a, b, c))
    return 0.0;
  return std::min({pixel_distance_to_segment(p, a, b), pixel_distance_to_segment(p, b, c),
                   pixel_distance_to_segment(p, c, a)});
}

// The search for the triangles that may reach a pixel whose owner was replaced goes out over
// the links through the triangles near it, taking for granted that every pixel a walk reaches
// has its centre within a pixel and an eighth of its triangle. So it is, over every triangle of
// diagrams dense enough for thin triangles and for triangles along the border, of a picture
// large for its samples, and of one whose samples lie where pixel centres fall on the sides;
// but for the bottom row, which takes the world's heights from a pixel below the picture to a
// pixel above its lower side (the transform truncates towards 0): a triangle below the picture
// reaches it from as far as a pixel and a half, which a search two columns and rows round the
// triangles' boxes still finds.
TEST_F(TriangleWalk, ReachesOnlyPixelsWithinAPixelAndAnEighthOfItsTriangle)
{
  const double margin = 1.125, below_margin = 1.5;
  const EngineCase walked_cases[] = {
      {"dense_ramps", Content::ramps, 200, 150, 1, 1, 1, 1, 1, 100, 6000, 0},
      {"sparse_ramps", Content::ramps, 400, 300, 2, 2, 3, 1, 1, 200, 1500, 0},
      {"flat_square", Content::flat, 129, 129, 3, 3, 3, 3, 0, 100, 3000, 0},
  };
  for (const EngineCase &c : walked_cases) {
    start_engine(c);
    srand(1);
    ASSERT_EQ(Reset_DB(), VOR_OK);
    INTERPULATION_METHOD = PREDICTION_METHOD;
    long long walked = 0;
    double farthest = 0.0;
    for (int k = 0; k < c.samples; k++)
      ASSERT_EQ(Add_Vor_Point(FALSE, 0.0, 0.0), VOR_OK) << c.name << ": " << Last_Vor_Errmsg();
    for (int n = 5; n < NEXT_VD; n++) {
      triangle_walk w;
      if (VD[n].type != VD_NODE || start_triangle_walk(&w, n) != VOR_OK)
        continue;
      const VorNode &v = VD[n];
      Point a, b, d;
      Set_Point(&a, SP[v.cp[1]].x, SP[v.cp[1]].y);
      Set_Point(&b, SP[v.cp[2]].x, SP[v.cp[2]].y);
      Set_Point(&d, SP[v.cp[3]].x, SP[v.cp[3]].y);
      const boolean below = std::min({a.y, b.y, d.y}) < PIC_MIN_Y ? TRUE : FALSE;
      int x, y;
      while (next_triangle_pixel(&w, &x, &y)) {
        Point centre;
        Set_Point(&centre, X_stow(x), Y_stow(y));
        const double distance = pixel_distance_to_triangle(centre, a, b, d);
        ASSERT_LE(distance, below && y == pic_minsy ? below_margin : margin)
            << c.name << ": node " << n << " reaches (" << x << ", " << y << ")";
        farthest = std::max(farthest, distance);
        walked++;
      }
    }
    EXPECT_GT(farthest, 0.0) << c.name << ": no walk reached a pixel outside its triangle";
    EXPECT_GT(walked, static_cast<long long>(c.width) * c.height) << c.name;
    End_Voronoi();
  }
}

}  // namespace
