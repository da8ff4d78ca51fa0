// The sample and diagram store, its start diagram, the diagram links and cluster walks, and
// the nearest-sample search on the start diagram; the store's files: the digitization
// database (also those of real runs), the transfer file and the lists, and their writers on a
// full disk.
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "demo1_engine.h"
#include "engine_store_fixture.h"
#include "memory_refusal.h"
#include "photographs.h"
#include "restore.h"
#include "run.h"

namespace {

std::vector<int> elements(Set *s)
{
  return std::vector<int>(s->elements, s->elements + s->number_of_elements);
}

// Ids of DT from the maximum end down, with their keys.
std::vector<int> dt_ids_from_max(std::vector<double> *keys)
{
  std::vector<int> ids;
  for (Node *n = DT->max_node; n != NULL; n = n->prev) {
    ids.push_back(n->element.id);
    keys->push_back(n->key);
  }
  return ids;
}

template <typename T>
bool all_zero(const T &record)
{
  T zero;
  std::memset(static_cast<void *>(&zero), 0, sizeof zero);
  return std::memcmp(&record, &zero, sizeof zero) == 0;
}

struct SetGuard {
  Set *set;
  explicit SetGuard(int size) : set(Alloc_Set(size)) {}
  ~SetGuard() { Free_Set(set); }
};

}  // namespace

TEST_F(EngineStore, StartDiagramPlacesAndCounts)
{
  EXPECT_EQ(NEXT_SP, 9);
  EXPECT_EQ(NEXT_VD, 15);
  int sp = 0, vd = 0;
  Vor_DB_Details(&sp, &vd);
  EXPECT_EQ(sp, 8);
  EXPECT_EQ(vd, 14);

  const double d = 0.015;
  struct Place { int sp; double x, y; };
  for (const Place &p : {Place{1, -d, 1 + d}, {2, 1 + d, 1 + d}, {3, 1 + d, -d}, {4, -d, -d},
                         {5, 0, 1}, {6, 1, 1}, {7, 1, 0}, {8, 0, 0}}) {
    EXPECT_DOUBLE_EQ(SP[p.sp].x, p.x) << p.sp;
    EXPECT_DOUBLE_EQ(SP[p.sp].y, p.y) << p.sp;
    EXPECT_EQ(SP[p.sp].prediction, 0.0) << p.sp;
    EXPECT_EQ(SP[p.sp].delta, C_wtos(SP[p.sp].gray)) << p.sp;
  }
  // Outside points read the nearest corner's pixel.
  EXPECT_EQ(SP[1].gray, ramp_gray(0, 0));
  EXPECT_EQ(SP[3].gray, ramp_gray(255, 255));

  struct NodeCase { int vd; double x, y; int cp[3], nv[3]; };
  const NodeCase nodes[] = {
      {1, 0.5, 2500, {1, 2, 0}, {6, 0, 0}},       {2, 2500, 0.5, {2, 3, 0}, {7, 0, 0}},
      {3, 0.5, -2500, {3, 4, 0}, {10, 0, 0}},     {4, -2500, 0.5, {4, 1, 0}, {11, 0, 0}},
      {5, 0.5, 1.515, {1, 5, 6}, {12, 6, 13}},    {6, 0.5, 1.515, {5, 6, 2}, {1, 5, 7}},
      {7, 1.515, 0.5, {2, 6, 7}, {6, 2, 8}},      {8, 1.515, 0.5, {6, 7, 3}, {14, 7, 9}},
      {9, 0.5, -0.515, {3, 7, 8}, {8, 14, 10}},   {10, 0.5, -0.515, {7, 8, 4}, {9, 3, 11}},
      {11, -0.515, 0.5, {4, 8, 5}, {4, 10, 12}},  {12, -0.515, 0.5, {8, 5, 1}, {11, 13, 5}},
      {13, 0.5, 0.5, {5, 6, 8}, {12, 14, 5}},     {14, 0.5, 0.5, {6, 7, 8}, {13, 9, 8}}};
  for (const NodeCase &n : nodes) {
    const VorNode &e = VD[n.vd];
    EXPECT_EQ(e.type, VD_NODE) << n.vd;
    EXPECT_NEAR(e.x, n.x, 1e-12) << n.vd;
    EXPECT_NEAR(e.y, n.y, 1e-12) << n.vd;
    for (int i = 0; i < 3; i++) {
      EXPECT_EQ(e.cp[i + 1], n.cp[i]) << n.vd;
      EXPECT_EQ(e.nv[i + 1], n.nv[i]) << n.vd;
      EXPECT_EQ(e.ep[i + 1], 0) << n.vd;
    }
    EXPECT_EQ(e.cp[0] | e.nv[0] | e.ep[0], 0) << n.vd;
    EXPECT_EQ(e.weight, e.d2) << n.vd;
    EXPECT_EQ(e.prediction, 0.0) << n.vd;
    EXPECT_EQ(e.pf, FALSE) << n.vd;
    if (n.vd <= 4) {
      EXPECT_EQ(e.d2, INFINITE) << n.vd;  // INFINITE itself, not its square
    } else {
      double dx = e.x - SP[e.cp[1]].x, dy = e.y - SP[e.cp[1]].y;
      EXPECT_EQ(e.d2, dx * dx + dy * dy) << n.vd;
    }
  }
  EXPECT_EQ(VD[13].d2, 0.5);
  EXPECT_EQ(VD[14].d2, 0.5);
}

TEST_F(EngineStore, StartDiagramLinksAreSymmetric)
{
  for (int node = 1; node <= 14; node++) {
    for (int i = 1; i <= 3; i++) {
      int nbr = VD[node].nv[i];
      if (nbr == 0)
        continue;
      int j = Find_Index_In_Neighbour(nbr, node);
      ASSERT_NE(j, 0) << node << " -> " << nbr;
      EXPECT_EQ(VD[nbr].nv[j], node);
    }
  }
  EXPECT_EQ(Find_Index_In_Neighbour(13, 7), 0);  // not linked
}

