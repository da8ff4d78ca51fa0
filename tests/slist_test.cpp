// The key-sorted candidate list: order of equal keys, searches from either end, the four
// equal-weight retrieval policies of Read_Max, and the table listing.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <utility>
#include <vector>

#include "params.h"
#include "slist.h"

namespace {

typedef std::pair<double, int> Pair;  // key, id

// A list made from (key, id) pairs inserted in order; restores EQUAL_WEIGHT_METHOD.
struct TestList {
  Slist *l;
  int saved_method = EQUAL_WEIGHT_METHOD;
  explicit TestList(std::vector<Pair> pairs = {}) : l(Create_List()) {
    for (const Pair &p : pairs) Insert_Element(l, p.first, p.second);
  }
  ~TestList() {
    Delete_List(l);
    EQUAL_WEIGHT_METHOD = saved_method;
  }
  // The pairs from the minimum end; checks that the prev links run the other way.
  std::vector<Pair> pairs() const {
    std::vector<Pair> forward;
    for (Node *n = l->min_node; n != nullptr; n = n->next) forward.push_back({n->key, n->element.id});
    std::vector<Pair> backward;
    for (Node *n = l->max_node; n != nullptr; n = n->prev) backward.insert(backward.begin(), {n->key, n->element.id});
    EXPECT_EQ(forward, backward);
    return forward;
  }
  int max_id(int method) {
    EQUAL_WEIGHT_METHOD = method;
    double key = -1;
    SLelement *e = nullptr;
    EXPECT_EQ(Read_Max(l, &key, &e), 1);
    EXPECT_EQ(key, l->max_node->key);
    EXPECT_EQ(e->next, nullptr);
    return e->id;
  }
};

std::string printed(Slist *l) {
  testing::internal::CaptureStdout();
  Print_List(l);
  std::fflush(stdout);
  return testing::internal::GetCapturedStdout();
}

}  // namespace

TEST(Slist, EqualKeysGoInFrontOfTheirEquals) {
  TestList t({{5, 10}, {3, 20}, {5, 30}});
  EXPECT_EQ(t.pairs(), (std::vector<Pair>{{3, 20}, {5, 30}, {5, 10}}));
  EXPECT_EQ(t.l->max_node->element.id, 10);
  Insert_Element(t.l, 5, 40);  // equal to the maximum: does not become max_node
  EXPECT_EQ(t.l->max_node->element.id, 10);
  Insert_Element(t.l, 9, 50);  // greater than all
  EXPECT_EQ(t.l->max_node->element.id, 50);
  Insert_Element(t.l, 1, 60);  // smaller than all
  EXPECT_EQ(t.l->min_node->element.id, 60);
  EXPECT_EQ(t.pairs(), (std::vector<Pair>{{1, 60}, {3, 20}, {5, 40}, {5, 30}, {5, 10}, {9, 50}}));
}

TEST(Slist, ReadMaxFollowsTheEqualWeightPolicy) {
  TestList t({{5, 10}, {3, 20}, {5, 30}});
  // Values outside 1 to 4 act as FIFO, so the result is always a node of the largest key.
  struct Case { int method, id; };
  for (const Case &c : {Case{EWM_FIFO, 10}, {EWM_LIFO, 30}, {EWM_XY, 10}, {0, 10}, {5, 10},
                        {-3, 10}})
    EXPECT_EQ(t.max_id(c.method), c.id) << "method " << c.method;

  TestList single({{5, 10}, {3, 20}});
  for (int method = 0; method <= 5; method++) EXPECT_EQ(single.max_id(method), 10) << method;
}

TEST(Slist, RandomPolicyStepsRandModuloTheRunFromMaxNode) {
  TestList t({{1, 1}, {7, 11}, {7, 12}, {7, 13}});  // from max_node: 11, 12, 13
  const int from_max[] = {11, 12, 13};
  for (unsigned seed = 1; seed <= 6; seed++) {
    std::srand(seed);
    int r = std::rand() % 3;
    std::srand(seed);
    EXPECT_EQ(t.max_id(EWM_RANDOM), from_max[r]) << "seed " << seed;
  }
  // The two-node run of the worked example: id 10 for an even draw, 30 for an odd one.
  TestList pair({{5, 10}, {3, 20}, {5, 30}});
  for (unsigned seed = 1; seed <= 4; seed++) {
    std::srand(seed);
    int draw = std::rand();
    std::srand(seed);
    EXPECT_EQ(pair.max_id(EWM_RANDOM), draw % 2 == 0 ? 10 : 30) << "seed " << seed;
  }
  std::srand(1);
}

