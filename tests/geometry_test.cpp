// Plane geometry and the least-squares plane: exact comparisons, the branches the results
// depend on, the degenerate inputs, and the console point reader.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "geometry.h"
#include "run.h"

namespace {

// Placed in every output point before a call, so a function that must leave its output alone on
// failure is caught if it writes anything.
const Point kUntouched = {-77.0, -77.0};

// The comparison is exact, so a coordinate off by a single rounding step fails. `what` names the
// case in the failure message.
void expect_point(Point got, double x, double y, const std::string &what) {
  EXPECT_EQ(got.x, x) << what;
  EXPECT_EQ(got.y, y) << what;
}

}  // namespace

// The cases cover several rules. When the point coincides with the origin, both r and teta are 0.
// A direction below the x axis has 2π added: (5,-1) about (5,2) points straight down, so -π/2 +
// 2π. The last case has an angle of about -1e-20, which rounds to 2π itself, so the upper end of
// the range is reached.
TEST(Geometry, PolarGivesRadiusAndAngleInZeroToTwoPi) {
  struct Case { Point p, origin; double r, teta; };
  const double s2 = std::sqrt(2.0);
  for (const Case &c : {Case{{3, 4}, {3, 4}, 0, 0}, {{1, 0}, {0, 0}, 1, 0},
                        {{0, 2}, {0, 0}, 2, GEOM_HALF_PI}, {{-1, 0}, {0, 0}, 1, GEOM_PI},
                        {{5, -1}, {5, 2}, 3, -GEOM_HALF_PI + GEOM_TWO_PI},
                        {{-1, -1}, {0, 0}, s2, std::atan(1.0) + GEOM_PI},
                        {{-1, 1}, {0, 0}, s2, std::atan(-1.0) + GEOM_PI},
                        {{1, -1e-20}, {0, 0}, 1, GEOM_TWO_PI}}) {
    // Starting at -1 makes an output that was never written fail every case.
    double r = -1, teta = -1;
    Polar(c.p, c.origin, &r, &teta);
    EXPECT_EQ(r, c.r) << c.p.x << "," << c.p.y;
    EXPECT_EQ(teta, c.teta) << c.p.x << "," << c.p.y;
  }
  // These are checked within a few units of the last place, because 5π/4 and 3π/2 round
  // differently from the atan(1) + π form used above.
  double r, teta;
  Polar({-1, -1}, {0, 0}, &r, &teta);
  EXPECT_DOUBLE_EQ(teta, 5 * GEOM_PI / 4);
  Polar({0, -1}, {0, 0}, &r, &teta);
  EXPECT_DOUBLE_EQ(teta, 3 * GEOM_HALF_PI);
}

// A zero vector on either side counts as parallel to anything, and opposite directions count too.
// (1, 1e-300) is not parallel to (1, 0), so the angles are compared with no tolerance.
TEST(Geometry, IsParallelComparesPolarAnglesExactly) {
  struct Case { Point a, b; boolean parallel; };
  for (const Case &c : {Case{{1, 0}, {2, 0}, TRUE}, {{1, 0}, {-1, 0}, TRUE},
                        {{0, 0}, {3, -7}, TRUE}, {{3, -7}, {0, 0}, TRUE},
                        {{1, 1}, {2, 2}, TRUE}, {{1, 1}, {-3, -3}, TRUE},
                        {{1, 0}, {0, 1}, FALSE}, {{1, 2}, {2, 1}, FALSE},
                        {{1, 1e-300}, {1, 0}, FALSE}})
    EXPECT_EQ(Is_Parallel(c.a, c.b), c.parallel) << c.a.x << "," << c.a.y << " " << c.b.x << "," << c.b.y;
}

// The polar angles' comparison itself, as Is_Parallel is specified.
boolean polar_angles_parallel(Point a, Point b) {
  // This is the reference answer that Is_Parallel is checked against.
  double r1, t1, r2, t2;
  Polar(a, {0.0, 0.0}, &r1, &t1);
  Polar(b, {0.0, 0.0}, &r2, &t2);
  // A vector of length zero has no direction, so it is parallel to every vector.
  if (r1 == 0 || r2 == 0) return TRUE;
  // Opposite vectors must differ by exactly π after rounding. The test is exact equality, not
  // closeness.
  return t1 == t2 || std::fabs(std::fabs(t2 - t1) - GEOM_PI) == 0 ? TRUE : FALSE;
}