TEST_F(EngineStore, CandidateListHoldsTheTwoCentreNodesUnderEqualKeys)
{
  std::vector<double> keys;
  EXPECT_EQ(dt_ids_from_max(&keys), (std::vector<int>{13, 14}));  // first filed nearest max
  EXPECT_EQ(keys, (std::vector<double>{0.5, 0.5}));
  // A reset files them afresh, not twice.
  ASSERT_EQ(Reset_DB(), VOR_OK);
  keys.clear();
  EXPECT_EQ(dt_ids_from_max(&keys), (std::vector<int>{13, 14}));
}

TEST_F(EngineStore, EntryZeroStaysAllZeros)
{
  EXPECT_TRUE(all_zero(SP[0]));
  EXPECT_TRUE(all_zero(VD[0]));
  Add_SP_Point(0.3, 0.3, 0.2);
  Add_VD_Node(0.3, 0.4, 9, 5, 6, 13, 0, 0, 0, 0, 0);
  Copy_VD_Entry(14, 15);
  ASSERT_EQ(Reset_DB(), VOR_OK);
  EXPECT_TRUE(all_zero(SP[0]));
  EXPECT_TRUE(all_zero(VD[0]));
}

TEST_F(EngineStore, FullArraysRefuseWithoutWriting)
{
  ASSERT_EQ(Init_DB(12, 18, SET_SIZE), VOR_OK);
  EXPECT_EQ(Add_SP_Point(0.1, 0.1, 0.0), VOR_OK);
  EXPECT_EQ(Add_SP_Point(0.2, 0.2, 0.0), VOR_OK);
  EXPECT_EQ(Add_SP_Point(0.3, 0.3, 0.0), VOR_OK);  // entry 11, the last
  EXPECT_EQ(NEXT_SP, 12);
  EXPECT_EQ(Add_SP_Point(0.4, 0.4, 0.0), VOR_ERROR);
  EXPECT_EQ(NEXT_SP, 12);
  EXPECT_EQ(SP[11].x, 0.3);

  EXPECT_EQ(Add_VD_Node(0.1, 0.1, 9, 5, 6, 0, 0, 0, 0, 0, 0), VOR_OK);
  EXPECT_EQ(Add_VD_Edge_Point(0.0, 0.5, 8, 5, 11, 12), VOR_OK);
  EXPECT_EQ(Add_VD_Node(0.2, 0.2, 9, 5, 6, 0, 0, 0, 0, 0, 0), VOR_OK);  // entry 17, the last
  EXPECT_EQ(Add_VD_Node(0.3, 0.3, 9, 5, 6, 0, 0, 0, 0, 0, 0), VOR_ERROR);
  EXPECT_EQ(Add_VD_Edge_Point(0.0, 0.3, 8, 5, 11, 12), VOR_ERROR);
  EXPECT_EQ(NEXT_VD, 18);
  EXPECT_EQ(VD[17].x, 0.2);

  // Capacities too small for the start diagram are refused.
  EXPECT_EQ(Init_DB(8, 15, SET_SIZE), VOR_ERROR);
  EXPECT_EQ(Init_DB(9, 14, SET_SIZE), VOR_ERROR);
  EXPECT_EQ(SP, nullptr);
}

TEST_F(EngineStore, ReleasedStoreRefusesResetWithItsMessage)
{
  End_Voronoi();
  EXPECT_EQ(Reset_DB(), VOR_ERROR);
  EXPECT_STREQ(Last_Vor_Errmsg(), "ERROR - store could not be reset");
  int sp = -1, vd = -1;
  Vor_DB_Details(&sp, &vd);  // nothing in use any more
  EXPECT_EQ(sp, 0);
  EXPECT_EQ(vd, 0);
  EXPECT_EQ(SP, nullptr);
  EXPECT_EQ(VD, nullptr);
  EXPECT_EQ(DT, nullptr);
  EXPECT_EQ(TMP, nullptr);
}

TEST_F(EngineStore, EdgePointEntryAndFilingRules)
{
  ASSERT_EQ(Add_VD_Edge_Point(0.0, 0.5, 8, 5, 11, 12), VOR_OK);
  const VorNode &e = VD[15];
  EXPECT_EQ(e.type, VD_EDGE_POINT);
  EXPECT_EQ(e.cp[1], 8);
  EXPECT_EQ(e.cp[2], 5);
  EXPECT_EQ(e.cp[3], 0);
  EXPECT_EQ(e.nv[1], 11);
  EXPECT_EQ(e.nv[2], 12);
  EXPECT_EQ(e.nv[3], 0);
  for (int i = 0; i < 4; i++)
    EXPECT_EQ(e.ep[i], 0);
  EXPECT_EQ(e.d2, 0.25);
  EXPECT_EQ(e.weight, 0.25);

  std::vector<double> keys;
  auto filed = [&keys](int id) {
    keys.clear();
    std::vector<int> ids = dt_ids_from_max(&keys);
    for (int i : ids)
      if (i == id)
        return true;
    return false;
  };
  // Outside the picture: a node is not filed, an edge point is.
  ASSERT_EQ(Add_VD_Node(-0.1, 0.5, 9, 5, 6, 0, 0, 0, 0, 0, 0), VOR_OK);  // 16
  EXPECT_EQ(Insert_Node_To_DT(16, NULL), VOR_OK);
  EXPECT_FALSE(filed(16));
  ASSERT_EQ(Add_VD_Edge_Point(-0.1, 0.5, 8, 5, 11, 12), VOR_OK);  // 17
  EXPECT_EQ(Insert_Edge_Point_To_DT(17, NULL), VOR_OK);
  EXPECT_TRUE(filed(17));
  // Minus zero is filed, a negative weight is not; the border counts as inside.
  ASSERT_EQ(Add_VD_Node(1.0, 1.0, 9, 5, 6, 0, 0, 0, 0, 0, 0), VOR_OK);  // 18
  Update_Node_Weight(18, -0.0);
  EXPECT_EQ(Insert_Node_To_DT(18, NULL), VOR_OK);
  EXPECT_TRUE(filed(18));
  ASSERT_EQ(Add_VD_Node(0.5, 0.25, 9, 5, 6, 0, 0, 0, 0, 0, 0), VOR_OK);  // 19
  Update_Node_Weight(19, -3.0);
  EXPECT_EQ(Insert_Node_To_DT(19, NULL), VOR_OK);
  EXPECT_FALSE(filed(19));
  ASSERT_EQ(Add_VD_Edge_Point(1.0, 0.5, 8, 5, 11, 12), VOR_OK);  // 20
  Update_Node_Weight(20, -1.0);
  EXPECT_EQ(Insert_Edge_Point_To_DT(20, NULL), VOR_OK);
  EXPECT_FALSE(filed(20));
}

