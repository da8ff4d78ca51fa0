// The nearest-sample search: the samples around a diagram entry, collected by a walk over the
// neighbour links ring by ring, one ring deeper each time the walk found too few. The
// predictions (the candidate weights) and the restorations share it. Sections: the search
// (Find_Closest_Samples); the walk's member tables; the walk (Node_Samples); the triangle test
// of the walk's rings (In_Triangle_Of_Node).
#include <cstdint>
#include <memory>
#include <new>

#include "geometry.h"
#include "misc.h"
#include "restore.h"
#include "restore_internal.h"
#include "set.h"
#include "vor.h"

// The corners of the Delaunay triangle of last_tri_node; good only within the walk that
// filled them, since VD indices are reused after every insertion.
static int last_tri_node = -1;
static Point p1, p2, p3;

// Set by a walk in which a pass met no new entry: the whole diagram has been visited.
static boolean walk_exhausted = FALSE;

static int node_samples(int node, int depth, Set *setp, int *rings);

// Collects at least num samples around a node (of an edge point: around its first node),
// walking one ring deeper each time the walk found too few. When a walk has visited the
// whole diagram the samples found are all there are, and they are returned. The rings that
// the last walk took go to *rings.
int find_closest_samples(int node, int num, Set *setp, int *rings)
{
  int start = VD[node].type == VD_NODE ? node : VD[node].nv[1];
  int depth = (num + 2) / 3 + 1;
  for (;;) {
    Clear_Set(setp);
    if (node_samples(start, depth, setp, rings) != 1)
      return VOR_ERROR;
    depth += 1;
    if (Set_Size(setp) >= num || walk_exhausted)
      return VOR_OK;
  }
}

int Find_Closest_Samples(int node, int num, Set *setp)
{
  int rings = 0;
  return find_closest_samples(node, num, setp, &rings);
}

namespace {
// Which values a set of one walk holds, answered without searching the set: the values sit
// in an open-addressing table whose slots count only when they carry the table's current tag,
// so that emptying the table is taking a new tag. The table is kept at most half full, and
// doubles as its set grows.
class member_table {
 public:
  // Empties the table, with room for a set of up to `capacity` values where the memory can be
  // had (else the room grows as values come).
  void clear(int capacity)
  {
    count_ = 0;
    size_t wanted = 16;
    while (wanted < 2 * static_cast<size_t>(capacity > 0 ? capacity : 1))
      wanted *= 2;
    if (wanted > size_ && replace(wanted))
      return;
    if (++tag_ == 0) {  // every tag used: start afresh
      std::fill(slots_.get(), slots_.get() + size_, slot{0, 0});
      tag_ = 1;
    }
  }
  boolean holds(int v) const
  {
    if (count_ == 0)
      return FALSE;
    for (size_t i = first_slot(v);; i = (i + 1) & (size_ - 1)) {
      if (slots_[i].tag != tag_)
        return FALSE;
      if (slots_[i].value == v)
        return TRUE;
    }
  }
  // Makes room for one value more; FALSE, the table unchanged, when the larger table cannot
  // be had.
  boolean make_room(void)
  {
    return 2 * (count_ + 1) <= size_ ? TRUE : grow();
  }
  // Adds a value that the table does not hold, after make_room.
  void add(int v)
  {
    size_t i = first_slot(v);
    while (slots_[i].tag == tag_)
      i = (i + 1) & (size_ - 1);
    slots_[i] = slot{tag_, v};
    count_++;
  }

 private:
  struct slot {
    uint32_t tag;
    int value;
  };
  // Doubles the table, keeping its values; out of line, so that make_room stays a comparison.
  __attribute__((noinline)) boolean grow(void)
  {
    const size_t old_size = size_;
    const uint32_t old_tag = tag_;
    std::unique_ptr<slot[]> old(slots_.release());
    if (!replace(old_size > 0 ? 2 * old_size : 16)) {
      slots_ = std::move(old);
      return FALSE;
    }
    count_ = 0;
    for (size_t i = 0; i < old_size; i++)
      if (old[i].tag == old_tag)
        add(old[i].value);
    return TRUE;
  }
  // An empty table of `size` slots in place of the one held; FALSE, nothing changed, when
  // the memory cannot be had.
  boolean replace(size_t size)
  {
    slot *fresh = new (std::nothrow) slot[size]();
    if (fresh == nullptr)
      return FALSE;
    slots_.reset(fresh);
    size_ = size;
    tag_ = 1;
    return TRUE;
  }
  size_t first_slot(int v) const
  {
    return (static_cast<uint32_t>(v) * HASH_MULTIPLIER) & (size_ - 1);
  }
  std::unique_ptr<slot[]> slots_;
  size_t size_ = 0;
  size_t count_ = 0;
  uint32_t tag_ = 0;
};

// The sets of the walk in hand: CHECKED, NEXT, and the samples collected.
member_table checked_members, next_members, sample_members;
}  // namespace

