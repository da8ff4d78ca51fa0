// Integer sets: membership, growth and growth without memory, cursor, walks and the four
// exchange sorts.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <initializer_list>
#include <vector>

#include "memory_refusal.h"
#include "params.h"
#include "set.h"

namespace {

// A set filled with the given values, freed when the object goes.
struct TestSet {
  // The set record this object owns: made by Alloc_Set with the given capacity and freed by
  // Free_Set in the destructor. The tests read and set its fields directly.
  Set *sp;
  // Values are added in list order and Add_Element's results are ignored, so contents() starts in
  // that order unless a value repeats or growth fails.
  TestSet(int capacity, std::initializer_list<int> values) : sp(Alloc_Set(capacity)) {
    for (int v : values) Add_Element(sp, v);
  }
  ~TestSet() { Free_Set(sp); }
  // Copies the first number_of_elements entries of the element array in stored order, the order
  // every sort and set operation is checked against.
  std::vector<int> contents() const {
    return std::vector<int>(sp->elements, sp->elements + sp->number_of_elements);
  }
};

// Keys for the key sorts: element e has key keys[e].
double key_of(int element, void *data_p) {
  // data_p must point at a std::vector<double> with an entry for every element value, so elements
  // here are small non-negative indexes.
  return (*static_cast<std::vector<double> *>(data_p))[element];
}

// A predicate that is nonzero for every pair, so a sort's result shows its loop order rather than
// any comparison.
int always_greater(int, int, void *) { return 1; }
// Nonzero when the first element is the larger one; the key sort test uses it to settle equal
// keys.
int ascending(int a, int b, void *) { return a > b; }

}  // namespace

TEST(Set, AddElementKeepsValuesUniqueAndGrowsAFullSet) {
  TestSet s(2, {7, 8});
  EXPECT_EQ(Add_Element(s.sp, 7), 1) << "a present value is accepted without growth";
  EXPECT_EQ(s.sp->max_size, 2);
  EXPECT_EQ(Add_Element(s.sp, 9), 1);
  EXPECT_EQ(s.sp->max_size, 4);
  EXPECT_EQ(s.contents(), (std::vector<int>{7, 8, 9}));

  // A capacity of zero still gives a record, and both ways of adding grow it from nothing.
  TestSet empty(0, {});
  ASSERT_NE(empty.sp, nullptr);
  EXPECT_FALSE(In_Set(empty.sp, 1));
  EXPECT_EQ(Add_Element(empty.sp, 1), 1);
  EXPECT_EQ(append_new_element(empty.sp, 2), 1);
  EXPECT_EQ(empty.contents(), (std::vector<int>{1, 2}));
}

// Growth keeps the record where it is (its owners hold its address), the elements in their
// order and the cursor, also when a grown array grows again; a key sort then still has a key
// for every element.
TEST(Set, AFullSetGrowsKeepingElementsOrderAndCursor) {
  TestSet s(3, {30, 10, 20});
  Set *const record = s.sp;
  int e = -1;
  // Two reads move next_to_read to 2 after giving 30 and 10, so the read after the growth must
  // give 20.
  ASSERT_EQ(Next_Element(s.sp, &e), 1);
  ASSERT_EQ(Next_Element(s.sp, &e), 1);
  const int count = 300;  // well beyond SET_SIZE, the scratch's first size
  ASSERT_LT(SET_SIZE, count);
  // The 303 values take the array from 3 through 6, 12, 24, 48, 96 and 192 to 384 slots, since 192
  // is still below 303.
  for (int v = 100; v < 100 + count; v++) ASSERT_EQ(Add_Element(s.sp, v), 1) << v;
  // The record's address must not change, so the TestSet and the pointer saved above still name
  // it.
  EXPECT_EQ(s.sp, record);
  EXPECT_EQ(s.sp->max_size, 384);  // 3 doubled until the 303 values fit
  EXPECT_EQ(s.sp->next_to_read, 2);
  ASSERT_EQ(Next_Element(s.sp, &e), 1);
  EXPECT_EQ(e, 20);
  std::vector<int> expected = {30, 10, 20};
  for (int v = 100; v < 100 + count; v++) expected.push_back(v);
  EXPECT_EQ(s.contents(), expected);
  // Negating the element makes the largest element the smallest key. The values are distinct, so
  // the result is strictly descending, which std::sort over reverse iterators reproduces below.
  auto descending = [](int element, void *) { return -static_cast<double>(element); };
  Fast_Value_Sort(s.sp, descending, nullptr, nullptr);
  std::sort(expected.rbegin(), expected.rend());
  EXPECT_EQ(s.contents(), expected);
}

