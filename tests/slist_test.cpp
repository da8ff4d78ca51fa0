// The key-sorted candidate list: order of equal keys, searches from either end, the four
// equal-weight retrieval policies of Read_Max, the table listing, the same results as a plain
// linked list over long random sequences, at thousands of nodes and when the insertion numbers
// run out, memory exhaustion at any allocation, and the memory pages that an operation on a
// huge run of equal keys reads.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <new>
#include <random>
#include <utility>
#include <vector>

#include "memory_refusal.h"
#include "params.h"
#include "run.h"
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
    for (Node *n = l->max_node; n != nullptr; n = n->prev) backward.push_back({n->key, n->element.id});
    EXPECT_EQ(forward, std::vector<Pair>(backward.rbegin(), backward.rend()));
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

// The list as a plain sorted sequence, from the minimum end, searched by walking from the ends
// as a linked list is: the behaviour that the list's index must give to the last detail.
struct PlainList {
  std::vector<Pair> v;
  int insert(double key, int id) {
    if (key != key) return LIST_ERROR;
    size_t i = 0;
    while (i < v.size() && v[i].first < key) i++;
    v.insert(v.begin() + i, {key, id});
    return 1;
  }
  int remove(double key, int id) {  // from the maximum end
    long i = static_cast<long>(v.size()) - 1;
    while (i >= 0 && v[i].first > key) i--;
    while (i >= 0 && v[i].first == key && v[i].second != id) i--;
    if (i < 0 || v[i].first != key || v[i].second != id) return LIST_ERROR;
    v.erase(v.begin() + i);
    return 1;
  }
  int rename(double key, int id, int newid) {  // from the minimum end
    size_t i = 0;
    while (i < v.size() && v[i].first < key) i++;
    while (i < v.size() && v[i].first == key && v[i].second != id) i++;
    if (i == v.size() || v[i].first != key || v[i].second != id) return LIST_ERROR;
    v[i].second = newid;
    return 1;
  }
  int read_max(int method, Pair *max) {
    if (v.empty()) return LIST_ERROR;
    size_t chosen = v.size() - 1;
    if (method == EWM_LIFO || method == EWM_RANDOM) {
      size_t count = 0;
      while (count < v.size() && v[v.size() - 1 - count].first == v.back().first) count++;
      if (method == EWM_LIFO)
        chosen = v.size() - count;
      else
        chosen -= std::rand() % count;
    }
    *max = {v.back().first, v[chosen].second};  // the largest key is max_node's
    return 1;
  }
};

// Keys by their bits, so that minus zero and zero, equal keys, are told apart.
std::vector<std::pair<uint64_t, int>> bits_of(const std::vector<Pair> &pairs) {
  std::vector<std::pair<uint64_t, int>> bits;
  for (const Pair &p : pairs) {
    uint64_t b;
    std::memcpy(&b, &p.first, sizeof b);
    bits.push_back({b, p.second});
  }
  return bits;
}

// Bytes of the newest node block the list allocated: of its array allocations only the blocks
// of nodes have sizes that are multiples of a node's (the others hold 4- or 8-byte words in
// powers of two).
size_t node_block_bytes = 0;

