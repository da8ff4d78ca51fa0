// The nearest-sample search: the samples around a diagram entry, collected by a walk over the
// neighbour links ring by ring, one ring deeper each time the walk found too few. The
// predictions (the candidate weights) and the restorations share it. Sections: the search
// (Find_Closest_Samples); the marks of the entries and samples that a walk has met; the walk
// (Node_Samples); the triangle test of the walk's rings (In_Triangle_Of_Node).
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <memory>

#include "geometry.h"
#include "restore.h"
#include "restore_internal.h"
#include "set.h"
#include "vor.h"

namespace {
// The corners of a node's Delaunay triangle: the places of its three creators.
struct node_triangle {
  Point p1, p2, p3;
  boolean holds(int tested_node) const
  {
    return In_Triangle(Point{VD[tested_node].x, VD[tested_node].y}, p1, p2, p3);
  }
};

node_triangle triangle_of(int node)
{
  const VorNode &t = VD[node];
  return node_triangle{Point{SP[t.cp[1]].x, SP[t.cp[1]].y}, Point{SP[t.cp[2]].x, SP[t.cp[2]].y},
                       Point{SP[t.cp[3]].x, SP[t.cp[3]].y}};
}
}  // namespace

// The triangle of last_tri_node, for In_Triangle_Of_Node; good only until the next walk,
// since VD indices are reused after every insertion.
static int last_tri_node = -1;
static node_triangle last_triangle;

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
// The marks of 32 indices, with the number of the walk that set them: the marks of an earlier
// walk read as clear.
struct mark_word {
  uint32_t walk;
  uint32_t bits;
};

// The marks of the walk in hand, copied into the walk's locals so that its loops keep them in
// registers.
struct marks_of_walk {
  mark_word *words;  // null when the walk could not start
  uint32_t walk;
  // Marks index i; FALSE when the walk has marked it already.
  boolean mark(int i)
  {
    mark_word &w = words[i >> 5];
    const uint32_t bit = uint32_t{1} << (i & 31);
    if (w.walk != walk) {
      w.walk = walk;
      w.bits = bit;
      return TRUE;
    }
    if (w.bits & bit)
      return FALSE;
    w.bits |= bit;
    return TRUE;
  }
};

// Which entries (or samples) a walk has met, by index, in a bit for each: small enough for the
// caches to keep, as the walks reach entries all over the store. A new walk forgets the marks
// of the last one by taking the next number. The words cover the indices in use in the store,
// which every link lies below NEXT_VD and every creator below NEXT_SP, and grow with it.
class walk_marks {
 public:
  // Starts a walk over the indices below `size`, none of them marked; its marks have no words
  // when the room cannot be had.
  marks_of_walk start(int size)
  {
    const size_t wanted = static_cast<size_t>(size > 0 ? size : 0) / 32 + 1;
    if (wanted > size_ && !replace(2 * wanted))
      return marks_of_walk{nullptr, 0};
    if (++walk_ == 0) {  // every number used: start afresh
      std::fill(words_.get(), words_.get() + size_, mark_word{0, 0});
      walk_ = 1;
    }
    return marks_of_walk{words_.get(), walk_};
  }

 private:
  // Fresh words, all clear, in place of those held; FALSE, nothing changed, when the memory
  // cannot be had.
  boolean replace(size_t size)
  {
    mark_word *fresh = static_cast<mark_word *>(std::calloc(size, sizeof(mark_word)));
    if (fresh == nullptr)
      return FALSE;
    words_.reset(fresh);
    size_ = size;
    walk_ = 0;
    return TRUE;
  }
  struct free_words {
    void operator()(mark_word *p) const { std::free(p); }
  };
  std::unique_ptr<mark_word[], free_words> words_;
  size_t size_ = 0;
  uint32_t walk_ = 0;
};

// The entries that the walk has put into CHECKED or NEXT, and the samples in its target set.
walk_marks entry_marks, sample_marks;

const char *const checked_too_small = "ERROR - set CHECKED too small (in Node_Samples) !";
const char *const setp_too_small = "ERROR - set 'setp' too small (in Node_Samples) !";
}  // namespace