// A set that cannot get the memory to grow refuses the value and stays exactly as it was,
// as does every set the package cannot make.
TEST(Set, AGrowthWithoutMemoryChangesNothingAndIsReported) {
  TestSet s(2, {7, 8});
  // A cursor away from zero shows that a refused growth leaves it alone.
  s.sp->next_to_read = 1;
  // Saved to check afterwards that no new array replaced the old one.
  const int *elements = s.sp->elements;
  refuse_allocation = true;
  EXPECT_EQ(Add_Element(s.sp, 9), SET_FULL);
  EXPECT_EQ(append_new_element(s.sp, 9), SET_FULL);
  // Re-adding a present value needs no room, so it succeeds even while allocation is refused.
  EXPECT_EQ(Add_Element(s.sp, 8), 1) << "a present value needs no room";
  EXPECT_EQ(Alloc_Set(4), nullptr);
  // Refusal is switched off before the checks and before the next TestSets are made, so their own
  // Alloc_Set calls succeed.
  refuse_allocation = false;
  EXPECT_EQ(s.sp->elements, elements);
  EXPECT_EQ(s.sp->max_size, 2);
  EXPECT_EQ(s.sp->next_to_read, 1);
  EXPECT_EQ(s.contents(), (std::vector<int>{7, 8}));

  // Room for only one of the two new values: source order up to the limit.
  TestSet target(3, {1, 2});
  // The target has one free slot. 2 is already there, 5 takes the slot, and 6 needs a growth that
  // is refused. Union therefore reports SET_FULL with 5 kept, and the second Union adds only 6.
  TestSet source(10, {2, 5, 6});
  refuse_allocation = true;
  EXPECT_EQ(Union(source.sp, target.sp), SET_FULL);
  refuse_allocation = false;
  EXPECT_EQ(target.contents(), (std::vector<int>{1, 2, 5}));
  EXPECT_EQ(Union(source.sp, target.sp), 1);
  EXPECT_EQ(target.contents(), (std::vector<int>{1, 2, 5, 6}));
}

TEST(Set, DelElementClosesTheGapInOrder) {
  struct Case { std::initializer_list<int> start; int removed; std::vector<int> left; };
  // The cases remove from the middle, remove an absent value, remove the only element, and remove
  // the last one. Later elements move up one place, keeping their order.
  for (const Case &c : {Case{{1, 2, 3, 4}, 2, {1, 3, 4}}, Case{{1, 2, 3}, 9, {1, 2, 3}},
                        Case{{5}, 5, {}}, Case{{1, 2, 3}, 3, {1, 2}}}) {
    TestSet s(10, c.start);
    Del_Element(s.sp, c.removed);
    EXPECT_EQ(s.contents(), c.left) << "removed " << c.removed;
  }
}

TEST(Set, UnionIntersectSubtract) {
  {
    // Union keeps the target's order and appends the missing source values in source order: 4, 1
    // plus 3, with 1 and 4 skipped. The target grows from 2 to hold them.
    TestSet target(2, {4, 1});  // grows
    TestSet source(10, {1, 3, 4});
    EXPECT_EQ(Union(source.sp, target.sp), 1);
    EXPECT_EQ(target.contents(), (std::vector<int>{4, 1, 3}));
  }
  struct Case { std::initializer_list<int> source; std::vector<int> intersected, subtracted; };
  // Intersect keeps the target elements found in the source, in the target's order. Subtract
  // removes them. An empty source empties a and leaves b whole. The source {3, 1, 9} keeps {1, 3},
  // leaves {2, 4}, and 9 plays no part.
  for (const Case &c : {Case{{}, {}, {1, 2, 3, 4}}, Case{{4, 3, 2, 1}, {1, 2, 3, 4}, {}},
                        Case{{3, 1, 9}, {1, 3}, {2, 4}}}) {
    TestSet source(10, c.source), a(10, {1, 2, 3, 4}), b(10, {1, 2, 3, 4});
    Intersect(source.sp, a.sp);
    Subtract(source.sp, b.sp);
    EXPECT_EQ(a.contents(), c.intersected);
    EXPECT_EQ(b.contents(), c.subtracted);
  }
}