void note_node_block(std::size_t size) {
  if (size % sizeof(Node) == 0) node_block_bytes = size;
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

// The list of the handle tests: from the minimum end (3, 20), the newer (5, 7), the older
// (5, 7) and (8, 40), inserted through handles 0 to 3 in the order older (5, 7), (3, 20), newer
// (5, 7), (8, 40); 4 to 6 are numbers that were never handles. Kind 1 makes the hash of pairs
// first, kind 2 puts the nodes in reserved room.
struct HandleList : TestList {
  std::vector<int> handles;
  explicit HandleList(int kind) {
    if (kind == 2) {
      EXPECT_EQ(reserve_nodes(l, 3), 1);
    }
    for (const Pair &p : std::vector<Pair>{{5, 7}, {3, 20}, {5, 7}, {8, 40}}) {
      int handle = 0;
      EXPECT_EQ(insert_element_handle(l, p.first, p.second, &handle), 1);
      handles.push_back(handle);
    }
    for (int never : {0, -3, 1000000}) handles.push_back(never);
    if (kind == 1) {
      EXPECT_EQ(Delete_Element(l, 1.0, 1), LIST_ERROR);  // a missing pair
    }
  }
  // The list holds `after`, and the searches by pair find each of its nodes.
  void expect_holding(const std::vector<Pair> &after) {
    EXPECT_EQ(pairs(), after);
    for (const Pair &p : after) EXPECT_EQ(Delete_Element(l, p.first, p.second), 1);
    EXPECT_EQ(l->max_node, nullptr);
  }
};
const char *const HANDLE_LIST_KINDS[] = {"", ", with the hash of pairs", ", in reserved room"};

// A handle reaches its own node, whichever of equal pairs it is; a handle of no node changes
// nothing.
TEST(Slist, HandlesReachTheirOwnNode) {
  enum Op { DELETE, RENAME, CLEAR };
  struct Step {
    Op op;
    int which;
    int status;
  };
  struct Case {
    const char *what;
    std::vector<Step> steps;
    std::vector<Pair> after;
  };
  const Case cases[] = {
      {"rename the older of equal pairs", {{RENAME, 0, 1}}, {{3, 20}, {5, 7}, {5, 99}, {8, 40}}},
      {"rename the newer", {{RENAME, 2, 1}}, {{3, 20}, {5, 99}, {5, 7}, {8, 40}}},
      {"delete the newer: the older stays", {{DELETE, 2, 1}, {RENAME, 0, 1}},
       {{3, 20}, {5, 99}, {8, 40}}},
      {"delete the older: its handle names nothing", {{DELETE, 0, 1}, {DELETE, 0, LIST_ERROR},
       {RENAME, 0, LIST_ERROR}, {RENAME, 2, 1}}, {{3, 20}, {5, 99}, {8, 40}}},
      {"delete max_node, then min_node", {{DELETE, 3, 1}, {DELETE, 1, 1}}, {{5, 7}, {5, 7}}},
      {"numbers that are no handles", {{DELETE, 4, LIST_ERROR}, {RENAME, 5, LIST_ERROR},
       {DELETE, 6, LIST_ERROR}}, {{3, 20}, {5, 7}, {5, 7}, {8, 40}}},
      {"a cleared list", {{CLEAR, 0, 1}, {DELETE, 1, LIST_ERROR}, {RENAME, 3, LIST_ERROR}}, {}},
  };
  for (const Case &c : cases) {
    for (int kind = 0; kind < 3; kind++) {
      SCOPED_TRACE(testing::Message() << c.what << HANDLE_LIST_KINDS[kind]);
      HandleList t(kind);
      for (const Step &s : c.steps) {
        int status = 1;
        if (s.op == CLEAR)
          Clear_List(t.l);
        else
          status = s.op == DELETE ? delete_handle(t.l, t.handles[s.which])
                                  : rename_handle(t.l, t.handles[s.which], 99);
        EXPECT_EQ(status, s.status) << "step on " << s.which;
      }
      t.expect_holding(c.after);
    }
  }
}

// Handles deleted together go as they would one after the other, those of no node and repeated
// ones passed over: the survivors, each then renamed after its handle, stand where they stood.
TEST(Slist, DeleteHandlesDeletesThemInTurn) {
  struct Case {
    const char *what;
    std::vector<int> which;
    int deleted;
    std::vector<Pair> after;
  };
  const Case cases[] = {
      {"the newer of equal pairs and max_node", {2, 3}, 2, {{3, 101}, {5, 100}}},
      {"repeated, and no handle", {0, 0, 4, 2}, 2, {{3, 101}, {8, 103}}},
      {"none", {}, 0, {{3, 101}, {5, 102}, {5, 100}, {8, 103}}},
      {"all", {1, 2, 3, 0}, 4, {}},
  };
  for (const Case &c : cases) {
    for (int kind = 0; kind < 3; kind++) {
      SCOPED_TRACE(testing::Message() << c.what << HANDLE_LIST_KINDS[kind]);
      HandleList t(kind);
      std::vector<int> batch;
      for (int w : c.which) batch.push_back(t.handles[w]);
      EXPECT_EQ(delete_handles(t.l, batch.data(), static_cast<int>(batch.size())), c.deleted);
      for (int k = 0; k < 4; k++) rename_handle(t.l, t.handles[k], 100 + k);
      t.expect_holding(c.after);
    }
  }
}

// Room is reserved for a list that has made no node yet, and kept through clearing; a list that
// cannot get the memory for it stays as it was.
TEST(Slist, ReserveNodesOnlyBeforeTheFirstNode) {
  struct Case {
    const char *what;
    std::function<void(Slist *)> before;
    int count, status;
  };
  const Case cases[] = {
      {"a new list", [](Slist *) {}, 5000, 1},
      {"a list emptied by deletion", [](Slist *l) { Insert_Element(l, 1, 1); Delete_Element(l, 1, 1); },
       5000, LIST_ERROR},
      {"a list with room already, cleared", [](Slist *l) { reserve_nodes(l, 10); Clear_List(l); },
       5000, LIST_ERROR},
      {"no nodes", [](Slist *) {}, 0, LIST_ERROR},
  };
  for (const Case &c : cases) {
    TestList t;
    c.before(t.l);
    EXPECT_EQ(reserve_nodes(t.l, c.count), c.status) << c.what;
    EXPECT_EQ(Insert_Element(t.l, 2, 2), 1) << c.what;
    EXPECT_EQ(t.pairs(), (std::vector<Pair>{{2, 2}})) << c.what;
  }

  TestList t;
  ASSERT_EQ(reserve_nodes(t.l, 3000), 1);
  const Node *room = t.l->room;
  for (int id = 0; id < 2; id++) ASSERT_EQ(Insert_Element(t.l, id, id), 1);
  Clear_List(t.l);
  ASSERT_EQ(Insert_Element(t.l, 7, 7), 1);
  EXPECT_EQ(t.l->min_node, room) << "the room is used again after clearing";

  const int status = run_in_child([] {
    TestList small;
    limit_memory_growth(1u << 20);
    if (reserve_nodes(small.l, 1000000) != LIST_ERROR) return 1;
    if (Insert_Element(small.l, 1, 1) != 1 || small.l->room != nullptr) return 2;
    return 0;
  });
  EXPECT_EQ(status, 0) << "48 MB of room under a limit of 1 MB more";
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

namespace {

// How a random run mixes its operations, out of a thousand: insertions while the list grows and
// while it shrinks (phases of `phase` steps each), then deletions up to delete_below, renamings
// up to rename_below, Read_Max up to read_below and clearing for the rest.
struct Mix {
  int phase = 3000;
  int grow_insert = 450, shrink_insert = 150;
  int delete_below = 700, rename_below = 850, read_below = 999;
  int ids = 6;              // ids are drawn below this
  int compare_every = 1;    // steps between comparisons of the whole order
  int refuse = 0;           // insertions out of a thousand made while memory runs out
  unsigned first_age = 0;   // when set, the age the list starts from, after each clearing too
  int room = 0;             // when set, the nodes reserved before the first step
};

// What a run saw of insertions while memory ran out: those that failed and those that needed
// no more than they got.
struct Refusals {
  int failed = 0, succeeded = 0;
};

// Random operations on the list and on the plain list from one seed, with many equal keys
// (minus zero among them) and repeated pairs, under every policy: each result, each rand()
// drawn and the whole order in both directions must be those of the plain list.
void run_against_plain_list(unsigned seed, int steps, const Mix &mix, Refusals *refusals) {
  const double pool[] = {0.0, -0.0, 0.5, 1.0, 1.0, 2.0, 3.0, 3.0};
  std::mt19937 gen(seed);
  auto below = [&gen](unsigned n) { return static_cast<int>(gen() % n); };
  auto any_key = [&]() {
    return below(4) == 0 ? std::uniform_real_distribution<double>(-1.0, 4.0)(gen)
                         : pool[below(8)];
  };
  TestList t;
  PlainList plain;
  if (mix.first_age != 0) t.l->ages = mix.first_age;
  if (mix.room != 0) {
    ASSERT_EQ(reserve_nodes(t.l, mix.room), 1);
  }
  for (int step = 0; step < steps; step++) {
    SCOPED_TRACE(testing::Message() << "seed " << seed << ", step " << step);
    // Grow, then shrink, again and again.
    const bool growing = (step / mix.phase) % 2 == 0;
    const int op = below(1000);
    int got = 0, want = 0;
    if (op < (growing ? mix.grow_insert : mix.shrink_insert)) {
      double key = below(50) == 0 ? NAN : any_key();
      int id = below(mix.ids);
      // Memory runs out after none, one or two of the allocations the insertion makes.
      if (mix.refuse > 0 && below(1000) < mix.refuse) allocations_left = below(3);
      const bool refusing = allocations_left >= 0 && key == key;
      got = Insert_Element(t.l, key, id);
      allocations_left = -1;
      if (refusing && got == LIST_ERROR) {
        refusals->failed++;
        want = LIST_ERROR;  // the plain list does not take it either
      } else {
        if (refusing) refusals->succeeded++;
        want = plain.insert(key, id);
      }
    } else if (op < mix.rename_below) {
      // A pair of the list half of the time, else one that may be missing.
      Pair p = {any_key(), below(mix.ids)};
      if (!plain.v.empty() && below(2) == 0) p = plain.v[below(plain.v.size())];
      if (op < mix.delete_below) {
        got = Delete_Element(t.l, p.first, p.second);
        want = plain.remove(p.first, p.second);
      } else {
        int newid = below(mix.ids);
        got = Rename_Element(t.l, p.first, p.second, newid);
        want = plain.rename(p.first, p.second, newid);
      }
    } else if (op < mix.read_below) {
      const int method = below(6);  // the four policies and two values outside them
      EQUAL_WEIGHT_METHOD = method;
      const unsigned draw_seed = gen();
      std::srand(draw_seed);
      double key = 42.0;
      SLelement *e = nullptr;
      got = Read_Max(t.l, &key, &e);
      const int next_draw = std::rand();
      std::srand(draw_seed);
      Pair max = {42.0, -1};
      want = plain.read_max(method, &max);
      ASSERT_EQ(next_draw, std::rand()) << "rand() called differently, method " << method;
      if (got == 1) {
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(e->next, nullptr);
        ASSERT_EQ(bits_of({{key, e->id}}), bits_of({max})) << "method " << method;
      } else {
        EXPECT_EQ(key, 42.0);
        EXPECT_EQ(e, nullptr);
      }
    } else {
      Clear_List(t.l);
      plain.v.clear();
      if (mix.first_age != 0) t.l->ages = mix.first_age;
      got = want = 1;
    }
    ASSERT_EQ(got, want) << "operation " << op;
    if (step % mix.compare_every == 0 || step == steps - 1) {
      ASSERT_EQ(bits_of(t.pairs()), bits_of(plain.v));
    }
  }
}

// Runs that grow to a few thousand nodes, several levels of the list's index, with runs of
// hundreds of equal keys and pairs that are mostly distinct.
Mix deep_mix() {
  Mix mix;
  mix.phase = 12000;
  mix.grow_insert = 450;
  mix.shrink_insert = 50;
  mix.delete_below = 900;
  mix.rename_below = 950;
  mix.read_below = 1000;  // no clearing: the list empties by deletion
  mix.ids = 2000;
  mix.compare_every = 10;
  return mix;
}

// The mix with the insertion numbers started `before_end` short of running out, which they do
// after 2^32 - 1 insertions; the list then numbers its nodes anew, in the same order.
Mix ages_running_out(Mix mix, unsigned before_end) {
  mix.first_age = UINT32_MAX - before_end;
  return mix;
}

// The mix on a list whose first `room` nodes are reserved, which it outgrows.
Mix with_room(Mix mix, int room) {
  mix.room = room;
  return mix;
}

// The mix with insertions that cannot get the memory they need, whether for a node, the pair
// buckets or the pages the index splits.
Mix refusing(Mix mix) {
  mix.refuse = 300;
  return mix;
}

struct PlainListCase {
  const char *what;
  unsigned first_seed, last_seed;
  int steps;
  Mix mix;
};

}  // namespace

// Random runs of every kind give what the plain list gives, and a refused insertion leaves the
// list exactly as it was.
TEST(Slist, BehavesAsThePlainList) {
  const PlainListCase cases[] = {
      {"a few hundred nodes at most, emptied now and then", 1, 4, 60000, Mix()},
      // Splits and merges pages at every level and through runs of equal keys over many pages.
      {"growing to thousands of nodes and shrinking to none", 11, 13, 48000, deep_mix()},
      {"insertion numbers running out at every clearing", 21, 21, 30000,
       ages_running_out(Mix(), 250)},
      {"insertion numbers running out among thousands of nodes", 22, 22, 24000,
       ages_running_out(deep_mix(), 4000)},
      {"refused allocations at any size", 31, 33, 48000, refusing(deep_mix())},
      {"refused allocations while cleared and regrown", 34, 35, 60000, refusing(Mix())},
      {"nodes in reserved room and in blocks past it", 41, 41, 48000, with_room(deep_mix(), 1500)},
      {"reserved room kept through clearing", 42, 43, 30000, refusing(with_room(Mix(), 100))},
  };
  Refusals refusals;
  for (const PlainListCase &c : cases) {
    SCOPED_TRACE(c.what);
    for (unsigned seed = c.first_seed; seed <= c.last_seed && !HasFatalFailure(); seed++)
      run_against_plain_list(seed, c.steps, c.mix, &refusals);
  }
  EXPECT_GT(refusals.failed, 100);
  EXPECT_GT(refusals.succeeded, 1000) << "most insertions need no allocation";
  std::srand(1);
}

namespace {

// Counts the pages of a list's memory that an operation touches: while it runs, the span of
// the heap from the list's first node block to the end of its last is unreadable, and the first
// touch of each of its pages faults, which is counted and opens the page. The span holds the
// index pages and the pair buckets too, and whatever else the heap put between them.
class PageCounter {
 public:
  explicit PageCounter(const Slist *l) {
    const uintptr_t page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
    uintptr_t low = UINTPTR_MAX, high = 0;
    for (unsigned int b = 0; b < l->block_count; b++) {
      const uintptr_t begin = reinterpret_cast<uintptr_t>(l->blocks[b]);
      if (begin < low) low = begin;
      if (begin + node_block_bytes > high) high = begin + node_block_bytes;
    }
    page_bytes = page;
    span_begin = reinterpret_cast<char *>(low / page * page);
    span_end = reinterpret_cast<char *>((high + page - 1) / page * page);
    struct sigaction action = {};
    action.sa_sigaction = on_fault;
    action.sa_flags = SA_SIGINFO;
    sigemptyset(&action.sa_mask);
    sigaction(SIGSEGV, &action, &saved_);
  }
  ~PageCounter() { sigaction(SIGSEGV, &saved_, nullptr); }
  PageCounter(const PageCounter &) = delete;
  PageCounter &operator=(const PageCounter &) = delete;

  int pages_touched(const std::function<void()> &operation) {
    touched = 0;
    mprotect(span_begin, span_end - span_begin, PROT_NONE);
    operation();
    mprotect(span_begin, span_end - span_begin, PROT_READ | PROT_WRITE);
    return touched;
  }

 private:
  // The handler reads and writes only these, which lie outside the heap.
  static uintptr_t page_bytes;
  static char *span_begin, *span_end;
  static volatile int touched;
  static void on_fault(int sig, siginfo_t *info, void *) {
    char *at = static_cast<char *>(info->si_addr);
    if (at >= span_begin && at < span_end) {
      mprotect(at - reinterpret_cast<uintptr_t>(at) % page_bytes, page_bytes,
               PROT_READ | PROT_WRITE);
      touched++;
      return;
    }
    signal(sig, SIG_DFL);  // a fault of its own: it ends the test program as usual
  }
  struct sigaction saved_ = {};
};
uintptr_t PageCounter::page_bytes = 0;
char *PageCounter::span_begin = nullptr;
char *PageCounter::span_end = nullptr;
volatile int PageCounter::touched = 0;

}  // namespace

// A flat picture gives thousands of candidates one weight: every operation on such a run, from
// either end and from its middle, reads only the few nodes it changes or hands out and the
// index pages of one descent, as among distinct keys, where a walk along the run would read
// the nodes of hundreds of pages.
TEST(Slist, OperationsOnAHugeRunOfEqualKeysReadAFewPages) {
  const int n = 200000;
  array_allocated = note_node_block;
  TestList t({{1.0, -1}, {9.0, -2}});
  for (int id = 0; id < n; id++) ASSERT_EQ(Insert_Element(t.l, 7.0, id), 1);
  array_allocated = nullptr;
  ASSERT_EQ(Delete_Element(t.l, 9.0, -2), 1);  // the run now holds the largest key
  // From max_node down the run: ids in the order of insertion.
  std::vector<int> run(n);
  for (int id = 0; id < n; id++) run[id] = id;
  // A sample of the operations, spread over the whole run, is counted (a count costs the heap's
  // pages their mappings): every Read_Max from the ends, every 20th of the random ones and
  // every 4000th deletion or renaming.
  PageCounter counter(t.l);
  int reads = 0, changes = 0, counted = 0, pages = 0, most = 0;
  auto sampled = [&](int *calls, int every, const std::function<void()> &operation) {
    if ((*calls)++ % every != 0) {
      operation();
      return;
    }
    const int touched = counter.pages_touched(operation);
    counted++;
    pages += touched;
    if (touched > most) most = touched;
  };
  auto check_policies = [&](unsigned seed) {
    sampled(&reads, 1, [&] { EXPECT_EQ(t.max_id(EWM_FIFO), run.front()); });
    sampled(&reads, 1, [&] { EXPECT_EQ(t.max_id(EWM_LIFO), run.back()); });
    int random_reads = 0;
    for (unsigned s = seed; s < seed + 200; s++) {
      std::srand(s);
      int r = std::rand() % static_cast<int>(run.size());
      std::srand(s);
      sampled(&random_reads, 20, [&] { ASSERT_EQ(t.max_id(EWM_RANDOM), run[r]) << "seed " << s; });
    }
  };
  check_policies(1);
  // Delete a third from the middle of the run, rename another third in place.
  for (int id = 0; id < n; id++) {
    if (id % 3 == 0) {
      sampled(&changes, 4000, [&] { ASSERT_EQ(Delete_Element(t.l, 7.0, id), 1) << id; });
    } else if (id % 3 == 1) {
      sampled(&changes, 4000, [&] { ASSERT_EQ(Rename_Element(t.l, 7.0, id, id + n), 1) << id; });
    }
  }
  std::vector<int> left;
  for (int id = 0; id < n; id++)
    if (id % 3 != 0) left.push_back(id % 3 == 1 ? id + n : id);
  run = left;
  check_policies(1000);
  std::vector<Pair> want = {{1.0, -1}};
  for (auto id = run.rbegin(); id != run.rend(); ++id) want.push_back({7.0, *id});
  EXPECT_EQ(t.pairs(), want);
  for (int id : run) sampled(&changes, 4000, [&] { ASSERT_EQ(Delete_Element(t.l, 7.0, id), 1) << id; });
  // The run's nodes alone fill some 2,300 pages; an operation reads a few nodes, its pair's
  // bucket and the index pages of one descent.
  EXPECT_GT(counted, 80);
  EXPECT_LE(most, 32) << "a run of equal keys is walked";
  EXPECT_LE(pages, 16 * counted) << "a run of equal keys is walked";
  EXPECT_EQ(t.pairs(), (std::vector<Pair>{{1.0, -1}}));
  std::srand(1);
}

// A list that cannot get memory refuses the insertion and stays as it was; a deleted node is
// taken again without any allocation.
TEST(Slist, ExhaustedMemoryRefusesInsertionsAndChangesNothing) {
  refuse_allocation = true;
  EXPECT_EQ(Create_List(), nullptr);
  refuse_allocation = false;

  TestList t;
  std::vector<Pair> expected;
  refuse_allocation = true;
  EXPECT_EQ(Insert_Element(t.l, 1.0, 1), LIST_ERROR) << "an empty list holds no node";
  refuse_allocation = false;
  EXPECT_EQ(t.pairs(), expected);

  // Fill until the nodes at hand run out, with allocation refused after the first.
  ASSERT_EQ(Insert_Element(t.l, 0.0, 0), 1);
  expected.push_back({0.0, 0});
  refuse_allocation = true;
  int id = 1;
  while (Insert_Element(t.l, 0.5, id) == 1) {
    expected.insert(expected.begin() + 1, {0.5, id});
    ASSERT_LT(++id, 100000) << "insertions never ran out of memory";
  }
  EXPECT_EQ(t.pairs(), expected);
  EXPECT_EQ(t.max_id(EWM_LIFO), id - 1);

  ASSERT_EQ(Delete_Element(t.l, 0.0, 0), 1);
  EXPECT_EQ(Insert_Element(t.l, 9.0, 99), 1) << "the deleted node is reused";
  EXPECT_EQ(Insert_Element(t.l, 9.0, 100), LIST_ERROR);
  refuse_allocation = false;
  EXPECT_EQ(Insert_Element(t.l, 9.0, 100), 1);
  EXPECT_EQ(t.max_id(EWM_FIFO), 99);
  EXPECT_EQ(t.max_id(EWM_LIFO), 100);
}