// Is_Parallel answers most pairs without the polar angles: it agrees with them on vectors
// apart, nearly parallel or opposite by angles down to those the rounding decides, and nearly
// vertical ones, which the triangle walk tests.
TEST(Geometry, IsParallelAgreesWithThePolarAngles) {
  // A fixed seed makes every run test the same 2000 vectors.
  std::mt19937 random(7);
  std::uniform_real_distribution<double> coordinate(-2.0, 2.0);
  int cases = 0, parallel = 0;
  for (int k = 0; k < 2000; k++) {
    const Point a = {coordinate(random), coordinate(random)};
    // Each vector is turned by these angles, with and without a half turn added. The smallest
    // angles are below what the doubles can resolve, so rounding alone decides those pairs.
    for (double turn : {0.0, 1e-17, 1e-16, 3e-16, 1e-15, 1e-13, 1e-12, 1e-10, 1e-6, 0.5}) {
      for (double half_turns : {0.0, 1.0}) {
        // The scale runs from 0.5 to 6.5 over k, so the length of b never affects the answer.
        const double angle = half_turns * GEOM_PI + turn, scale = 0.5 + k % 7;
        const Point b = {scale * (a.x * std::cos(angle) - a.y * std::sin(angle)),
                         scale * (a.x * std::sin(angle) + a.y * std::cos(angle))};
        EXPECT_EQ(Is_Parallel(a, b), polar_angles_parallel(a, b))
            << a.x << "," << a.y << " " << b.x << "," << b.y;
        parallel += polar_angles_parallel(a, b);
        cases++;
      }
    }
  }
  // Nearly vertical vectors are compared with (0, 1): x runs from exactly 0 through tiny values of
  // either sign, and y is of either sign or very large.
  for (double x : {0.0, 1e-300, 1e-17, -1e-17, 1e-16, 1e-13, -1e-12, 1e-8, 0.25})
    for (double y : {1.0, -1.0, 3e-5, 1e300}) {
      EXPECT_EQ(Is_Parallel({x, y}, {0.0, 1.0}), polar_angles_parallel({x, y}, {0.0, 1.0}))
          << x << "," << y;
      cases++;
    }
  // A vector a hair off the vertical whose angle rounds to the vertical's is parallel to it.
  EXPECT_EQ(Is_Parallel({1e-17, 1.0}, {0.0, 1.0}), TRUE);
  // Both answers must occur, otherwise agreement could come from a comparison that always says the
  // same thing.
  EXPECT_GT(parallel, 0);
  EXPECT_LT(parallel, cases);
}

// (3, 4) gives (-0.8, 0.6): unit length and turned so that y is positive. For that reason v and -v
// give the same vector, and a vertical vector gives (1, 0).
TEST(Geometry, PerpendicularVectorIsUnitWithPositiveY) {
  Point pv = kUntouched, mv = kUntouched;
  EXPECT_EQ(Perpendicular_Vector({3, 4}, &pv), GEOM_OK);
  EXPECT_EQ(Perpendicular_Vector({-3, -4}, &mv), GEOM_OK);
  EXPECT_DOUBLE_EQ(pv.x, -0.8);
  EXPECT_DOUBLE_EQ(pv.y, 0.6);
  expect_point(mv, pv.x, pv.y, "v and -v give the same vector");
  for (Point v : {Point{0, 5}, Point{0, -5}}) {
    Point p = kUntouched;
    EXPECT_EQ(Perpendicular_Vector(v, &p), GEOM_OK);
    expect_point(p, 1, 0, "vertical");
  }
  // The zero vector has no perpendicular. The call reports it and leaves the output untouched.
  Point z = kUntouched;
  EXPECT_EQ(Perpendicular_Vector({0, 0}, &z), GEOM_ZERO_VECTOR);
  expect_point(z, kUntouched.x, kUntouched.y, "zero vector");
}