TEST(Set, CursorReadsAddedElementsAndRewinds) {
  TestSet s(10, {});
  int e = -1;
  // At the end the output variable is left unchanged.
  EXPECT_EQ(Next_Element(s.sp, &e), SET_END);
  EXPECT_EQ(e, -1);
  Add_Element(s.sp, 1);
  ASSERT_EQ(Next_Element(s.sp, &e), 1);
  EXPECT_EQ(e, 1);
  Add_Element(s.sp, 2);  // added during the read: read in its turn
  ASSERT_EQ(Next_Element(s.sp, &e), 1);
  EXPECT_EQ(e, 2);
  EXPECT_EQ(Next_Element(s.sp, &e), SET_END);
  // Clearing also rewinds the cursor, so reading starts over on the next values added.
  Clear_Set(s.sp);
  EXPECT_EQ(s.sp->next_to_read, 0);
  EXPECT_EQ(Next_Element(s.sp, &e), SET_END);
}

TEST(Set, ElementIOfSetCountsFromOne) {
  TestSet s(10, {4, 5, 6});
  struct Case { int i, status, element; };
  // Positions run from 1 to the count. Position 0, count + 1 and a negative position return
  // SET_FULL and leave e as it was.
  for (const Case &c : {Case{0, SET_FULL, -1}, {1, 1, 4}, {3, 1, 6}, {4, SET_FULL, -1},
                        {-2, SET_FULL, -1}}) {
    int e = -1;
    EXPECT_EQ(Element_I_Of_Set(s.sp, c.i, &e), c.status) << c.i;
    EXPECT_EQ(e, c.element) << c.i;
  }
}

TEST(Set, ForEachElementStopsAtTheFirstResultOtherThanOne) {
  struct Walk { std::vector<int> seen; int stop_at; int result; };
  auto visit = [](int element, void *data_p) {
    Walk *w = static_cast<Walk *>(data_p);
    w->seen.push_back(element);
    return element == w->stop_at ? w->result : 1;
  };
  TestSet s(10, {3, 1, 2});
  Walk w{{}, 1, 7};
  // Visiting {3, 1, 2} with stop_at 1 gives 1 for 3, then 7 for 1. The walk returns 7 without
  // visiting 2.
  EXPECT_EQ(For_Each_Element(s.sp, visit, &w), 7);
  EXPECT_EQ(w.seen, (std::vector<int>{3, 1}));

  TestSet empty(10, {});
  Walk none{{}, 0, 0};
  // An empty set makes no call and returns 1.
  EXPECT_EQ(For_Each_Element(empty.sp, visit, &none), 1);
  EXPECT_TRUE(none.seen.empty());
}

TEST(Set, SortsOfZeroOrOneElementChangeNothingAndRewind) {
  std::vector<double> keys = {0.0, 1.0};
  for (std::initializer_list<int> start : {std::initializer_list<int>{}, {1}}) {
    TestSet s(10, start);
    std::vector<int> before = s.contents();
    // The lambdas capture nothing, so they convert to one function pointer type and a single loop
    // can run all four sorts.
    typedef void (*sorter)(Set *, std::vector<double> *);
    for (sorter sort : std::initializer_list<sorter>{
             [](Set *sp, std::vector<double> *) { Sort_Set(sp, always_greater, nullptr); },
             [](Set *sp, std::vector<double> *k) { Fast_Value_Sort(sp, key_of, always_greater, k); },
             [](Set *sp, std::vector<double> *k) { Fast_N_Value_Sort(sp, 3, key_of, always_greater, k); },
             [](Set *sp, std::vector<double> *k) { Subsort_Set(sp, sp->number_of_elements, key_of, k); }}) {
      // The cursor is put at the end before each sort so that the rewind to 0 is visible.
      s.sp->next_to_read = s.sp->number_of_elements;
      sort(s.sp, &keys);
      EXPECT_EQ(s.contents(), before);
      EXPECT_EQ(s.sp->next_to_read, 0);
    }
  }
}