// Adds value to the set as Add_Element does (a value held already is no change, even when the
// set is full; a full set grows), with the set's members in table.
static int add_member(Set *set, member_table &table, int value)
{
  if (table.holds(value))
    return 1;
  if (!table.make_room() || append_new_element(set, value) != 1)
    return SET_FULL;
  table.add(value);
  return 1;
}

// Walks at least depth rings around node over the neighbour links, and further while the
// newest ring reaches into node's triangle; then adds the creators of every visited entry
// of index 5 or more to setp, in the order of visiting. The rings taken go to *rings.
static int node_samples(int node, int depth, Set *setp, int *rings)
{
  Clear_Set(CHECKED);
  checked_members.clear(CHECKED->max_size);
  if (add_member(CHECKED, checked_members, node) != 1) {
    set_errmsg("ERROR - set CHECKED too small (in Node_Samples) !");
    return VOR_ERROR;
  }
  Rewind_Set(CHECKED);
  boolean still_inside = FALSE;
  last_tri_node = -1;
  walk_exhausted = FALSE;
  *rings = 0;
  int n = 0;
  while (depth > 0 || still_inside) {
    *rings += 1;
    Clear_Set(NEXT);
    next_members.clear(NEXT->max_size);
    still_inside = FALSE;
    // The cursor of CHECKED stands at the start of the newest ring.
    while (Next_Element(CHECKED, &n) != SET_END) {
      for (int i = 1; i <= 3; i++) {
        int m = VD[n].nv[i];
        if (checked_members.holds(m))
          continue;
        if (add_member(NEXT, next_members, m) != 1) {
          set_errmsg("ERROR - set NEXT too small !");
          return VOR_ERROR;
        }
        __builtin_prefetch(&VD[m]);  // the ring's places are read next, its links after
      }
    }
    if (Set_Size(NEXT) == 0)
      walk_exhausted = TRUE;
    Rewind_Set(NEXT);
    int m = 0;
    while (Next_Element(NEXT, &m) != SET_END) {
      if (add_member(CHECKED, checked_members, m) != 1) {
        set_errmsg("ERROR - set CHECKED too small (in Node_Samples) !");
        return VOR_ERROR;
      }
      if (!still_inside && In_Triangle_Of_Node(m, node))
        still_inside = TRUE;
    }
    depth -= 1;
  }
  sample_members.clear(setp->max_size);
  for (int i = 0; i < Set_Size(setp); i++) {
    if (!sample_members.make_room()) {
      set_errmsg("ERROR - set 'setp' too small (in Node_Samples) !");
      return VOR_ERROR;
    }
    sample_members.add(setp->elements[i]);
  }
  Rewind_Set(CHECKED);
  while (Next_Element(CHECKED, &n) != SET_END) {
    if (n < FIRST_INNER_VD)
      continue;
    for (int i = 1; i <= 3; i++) {
      const int c = VD[n].cp[i];
      if (c != 0 && add_member(setp, sample_members, c) != 1) {
        set_errmsg("ERROR - set 'setp' too small (in Node_Samples) !");
        return VOR_ERROR;
      }
      __builtin_prefetch(&SP[c]);  // the interpolation reads every sample's place
    }
  }
  return VOR_OK;
}

int Node_Samples(int node, int depth, Set *setp)
{
  int rings = 0;
  return node_samples(node, depth, setp, &rings);
}

// Whether the position of tested_node lies in the closed Delaunay triangle of tri_node.
boolean In_Triangle_Of_Node(int tested_node, int tri_node)
{
  if (last_tri_node != tri_node) {
    const VorNode &t = VD[tri_node];
    Set_Point(&p1, SP[t.cp[1]].x, SP[t.cp[1]].y);
    Set_Point(&p2, SP[t.cp[2]].x, SP[t.cp[2]].y);
    Set_Point(&p3, SP[t.cp[3]].x, SP[t.cp[3]].y);
    last_tri_node = tri_node;
  }
  Point p;
  Set_Point(&p, VD[tested_node].x, VD[tested_node].y);
  return In_Triangle(p, p1, p2, p3);
}