// Each line is given by a point m and a direction b. The first case crosses the x axis through the
// origin with the vertical through (2, -1), giving (2, 0). A zero direction counts as parallel,
// and no crossing is written.
TEST(Geometry, IntersectionPointTakesTheBranchOfB2) {
  struct Case { Point m1, b1, m2, b2; int status; Point ip; };
  for (const Case &c : {Case{{0, 0}, {1, 0}, {2, -1}, {0, 1}, GEOM_OK, {2, 0}},    // along b1
                        Case{{0, 0}, {1, 1}, {0, 2}, {1, 0}, GEOM_OK, {2, 2}},     // along b2
                        Case{{0, 0}, {1, 2}, {5, 5}, {-2, -4}, GEOM_PARALLEL, kUntouched},
                        Case{{0, 0}, {0, 0}, {5, 5}, {1, 3}, GEOM_PARALLEL, kUntouched}}) {
    Point ip = kUntouched;
    EXPECT_EQ(Intersection_Point(c.m1, c.b1, c.m2, c.b2, &ip), c.status);
    expect_point(ip, c.ip.x, c.ip.y, "crossing");
  }
}

// The triangle walk takes a side's crossing with a pixel column from crossing_y, the line's
// part worked out once by line_to_verticals, which must give the y of Intersection_Point with
// the vertical line through x to the last bit: sides of every direction but the vertical, long
// and short, through points near the origin and far from it, at columns on either side of the
// point.
TEST(Geometry, VerticalCrossingGivesIntersectionPointsY) {
  // Points near and far from the origin, at many scales.
  const Point points[] = {{0.0, 0.0}, {0.3, 0.7}, {-1.25, 2.5}, {1e-9, -3e-9},
                          {12345.678, -0.001}, {0.1, 0.2}, {-7e5, 3e5}};
  // Directions of every slope except the vertical, including nearly flat, nearly vertical and
  // extremely small ones.
  const Point sides[] = {{1.0, 0.0},  {1.0, 1.0},     {-3.0, 1e-12}, {1e-15, 1.0},
                         {-0.2, -7.0}, {0.1, 0.3},    {2.5e8, -1.0}, {-1e-150, 1e-150},
                         {1.0 / 3, 2.0 / 3}, {-0.7071067811865476, 0.7071067811865475}};
  // 0.1 + 0.2 is not exactly 0.3, so this column is not the literal value.
  const double columns[] = {0.0, 0.5, -0.5, 1.0 / 3, 1e-7, -123.456, 7e5, 0.1 + 0.2};
  for (const Point &m : points)
    for (const Point &b : sides)
      for (const double x : columns) {
        Point ip = kUntouched;
        // The vertical line through x is the point (x, 0) with direction (0, 1).
        ASSERT_EQ(Intersection_Point(m, b, {x, 0.0}, {0.0, 1.0}, &ip), GEOM_OK);
        const double y = crossing_y(line_to_verticals(m, b), x);
        // Comparing the bytes is stricter than ==: even 0.0 against -0.0 would fail.
        EXPECT_EQ(std::memcmp(&y, &ip.y, sizeof y), 0)
            << "side (" << b.x << ", " << b.y << ") through (" << m.x << ", " << m.y
            << ") at x = " << x << ": " << y << " against " << ip.y;
      }
}

// End points count as crossings. When the lines cross outside the segments, the status says so but
// ip still holds that crossing. Parallel and collinear segments leave ip unwritten.
TEST(Geometry, SegmentsIntersectionIncludesEndPoints) {
  struct Case { const char *what; Point p1, p2, q1, q2; int status; Point ip; };
  const Case cases[] = {
      {"crossing diagonals", {0, 0}, {2, 2}, {0, 2}, {2, 0}, GEOM_OK, {1, 1}},
      {"meeting at an end point", {0, 0}, {1, 1}, {1, 1}, {2, 0}, GEOM_OK, {1, 1}},
      {"touching the inside of the other", {0, 0}, {4, 0}, {2, 0}, {2, 3}, GEOM_OK, {2, 0}},
      {"stopping short: ip holds the lines' crossing", {0, 0}, {1, 1}, {0, 4}, {4, 0},
       GEOM_NO_INTERSECTION, {2, 2}},
      {"parallel", {0, 0}, {1, 0}, {0, 1}, {1, 1}, GEOM_NO_INTERSECTION, kUntouched},
      {"collinear", {0, 0}, {1, 0}, {2, 0}, {3, 0}, GEOM_NO_INTERSECTION, kUntouched},
  };
  for (const Case &c : cases) {
    Point ip = kUntouched;
    EXPECT_EQ(Segments_Intersection(c.p1, c.p2, c.q1, c.q2, &ip), c.status) << c.what;
    expect_point(ip, c.ip.x, c.ip.y, c.what);
  }
}