TEST(Set, SortSetCallsThePredicateForEveryPair) {
  struct Count { int calls = 0; } count;
  auto counting_less = [](int a, int b, void *data_p) {
    static_cast<Count *>(data_p)->calls++;
    return a < b ? 1 : 0;
  };
  TestSet s(10, {3, 9, 1, 7, 5});
  Sort_Set(s.sp, counting_less, &count);
  EXPECT_EQ(s.contents(), (std::vector<int>{9, 7, 5, 3, 1}));
  // Five elements make 4 + 3 + 2 + 1 = 10 pairs, one predicate call each.
  EXPECT_EQ(count.calls, 10);
  EXPECT_EQ(s.sp->next_to_read, 0);
  // An always-nonzero predicate shows the loop order: each pass moves the front to the back.
  TestSet again(10, {1, 2, 3, 4});
  Sort_Set(again.sp, always_greater, nullptr);
  EXPECT_EQ(again.contents(), (std::vector<int>{4, 3, 2, 1}));
}

TEST(Set, KeySortsFollowTheirLoopOrderAndTieRules) {
  // element e has key keys[e]
  std::vector<double> keys = {0, 2, 1, 2, 3, 1, 2, NAN};
  struct Case {
    const char *what;
    std::initializer_list<int> start;
    void (*sort)(Set *, std::vector<double> *);
    std::vector<int> result;
  };
  const Case cases[] = {
      {"value sort, no predicate: equal keys keep their order", {1, 2, 3},
       [](Set *sp, std::vector<double> *k) { Fast_Value_Sort(sp, key_of, nullptr, k); }, {2, 1, 3}},
      {"value sort, predicate always nonzero: equal keys swap at every comparison", {1, 2, 3},
       [](Set *sp, std::vector<double> *k) { Fast_Value_Sort(sp, key_of, always_greater, k); },
       {2, 3, 1}},
      {"n smallest, n = 1 on keys 3, 1, 2", {4, 2, 1},
       [](Set *sp, std::vector<double> *k) { Fast_N_Value_Sort(sp, 1, key_of, nullptr, k); },
       {2, 4, 1}},
      {"n smallest, n = 2 on keys 3, 1, 2", {4, 2, 1},
       [](Set *sp, std::vector<double> *k) { Fast_N_Value_Sort(sp, 2, key_of, nullptr, k); },
       {2, 1, 4}},
      {"n smallest, n beyond the count sorts all", {4, 1, 2, 3},
       [](Set *sp, std::vector<double> *k) { Fast_N_Value_Sort(sp, 9, key_of, nullptr, k); },
       {2, 1, 3, 4}},
      {"n smallest, no predicate: the element nearer the front first", {4, 6, 3, 1},
       [](Set *sp, std::vector<double> *k) { Fast_N_Value_Sort(sp, 1, key_of, nullptr, k); },
       {6, 4, 3, 1}},
      {"n smallest, predicate decides equal keys", {4, 6, 3, 1},
       [](Set *sp, std::vector<double> *k) { Fast_N_Value_Sort(sp, 1, key_of, ascending, k); },
       {1, 4, 6, 3}},
      {"subsort of the first three of five", {4, 3, 2, 0, 5},
       [](Set *sp, std::vector<double> *k) { Subsort_Set(sp, 3, key_of, k); }, {2, 3, 4, 0, 5}},
      {"subsort keeps equal keys in order", {3, 6, 1, 2},
       [](Set *sp, std::vector<double> *k) { Subsort_Set(sp, 4, key_of, k); }, {2, 3, 6, 1}},
      {"a NaN key is never swapped", {4, 7, 2},
       [](Set *sp, std::vector<double> *k) { Fast_Value_Sort(sp, key_of, nullptr, k); }, {4, 7, 2}},
  };
  for (const Case &c : cases) {
    TestSet s(10, c.start);
    // Starting the cursor at 1 shows that every key sort rewinds it to 0.
    s.sp->next_to_read = 1;
    c.sort(s.sp, &keys);
    EXPECT_EQ(s.contents(), c.result) << c.what;
    EXPECT_EQ(s.sp->next_to_read, 0) << c.what;
  }
}

