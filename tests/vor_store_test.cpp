// The sample and diagram store, its start diagram, the diagram links and cluster walks, and
// the nearest-sample search on the start diagram.
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "engine_store_fixture.h"
#include "memory_refusal.h"
#include "restore.h"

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