// (0,0), (2,0), (0,2) give (1,1), which is √2 from each point. Collinear points, and any repeated
// point in either position, give no centre and leave the output unwritten.
TEST(Geometry, CircumcenterOfThreePoints) {
  struct Case { Point p1, p2, p3; int status; Point cp; };
  for (const Case &c : {Case{{0, 0}, {2, 0}, {0, 2}, GEOM_OK, {1, 1}},
                        Case{{1, 1}, {3, 3}, {3, -1}, GEOM_OK, {3, 1}},
                        Case{{0, 0}, {1, 1}, {2, 2}, GEOM_NO_CIRCUMCENTER, kUntouched},
                        Case{{0, 0}, {0, 0}, {2, 2}, GEOM_NO_CIRCUMCENTER, kUntouched},
                        Case{{0, 0}, {3, 1}, {0, 0}, GEOM_NO_CIRCUMCENTER, kUntouched},
                        Case{{0, 0}, {3, 1}, {3, 1}, GEOM_NO_CIRCUMCENTER, kUntouched}}) {
    Point cp = kUntouched;
    EXPECT_EQ(Circumcenter(c.p1, c.p2, c.p3, &cp), c.status) << c.p2.x << "," << c.p2.y;
    expect_point(cp, c.cp.x, c.cp.y, "centre");
  }
}

// The result is 1 for a counterclockwise turn, -1 for a clockwise one, and 0 when the points are
// collinear or the first two coincide.
TEST(Geometry, FindTurnAndInTriangle) {
  struct Turn { Point p1, p2, p3; int turn; };
  for (const Turn &c : {Turn{{0, 0}, {1, 0}, {0, 1}, 1}, {{0, 0}, {0, 1}, {1, 0}, -1},
                        {{0, 0}, {1, 1}, {3, 3}, 0}, {{2, 2}, {2, 2}, {5, 1}, 0}})
    EXPECT_EQ(Find_Turn(c.p1, c.p2, c.p3), c.turn);

  // The edges and corners are inside whichever way the corners run. Degenerate triangles behave
  // differently. Three equal corners accept any point, such as (5,-3) against (1,1). Collinear
  // corners accept points on their line even beyond the corners, such as (7,7), and refuse points
  // off it.
  struct Inside { Point p, p1, p2, p3; boolean inside; const char *what; };
  const Point a = {0, 0}, b = {4, 0}, c = {0, 4};
  const Inside cases[] = {
      {{1, 1}, a, b, c, TRUE, "interior"},           {{1, 1}, a, c, b, TRUE, "interior, cw"},
      {{0, 0}, a, b, c, TRUE, "corner"},             {{4, 0}, a, c, b, TRUE, "corner, cw"},
      {{2, 2}, a, b, c, TRUE, "on an edge"},         {{2, 0}, a, c, b, TRUE, "on an edge, cw"},
      {{3, 3}, a, b, c, FALSE, "outside"},           {{-1, 1}, a, c, b, FALSE, "outside, cw"},
      {{5, -3}, {1, 1}, {1, 1}, {1, 1}, TRUE, "coincident corners"},
      {{7, 7}, {0, 0}, {1, 1}, {2, 2}, TRUE, "on the line of collinear corners"},
      {{0, 1}, {0, 0}, {1, 1}, {2, 2}, FALSE, "off the line of collinear corners"},
  };
  for (const Inside &t : cases) EXPECT_EQ(In_Triangle(t.p, t.p1, t.p2, t.p3), t.inside) << t.what;
}