// Element e has key keys[e], and the elements stand in the order 0, 1, 2, ...: so where an
// order of equal keys is lost, a smaller element comes after a larger one.
TEST(Set, KeepingTheNSmallestGivesTheFrontThatTheNSortLeaves) {
  const std::vector<std::vector<double>> key_lists = {
      {2, 1, 2, 1, 0, 2},           // equal keys at the cut, before it and behind it
      {1, 1, 1, 1},                 // all equal
      {3, 2, 1, 0},                 // descending
      {0, 0, 5, 5, 5, 0, 5},        // the last kept one found late
      {-0.0, 0.0, INFINITY, 1, INFINITY, -0.0},  // minus zero equals zero
      {4},
  };
  for (size_t list = 0; list < key_lists.size(); list++) {
    std::vector<double> keys = key_lists[list];
    const int size = static_cast<int>(keys.size());
    // n goes up to size + 1 so that an n beyond the count is covered. The expected front is cut to
    // min(n, size).
    for (int n = 1; n <= size + 1; n++) {
      TestSet sorted(10, {}), kept(10, {});
      for (int e = 0; e < size; e++) {
        Add_Element(sorted.sp, e);
        Add_Element(kept.sp, e);
      }
      Fast_N_Value_Sort(sorted.sp, n, key_of, nullptr, &keys);
      std::vector<int> front = sorted.contents();
      front.resize(std::min(n, size));
      kept.sp->next_to_read = 1;
      // keep_n_smallest takes its key as a callable, and its template argument is the bound on n.
      // It must report success, leave exactly the front the N sort gives, and rewind the cursor.
      EXPECT_TRUE(keep_n_smallest<8>(kept.sp, n, [&keys](int e) { return keys[e]; }));
      EXPECT_EQ(kept.contents(), front) << "keys list " << list << ", n " << n;
      EXPECT_EQ(kept.sp->next_to_read, 0);
    }
  }
  // A key that does not compare, or n outside 1 to the bound, leaves the set as it was.
  std::vector<double> keys = {1, NAN, 0};
  TestSet s(10, {0, 1, 2});
  auto key = [&keys](int e) { return keys[e]; };
  // These three calls are refused: a NaN key among those compared, n = 3 above a bound of 2, and n
  // = 0. All leave the set untouched.
  EXPECT_FALSE(keep_n_smallest<8>(s.sp, 2, key));
  EXPECT_FALSE(keep_n_smallest<2>(s.sp, 3, key));
  EXPECT_FALSE(keep_n_smallest<8>(s.sp, 0, key));
  EXPECT_EQ(s.contents(), (std::vector<int>{0, 1, 2}));
}

TEST(Set, KeySortComputesEachKeyOnce) {
  struct Keys { int calls = 0; } k;
  auto counted_key = [](int element, void *data_p) {
    static_cast<Keys *>(data_p)->calls++;
    return -static_cast<double>(element);
  };
  TestSet s(10, {1, 2, 3, 4, 5});
  Fast_Value_Sort(s.sp, counted_key, nullptr, &k);
  // One key call per element: 5 for the whole sort, then 2 more for a subsort of the first two,
  // giving 7.
  EXPECT_EQ(k.calls, 5);
  EXPECT_EQ(s.contents(), (std::vector<int>{5, 4, 3, 2, 1}));
  Subsort_Set(s.sp, 2, counted_key, &k);
  EXPECT_EQ(k.calls, 7);
}

TEST(Set, KeySortOfASetLargerThanSetSize) {
  int size = SET_SIZE + 50;
  Set *sp = Alloc_Set(size);
  ASSERT_NE(sp, nullptr);
  // Adding from size - 1 down to 0 fills the set in descending order within its capacity. The
  // identity key must then give elements[i] == i across more than SET_SIZE elements.
  for (int i = size - 1; i >= 0; i--) Add_Element(sp, i);
  auto identity = [](int element, void *) { return static_cast<double>(element); };
  Fast_Value_Sort(sp, identity, nullptr, nullptr);
  for (int i = 0; i < size; i++) ASSERT_EQ(sp->elements[i], i);
  Free_Set(sp);
  // A negative capacity gives no set.
  EXPECT_EQ(Alloc_Set(-1), nullptr);
}

TEST(Set, PrintSetListsTheElementsWithoutLineEnd) {
  struct Case { std::initializer_list<int> values; const char *text; };
  for (const Case &c : {Case{{}, "{ }"}, Case{{3, -1, 20}, "{ 3 -1 20 }"}}) {
    TestSet s(10, c.values);
    testing::internal::CaptureStdout();
    Print_Set(s.sp);
    // Print_Set writes "{ ", each element followed by a space, and "}", with no line end. Flushing
    // before the capture ends makes sure all of it is caught.
    std::fflush(stdout);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), c.text);
  }
}