TEST_F(EngineStore, UpdateGraysReadsTheCornersAndLastDeltaIsTheLowerLeftOne)
{
  EXPECT_EQ(Last_SP_Delta(), C_wtos(ramp_gray(0, 255)));
  for (int j = 0; j < PICTURE_SIZE_Y; j++)
    for (int i = 0; i < PICTURE_SIZE_X; i++)
      Set_Pixel_Gray_Level(the_picture, i, j, 1.0 - ramp_gray(i, j));
  const double outside[5] = {0, SP[1].gray, SP[2].gray, SP[3].gray, SP[4].gray};
  const int delta8 = SP[8].delta;
  Update_Grays();
  for (int i = 1; i <= 4; i++)
    EXPECT_EQ(SP[i].gray, outside[i]) << i;
  EXPECT_EQ(SP[5].gray, 1.0 - ramp_gray(0, 0));
  EXPECT_EQ(SP[6].gray, 1.0 - ramp_gray(255, 0));
  EXPECT_EQ(SP[7].gray, 1.0 - ramp_gray(255, 255));
  EXPECT_EQ(SP[8].gray, 1.0 - ramp_gray(0, 255));
  EXPECT_EQ(SP[8].delta, delta8);  // deltas stay
}

TEST_F(EngineStore, EntryAccessors)
{
  Copy_VD_Entry(13, 15);
  EXPECT_EQ(std::memcmp(&VD[15], &VD[13], sizeof(VorNode)), 0);
  VD[15].prediction = 0.7;
  Clear_VD_Entry(15);
  EXPECT_EQ(VD[15].type, VD_UNUSED);
  EXPECT_EQ(VD[15].x, 0.0);
  EXPECT_EQ(VD[15].cp[1] | VD[15].nv[1] | VD[15].ep[1], 0);
  EXPECT_EQ(VD[15].d2, 0.0);
  EXPECT_EQ(VD[15].prediction, 0.7);  // left
  double x = 0, y = 0;
  Get_Node_Coordintes(7, &x, &y);
  EXPECT_EQ(x, VD[7].x);
  EXPECT_EQ(y, VD[7].y);
}

TEST_F(EngineStore, LinkUpdatesChangeOnlyTheFirstMatchingSlot)
{
  VD[15] = VD[13];
  VD[15].nv[1] = 9;
  VD[15].nv[2] = 9;
  Update_Neighbours(15, 9, 4);
  EXPECT_EQ(VD[15].nv[1], 4);
  EXPECT_EQ(VD[15].nv[2], 9);
  Update_Neighbours(15, 77, 3);  // not held: nothing
  EXPECT_EQ(VD[15].nv[1], 4);
  EXPECT_EQ(VD[15].nv[2], 9);
  EXPECT_EQ(VD[15].nv[3], 5);
  Update_Neighbours(0, 0, 3);  // the empty entry stays empty
  EXPECT_TRUE(all_zero(VD[0]));
  VD[15].ep[2] = 20;
  Update_Edge_Point(15, 20, 21);
  EXPECT_EQ(VD[15].ep[2], 21);
  Update_Edge_Point(0, 0, 21);
  EXPECT_TRUE(all_zero(VD[0]));
}

TEST_F(EngineStore, SamePlaceIsExact)
{
  EXPECT_TRUE(Same_Place(13, 14));
  EXPECT_TRUE(Same_Place(11, 12));
  EXPECT_FALSE(Same_Place(12, 13));
  VD[15] = VD[14];
  VD[15].y = std::nextafter(VD[15].y, 1.0);
  EXPECT_FALSE(Same_Place(14, 15));
}

TEST_F(EngineStore, GetCreatorsAndNeighbours)
{
  SetGuard s(SET_SIZE);
  EXPECT_EQ(Get_Neighbours(1, s.set), VOR_OK);  // a node at infinity: one neighbour
  EXPECT_EQ(elements(s.set), (std::vector<int>{6}));
  Clear_Set(s.set);
  EXPECT_EQ(Get_Neighbours(6, s.set), VOR_OK);  // node 1 at infinity left out
  EXPECT_EQ(elements(s.set), (std::vector<int>{5, 7}));
  Clear_Set(s.set);
  EXPECT_EQ(Get_Creators(1, s.set), VOR_OK);
  EXPECT_EQ(Get_Creators(5, s.set), VOR_OK);  // not cleared, no repetition
  EXPECT_EQ(elements(s.set), (std::vector<int>{1, 2, 5, 6}));
  SetGuard small(2);  // grows
  EXPECT_EQ(Get_Creators(13, small.set), VOR_OK);
  EXPECT_EQ(elements(small.set), (std::vector<int>{5, 6, 8}));
  SetGuard full(2);  // cannot grow
  refuse_allocation = true;
  EXPECT_EQ(Get_Creators(13, full.set), VOR_ERROR);
  refuse_allocation = false;
  EXPECT_EQ(elements(full.set), (std::vector<int>{5, 6}));
}

