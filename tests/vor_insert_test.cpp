// The incremental insertion, its edge points, candidate weights and diagram drawing, checked
// against the invariants of the diagram after insertions and against an independent
// Delaunay triangulation of the same samples.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "adaptive.h"
#include "bgs.h"
#include "memory_refusal.h"
#include "params.h"
#include "photographs.h"
#include "picture.h"
#include "restore.h"
#include "run.h"
#include "slist.h"
#include "vor.h"

namespace {

const char *const python = "/usr/bin/python3";

// Engine settings of one run; the store is sized for `samples` insertions.
struct RunSettings {
  int adaption = 0;
  boolean ga = FALSE;
  int ewm = 1;
  int prediction = 1;
  int ipnum = 1;
  int samples = 400;
};

// Transforms, picture buffers and the picture, then a fresh start diagram. The picture is
// loaded before the store is built, so the start samples read its greys.
::testing::AssertionResult start_engine(int w, int h, const std::string &picture,
                                        const RunSettings &rs)
{
  INTERACTIVE_MODE = FALSE;
  set_batch_geometry(w, h);
  if (Init_Graphics(WIN_MIN_X, WIN_MIN_Y, WIN_MAX_X, WIN_MAX_Y) != 0)
    return ::testing::AssertionFailure() << "Init_Graphics";
  if (Init_Picture() != 0)
    return ::testing::AssertionFailure() << "Init_Picture";
  const char *message = nullptr;
  if (!Load_Picture(picture.c_str(), &message))
    return ::testing::AssertionFailure() << "Load_Picture " << picture << ": " << message;
  ADAPTION_METHOD = rs.adaption;
  GA_MODE = rs.ga;
  EQUAL_WEIGHT_METHOD = rs.ewm;
  PREDICTION_METHOD = rs.prediction;
  INTERPULATION_METHOD = rs.prediction;
  IPNUM = rs.ipnum;
  // The nearest-sample search goes on ring by ring while a ring reaches into the start
  // node's triangle; over the large empty quadrants of "demo3", whose samples gather on the
  // quadrant borders under adaption methods 1 and 2, such walks visit hundreds of entries
  // and end the default run with the capacity message. The sort scratch takes its size from
  // the first set of the process, so every run here uses the same capacity.
  SET_SIZE = 4000;
  MAX_SAMPLE_POINTS = rs.samples + 40;
  MAX_VD_SIZE = 4 * MAX_SAMPLE_POINTS + 100;
  if (Init_Voronoi() != VOR_OK)
    return ::testing::AssertionFailure() << "Init_Voronoi";
  // The sampling run's start in grid-alignment mode: the four corner pixels are sampled.
  if (GA_MODE) {
    Reset_PBuffer();
    Set_PBuffer_Pixel(X_wtos(PIC_MIN_X), Y_wtos(PIC_MAX_Y), TRUE);
    Set_PBuffer_Pixel(X_wtos(PIC_MAX_X), Y_wtos(PIC_MAX_Y), TRUE);
    Set_PBuffer_Pixel(X_wtos(PIC_MIN_X), Y_wtos(PIC_MIN_Y), TRUE);
    Set_PBuffer_Pixel(X_wtos(PIC_MAX_X), Y_wtos(PIC_MIN_Y), TRUE);
  }
  return ::testing::AssertionSuccess();
}

// The points of the circle generator of the batch run: twenty angles from 15 degrees on.
std::vector<std::array<double, 2>> circle_points()
{
  std::vector<std::array<double, 2>> points;
  for (int level = 15; level < 375; level += 18) {
    double a = level * 6.283185307179586 / 360;
    points.push_back({PIC_MIN_X + (0.5 + 0.4 * std::cos(a)) * PIC_W,
                      PIC_MIN_Y + (0.5 + 0.4 * std::sin(a)) * PIC_H});
  }
  return points;
}

// ---- Invariants of the diagram between insertions ----

double sq_dist(double x1, double y1, double x2, double y2)
{
  double dx = x1 - x2, dy = y1 - y2;
  return dx * dx + dy * dy;
}

bool point_sized(int e)
{
  double r = 1e-6 * std::max(PIC_W, PIC_H);
  return VD[e].d2 <= r * r;
}

bool all_zero(const void *p, size_t n)
{
  const unsigned char *b = static_cast<const unsigned char *>(p);
  return std::all_of(b, b + n, [](unsigned char c) { return c == 0; });
}

// The links, entry 0, and DT. Returns the first fault found, or an empty text.
std::string structure_fault()
{
  std::ostringstream f;
  if (!all_zero(&SP[0], sizeof(Sample)) || !all_zero(&VD[0], sizeof(VorNode)))
    return "entry 0 of SP or VD is not all zeros";
  for (int n = 1; n < NEXT_VD; n++) {
    const VorNode &e = VD[n];
    if (e.type != VD_NODE && e.type != VD_EDGE_POINT) {
      f << "entry " << n << " below NEXT_VD " << NEXT_VD << " is free";
      return f.str();
    }
    if (e.type == VD_EDGE_POINT) {
      int a = e.nv[1], b = e.nv[2];
      if (a <= 0 || a >= NEXT_VD || VD[a].type != VD_NODE || b <= 0 || b >= NEXT_VD) {
        f << "edge point " << n << " has bad nodes " << a << ", " << b;
        return f.str();
      }
      int slot = 0;
      for (int i = 1; i <= 3; i++)
        if (VD[a].nv[i] == b && VD[a].ep[i] == n)
          slot = i;
      if (slot == 0) {
        f << "edge point " << n << " is not in the slot of node " << a << " towards " << b;
        return f.str();
      }
      continue;
    }
    int slots = n <= 4 ? 1 : 3;
    for (int i = 1; i <= 3; i++) {
      int m = e.nv[i];
      if (i > slots) {
        if (m != 0 || e.ep[i] != 0) {
          f << "node at infinity " << n << " uses slot " << i;
          return f.str();
        }
        continue;
      }
      if (m <= 0 || m >= NEXT_VD || VD[m].type != VD_NODE) {
        f << "node " << n << " slot " << i << " links " << m;
        return f.str();
      }
      int back = 0;
      for (int j = 1; j <= 3; j++)
        back += VD[m].nv[j] == n;
      if (back != 1) {
        f << "link " << n << " -> " << m << " is held back " << back << " times";
        return f.str();
      }
      int ep = e.ep[i];
      if (ep != 0 && (ep >= NEXT_VD || VD[ep].type != VD_EDGE_POINT || VD[ep].nv[1] != n ||
                      VD[ep].nv[2] != m)) {
        f << "node " << n << " slot " << i << " holds edge point " << ep << " of nodes "
          << VD[ep].nv[1] << ", " << VD[ep].nv[2];
        return f.str();
      }
    }
  }

  // DT holds exactly the admitted entries, each once, under its weight and index.
  std::map<int, double> filed;
  for (Node *nd = DT->min_node; nd != nullptr; nd = nd->next) {
    int id = nd->element.id;
    if (filed.count(id)) {
      f << "DT holds " << id << " twice";
      return f.str();
    }
    filed[id] = nd->key;
    if (nd->next != nullptr && nd->next->key < nd->key)
      return "DT is out of order";
  }
  for (int n = 5; n < NEXT_VD; n++) {
    const VorNode &e = VD[n];
    bool admitted = !(e.weight < 0.0) && (e.type == VD_EDGE_POINT || In_Picture(e.x, e.y));
    auto it = filed.find(n);
    if (it == filed.end()) {
      if (admitted && !point_sized(n)) {
        f << "entry " << n << " of weight " << e.weight << " is missing in DT";
        return f.str();
      }
      continue;
    }
    if (!admitted) {
      f << "entry " << n << " of weight " << e.weight << " is filed in DT";
      return f.str();
    }
    if (!(it->second == e.weight)) {
      f << "entry " << n << " is filed under " << it->second << " but weighs " << e.weight;
      return f.str();
    }
    filed.erase(it);
  }
  if (!filed.empty()) {
    f << "DT holds " << filed.size() << " ids of no entry, e.g. " << filed.begin()->first;
    return f.str();
  }
  return "";
}

// No sample lies strictly inside the circle of any finite node, and every creator lies on
// it (relative tolerance 1e-9 of d2: the positions are computed in floating point).
std::string empty_circle_fault()
{
  std::ostringstream f;
  for (int n = 5; n < NEXT_VD; n++) {
    const VorNode &e = VD[n];
    if (e.type != VD_NODE)
      continue;
    double tol = 1e-9 * e.d2;
    for (int i = 1; i <= 3; i++) {
      const Sample &c = SP[e.cp[i]];
      if (std::fabs(sq_dist(c.x, c.y, e.x, e.y) - e.d2) > tol) {
        f << "creator " << e.cp[i] << " of node " << n << " is off its circle";
        return f.str();
      }
    }
    for (int s = 1; s < NEXT_SP; s++) {
      if (sq_dist(SP[s].x, SP[s].y, e.x, e.y) < e.d2 - tol) {
        f << "sample " << s << " lies inside the circle of node " << n;
        return f.str();
      }
    }
  }
  return "";
}

using Triangle = std::array<int, 3>;

Triangle sorted_triangle(int a, int b, int c)
{
  Triangle t = {a, b, c};
  std::sort(t.begin(), t.end());
  return t;
}

// A triangle whose circle passes through a fourth sample: the triangulation may choose
// either diagonal there. Triangles with a side below 1e-5 of the picture size count too:
// there the independent triangulation's own floating-point in-circle tests cannot decide.
bool ambiguous(const Triangle &t)
{
  Point c;
  Point p[3];
  for (int i = 0; i < 3; i++)
    Set_Point(&p[i], SP[t[i]].x, SP[t[i]].y);
  double tiny = 1e-5 * std::max(PIC_W, PIC_H);
  for (int i = 0; i < 3; i++)
    if (sq_dist(p[i].x, p[i].y, p[(i + 1) % 3].x, p[(i + 1) % 3].y) < tiny * tiny)
      return true;
  if (Circumcenter(p[0], p[1], p[2], &c) != GEOM_OK)
    return true;  // a flat triangle of collinear samples: only the other side can tell
  double r2 = sq_dist(p[0].x, p[0].y, c.x, c.y);
  for (int s = 1; s < NEXT_SP; s++) {
    if (s == t[0] || s == t[1] || s == t[2])
      continue;
    if (std::fabs(sq_dist(SP[s].x, SP[s].y, c.x, c.y) - r2) <= 1e-9 * r2)
      return true;
  }
  return false;
}

// The triangles of the nodes' creators against those of an independent triangulation of the
// same samples, apart from the choice among cocircular samples.
std::string delaunay_fault()
{
  TempDir dir;
  std::ostringstream pts;
  pts.precision(17);
  for (int s = 1; s < NEXT_SP; s++)
    pts << SP[s].x << " " << SP[s].y << "\n";
  dir.write("points.txt", pts.str());
  const char *script =
      "import sys, numpy\n"
      "from scipy.spatial import Delaunay\n"
      "p = numpy.loadtxt(sys.argv[1]).reshape(-1, 2)\n"
      "for t in Delaunay(p).simplices:\n"
      "    print(*sorted(int(i) + 1 for i in t))\n";
  RunResult r = run_program({python, "-c", script, dir.file("points.txt")}, dir.path());
  if (r.status != 0)
    return "the independent triangulation failed: " + r.err;

  std::set<Triangle> theirs, ours;
  std::istringstream in(r.out);
  int a, b, c;
  while (in >> a >> b >> c)
    theirs.insert(sorted_triangle(a, b, c));
  for (int n = 5; n < NEXT_VD; n++) {
    if (VD[n].type != VD_NODE)
      continue;
    if (!ours.insert(sorted_triangle(VD[n].cp[1], VD[n].cp[2], VD[n].cp[3])).second)
      return "two nodes have the same creators, at " + std::to_string(n);
  }
  std::ostringstream f;
  if (ours.size() != theirs.size()) {
    f << ours.size() << " triangles against " << theirs.size();
    return f.str();
  }
  for (const Triangle &t : ours)
    if (!theirs.count(t) && !ambiguous(t)) {
      f << "triangle " << t[0] << " " << t[1] << " " << t[2] << " is not Delaunay's";
      return f.str();
    }
  for (const Triangle &t : theirs)
    if (!ours.count(t) && !ambiguous(t)) {
      f << "Delaunay's triangle " << t[0] << " " << t[1] << " " << t[2] << " is missing";
      return f.str();
    }
  return "";
}

std::string all_faults()
{
  std::string f = structure_fault();
  if (f.empty())
    f = empty_circle_fault();
  if (f.empty())
    f = delaunay_fault();
  return f;
}

// `count` insertions from DT, the structure checked every `every` of them.
::testing::AssertionResult insert_from_dt(int count, int every)
{
  for (int i = 1; i <= count; i++) {
    if (Add_Vor_Point(FALSE, 0.0, 0.0) != VOR_OK)
      return ::testing::AssertionFailure()
             << "insertion " << i << " failed: '" << Last_Vor_Errmsg() << "'";
    if (i % every == 0) {
      std::string f = structure_fault();
      if (!f.empty())
        return ::testing::AssertionFailure() << "after insertion " << i << ": " << f;
    }
  }
  return ::testing::AssertionSuccess();
}

// The CC0 camera picture converted to a raw PGM file.
std::string camera_pgm(const TempDir &dir)
{
  EXPECT_EQ(write_photographs(dir.path(), {"camera"}), "");
  return dir.file("camera.pgm");
}

class VorInsert : public ::testing::Test {
 protected:
  void TearDown() override { End_Voronoi(); }
};

// ---- The first insertions of the examples ----

TEST_F(VorInsert, FirstSampleOnTheUnitSquareTakesTheCentreAndDeletesBothCentreNodes)
{
  ASSERT_TRUE(start_engine(256, 256, "demo1", RunSettings{}));
  ASSERT_EQ(Add_Vor_Point(FALSE, 0.0, 0.0), VOR_OK) << Last_Vor_Errmsg();
  EXPECT_EQ(NEXT_SP, 10);
  EXPECT_EQ(SP[9].x, 0.5);
  EXPECT_EQ(SP[9].y, 0.5);
  EXPECT_EQ(SP[9].prediction, 0.0);
  EXPECT_EQ(SP[9].delta, C_wtos(SP[9].gray));
  // Nodes 13 and 14 go; the four new nodes lie on the midpoints of the sides, on the
  // border, so no edge crosses it and no edge point is made.
  EXPECT_EQ(NEXT_VD, 17);
  std::set<std::pair<double, double>> places;
  for (int n = 13; n < NEXT_VD; n++) {
    EXPECT_EQ(VD[n].type, VD_NODE);
    EXPECT_EQ(VD[n].cp[1], 9);
    EXPECT_EQ(VD[n].d2, 0.25);
    places.insert({VD[n].x, VD[n].y});
  }
  std::set<std::pair<double, double>> sides = {{0.5, 1.0}, {1.0, 0.5}, {0.5, 0.0}, {0.0, 0.5}};
  EXPECT_EQ(places, sides);
  EXPECT_EQ(all_faults(), "");
}

TEST_F(VorInsert, BatchScreenOf512By256StartsAtTheCentreAndSamplesEdgePoints)
{
  RunSettings rs;
  rs.samples = 200;
  ASSERT_TRUE(start_engine(512, 256, "demo1", rs));
  ASSERT_EQ(Add_Vor_Point(FALSE, 0.0, 0.0), VOR_OK) << Last_Vor_Errmsg();
  EXPECT_EQ(SP[9].x, 0.5);
  EXPECT_EQ(SP[9].y, 0.25);
  EXPECT_EQ(SP[9].prediction, 0.0);

  // Run on until candidates at edge points have been taken; each lies on the border, takes
  // the edge point's prediction and starts at an end of the edge whose circle holds it,
  // the node of the edge point's own slot whenever that one does.
  int edge_point_samples = 0;
  for (int i = 0; i < 150; i++) {
    double key;
    SLelement *el;
    ASSERT_EQ(Read_Max(DT, &key, &el), 1);
    int e = el->id;
    VorNode candidate = VD[e];
    double px, py;
    int v = 0;
    ASSERT_EQ(Find_Farest_Point(&px, &py, &v), VOR_OK);
    if (candidate.type == VD_EDGE_POINT) {
      int w = candidate.nv[1];
      bool inside_w = sq_dist(px, py, VD[w].x, VD[w].y) < VD[w].d2;
      EXPECT_EQ(v, inside_w ? w : candidate.nv[2]);
      EXPECT_LT(sq_dist(px, py, VD[v].x, VD[v].y), VD[v].d2);
    } else {
      EXPECT_EQ(v, e);
    }
    ASSERT_EQ(Add_Vor_Point(FALSE, 0.0, 0.0), VOR_OK) << Last_Vor_Errmsg();
    const Sample &s = SP[NEXT_SP - 1];
    EXPECT_EQ(s.x, candidate.x);
    EXPECT_EQ(s.y, candidate.y);
    EXPECT_EQ(s.prediction, candidate.prediction);
    if (candidate.type == VD_EDGE_POINT) {
      edge_point_samples++;
      // A crossing of a side is computed along the edge, so it can miss the side's line by a
      // rounding, as one on the left side does here.
      const double off = std::min({std::fabs(s.x - PIC_MIN_X), std::fabs(s.x - PIC_MAX_X),
                                   std::fabs(s.y - PIC_MIN_Y), std::fabs(s.y - PIC_MAX_Y)});
      EXPECT_LE(off, 1e-15) << s.x << "," << s.y;
    }
    ASSERT_EQ(structure_fault(), "") << "after insertion " << i + 2;
  }
  EXPECT_GT(edge_point_samples, 0);
  EXPECT_EQ(all_faults(), "");
}

TEST_F(VorInsert, CirclePointsThenSamplesFromDTKeepEveryInvariant)
{
  RunSettings rs;
  rs.samples = 320;
  ASSERT_TRUE(start_engine(256, 256, "demo1", rs));
  for (const auto &p : circle_points()) {
    ASSERT_EQ(Add_Vor_Point(TRUE, p[0], p[1]), VOR_OK) << Last_Vor_Errmsg();
    ASSERT_EQ(structure_fault(), "") << "after the point " << p[0] << "," << p[1];
  }
  ASSERT_EQ(all_faults(), "");
  ASSERT_TRUE(insert_from_dt(300, 1));
  EXPECT_EQ(NEXT_SP, 9 + 320);
  EXPECT_EQ(all_faults(), "");
}

TEST_F(VorInsert, ThousandSamplesWithVarianceAdaption)
{
  RunSettings rs;
  rs.adaption = VARIANCE_ADAPTION;
  rs.samples = 1000;
  ASSERT_TRUE(start_engine(256, 256, "demo1", rs));
  ASSERT_TRUE(insert_from_dt(1000, 10));
  EXPECT_EQ(all_faults(), "");
}

// ---- Given points and capacities ----

TEST_F(VorInsert, GivenPointOnASampleIsRefusedAndAddsNothing)
{
  ASSERT_TRUE(start_engine(256, 256, "demo1", RunSettings{}));
  ASSERT_EQ(Add_Vor_Point(TRUE, 0.5, 0.5), VOR_OK);
  int next_sp = NEXT_SP, next_vd = NEXT_VD;
  EXPECT_EQ(Add_Vor_Point(TRUE, 0.5, 0.5), VOR_ERROR);
  EXPECT_STREQ(Last_Vor_Errmsg(), "ERROR - sample point (0.500000,0.500000) was already taken");
  EXPECT_EQ(NEXT_SP, next_sp);
  EXPECT_EQ(NEXT_VD, next_vd);
  // A picture corner, which rounding puts a hair inside the circle of a node beyond the side.
  EXPECT_EQ(Add_Vor_Point(TRUE, 1.0, 0.0), VOR_ERROR);
  EXPECT_STREQ(Last_Vor_Errmsg(), "ERROR - sample point (1.000000,0.000000) was already taken");
  EXPECT_EQ(NEXT_SP, next_sp);
  EXPECT_EQ(all_faults(), "");

  // On a 200 by 300 picture, after 100 samples, rounding puts the corner (2/3, 1) inside
  // the circle of a node that it does not create; it is refused all the same.
  ASSERT_TRUE(start_engine(200, 300, "demo2", RunSettings{}));
  ASSERT_TRUE(insert_from_dt(100, 100));
  next_sp = NEXT_SP;
  double px = SP[6].x, py = SP[6].y;
  int v = 0;
  Set_Next_Farest_Point(&px, &py, &v);
  ASSERT_NE(v, 0);
  ASSERT_TRUE(VD[v].cp[1] != 6 && VD[v].cp[2] != 6 && VD[v].cp[3] != 6) << "node " << v;
  EXPECT_EQ(Add_Vor_Point(TRUE, px, py), VOR_ERROR);
  EXPECT_STREQ(Last_Vor_Errmsg(), "ERROR - sample point (0.666667,1.000000) was already taken");
  EXPECT_EQ(NEXT_SP, next_sp);
}

TEST_F(VorInsert, EmptyDTEndsTheInsertion)
{
  ASSERT_TRUE(start_engine(256, 256, "demo1", RunSettings{}));
  Clear_List(DT);
  EXPECT_EQ(Add_Vor_Point(FALSE, 0.0, 0.0), VOR_ERROR);
  EXPECT_STREQ(Last_Vor_Errmsg(), "No more nodes in DT !!!");
  EXPECT_EQ(NEXT_SP, 9);
}

// Capacities too small for the first insertion at the centre, each with its message: the
// store's, and the work sets' when they cannot get the memory to grow. Sets that can grow take
// the insertion through.
TEST_F(VorInsert, ExhaustedCapacitiesNameTheirStoreAndSwitch)
{
  struct Case {
    int w, h, sp, vd, set;
    const char *message;
  };
  // On the 512 by 256 screen the four new nodes at 15 to 18 have edges across the border.
  const Case cases[] = {
      {256, 256, 9, 100, 100, "ERROR - SP structure too small"},
      {256, 256, 20, 16, 100, "ERROR - VD structure too small  (use -D switch to enlarge it) "},
      {256, 256, 20, 100, 3, "ERROR - set NV too small ! (use -setsize switch) "},
      {512, 256, 20, 19, 100,
       "ERROR - VD too small while searching edge points (use -D switch to enlarge it) "},
      {512, 256, 20, 100, 4, "ERROR - Set NEP too small (use -setsize switch) "},
  };
  for (const Case &c : cases) {
    ASSERT_TRUE(start_engine(c.w, c.h, "demo1", RunSettings{}));
    ASSERT_EQ(Init_DB(c.sp, c.vd, c.set), VOR_OK);
    refuse_allocation = true;
    EXPECT_EQ(Add_Vor_Point(FALSE, 0.0, 0.0), VOR_ERROR);
    refuse_allocation = false;
    EXPECT_STREQ(Last_Vor_Errmsg(), c.message);
    if (c.set < 100) {
      ASSERT_EQ(Init_DB(c.sp, c.vd, c.set), VOR_OK);
      EXPECT_EQ(Add_Vor_Point(FALSE, 0.0, 0.0), VOR_OK) << c.message;
    }
  }
}

// ---- Edge points ----

// Places scratch entries above NEXT_VD and clips the segment between them.
struct ClipCase {
  double x1, y1, x2, y2;
  int epnum;
  double ex0, ey0, ex1, ey1;
};

TEST_F(VorInsert, EdgePointsAreTheBorderCrossingsNearerTheFirstEndFirst)
{
  ASSERT_TRUE(start_engine(256, 256, "demo1", RunSettings{}));
  const ClipCase cases[] = {
      {0.5, 0.5, 0.5, 3.0, 1, 0.5, 1.0, 0, 0},        // inside to above: the top side
      {0.5, 0.5, -1.0, 1.5, 1, 0.0, 0.8333333333333334, 0, 0},  // into zone 13: the left side
      {0.25, 0.5, -0.5, 1.25, 1, 0.0, 0.75, 0, 0},    // into zone 13, across the left side
      {-0.5, 0.5, 0.5, 1.5, 2, 0.0, 1.0, 0.0, 1.0},   // through the corner: two at one place
      // Ends beyond opposite sides: both crossings, the one nearer the first end first.
      {0.5, -1.0, 0.5, 2.0, 2, 0.5, 0.0, 0.5, 1.0},   // zones 21 to 23: top found, swapped
      {0.5, 2.0, 0.5, -1.0, 2, 0.5, 1.0, 0.5, 0.0},   // zones 23 to 21: top found and nearer
      {-1.0, 0.5, 2.0, 0.5, 2, 0.0, 0.5, 1.0, 0.5},   // zones 12 to 32: right found, swapped
      {2.0, 0.5, -1.0, 0.5, 2, 1.0, 0.5, 0.0, 0.5},   // zones 32 to 12: right found and nearer
      // Ends in opposite corner zones: whichever two sides the segment crosses.
      {-0.5, 1.25, 1.5, -0.25, 2, 0.0, 0.875, 1.0, 0.125},  // zones 13 to 31: left and right
      {-0.2, -2.0, 1.2, 3.0, 2, 0.36, 0.0, 0.64, 1.0},      // zones 11 to 33: bottom and top
      {1.2, 3.0, -0.2, -2.0, 2, 0.64, 1.0, 0.36, 0.0},      // zones 33 to 11: top and bottom
      {-0.5, 3.0, 3.0, -0.5, 0, 0, 0, 0, 0},          // zones 13 to 31 past the corner
      {-0.5, 1.5, 1.5, 1.5, 0, 0, 0, 0, 0},           // zones 13 to 33, all above
      {0.0, 2.0, 0.5, 0.5, 0, 0, 0, 0, 0},            // an end on the line of a bound
      {0.2, 0.2, 0.7, 0.6, 0, 0, 0, 0, 0},            // both inside
      {1.25, 0.5, 0.5, 1.25, 2, 1.0, 0.75, 0.75, 1.0},  // top found first, nearer the end
      {0.5, 1.25, 1.25, 0.5, 2, 0.75, 1.0, 1.0, 0.75},  // top found first and nearer
  };
  const int a = NEXT_VD, b = NEXT_VD + 1;
  for (const ClipCase &c : cases) {
    VD[a].x = c.x1;
    VD[a].y = c.y1;
    VD[b].x = c.x2;
    VD[b].y = c.y2;
    int epnum = -1;
    Point ep[2] = {{-9, -9}, {-9, -9}};
    EXPECT_EQ(Calculate_Edge_Points(a, b, &epnum, ep), VOR_OK);
    EXPECT_EQ(epnum, c.epnum) << c.x1 << "," << c.y1 << " - " << c.x2 << "," << c.y2;
    if (epnum >= 1) {
      EXPECT_NEAR(ep[0].x, c.ex0, 1e-12);
      EXPECT_NEAR(ep[0].y, c.ey0, 1e-12);
    }
    if (epnum == 2) {
      EXPECT_NEAR(ep[1].x, c.ex1, 1e-12);
      EXPECT_NEAR(ep[1].y, c.ey1, 1e-12);
    }
  }
}

// ---- Weights ----

class VorWeights : public VorInsert {
 protected:
  void SetUp() override
  {
    ASSERT_TRUE(start_engine(256, 256, "demo1", RunSettings{}));
    ASSERT_EQ(Add_Vor_Point(FALSE, 0.0, 0.0), VOR_OK);
  }