TEST(Geometry, SmallPointHelpers) {
  Point p = kUntouched, q = {1, 2};
  Set_Point(&p, 3.5, -4);
  expect_point(p, 3.5, -4, "set");
  Swap_Points(&p, &q);
  expect_point(p, 1, 2, "swapped first");
  expect_point(q, 3.5, -4, "swapped second");
  // The midpoint of (1,1) and (4,-3) is (2.5, -1).
  Bisector_Point({1, 1}, {4, -3}, &p);
  expect_point(p, 2.5, -1, "midpoint");
}

// Only "x,y" is read. A space as the separator, letters or empty input leave (0, 0) and print a
// complaint after the prompt.
TEST(Geometry, GetPointReadsXCommaY) {
  struct Case { const char *input; Point p; bool complains; };
  for (const Case &c : {Case{"0.25,-3\n", {0.25, -3}, false}, Case{"1.5 2\n", {0, 0}, true},
                        Case{"abc\n", {0, 0}, true}, Case{"", {0, 0}, true}}) {
    TempDir dir;
    dir.write("in", c.input);
    // Standard input is redirected to the temporary file, so Get_Point reads this case's text.
    ASSERT_NE(std::freopen(dir.file("in").c_str(), "r", stdin), nullptr);
    Point p = kUntouched;
    testing::internal::CaptureStdout();
    Get_Point("Point : ", &p);
    std::fflush(stdout);
    std::string out = testing::internal::GetCapturedStdout();
    expect_point(p, c.p.x, c.p.y, c.input);
    EXPECT_EQ(out.rfind("Point : ", 0), 0u) << out;
    // The prompt "Point : " is 8 characters, so anything longer is a complaint.
    EXPECT_EQ(out.size() > 8, c.complains) << out;
  }
}

// The fit is z = A x + B y + C: 2·1 + 3·1 + 1 = 6. When the divisor of the case that applies is
// zero, the result is the flat plane through the mean of z, for example (2 + 5) / 2 = 3.5. But
// when the x values or the y values sum to 0, or there are no points, all three come out 0, not
// the mean.
TEST(Geometry, MsePlaneFitsByTheFirstCaseThatApplies) {
  struct Case { const char *what; std::vector<Point3D> p; double A, B, C; };
  const Case cases[] = {
      {"case 5", {{1, 1, 6}, {2, 1, 8}, {1, 2, 9}}, 2, 3, 1},
      {"case 4 (DEkH = 0)", {{1, 2, 9}, {2, 1, 8}, {2, 3, 14}, {3, 2, 13}}, 2, 3, 1},
      {"case 1 (DGEH = 0)", {{-2, -2, -9}, {-2, -1, -6}, {0, -1, -2}}, 2, 3, 1},
      {"case 2 (HDEF = 0)", {{-2, -2, -9}, {-2, -1, -6}, {0, 0, 1}}, 2, 3, 1},
      {"sum of x is 0", {{-1, 1, 5}, {1, 2, 3}, {0, 3, 1}}, 0, 0, 0},
      {"all x are 0", {{0, 1, 5}, {0, 2, 3}, {0, 4, 1}}, 0, 0, 0},
      {"all y are 0", {{1, 0, 5}, {2, 0, 3}, {4, 0, 1}}, 0, 0, 0},
      {"no points", {}, 0, 0, 0},
      // A zero divisor gives the flat plane through the mean of z.
      {"one point (case 1, HDEF = 0)", {{2, 3, 7}}, 0, 0, 7},
      {"two points (divisor of case 5 is 0)", {{1, 1, 2}, {2, 3, 5}}, 0, 0, 3.5},
      {"points on one line (case 1, DEkH = 0)", {{1, 1, 3}, {2, 1, 5}, {3, 1, 7}}, 0, 0, 5},
      {"equal x (case 2, DDkF = 0)", {{1, 1, 6}, {1, 2, 9}}, 0, 0, 7.5},
  };
  for (const Case &c : cases) {
    // Starting at -1 catches any output left unwritten.
    double A = -1, B = -1, C = -1;
    std::vector<Point3D> points = c.p;
    MSE_Plane(static_cast<int>(points.size()), points.data(), &A, &B, &C);
    EXPECT_EQ(A, c.A) << c.what;
    EXPECT_EQ(B, c.B) << c.what;
    EXPECT_EQ(C, c.C) << c.what;
  }
}