TEST_F(EngineStore, FindCreatorsWalksTheWholeCluster)
{
  SetGuard s(SET_SIZE);
  EXPECT_EQ(Find_Creators(13, s.set), VOR_OK);
  EXPECT_EQ(elements(s.set), (std::vector<int>{5, 6, 8, 7}));
  Clear_Set(s.set);
  EXPECT_EQ(Find_Creators(14, s.set), VOR_OK);
  EXPECT_EQ(elements(s.set), (std::vector<int>{6, 7, 8, 5}));
  Clear_Set(s.set);
  EXPECT_EQ(Find_Neighbours(13, s.set), VOR_OK);
  EXPECT_EQ(elements(s.set), (std::vector<int>{12, 14, 5, 13, 9, 8}));
  // A node alone at its place gives its own creators.
  VD[15] = VD[13];
  VD[15].x = 0.25;
  Clear_Set(s.set);
  EXPECT_EQ(Find_Creators(15, s.set), VOR_OK);
  EXPECT_EQ(elements(s.set), (std::vector<int>{5, 6, 8}));
}

// The sets of the walks grow as they fill; only a set that cannot get the memory to grow
// ends a walk, with that set's message.
TEST_F(EngineStore, FindCreatorsReportsWhichSetCouldNotGrow)
{
  SetGuard small(3);
  refuse_allocation = true;
  EXPECT_EQ(Find_Creators(13, small.set), VOR_ERROR);
  EXPECT_STREQ(Last_Vor_Errmsg(),
               "ERROR - target set in Find_Creators is too small (use -setsize switch) ");
  EXPECT_EQ(elements(small.set), (std::vector<int>{5, 6, 8}));
  EXPECT_EQ(Find_Neighbours(13, small.set), VOR_ERROR);
  EXPECT_STREQ(Last_Vor_Errmsg(),
               "ERROR - target set in Find_Neighbours is too small (use -setsize switch) ");
  refuse_allocation = false;
  Clear_Set(small.set);
  EXPECT_EQ(Find_Creators(13, small.set), VOR_OK);
  EXPECT_EQ(elements(small.set), (std::vector<int>{5, 6, 8, 7}));

  SetGuard target(SET_SIZE);
  ASSERT_EQ(Init_DB(MAX_SAMPLE_POINTS, MAX_VD_SIZE, 1), VOR_OK);  // work sets of one
  refuse_allocation = true;
  EXPECT_EQ(Find_Creators(13, target.set), VOR_ERROR);
  EXPECT_STREQ(Last_Vor_Errmsg(), "ERROR - CHECKED set too small (use -setsize switch) ");
  refuse_allocation = false;
  Clear_Set(target.set);
  EXPECT_EQ(Find_Creators(13, target.set), VOR_OK);
  EXPECT_EQ(elements(target.set), (std::vector<int>{5, 6, 8, 7}));
  ASSERT_EQ(Init_DB(MAX_SAMPLE_POINTS, MAX_VD_SIZE, 0), VOR_OK);  // work sets of none
  refuse_allocation = true;
  EXPECT_EQ(Find_Creators(13, target.set), VOR_ERROR);
  EXPECT_STREQ(Last_Vor_Errmsg(), "ERROR - set NEXT too small ! (use -setsize switch) ");
  refuse_allocation = false;
}

TEST_F(EngineStore, ClosestSamplesOfTheCentreNode)
{
  SetGuard s(SET_SIZE);
  ASSERT_EQ(Find_Closest_Samples(13, 1, s.set), VOR_OK);
  EXPECT_EQ(elements(s.set), (std::vector<int>{5, 6, 8, 1, 7, 4, 3, 2}));
  // Two passes: the start node, ring 12, 14, 5 (14 lies on a side of 13's triangle), then
  // ring 11, 9, 8, 6 with nothing inside.
  EXPECT_EQ(elements(CHECKED), (std::vector<int>{13, 12, 14, 5, 11, 9, 8, 6}));
  EXPECT_EQ(In_Triangle_Of_Node(14, 13), TRUE);
  EXPECT_EQ(In_Triangle_Of_Node(12, 13), FALSE);
}

TEST_F(EngineStore, EntryZeroAtACornerOfTheTriangleExtendsTheWalk)
{
  // Node 12's triangle has SP8 at (0, 0) as a corner. The third ring takes entry 0 from
  // node 4 at infinity; it lies at that corner, so a fourth pass follows and adds node 2.
  SetGuard s(SET_SIZE);
  ASSERT_EQ(Find_Closest_Samples(12, 4, s.set), VOR_OK);
  EXPECT_EQ(elements(CHECKED),
            (std::vector<int>{12, 11, 13, 5, 4, 10, 14, 6, 0, 9, 3, 8, 1, 7, 2}));
  EXPECT_EQ(elements(s.set), (std::vector<int>{8, 5, 1, 4, 6, 7, 2, 3}));
}

TEST_F(EngineStore, ClosestSamplesOfAnEdgePointAreThoseOfItsFirstNode)
{
  SetGuard a(SET_SIZE), b(SET_SIZE);
  ASSERT_EQ(Add_VD_Edge_Point(0.0, 0.5, 8, 5, 13, 12), VOR_OK);
  ASSERT_EQ(Find_Closest_Samples(15, 2, a.set), VOR_OK);
  ASSERT_EQ(Find_Closest_Samples(13, 2, b.set), VOR_OK);
  EXPECT_EQ(elements(a.set), elements(b.set));
}

TEST_F(EngineStore, ClosestSamplesReturnAllWhenTheStoreHoldsFewer)
{
  SetGuard s(SET_SIZE);
  ASSERT_EQ(Find_Closest_Samples(13, 16, s.set), VOR_OK);
  EXPECT_EQ(Set_Size(s.set), 8);
  ASSERT_EQ(Find_Closest_Samples(8, 17, s.set), VOR_OK);
  EXPECT_EQ(Set_Size(s.set), 8);
}