// Fills NEXT with the entries linked to the newest ring, which stands in CHECKED from its
// cursor on, that the walk has not met: in the ring's order, each entry's in slot order. The
// cursor then stands past the ring. FALSE, with the message, when NEXT cannot grow.
static boolean gather_ring(marks_of_walk &entries)
{
  Clear_Set(NEXT);
  const int *visited = CHECKED->elements;
  const int ring_end = Set_Size(CHECKED);
  for (int k = CHECKED->next_to_read; k < ring_end; k++) {
    const int *links = VD[visited[k]].nv;
    for (int i = 1; i <= 3; i++) {
      const int m = links[i];
      if (!entries.mark(m))
        continue;
      if (append_new_element(NEXT, m) != 1) {
        set_errmsg("ERROR - set NEXT too small !");
        return FALSE;
      }
      __builtin_prefetch(&VD[m]);  // the ring's places are read next, its links after
    }
  }
  CHECKED->next_to_read = ring_end;
  return TRUE;
}

// Appends the ring in NEXT to CHECKED. *inside becomes TRUE when one of its entries lies in
// the triangle; the entries after it are not tested. FALSE, with the message, when CHECKED
// cannot grow.
static boolean join_ring(const node_triangle &triangle, boolean *inside)
{
  const int *ring = NEXT->elements;
  const int ring_size = Set_Size(NEXT);
  NEXT->next_to_read = ring_size;
  for (int k = 0; k < ring_size; k++) {
    const int m = ring[k];
    if (append_new_element(CHECKED, m) != 1) {
      set_errmsg("%s", checked_too_small);
      return FALSE;
    }
    if (!*inside && triangle.holds(m))
      *inside = TRUE;
  }
  return TRUE;
}

// Adds to setp the creators of every entry of CHECKED of index 5 or more, in the order of
// visiting and of the slots, each sample once (also against what setp held). FALSE, with
// the message, when setp cannot grow.
static boolean add_creators(Set *setp)
{
  marks_of_walk samples = sample_marks.start(NEXT_SP);
  if (samples.words == nullptr) {
    set_errmsg("%s", setp_too_small);
    return FALSE;
  }
  for (int i = 0; i < Set_Size(setp); i++) {  // no creator equals a value outside SP
    const int s = setp->elements[i];
    if (s >= 0 && s < NEXT_SP)
      samples.mark(s);
  }
  const int *visited = CHECKED->elements;
  const int visited_count = Set_Size(CHECKED);
  CHECKED->next_to_read = visited_count;
  for (int k = 0; k < visited_count; k++) {
    if (visited[k] < FIRST_INNER_VD)
      continue;
    const int *creators = VD[visited[k]].cp;
    for (int i = 1; i <= 3; i++) {
      const int c = creators[i];
      if (c == 0 || !samples.mark(c))
        continue;
      if (append_new_element(setp, c) != 1) {
        set_errmsg("%s", setp_too_small);
        return FALSE;
      }
      __builtin_prefetch(&SP[c]);  // the interpolation reads every sample's place
    }
  }
  return TRUE;
}

// Walks at least depth rings around node over the neighbour links, and further while the
// newest ring reaches into node's triangle; then adds the creators of every visited entry
// of index 5 or more to setp, in the order of visiting. The rings taken go to *rings. An
// entry is marked when it joins a ring, which it leaves only for CHECKED: so a marked entry
// is one that CHECKED or the ring in hand holds.
static int node_samples(int node, int depth, Set *setp, int *rings)
{
  Clear_Set(CHECKED);
  marks_of_walk entries = entry_marks.start(NEXT_VD);
  if (entries.words == nullptr || append_new_element(CHECKED, node) != 1) {
    set_errmsg("%s", checked_too_small);
    return VOR_ERROR;
  }
  entries.mark(node);
  Rewind_Set(CHECKED);
  const node_triangle triangle = triangle_of(node);
  boolean still_inside = FALSE;
  last_tri_node = -1;
  walk_exhausted = FALSE;
  *rings = 0;
  while (depth > 0 || still_inside) {
    *rings += 1;
    if (!gather_ring(entries))
      return VOR_ERROR;
    if (Set_Size(NEXT) == 0)
      walk_exhausted = TRUE;
    still_inside = FALSE;
    if (!join_ring(triangle, &still_inside))
      return VOR_ERROR;
    depth -= 1;
  }
  return add_creators(setp) ? VOR_OK : VOR_ERROR;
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
    last_triangle = triangle_of(tri_node);
    last_tri_node = tri_node;
  }
  return last_triangle.holds(tested_node);
}