TEST(Slist, ReadMaxOnAnEmptyListStoresNothing) {
  TestList t;
  double key = 42;
  SLelement sentinel = {0, nullptr};
  SLelement *e = &sentinel;
  for (int method = 1; method <= 4; method++) {
    EQUAL_WEIGHT_METHOD = method;
    EXPECT_EQ(Read_Max(t.l, &key, &e), LIST_ERROR);
    EXPECT_EQ(key, 42);
    EXPECT_EQ(e, &sentinel);
  }
}

TEST(Slist, DeleteAndRenameFindTheExactPair) {
  struct Case {
    const char *what;
    bool rename;
    double key;
    int id, status;
    std::vector<Pair> after;
  };
  const std::vector<Pair> start = {{3, 20}, {5, 7}, {5, 30}, {5, 7}, {8, 40}};
  const Case cases[] = {
      {"delete: the duplicate nearest max_node goes", false, 5, 7, 1,
       {{3, 20}, {5, 7}, {5, 30}, {8, 40}}},
      {"delete max_node: its prev is the new maximum", false, 8, 40, 1,
       {{3, 20}, {5, 7}, {5, 30}, {5, 7}}},
      {"delete min_node", false, 3, 20, 1, {{5, 7}, {5, 30}, {5, 7}, {8, 40}}},
      {"delete: right key, wrong id", false, 5, 20, LIST_ERROR, start},
      {"delete: right id, another key", false, 4, 20, LIST_ERROR, start},
      {"delete: key above all", false, 9, 40, LIST_ERROR, start},
      {"delete: a NaN key", false, NAN, 7, LIST_ERROR, start},
      {"rename: the duplicate nearest min_node, in place", true, 5, 7, 1,
       {{3, 20}, {5, 99}, {5, 30}, {5, 7}, {8, 40}}},
      {"rename max_node", true, 8, 40, 1, {{3, 20}, {5, 7}, {5, 30}, {5, 7}, {8, 99}}},
      {"rename: right key, wrong id", true, 3, 7, LIST_ERROR, start},
      {"rename: key below all", true, 1, 20, LIST_ERROR, start},
  };
  for (const Case &c : cases) {
    TestList t(start);
    int status = c.rename ? Rename_Element(t.l, c.key, c.id, 99) : Delete_Element(t.l, c.key, c.id);
    EXPECT_EQ(status, c.status) << c.what;
    EXPECT_EQ(t.pairs(), c.after) << c.what;
  }
}

TEST(Slist, DeletingTheOnlyNodeEmptiesTheList) {
  TestList t({{2.5, 1}});
  EXPECT_EQ(Delete_Element(t.l, 2.5, 1), 1);
  EXPECT_EQ(t.l->min_node, nullptr);
  EXPECT_EQ(t.l->max_node, nullptr);
  EXPECT_EQ(Delete_Element(t.l, 2.5, 1), LIST_ERROR);
  EXPECT_EQ(Insert_Element(t.l, 1.0, 2), 1);  // still usable
  EXPECT_EQ(t.pairs(), (std::vector<Pair>{{1.0, 2}}));
}

TEST(Slist, NaNKeysAreRefused) {
  TestList t({{1, 1}, {2, 2}});
  EXPECT_EQ(Insert_Element(t.l, NAN, 3), LIST_ERROR);
  EXPECT_EQ(t.pairs(), (std::vector<Pair>{{1, 1}, {2, 2}}));
}

TEST(Slist, ClearListEmptiesForReuse) {
  TestList t({{1, 1}, {2, 2}, {2, 3}});
  Clear_List(t.l);
  EXPECT_EQ(t.l->min_node, nullptr);
  EXPECT_EQ(t.l->max_node, nullptr);
  Insert_Element(t.l, 4, 4);
  EXPECT_EQ(t.pairs(), (std::vector<Pair>{{4, 4}}));
}

TEST(Slist, PrintListShowsATable) {
  const char *rule = "+--------+--------+---------+\n";
  const std::string head = std::string(rule) + "|    #   |  Key   | Element |\n" + rule;
  TestList empty;
  EXPECT_EQ(printed(empty.l), head + rule);
  TestList t({{0.5, 13}, {-2.25, 7}, {12.0, 12345}});
  EXPECT_EQ(printed(t.l), head +
                              "|     1  | -2.250 |    7    |\n"
                              "|     2  | +0.500 |   13    |\n"
                              "|     3  | +12.000 | 12345    |\n" +
                              rule);
}