// A walk goes on in grown sets as it would in sets large enough from the start; a set that
// cannot grow ends it with its message.
TEST_F(EngineStore, ClosestSamplesInSetsThatGrowOrCannot)
{
  SetGuard large(SET_SIZE);
  ASSERT_EQ(Find_Closest_Samples(13, 1, large.set), VOR_OK);
  const std::vector<int> samples = elements(large.set), visited = elements(CHECKED);
  SetGuard small(3);
  ASSERT_EQ(Init_DB(MAX_SAMPLE_POINTS, MAX_VD_SIZE, 2), VOR_OK);
  ASSERT_EQ(Find_Closest_Samples(13, 1, small.set), VOR_OK);
  EXPECT_EQ(elements(small.set), samples);
  EXPECT_EQ(elements(CHECKED), visited);

  Clear_Set(large.set);
  SetGuard full(3);
  refuse_allocation = true;
  EXPECT_EQ(Find_Closest_Samples(13, 1, full.set), VOR_ERROR);
  EXPECT_STREQ(Last_Vor_Errmsg(), "ERROR - set 'setp' too small (in Node_Samples) !");
  refuse_allocation = false;
  ASSERT_EQ(Init_DB(MAX_SAMPLE_POINTS, MAX_VD_SIZE, 4), VOR_OK);  // a ring of 3 fits, not 8
  refuse_allocation = true;
  EXPECT_EQ(Find_Closest_Samples(13, 1, large.set), VOR_ERROR);
  EXPECT_STREQ(Last_Vor_Errmsg(), "ERROR - set CHECKED too small (in Node_Samples) !");
  refuse_allocation = false;
  ASSERT_EQ(Init_DB(MAX_SAMPLE_POINTS, MAX_VD_SIZE, 2), VOR_OK);  // a ring of 3 does not
  refuse_allocation = true;
  EXPECT_EQ(Find_Closest_Samples(13, 1, large.set), VOR_ERROR);
  EXPECT_STREQ(Last_Vor_Errmsg(), "ERROR - set NEXT too small !");
  refuse_allocation = false;
}

TEST_F(EngineStore, MessagesNeverOverrunTheBuffer)
{
  std::string long_text(2000, 'x');
  set_errmsg("%s", long_text.c_str());
  EXPECT_EQ(std::strlen(Last_Vor_Errmsg()), static_cast<size_t>(VOR_ERRMSG_SIZE - 1));
}

// ---- The store's files ----------------------------------------------------------------------
// On demo1's engine, started once for their suite.