  // A scratch node above NEXT_VD with the given creators, or an edge point when c3 is 0.
  int scratch_entry(int c1, int c2, int c3, double d2)
  {
    int n = NEXT_VD;
    VD[n].type = c3 == 0 ? VD_EDGE_POINT : VD_NODE;
    VD[n].cp[1] = c1;
    VD[n].cp[2] = c2;
    VD[n].cp[3] = c3;
    VD[n].d2 = d2;
    return n;
  }
};

TEST_F(VorWeights, CreatorStatisticsAndAdaptionMethods)
{
  // Samples 1 to 4 get chosen greys and places.
  double greys[5] = {0, 0.0, 1.0, 0.0, 0.5};
  for (int s = 1; s <= 4; s++)
    SP[s].gray = greys[s];
  SP[1].x = 0.0, SP[1].y = 0.0;
  SP[2].x = 0.5, SP[2].y = 0.0;
  SP[3].x = 0.0, SP[3].y = 0.25;

  int ep = scratch_entry(1, 2, 0, 0.0004);
  EXPECT_EQ(average(ep), 0.5);
  EXPECT_EQ(variance(ep), 0.25);
  EXPECT_EQ(deriative(ep), 2.0);
  EXPECT_EQ(samples_distance(1, 2), 0.5);

  int node = scratch_entry(1, 2, 3, 0.0004);
  EXPECT_DOUBLE_EQ(variance(node), 2.0 / 9.0);
  EXPECT_EQ(deriative(node), 2.0);  // the pair 1-2; 3-1 is flat, 2-3 longer
  Variance_Adaption(node);
  EXPECT_DOUBLE_EQ(VD[node].weight, 0.0004 * std::log(500.0 * 2.0 / 9.0 + 1.01));

  int flat = scratch_entry(1, 3, 4, 0.0004);
  SP[4].gray = 0.0;
  Variance_Adaption(flat);
  EXPECT_EQ(VD[flat].weight, 0.0004 * std::log(1.01));
  Deriative_Adaption(flat);
  EXPECT_EQ(VD[flat].weight, 0.05 * 0.0004);
  No_Adaption(flat);
  EXPECT_EQ(VD[flat].weight, 0.0004);

  // delta -12 and d2 0.0004: 12 x 0.02 / 256.
  SP[NEXT_SP - 1].delta = -12;
  Predictive_Adaption(flat);
  EXPECT_DOUBLE_EQ(VD[flat].weight, 0.0009375);
}

TEST_F(VorWeights, CalculateWeightPredictsAndAppliesTheMethodOrGridAlignment)
{
  int node = NEXT_VD - 1;  // a node of the first insertion, on the border
  double d2 = VD[node].d2;
  int column = X_wtos(VD[node].x), row = Y_wtos(VD[node].y);
  for (int method : {0, 7, -1}) {
    ADAPTION_METHOD = method;
    VD[node].weight = -5.0;
    EXPECT_EQ(Calculate_Weight(node, nullptr), VOR_OK);
    EXPECT_EQ(VD[node].weight, d2) << method;
  }
  double expected_prediction = 0.0;
  Clear_Set(TMP);
  ASSERT_EQ(Find_Closest_Samples(node, IPNUM, TMP), 1);
  Restore_Pixel(column, row, FALSE, TMP, &expected_prediction);
  EXPECT_EQ(VD[node].prediction, expected_prediction);

  // Grid alignment: a sampled pixel with three sampled neighbours, then with none.
  GA_MODE = TRUE;
  Reset_PBuffer();
  int cx = 128, cy = 100;
  VD[node].x = X_stow(cx);
  VD[node].y = Y_stow(cy);
  Set_PBuffer_Pixel(cx, cy, TRUE);
  EXPECT_EQ(Calculate_Weight(node, nullptr), VOR_OK);
  EXPECT_EQ(VD[node].weight, 0.0);
  EXPECT_TRUE(std::signbit(VD[node].weight));
  EXPECT_EQ(Insert_Node_To_DT(node, nullptr), VOR_OK);
  for (int d : {-1, 0, 1})
    Set_PBuffer_Pixel(cx + d, cy - 1, TRUE);
  EXPECT_EQ(Calculate_Weight(node, nullptr), VOR_OK);
  EXPECT_EQ(VD[node].weight, -3.0);
  Set_PBuffer_Pixel(cx, cy, FALSE);
  ADAPTION_METHOD = DERIATIVE_ADAPTION;
  EXPECT_EQ(Calculate_Weight(node, nullptr), VOR_OK);
  EXPECT_EQ(VD[node].weight, ((19.0 * deriative(node) + 1.0) * 0.05) * d2);
  GA_MODE = FALSE;
}

// ---- Long runs of every adaption method, with and without grid alignment ----

struct LongRun {
  const char *picture;  // a built-in name, or "camera" for the photograph
  int adaption;
  boolean ga;
  int ewm;
  int prediction = 1;
  int ipnum = 1;
};

void PrintTo(const LongRun &r, std::ostream *os)
{
  *os << r.picture << " adaption " << r.adaption << (r.ga ? " grid" : "") << " ewm " << r.ewm
      << " prediction " << r.prediction << " ipnum " << r.ipnum;
}

class VorLongRuns : public VorInsert, public ::testing::WithParamInterface<LongRun> {};

TEST_P(VorLongRuns, KeepEveryInvariant)
{
  const LongRun &lr = GetParam();
  TempDir dir;
  std::string picture = lr.picture;
  int w = 256, h = 256;
  if (picture == "camera") {
    picture = camera_pgm(dir);
    w = h = 512;
  }
  RunSettings rs;
  rs.adaption = lr.adaption;
  rs.ga = lr.ga;
  rs.ewm = lr.ewm;
  rs.prediction = lr.prediction;
  rs.ipnum = lr.ipnum;
  rs.samples = 2500;
  ASSERT_TRUE(start_engine(w, h, picture, rs));
  ASSERT_TRUE(insert_from_dt(rs.samples, 250));
  EXPECT_EQ(all_faults(), "");
}

std::vector<LongRun> long_runs()
{
  std::vector<LongRun> runs;
  for (const char *picture : {"demo1", "demo2", "demo3", "camera"})
    for (int adaption = 0; adaption <= 3; adaption++)
      for (boolean ga : {FALSE, TRUE})
        runs.push_back({picture, adaption, ga, EWM_FIFO});
  // Predictive adaption with LIFO retrieval drives samples towards the picture corners.
  runs.push_back({"demo1", PREDICTIVE_ADAPTION, FALSE, EWM_LIFO});
  runs.push_back({"demo3", PREDICTIVE_ADAPTION, FALSE, EWM_LIFO});
  // Predictions by the least-squares plane and by back diffusion from several samples.
  runs.push_back({"camera", PREDICTIVE_ADAPTION, FALSE, EWM_RANDOM, 9, 4});
  runs.push_back({"demo2", VARIANCE_ADAPTION, TRUE, EWM_FIFO, 5, 3});
  return runs;
}

INSTANTIATE_TEST_SUITE_P(Pictures, VorLongRuns, ::testing::ValuesIn(long_runs()),
                         [](const ::testing::TestParamInfo<LongRun> &param_info) {
                           return std::string(param_info.param.picture) + "_A" +
                                  std::to_string(param_info.param.adaption) +
                                  (param_info.param.ga ? "_grid" : "") + "_ewm" +
                                  std::to_string(param_info.param.ewm) + "_P" +
                                  std::to_string(param_info.param.prediction) + "_N" +
                                  std::to_string(param_info.param.ipnum);
                         });

// ---- The batch program ----

// Every sampling approach, the circle points among them, samples "demo1" to the end.
TEST(VorInsertBatch, EveryApproachSamplesToTheEnd)
{
  for (int approach = 1; approach <= 6; approach++) {
    TempDir dir;
    RunResult r = run_korvindo({"-i", "demo1", "-A", std::to_string(approach), "-a", "1",
                                "-S", "1000", "-SD", "1000", "-ospr"},
                               dir.path());
    EXPECT_EQ(r.out.find("ERROR"), std::string::npos) << "approach " << approach << r.out;
    EXPECT_NE(r.out.find("Restoring...\n"), std::string::npos) << "approach " << approach;
  }
}

}  // namespace