namespace {

// The store's files, written and read in a directory of the test's own.
class StoreFiles : public Demo1Store {
 protected:
  std::string save(const std::string &name) const
  {
    EXPECT_EQ(Save_DB(dir.file(name).c_str()), 1);
    return dir.read(name);
  }
  TempDir dir;
};

int32_t int_at(const std::string &bytes, size_t offset)
{
  int32_t v;
  std::memcpy(&v, bytes.data() + offset, 4);
  return v;
}

void put_int_at(std::string &bytes, size_t offset, int32_t v)
{
  std::memcpy(&bytes[offset], &v, 4);
}

void put_double_at(std::string &bytes, size_t offset, double v)
{
  std::memcpy(&bytes[offset], &v, 8);
}

// Offsets of fields in a database of `next_vd` diagram entries.
size_t vd_field(int entry, size_t field)
{
  return 12 + 96 * static_cast<size_t>(entry) + field;
}

size_t sp_field(int next_vd, int entry, size_t field)
{
  return 12 + 96 * static_cast<size_t>(next_vd) + 36 * static_cast<size_t>(entry) + field;
}

const size_t VD_X = 4, VD_Y = 12, VD_D2 = 68, VD_WEIGHT = 76;
const size_t SP_X = 0, SP_Y = 8, SP_GRAY = 16;

// A number put into a database at a field's offset.
struct Number {
  const char *what;
  size_t offset;
  double value;
};

TEST_F(StoreFiles, DatabaseOfTheStartDiagram)
{
  const std::string db = save("reset.dgtz");
  ASSERT_EQ(db.size(), 1781u);
  EXPECT_EQ(int_at(db, 0), MAX_SAMPLE_POINTS);
  EXPECT_EQ(int_at(db, 4), 9);
  EXPECT_EQ(int_at(db, 8), 15);
  EXPECT_EQ(db.substr(1776), std::string("Zelk\0", 5));
  // VD entry 13 lies at the centre: x at record offset 4, d2 at 68.
  double x, d2;
  std::memcpy(&x, db.data() + 12 + 96 * 13 + 4, 8);
  std::memcpy(&d2, db.data() + 12 + 96 * 13 + 68, 8);
  EXPECT_EQ(x, 0.5);
  EXPECT_EQ(d2, 0.5);
  // SP entry 5, the upper left corner, after the 15 VD records.
  double sx, sy;
  std::memcpy(&sx, db.data() + 12 + 96 * 15 + 36 * 5, 8);
  std::memcpy(&sy, db.data() + 12 + 96 * 15 + 36 * 5 + 8, 8);
  EXPECT_EQ(sx, 0.0);
  EXPECT_EQ(sy, 1.0);
}

TEST_F(StoreFiles, DatabaseSavedAfterALoadIsByteIdentical)
{
  sample(40);
  const int next_sp = NEXT_SP, next_vd = NEXT_VD;
  const std::string first = save("first.dgtz");
  EXPECT_EQ(first.size(), 17u + 96u * next_vd + 36u * next_sp);
  ASSERT_EQ(Reset_DB(), VOR_OK);
  testing::internal::CaptureStdout();
  EXPECT_EQ(Load_DB(dir.file("first.dgtz").c_str()), next_sp);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(NEXT_VD, next_vd);
  EXPECT_EQ(save("second.dgtz"), first);
}

TEST_F(StoreFiles, BadDatabasesAreRefusedAndLeaveTheStore)
{
  sample(30);
  const std::string good = save("good.dgtz");
  const int next_vd = NEXT_VD, next_sp = NEXT_SP;
  const size_t sp_base = 12 + 96 * static_cast<size_t>(next_vd);
  struct Bad {
    const char *what;
    std::string bytes;
  };
  std::vector<Bad> bad;
  bad.push_back({"empty", ""});
  bad.push_back({"short header", good.substr(0, 10)});
  bad.push_back({"short", good.substr(0, good.size() - 1)});
  bad.push_back({"long", good + "x"});
  std::string b = good;
  put_int_at(b, 4, MAX_SAMPLE_POINTS + 1);
  bad.push_back({"NEXT_SP too large", b});
  b = good;
  put_int_at(b, 8, MAX_VD_SIZE + 1);
  bad.push_back({"NEXT_VD too large", b});
  b = good;
  put_int_at(b, 8, -5);
  bad.push_back({"NEXT_VD negative", b});
  b = good;
  put_int_at(b, 12 + 96 * 20, 3);
  bad.push_back({"type 3", b});
  b = good;
  put_int_at(b, 12 + 96 * 20 + 20 + 4, next_sp);
  bad.push_back({"creator index", b});
  b = good;
  put_int_at(b, 12 + 96 * 20 + 36 + 8, next_vd);
  bad.push_back({"neighbour index", b});
  b = good;
  put_int_at(b, 12 + 96 * 20 + 52 + 4, -1);
  bad.push_back({"edge point index", b});
  b = good;
  put_int_at(b, 12 + 0 + 92, 1);
  bad.push_back({"VD entry 0", b});
  b = good;
  put_int_at(b, sp_base + 32, 7);
  bad.push_back({"SP entry 0", b});
  b = good;
  put_int_at(b, sp_base + 36 * 12 + 32, 256);
  bad.push_back({"prediction error", b});

  // Numbers that no store holds: not finite, a negative distance, a sample outside the
  // picture (further out than the external points, which lie 0.015 beyond the corners).
  const double nan = std::nan(""), inf = HUGE_VAL;
  const Number numbers[] = {
      {"VD x NaN", vd_field(20, VD_X), nan},
      {"VD y infinite", vd_field(20, VD_Y), inf},
      {"node at infinity far beyond", vd_field(1, VD_Y), inf},
      {"VD d2 NaN", vd_field(20, VD_D2), nan},
      {"VD d2 infinite", vd_field(20, VD_D2), inf},
      {"VD d2 negative", vd_field(20, VD_D2), -1e-9},
      {"VD weight NaN", vd_field(20, VD_WEIGHT), nan},
      {"VD weight minus infinite", vd_field(20, VD_WEIGHT), -inf},
      {"SP x NaN", sp_field(next_vd, 12, SP_X), nan},
      {"SP y minus infinite", sp_field(next_vd, 12, SP_Y), -inf},
      {"external point x NaN", sp_field(next_vd, 2, SP_X), nan},
      {"SP grey NaN", sp_field(next_vd, 12, SP_GRAY), nan},
      {"external point grey infinite", sp_field(next_vd, 3, SP_GRAY), inf},
      {"sample right of the picture", sp_field(next_vd, 12, SP_X), 1.5},
      {"sample below the picture", sp_field(next_vd, 12, SP_Y), -0.015},
      {"corner outside the picture", sp_field(next_vd, 5, SP_X), -1.0},
      {"last sample outside the picture", sp_field(next_vd, next_sp - 1, SP_Y), 1.0e300},
  };
  for (const Number &n : numbers) {
    b = good;
    put_double_at(b, n.offset, n.value);
    bad.push_back({n.what, b});
  }

  for (const Bad &c : bad) {
    dir.write("bad.dgtz", c.bytes);
    testing::internal::CaptureStdout();
    EXPECT_EQ(Load_DB(dir.file("bad.dgtz").c_str()), 0) << c.what;
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 1) << c.what << ": " << out;
    EXPECT_EQ(NEXT_SP, next_sp) << c.what;
    EXPECT_EQ(NEXT_VD, next_vd) << c.what;
    EXPECT_EQ(save("after.dgtz"), good) << c.what;
  }
  // A file that cannot be opened and one of another capacity are refused without a word.
  std::string other = good;
  put_int_at(other, 0, MAX_SAMPLE_POINTS + 1);
  dir.write("other.dgtz", other);
  for (const char *name : {"missing.dgtz", "other.dgtz"}) {
    testing::internal::CaptureStdout();
    EXPECT_EQ(Load_DB(dir.file(name).c_str()), 0) << name;
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "") << name;
    EXPECT_EQ(save("after.dgtz"), good) << name;
  }
}

// What a store does hold loads: greys beyond 0..1 (a constant picture keeps any grey),
// negative weights (grid alignment), a sample a rounding error outside the border, entries
// far outside the picture and minus zero.
TEST_F(StoreFiles, NumbersAStoreHoldsAreLoaded)
{
  sample(30);
  const std::string good = save("good.dgtz");
  const int next_vd = NEXT_VD, next_sp = NEXT_SP;
  const Number numbers[] = {
      {"grey above 1", sp_field(next_vd, 12, SP_GRAY), 1.5},
      {"grey below 0", sp_field(next_vd, 3, SP_GRAY), -0.2},
      {"negative weight", vd_field(20, VD_WEIGHT), -8.0},
      {"weight minus zero", vd_field(20, VD_WEIGHT), -0.0},
      {"sample a rounding error left of the border", sp_field(next_vd, 12, SP_X), -6.9e-18},
      {"sample just inside the external points", sp_field(next_vd, 12, SP_Y), 1.0149},
      {"node far outside", vd_field(20, VD_X), -1e12},
      {"external point far outside", sp_field(next_vd, 1, SP_Y), 1e6},
  };
  for (const Number &n : numbers) {
    std::string b = good;
    put_double_at(b, n.offset, n.value);
    dir.write("held.dgtz", b);
    ASSERT_EQ(Reset_DB(), VOR_OK);
    testing::internal::CaptureStdout();
    EXPECT_EQ(Load_DB(dir.file("held.dgtz").c_str()), next_sp) << n.what;
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "") << n.what;
    EXPECT_EQ(save("again.dgtz"), b) << n.what;
  }
}

// A run on a constant picture beyond white or below black gives its samples that grey, and
// its database loads back as the window saved it.
TEST_F(StoreFiles, DatabaseOfAConstantPictureOutsideBlackAndWhiteLoads)
{
  struct demo1_again {
    ~demo1_again()
    {
      const char *message = nullptr;
      EXPECT_EQ(Load_Picture("demo1", &message), TRUE);
    }
  } restore;
  for (const char *picture : {"!1.5", "!-0.25"}) {
    const char *message = nullptr;
    ASSERT_EQ(Load_Picture(picture, &message), TRUE) << picture;
    ASSERT_EQ(Reset_DB(), VOR_OK);
    sample(30);
    const double grey = std::atof(picture + 1);
    EXPECT_EQ(SP[NEXT_SP - 1].gray, grey) << picture;
    const int next_sp = NEXT_SP;
    save("constant.dgtz");
    ASSERT_EQ(Reset_DB(), VOR_OK);
    testing::internal::CaptureStdout();
    EXPECT_EQ(Load_DB(dir.file("constant.dgtz").c_str()), next_sp) << picture;
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "") << picture;
    EXPECT_EQ(SP[next_sp - 1].gray, grey) << picture;
  }
}

// A 17-byte file that claims 20,000,000 diagram entries, in a store that could hold them, is
// refused by its length before the 2 GB that its counts would need are asked for: under a
// limit of 256 MB more the load returns its refusal instead of ending in an abort.
TEST_F(StoreFiles, CountsAreHeldAgainstTheFileLengthBeforeAnythingIsAllocated)
{
  const int claimed_vd = 20000000;
  std::string tiny(17, '\0');
  put_int_at(tiny, 0, MAX_SAMPLE_POINTS);
  put_int_at(tiny, 4, MAX_SAMPLE_POINTS);
  put_int_at(tiny, 8, claimed_vd);
  dir.write("tiny.dgtz", tiny);
  const std::string name = dir.file("tiny.dgtz");
  const int status = run_in_child([&] {
    if (Init_DB(MAX_SAMPLE_POINTS, claimed_vd, SET_SIZE) != VOR_OK)
      return 2;
    limit_memory_growth(256u << 20);
    return Load_DB(name.c_str()) == 0 ? 0 : 1;
  });
  EXPECT_EQ(status, 0);
}

// A named pipe would block the load for ever and a directory cannot be read: both are refused
// with one line before anything is read, and the store keeps what it held.
TEST_F(StoreFiles, NamesThatAreNoRegularFileAreNotRead)
{
  sample(12);
  const std::string good = save("good.dgtz");
  ASSERT_TRUE(make_fifo(dir.file("pipe.dgtz")));
  ASSERT_EQ(mkdir(dir.file("folder.dgtz").c_str(), 0700), 0);
  for (const char *name : {"pipe.dgtz", "folder.dgtz"}) {
    const std::string path = dir.file(name);
    testing::internal::CaptureStdout();
    EXPECT_EQ(Load_DB(path.c_str()), 0) << name;
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "DB file " + path + " refused: not a regular file\n");
    EXPECT_EQ(save("after.dgtz"), good) << name;
  }
}

TEST_F(StoreFiles, WrongSignatureOnlyWarns)
{
  sample(12);
  std::string db = save("good.dgtz");
  const int next_sp = NEXT_SP;
  db[db.size() - 5] = 'X';
  dir.write("sig.dgtz", db);
  ASSERT_EQ(Reset_DB(), VOR_OK);
  testing::internal::CaptureStdout();
  EXPECT_EQ(Load_DB(dir.file("sig.dgtz").c_str()), next_sp);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "Singature error. DB might be incorrect !!!\n");
}

// Every database that a batch run saves loads back whole, as the window program (a 256 by 256
// picture on the unit square, its own INFINITE) and as a process of the run's own geometry
// would load it: built-in and photographic pictures, a plain one, pictures that are not
// square, every approach, every adaption, grid alignment.
TEST(SavedDatabases, EveryDatabaseOfARealRunLoads)
{
  TempDir dir;
  const std::string failed = write_photographs(dir.path(), {"camera", "coins", "page"});
  const bool photos = failed.empty();
  dir.write("plain.pgm", "P2\n17 13\n255\n" + [] {
    std::string raster;
    for (int i = 0; i < 17 * 13; i++)
      raster += std::to_string((i * 37) % 256) + " ";
    return raster;
  }());
  struct Run {
    std::vector<std::string> args;
    const char *db;
    int w, h;  // of the picture
    bool photo;
  };
  std::vector<Run> runs;
  for (int approach = 1; approach <= 7; approach++)
    runs.push_back({{"-i", "demo1", "-S", "300", "-A", std::to_string(approach)}, nullptr, 256,
                     256, false});
  runs.push_back({{"-i", "demo2", "-S", "400", "-a", "1"}, "demo2_A2_A1_SPZ400.dgtz", 256, 256,
                  false});
  runs.push_back({{"-i", "demo3", "-S", "400", "-a", "2", "-ewm", "3"},
                  "demo3_A2_A2_SPZ400.dgtz", 256, 256, false});
  runs.push_back({{"-i", "demo1", "-S", "400", "-a", "3", "+g"}, "demo1_A2_A3_SPZ400.dgtz", 256,
                  256, false});
  runs.push_back({{"-i", "plain.pgm", "-S", "60"}, "plain_A2_A0_SPZ60.dgtz", 17, 13, false});
  runs.push_back({{"-i", "camera.pgm", "-S", "2000", "-a", "1", "+g"},
                  "camera_A2_A1_SPZ2000.dgtz", 512, 512, true});
  runs.push_back({{"-i", "coins.pgm", "-S", "1500", "-a", "2", "-A", "4"},
                  "coins_A4_A2_SPZ1500.dgtz", 384, 303, true});
  runs.push_back({{"-i", "page.pgm", "-S", "1500", "-a", "3", "-A", "6"},
                  "page_A6_A3_SPZ1500.dgtz", 384, 191, true});
  int loaded_runs = 0;
  for (const Run &run : runs) {
    if (run.photo && !photos)
      continue;
    std::vector<std::string> args = run.args;
    const std::string requested = *(std::find(args.begin(), args.end(), "-S") + 1);
    args.insert(args.end(), {"-SD", std::to_string(std::stoi(requested) / 2), "-ospr", "-db"});
    const std::string db =
        run.db != nullptr ? run.db : "demo1_A" + run.args.back() + "_A0_SPZ300.dgtz";
    SCOPED_TRACE(db);
    const RunResult r = run_korvindo(args, dir.path());
    ASSERT_EQ(r.status, 0) << r.out;
    const std::string bytes = dir.read(db);
    ASSERT_GT(bytes.size(), 12u);
    const int next_sp = int_at(bytes, 4);
    const int capacity = int_at(bytes, 0);
    for (bool window : {true, false}) {
      const int status = run_in_child([&] {
        Free_Picture();  // the test's picture is not the run's: a process that only loads
        if (window) {    // the built-in geometry of the interactive mode
          PIC_MIN_X = WIN_MIN_X = PIC_MIN_Y = WIN_MIN_Y = 0.0;
          PIC_MAX_X = WIN_MAX_X = PIC_MAX_Y = WIN_MAX_Y = PIC_W = PIC_H = 1.0;
          INFINITE = 2500.0;
        } else {
          set_batch_geometry(run.w, run.h);
        }
        INTERACTIVE_MODE = FALSE;
        MAX_SAMPLE_POINTS = capacity;
        if (Init_DB(MAX_SAMPLE_POINTS, MAX_VD_SIZE, SET_SIZE) != VOR_OK)
          return 2;
        return Load_DB(dir.file(db).c_str()) == next_sp ? 0 : 1;
      });
      EXPECT_EQ(status, 0) << (window ? "as the window loads it" : "in the run's geometry");
    }
    loaded_runs++;
  }
  if (!photos)
    GTEST_SKIP() << failed;
  EXPECT_EQ(loaded_runs, static_cast<int>(runs.size()));
}

// The lines of a file in `dir`, whose last line ends as every other does.
std::vector<std::string> written_lines(const TempDir &dir, const std::string &name)
{
  const std::string text = dir.read(name);
  EXPECT_TRUE(text.empty() || text.back() == '\n') << name << ": the last line has no line end";
  return lines_of(text);
}

TEST_F(StoreFiles, TransferFileListsInitialPointsAndDeltas)
{
  sample(5);
  const int deltas[5] = {5, -5, -123, 0, 255};
  for (int i = 0; i < 5; i++)
    SP[9 + i].delta = deltas[i];
  ASSERT_EQ(Save_Transfer_File(dir.file("t.dat").c_str()), TRUE);
  const std::vector<std::string> t = written_lines(dir, "t.dat");
  ASSERT_EQ(t.size(), 9u + 5u);
  EXPECT_EQ(t[0], "Number of sample points");
  EXPECT_EQ(t[1], "13");
  EXPECT_EQ(t[2], "Number of Initial points");
  EXPECT_EQ(t[3], "1");
  EXPECT_EQ(t[4], "Initial points list :");
  EXPECT_EQ(t[5], "0.800000,0.100000");
  EXPECT_EQ(t[6], "-------------------------");
  EXPECT_EQ(t[7], "-      Delta list       -");
  EXPECT_EQ(t[8], "-------------------------");
  // Zeros pad after the sign to three characters.
  const char *const delta_lines[5] = {"005", "-05", "-123", "000", "255"};
  for (int i = 0; i < 5; i++)
    EXPECT_EQ(t[9 + i], delta_lines[i]) << i;

  struct Case {
    int approach;
    const char *count;
  };
  // Approach 5 places 11 points but only 5 were placed; 0 and 8 have none.
  for (const Case &c : {Case{1, "0"}, Case{5, "5"}, Case{0, "0"}, Case{8, "0"}, Case{-2, "0"}}) {
    SAMPLING_APPROACH = c.approach;
    ASSERT_EQ(Save_Transfer_File(dir.file("t.dat").c_str()), TRUE);
    const std::vector<std::string> l = written_lines(dir, "t.dat");
    EXPECT_EQ(l[3], c.count) << c.approach;
    EXPECT_EQ(l.size(), 13u + std::stoul(c.count)) << c.approach;
  }
  EXPECT_EQ(Save_Transfer_File(dir.file("no/such/dir/t.dat").c_str()), FALSE);
}

TEST_F(StoreFiles, SampleAndPixelLists)
{
  sample(3);
  ASSERT_EQ(Save_Samples_List(dir.file("s.lst").c_str()), 1);
  ASSERT_EQ(Save_Pixels_List(dir.file("p.lst").c_str()), 1);
  const std::vector<std::string> s = written_lines(dir, "s.lst");
  const std::vector<std::string> p = written_lines(dir, "p.lst");
  ASSERT_EQ(s.size(), 7u);
  ASSERT_EQ(p.size(), 7u);
  EXPECT_EQ(s[0], "Sample     1  (entry     5 in VD) is at :  (0.000000,1.000000)");
  EXPECT_EQ(s[4], "Sample     5  (entry     9 in VD) is at :  (0.800000,0.100000)");
  EXPECT_EQ(p[0], "    1   0   0");
  EXPECT_EQ(p[2], "    3 255 255");
  EXPECT_EQ(p[4], "    5 204 230");  // (0.8, 0.1): column 0.8 * 255, row 255 - int(0.1 * 255)
  EXPECT_EQ(Save_Samples_List(dir.file("no/such/dir/s.lst").c_str()), 0);
  EXPECT_EQ(Save_Pixels_List(dir.file("no/such/dir/p.lst").c_str()), 0);
}

// Writes that fail only when the buffer is flushed at the close are failures too.
TEST_F(StoreFiles, WritersReportAFullDisk)
{
  sample(3);
  EXPECT_EQ(Save_DB("/dev/full"), 0);
  EXPECT_EQ(Save_Transfer_File("/dev/full"), FALSE);
  EXPECT_EQ(Save_Samples_List("/dev/full"), 0);
  EXPECT_EQ(Save_Pixels_List("/dev/full"), 0);
}

}  // namespace
