// The key-sorted candidate list: (key, id) pairs in ascending key order with both ends at hand,
// and the equal-weight retrieval policy of Read_Max.
//
// The nodes stay a doubly linked list in ascending key order. Indexes over the same nodes find
// places in it in O(log n) where a walk along the list would cost O(n), and give the node that
// the walk would:
// - a B-tree in list order, counting the nodes under each child, for the insertion place and
//   for the run of equal largest keys that Read_Max chooses from. Among equal keys a new node
//   goes nearest min_node, so the list order there is the reverse of the insertion order, which
//   the ages record; the leaves hold the keys themselves, so that a search reads few pages and
//   no nodes;
// - a hash of (key, id) for the pairs that Delete_Element and Rename_Element look for; among
//   the nodes of one pair the ages tell the oldest from the newest. It is made at the first
//   such search: a caller that keeps the handles of its nodes deletes and renames them without
//   one, and its list then spends nothing on it.
// Nodes and hash links are 32-bit indices into the node blocks, which keeps a node at 48 bytes;
// a handle is a node's index plus 1.
#include "slist.h"

#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <new>

#include "misc.h"
#include "params.h"

// The pages of the B-tree. A leaf holds a run of nodes in list order with their keys; an inner
// page holds its children in list order, the number of nodes under each, and before every
// child but the first a separator: a (key, age) at or before the child's first node and after
// every node of the children before it.
static constexpr int LEAF_SLOTS = 64;
static constexpr int INNER_SLOTS = 32;

struct Slist_Leaf {
  int count;
  union {
    double keys[LEAF_SLOTS];
    Slist_Leaf *next_free;  // a leaf of the reserved room that is free: the next free one
  };
  unsigned int nodes[LEAF_SLOTS];
};

struct Slist_Inner {
  int count;
  double keys[INNER_SLOTS];  // separators, from index 1
  unsigned int ages[INNER_SLOTS];
  int sizes[INNER_SLOTS];
  void *child[INNER_SLOTS];
};

namespace {

constexpr unsigned int NO_NODE = UINT_MAX;
constexpr int NODE_BLOCK_BITS = 10;
constexpr unsigned int NODE_BLOCK = 1u << NODE_BLOCK_BITS;
constexpr unsigned int FIRST_BUCKETS = 64;

// Pages other than the root keep at least a quarter of their slots, so a list of INT_MAX nodes
// is at most 11 levels high (2 x 8^10 leaves of 16 nodes would exceed it).
constexpr int LEAF_LEAST = LEAF_SLOTS / 4;
constexpr int INNER_LEAST = INNER_SLOTS / 4;
constexpr int MAX_HEIGHT = 12;

Node *node_of(const Slist *l, unsigned int i) {
  return &l->blocks[i >> NODE_BLOCK_BITS][i & (NODE_BLOCK - 1)];
}

Slist_Leaf *as_leaf(void *page) { return static_cast<Slist_Leaf *>(page); }
Slist_Inner *as_inner(void *page) { return static_cast<Slist_Inner *>(page); }

// ---- Nodes ----

// Makes sure that a node is at hand for an insertion: a deleted one, one left in the newest
// block, or one of a new block. False when memory is short.
bool reserve_node(Slist *l) {
  if (l->recent_count > 0 || l->free_nodes != NO_NODE ||
      l->nodes_made < l->block_count * NODE_BLOCK)
    return true;
  if (l->block_count == l->block_room) {
    unsigned int room = l->block_room == 0 ? 16 : 2 * l->block_room;
    Node **blocks = new (std::nothrow) Node *[room];
    if (blocks == NULL) return false;
    for (unsigned int b = 0; b < l->block_count; b++) blocks[b] = l->blocks[b];
    delete[] l->blocks;
    l->blocks = blocks;
    l->block_room = room;
  }
  Node *block = new (std::nothrow) Node[NODE_BLOCK];
  if (block == NULL) return false;
  l->blocks[l->block_count++] = block;
  return true;
}

unsigned int take_node(Slist *l) {
  if (l->recent_count > 0) return l->recent_nodes[--l->recent_count];
  unsigned int i = l->free_nodes;
  if (i == NO_NODE) return l->nodes_made++;
  l->free_nodes = node_of(l, i)->pair_next;
  return i;
}

// A deleted node is reused soon, while it is likely to be in the cache; the recent ones are
// held apart so that taking one does not read the node for the chain.
void give_back_node(Slist *l, unsigned int i) {
  node_of(l, i)->age = 0;
  const int recent = sizeof l->recent_nodes / sizeof l->recent_nodes[0];
  if (l->recent_count < recent) {
    l->recent_nodes[l->recent_count++] = i;
    return;
  }
  node_of(l, i)->pair_next = l->free_nodes;
  l->free_nodes = i;
}

// ---- Pairs ----

// The bucket of a (key, id) pair. Minus zero equals zero, so both are hashed as zero.
unsigned int bucket_of(const Slist *l, double key, int id) {
  uint64_t bits = 0;
  if (key != 0.0) std::memcpy(&bits, &key, sizeof bits);
  uint64_t z = bits + 0x9E3779B97F4A7C15ULL * (static_cast<uint32_t>(id) + 1ULL);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
  return static_cast<unsigned int>(z ^ (z >> 31)) & (l->bucket_count - 1);
}

// Puts node i at the head of its bucket.
void link_pair(Slist *l, unsigned int i, unsigned int bucket) {
  node_of(l, i)->pair_next = l->buckets[bucket];
  l->buckets[bucket] = i;
}

// The bucket for node i, asked for long before it is used, so that its line is fetched while
// the list does other work.
unsigned int early_bucket(const Slist *l, double key, int id) {
  unsigned int bucket = bucket_of(l, key, id);
  __builtin_prefetch(&l->buckets[bucket]);
  return bucket;
}

// Replaces the buckets by `count` of them, a power of two, and links every node of the list
// into them. False when memory is short; the list then stays as it was.
bool rehash_pairs(Slist *l, unsigned int count) {
  unsigned int *buckets = new (std::nothrow) unsigned int[count];
  if (buckets == NULL) return false;
  for (unsigned int b = 0; b < count; b++) buckets[b] = NO_NODE;
  delete[] l->buckets;
  l->buckets = buckets;
  l->bucket_count = count;
  for (unsigned int i = 0; i < l->nodes_made; i++) {
    const Node *n = node_of(l, i);
    if (n->age != 0) link_pair(l, i, bucket_of(l, n->key, n->element.id));
  }
  return true;
}

// Makes sure that the buckets, when the list keeps them, take one more node at no more than
// one node a bucket; they double when full. False when memory is short.
bool reserve_bucket(Slist *l) {
  if (l->bucket_count == 0 || static_cast<unsigned int>(l->size) < l->bucket_count) return true;
  return rehash_pairs(l, 2 * l->bucket_count);
}

// Makes the hash of pairs when the list has none. False when memory is short.
bool hash_pairs(Slist *l) {
  if (l->bucket_count != 0) return true;
  unsigned int count = FIRST_BUCKETS;
  while (count <= static_cast<unsigned int>(l->size)) count *= 2;
  return rehash_pairs(l, count);
}

// Takes node i out of its bucket, when the list keeps them.
void unlink_pair(Slist *l, unsigned int i) {
  if (l->bucket_count == 0) return;
  const Node *n = node_of(l, i);
  unsigned int *link = &l->buckets[bucket_of(l, n->key, n->element.id)];
  while (*link != i) link = &node_of(l, *link)->pair_next;
  *link = n->pair_next;
}

// The node of this key and id inserted first (or, when newest, last) through the buckets.
unsigned int hashed_pair(const Slist *l, double key, int id, bool newest) {
  unsigned int found = NO_NODE;
  unsigned int found_age = 0;
  for (unsigned int i = l->buckets[bucket_of(l, key, id)]; i != NO_NODE;
       i = node_of(l, i)->pair_next) {
    const Node *n = node_of(l, i);
    if (n->key == key && n->element.id == id &&
        (found == NO_NODE || (newest ? n->age > found_age : n->age < found_age))) {
      found = i;
      found_age = n->age;
    }
  }
  return found;
}

// ---- The B-tree: searches ----

// The way from the root to a leaf: each inner page passed and the child taken there.
struct Step {
  Slist_Inner *page;
  int slot;
};

// How many of the `count` places from `first` on satisfy before, which holds for a first part
// of them. Every eighth place is tested first, about one in each line of a page's keys, with no
// branch on the outcomes: the tests do not wait on each other, so the lines of a page that is
// not in the cache are fetched together, where a halving search would fetch them one after the
// other; then the places after the last of those that holds, up to the next.
template <class Before>
int count_before(int first, int count, Before before) {
  constexpr int STRIDE = 8;
  int heads = 0;
  for (int k = first; k < first + count; k += STRIDE) heads += before(k) ? 1 : 0;
  if (heads == 0) return 0;
  int head = first + (heads - 1) * STRIDE;
  int end = head + STRIDE < first + count ? head + STRIDE : first + count;
  int n = head + 1 - first;
  for (int k = head + 1; k < end; k++) n += before(k) ? 1 : 0;
  return n;
}

// The child of p to take: the last whose separator satisfies at_or_before, which holds for the
// separators of a first part of p's children.
template <class Before>
int child_to_take(const Slist_Inner *p, Before at_or_before) {
  return count_before(1, p->count - 1, at_or_before);
}

// The first place in f whose key is not less than key.
int first_not_less_in(const Slist_Leaf *f, double key) {
  return count_before(0, f->count, [&](int k) { return f->keys[k] < key; });
}

// The leaf that the separators lead to, taking at each inner page the last child whose
// separator satisfies at_or_before; the way to it. The list is not empty.
template <class Before>
Slist_Leaf *descend(const Slist *l, Step *way, Before at_or_before) {
  void *page = l->root;
  for (int level = 0; level < l->height - 1; level++) {
    Slist_Inner *p = as_inner(page);
    int c = child_to_take(p, [&](int j) { return at_or_before(p, j); });
    way[level] = {p, c};
    page = p->child[c];
  }
  return as_leaf(page);
}

// The leaf that holds, or would hold, the first node whose key is not less than key, and the
// way to it. The list is not empty.
Slist_Leaf *leaf_for_key(const Slist *l, double key, Step *way) {
  return descend(l, way, [&](const Slist_Inner *p, int j) { return p->keys[j] < key; });
}

// The leaf that holds the node of this key and age, and the way to it; the list holds the node.
Slist_Leaf *leaf_holding(const Slist *l, double key, unsigned int age, Step *way) {
  return descend(l, way, [&](const Slist_Inner *p, int j) {
    return p->keys[j] < key || (p->keys[j] == key && p->ages[j] >= age);
  });
}

// The same for the node i, and its place in the leaf.
Slist_Leaf *leaf_of_node(const Slist *l, double key, unsigned int age, unsigned int i, Step *way,
                         int *place) {
  Slist_Leaf *f = leaf_holding(l, key, age, way);
  int at = 0;  // the node is known: its index is looked for, not its key
  while (f->nodes[at] != i) at++;
  *place = at;
  return f;
}

// How many nodes have a key less than key: those before its place in its leaf, and those under
// the children that the way passes on its left.
int count_less(const Slist *l, double key) {
  Step way[MAX_HEIGHT];
  int count = first_not_less_in(leaf_for_key(l, key, way), key);
  for (int level = 0; level < l->height - 1; level++)
    for (int j = 0; j < way[level].slot; j++) count += way[level].page->sizes[j];
  return count;
}

// The node at a place counted from min_node (0 is min_node); the place lies in the list.
unsigned int index_at(const Slist *l, int place) {
  void *page = l->root;
  for (int level = 0; level < l->height - 1; level++) {
    Slist_Inner *p = as_inner(page);
    int c = 0;
    while (place >= p->sizes[c]) place -= p->sizes[c++];
    page = p->child[c];
  }
  return as_leaf(page)->nodes[place];
}

// The node of this key and id inserted first (or, when newest, last), found along the run of
// the key: for a list that cannot get the memory for its hash of pairs.
unsigned int pair_along_run(const Slist *l, double key, int id, bool newest) {
  unsigned int found = NO_NODE;
  for (int place = count_less(l, key); place < l->size; place++) {
    unsigned int i = index_at(l, place);
    const Node *n = node_of(l, i);
    if (n->key != key) break;
    if (n->element.id == id) {
      found = i;
      if (newest) break;  // the run goes from the newest to the oldest
    }
  }
  return found;
}

// ---- Leaves ----

// A list with reserved room takes its leaves there, those it gave back first; others, and one
// whose room is full, from the heap. NULL when memory is short.
Slist_Leaf *new_leaf(Slist *l) {
  Slist_Leaf *f = static_cast<Slist_Leaf *>(l->free_leaves);
  if (f != NULL) {
    l->free_leaves = f->next_free;
    return f;
  }
  if (l->leaves_made < l->leaf_room_count)
    return static_cast<Slist_Leaf *>(l->leaf_room) + l->leaves_made++;
  return new (std::nothrow) Slist_Leaf;
}

void delete_leaf(Slist *l, Slist_Leaf *f) {
  Slist_Leaf *room = static_cast<Slist_Leaf *>(l->leaf_room);
  std::less<const Slist_Leaf *> before;
  if (room != NULL && !before(f, room) && before(f, room + l->leaf_room_count)) {
    f->next_free = static_cast<Slist_Leaf *>(l->free_leaves);
    l->free_leaves = f;
  } else {
    delete f;
  }
}

// ---- The B-tree: insertion ----

// The pages that an insertion may split off, taken before anything changes, so that a list
// that cannot get them stays as it was.
struct New_Pages {
  Slist *l;
  Slist_Leaf *leaf = NULL;
  Slist_Inner *inner[MAX_HEIGHT];
  int inners = 0;
  explicit New_Pages(Slist *list) : l(list) {}
  ~New_Pages() {  // gives back those left unused
    if (leaf != NULL) delete_leaf(l, leaf);
    for (int k = 0; k < inners; k++) delete inner[k];
  }
  Slist_Inner *take_inner() { return inner[--inners]; }
  Slist_Leaf *take_leaf() {
    Slist_Leaf *f = leaf;
    leaf = NULL;
    return f;
  }
};

// Takes the pages for a node that goes into leaf f on this way: a leaf when f is full (or there
// is no leaf yet), an inner page for each full page above it, and a new root when all are full.
bool reserve_pages(Slist *l, const Slist_Leaf *f, const Step *way, New_Pages *pages) {
  if (f != NULL && f->count < LEAF_SLOTS) return true;
  pages->leaf = new_leaf(l);
  if (pages->leaf == NULL) return false;
  if (f == NULL) return true;
  int level = l->height - 2;
  while (level >= 0 && way[level].page->count == INNER_SLOTS) level--;
  int inners = l->height - 2 - level + (level < 0 ? 1 : 0);
  for (; pages->inners < inners; pages->inners++) {
    pages->inner[pages->inners] = new (std::nothrow) Slist_Inner;
    if (pages->inner[pages->inners] == NULL) return false;
  }
  return true;
}

// Moves count slots of a page's array from one place to another.
template <class T>
void move_slots(T *slots, int from, int to, int count) {
  std::memmove(slots + to, slots + from, count * sizeof(T));
}

void move_children(Slist_Inner *p, int from, int to, int count) {
  move_slots(p->keys, from, to, count);
  move_slots(p->ages, from, to, count);
  move_slots(p->sizes, from, to, count);
  move_slots(p->child, from, to, count);
}

// What a split hands to the page above: the new right page, its separator and the node counts
// of both halves.
struct Split {
  void *right;
  double key;
  unsigned int age;
  int left_size, right_size;
};

// The entries of one or two neighbouring pages in list order, gathered to be dealt out again
// when a page splits or takes from its neighbour: for leaves the keys and nodes, for inner pages
// the separators, node counts and children.
struct Leaf_Run {
  double keys[2 * LEAF_SLOTS];
  unsigned int nodes[2 * LEAF_SLOTS];
  int count = 0;
  void add(double key, unsigned int node) {
    keys[count] = key;
    nodes[count++] = node;
  }
  void add_page(const Slist_Leaf *f) {
    for (int k = 0; k < f->count; k++) add(f->keys[k], f->nodes[k]);
  }
  // The first `half` entries to a, the others to b.
  void deal(Slist_Leaf *a, Slist_Leaf *b, int half) const {
    a->count = half;
    b->count = count - half;
    for (int k = 0; k < count; k++) {
      Slist_Leaf *to = k < half ? a : b;
      to->keys[k < half ? k : k - half] = keys[k];
      to->nodes[k < half ? k : k - half] = nodes[k];
    }
  }
};

struct Inner_Run {
  double keys[2 * INNER_SLOTS];
  unsigned int ages[2 * INNER_SLOTS];
  int sizes[2 * INNER_SLOTS];
  void *child[2 * INNER_SLOTS];
  int count = 0;
  void add(double key, unsigned int age, int size, void *page) {
    keys[count] = key;
    ages[count] = age;
    sizes[count] = size;
    child[count++] = page;
  }
  // The first `half` children to a, the others to b, with the nodes under each part.
  void deal(Slist_Inner *a, Slist_Inner *b, int half, int *a_size, int *b_size) const {
    a->count = half;
    b->count = count - half;
    *a_size = *b_size = 0;
    for (int k = 0; k < count; k++) {
      Slist_Inner *to = k < half ? a : b;
      int slot = k < half ? k : k - half;
      to->keys[slot] = keys[k];
      to->ages[slot] = ages[k];
      to->sizes[slot] = sizes[k];
      to->child[slot] = child[k];
      *(k < half ? a_size : b_size) += sizes[k];
    }
  }
};

// Puts node i of this key at place `at` of the full leaf f, whose upper half goes to right.
Split split_leaf(const Slist *l, Slist_Leaf *f, int at, double key, unsigned int i,
                 Slist_Leaf *right) {
  Leaf_Run run;
  for (int k = 0; k < f->count; k++) {
    if (k == at) run.add(key, i);
    run.add(f->keys[k], f->nodes[k]);
  }
  if (at == f->count) run.add(key, i);
  run.deal(f, right, run.count / 2);
  return {right, right->keys[0], node_of(l, right->nodes[0])->age, f->count, right->count};
}

// Puts the right page of a split below at place `at` (after the split child) of inner page p.
void put_child(Slist_Inner *p, int at, const Split &s) {
  move_children(p, at, at + 1, p->count - at);
  p->keys[at] = s.key;
  p->ages[at] = s.age;
  p->child[at] = s.right;
  p->sizes[at - 1] = s.left_size;
  p->sizes[at] = s.right_size;
  p->count++;
}

// Puts the right page of a split below at place `at` of the full inner page p, whose upper half
// goes to right; the separator between the halves moves up.
Split split_inner(Slist_Inner *p, int at, const Split &below, Slist_Inner *right) {
  Inner_Run run;
  for (int k = 0; k < p->count; k++) {
    run.add(p->keys[k], p->ages[k], k == at - 1 ? below.left_size : p->sizes[k], p->child[k]);
    if (k == at - 1) run.add(below.key, below.age, below.right_size, below.right);
  }
  const int half = run.count / 2;
  Split up = {right, run.keys[half], run.ages[half], 0, 0};
  run.deal(p, right, half, &up.left_size, &up.right_size);
  return up;
}

// Files node i of this key at place `at` of leaf f, reached on this way, splitting full pages
// into the pages taken for it; f is NULL when the list is empty.
void tree_insert(Slist *l, Slist_Leaf *f, int at, const Step *way, double key, unsigned int i,
                 New_Pages *pages) {
  if (f == NULL) {
    f = pages->take_leaf();
    f->count = 1;
    f->keys[0] = key;
    f->nodes[0] = i;
    l->root = f;
    l->height = 1;
    return;
  }
  int level = l->height - 2;
  if (f->count < LEAF_SLOTS) {
    move_slots(f->keys, at, at + 1, f->count - at);
    move_slots(f->nodes, at, at + 1, f->count - at);
    f->keys[at] = key;
    f->nodes[at] = i;
    f->count++;
  } else {
    Split s = split_leaf(l, f, at, key, i, pages->take_leaf());
    for (; level >= 0 && way[level].page->count == INNER_SLOTS; level--)
      s = split_inner(way[level].page, way[level].slot + 1, s, pages->take_inner());
    if (level < 0) {  // the root split: a new root above both halves
      Slist_Inner *root = pages->take_inner();
      root->count = 1;
      root->child[0] = l->root;
      put_child(root, 1, s);
      l->root = root;
      l->height++;
      return;
    }
    put_child(way[level].page, way[level].slot + 1, s);
    level--;
  }
  for (; level >= 0; level--) way[level].page->sizes[way[level].slot]++;
}

// ---- The B-tree: removal ----

// Moves the entries of two neighbouring leaves a and b, a first, into a alone (when all is
// set) or evenly into both; the separator of b in their parent p, at place sb, follows.
void rebalance_leaves(const Slist *l, Slist_Inner *p, int sb, bool all) {
  Slist_Leaf *a = as_leaf(p->child[sb - 1]), *b = as_leaf(p->child[sb]);
  Leaf_Run run;
  run.add_page(a);
  run.add_page(b);
  run.deal(a, b, all ? run.count : run.count / 2);
  p->sizes[sb - 1] = a->count;
  p->sizes[sb] = b->count;
  if (!all) {
    p->keys[sb] = b->keys[0];
    p->ages[sb] = node_of(l, b->nodes[0])->age;
  }
}

// The same for two neighbouring inner pages: the separator of b comes down between their
// children, and when both stay, the one at the new boundary goes up.
void rebalance_inners(Slist_Inner *p, int sb, bool all) {
  Slist_Inner *a = as_inner(p->child[sb - 1]), *b = as_inner(p->child[sb]);
  Inner_Run run;
  for (Slist_Inner *q : {a, b}) {
    for (int k = 0; k < q->count; k++) {  // the separator of a's first child is never read
      bool first = k == 0;
      run.add(first ? p->keys[sb] : q->keys[k], first ? p->ages[sb] : q->ages[k], q->sizes[k],
              q->child[k]);
    }
  }
  const int half = all ? run.count : run.count / 2;
  run.deal(a, b, half, &p->sizes[sb - 1], &p->sizes[sb]);
  if (!all) {
    p->keys[sb] = run.keys[half];
    p->ages[sb] = run.ages[half];
  }
}

// Removes the child at place c of p, which has been emptied into its left neighbour, with its
// separator.
void drop_child(Slist_Inner *p, int c) {
  move_children(p, c + 1, c, p->count - c - 1);
  p->count--;
}

// Takes node i of this key and age out of the B-tree. A page left with fewer than a quarter of
// its slots takes from a neighbour or, when the two fit in three quarters of a page, merges
// with it, so that neither a run of insertions nor one of removals can make pages flap.
void tree_erase(Slist *l, double key, unsigned int age, unsigned int i) {
  Step way[MAX_HEIGHT];
  int at;
  Slist_Leaf *f = leaf_of_node(l, key, age, i, way, &at);
  move_slots(f->keys, at + 1, at, f->count - at - 1);
  move_slots(f->nodes, at + 1, at, f->count - at - 1);
  f->count--;
  for (int level = 0; level < l->height - 1; level++) way[level].page->sizes[way[level].slot]--;

  int count = f->count, least = LEAF_LEAST;
  for (int level = l->height - 2; level >= 0 && count < least; level--) {
    Slist_Inner *p = way[level].page;
    int sb = way[level].slot > 0 ? way[level].slot : 1;  // with the left neighbour if any
    bool leaves = level == l->height - 2;
    int together = leaves ? as_leaf(p->child[sb - 1])->count + as_leaf(p->child[sb])->count
                          : as_inner(p->child[sb - 1])->count + as_inner(p->child[sb])->count;
    bool merge = together <= 3 * (leaves ? LEAF_SLOTS : INNER_SLOTS) / 4;
    if (leaves)
      rebalance_leaves(l, p, sb, merge);
    else
      rebalance_inners(p, sb, merge);
    if (!merge) break;
    if (leaves)
      delete_leaf(l, as_leaf(p->child[sb]));
    else
      delete as_inner(p->child[sb]);
    drop_child(p, sb);
    count = p->count;
    least = INNER_LEAST;
  }
  if (l->height > 1 && as_inner(l->root)->count == 1) {  // a root of one child gives way to it
    Slist_Inner *root = as_inner(l->root);
    l->root = root->child[0];
    l->height--;
    delete root;
  } else if (l->height == 1 && as_leaf(l->root)->count == 0) {
    delete_leaf(l, as_leaf(l->root));
    l->root = NULL;
    l->height = 0;
  }
}

// ---- Ages ----

// Sets every separator under page to the key and age of the first node of its child; returns
// the first node under page.
unsigned int refresh_separators(const Slist *l, void *page, int levels) {
  if (levels == 1) return as_leaf(page)->nodes[0];
  Slist_Inner *p = as_inner(page);
  unsigned int first = NO_NODE;
  for (int c = 0; c < p->count; c++) {
    unsigned int i = refresh_separators(l, p->child[c], levels - 1);
    if (c == 0) {
      first = i;
    } else {
      p->keys[c] = node_of(l, i)->key;
      p->ages[c] = node_of(l, i)->age;
    }
  }
  return first;
}

// Gives the nodes new ages 1, 2, ... from max_node towards min_node, which keeps the order of
// every run of equal keys, and the separators the ages of the nodes they now name; for a list
// whose ages ran out.
void renumber_ages(Slist *l) {
  unsigned int age = 0;
  for (Node *n = l->max_node; n != NULL; n = n->prev) n->age = ++age;
  l->ages = age;
  if (l->root != NULL) refresh_separators(l, l->root, l->height);
}

void free_pages(Slist *l, void *page, int levels) {
  if (levels == 1) {
    delete_leaf(l, as_leaf(page));
    return;
  }
  Slist_Inner *p = as_inner(page);
  for (int c = 0; c < p->count; c++) free_pages(l, p->child[c], levels - 1);
  delete p;
}

// An insertion that finds no memory fails with its note.
int memory_short() {
  note_memory_shortage();
  return LIST_ERROR;
}

// An empty list that holds no memory.
Slist empty_list() {
  Slist l = Slist();
  l.free_nodes = NO_NODE;
  return l;
}

// The node of this key and id inserted first (or, when newest, last); NO_NODE when there is
// none.
unsigned int find_pair(Slist *l, double key, int id, bool newest) {
  if (l->size == 0 || key != key) return NO_NODE;
  if (hash_pairs(l)) return hashed_pair(l, key, id, newest);
  return pair_along_run(l, key, id, newest);
}

// The index of the node that a handle names, or NO_NODE when it names no node of the list.
unsigned int index_of_handle(const Slist *l, int handle) {
  if (handle <= 0 || static_cast<unsigned int>(handle) > l->nodes_made) return NO_NODE;
  unsigned int i = static_cast<unsigned int>(handle) - 1;
  return node_of(l, i)->age != 0 ? i : NO_NODE;
}

// Unlinks node i from the list and its indexes and frees it.
void remove_node(Slist *l, unsigned int i) {
  unlink_pair(l, i);
  Node *n = node_of(l, i);
  if (n->prev != NULL)
    n->prev->next = n->next;
  else
    l->min_node = n->next;
  if (n->next != NULL)
    n->next->prev = n->prev;
  else
    l->max_node = n->prev;
  tree_erase(l, n->key, n->age, i);
  l->size--;
  give_back_node(l, i);
}

// Gives node i the id newid in place; its bucket follows the new pair. Minus zero shares the
// bucket of zero, so the key alone never moves it.
void rename_node_at(Slist *l, unsigned int i, int newid) {
  unlink_pair(l, i);
  node_of(l, i)->element.id = newid;
  if (l->bucket_count != 0) link_pair(l, i, bucket_of(l, node_of(l, i)->key, newid));
}

}  // namespace

Slist *Create_List(void) {
  Slist *l = new (std::nothrow) Slist;
  if (l != NULL) *l = empty_list();
  return l;
}

// Releases every node, page and bucket but the reserved room, whose node blocks stay the first;
// the list stays usable.
void Clear_List(Slist *l) {
  if (l->root != NULL) free_pages(l, l->root, l->height);
  for (unsigned int b = l->room_blocks; b < l->block_count; b++) delete[] l->blocks[b];
  delete[] l->buckets;
  Slist kept = *l;
  *l = empty_list();
  if (kept.room == NULL) {
    delete[] kept.blocks;
    return;
  }
  l->blocks = kept.blocks;
  l->block_room = kept.block_room;
  l->block_count = kept.room_blocks;
  l->room = kept.room;
  l->room_blocks = kept.room_blocks;
  l->leaf_room = kept.leaf_room;
  l->leaf_room_count = kept.leaf_room_count;
}

void Delete_List(Slist *l) {
  Clear_List(l);
  free_cleared_pages(l->room, l->room_blocks * NODE_BLOCK, sizeof(Node));
  free_cleared_pages(l->leaf_room, l->leaf_room_count, sizeof(Slist_Leaf));
  delete[] l->blocks;
  delete l;
}

// The leaves of the room hold a run of distinct keys at half of their slots; more come from the
// heap.
int reserve_nodes(Slist *l, int count) {
  if (count < 1 || l->block_count != 0) return LIST_ERROR;
  const unsigned int blocks = (static_cast<unsigned int>(count) + NODE_BLOCK - 1) / NODE_BLOCK;
  const unsigned int room = blocks < 16 ? 16 : blocks;
  const unsigned int leaves = static_cast<unsigned int>(count) / (LEAF_SLOTS / 2) + 1;
  Node **list = new (std::nothrow) Node *[room];
  Node *nodes = static_cast<Node *>(alloc_cleared_pages(blocks * NODE_BLOCK, sizeof(Node)));
  void *leaf_room = alloc_cleared_pages(leaves, sizeof(Slist_Leaf));
  if (list == NULL || nodes == NULL || leaf_room == NULL) {
    delete[] list;
    free_cleared_pages(nodes, blocks * NODE_BLOCK, sizeof(Node));
    free_cleared_pages(leaf_room, leaves, sizeof(Slist_Leaf));
    return LIST_ERROR;
  }
  for (unsigned int b = 0; b < blocks; b++) list[b] = nodes + b * NODE_BLOCK;
  delete[] l->blocks;
  l->blocks = list;
  l->block_room = room;
  l->block_count = blocks;
  l->room = nodes;
  l->room_blocks = blocks;
  l->leaf_room = leaf_room;
  l->leaf_room_count = leaves;
  return 1;
}

int Insert_Element(Slist *l, double key, int element) {
  int handle;
  return insert_element_handle(l, key, element, &handle);
}

// A new key goes in front of every equal key, on the minimum side, so among equal keys the
// first inserted stays nearest max_node. A key that does not compare (NaN) is refused: it
// would break the order that every search relies on. Everything the insertion needs is taken
// before anything changes.
int insert_element_handle(Slist *l, double key, int element, int *handlep) {
  if (key != key) return LIST_ERROR;
  if (l->ages == UINT_MAX) renumber_ages(l);
  if (!reserve_node(l) || !reserve_bucket(l)) return memory_short();
  unsigned int bucket = l->bucket_count != 0 ? early_bucket(l, key, element) : 0;
  Step way[MAX_HEIGHT];
  Slist_Leaf *f = NULL;
  int at = 0;
  if (l->root != NULL) {
    f = leaf_for_key(l, key, way);
    at = first_not_less_in(f, key);
  }
  New_Pages pages(l);
  if (!reserve_pages(l, f, way, &pages)) return memory_short();

  unsigned int i = take_node(l);
  Node *node = node_of(l, i);
  node->key = key;
  node->element.id = element;
  node->element.next = NULL;
  node->age = ++l->ages;
  // The neighbours come from the leaf where it has them, so that both are fetched at once.
  Node *prev = NULL, *next = NULL;
  if (f != NULL) {
    if (at < f->count) {
      next = node_of(l, f->nodes[at]);
      prev = at > 0 ? node_of(l, f->nodes[at - 1]) : next->prev;
    } else {
      prev = node_of(l, f->nodes[at - 1]);
      next = prev->next;
    }
  }
  node->prev = prev;
  node->next = next;
  if (prev != NULL)
    prev->next = node;
  else
    l->min_node = node;
  if (next != NULL)
    next->prev = node;
  else
    l->max_node = node;
  if (l->bucket_count != 0) link_pair(l, i, bucket);
  tree_insert(l, f, at, way, key, i, &pages);
  l->size++;
  *handlep = static_cast<int>(i + 1);
  return 1;
}

// Among equal pairs the one inserted first goes, the one nearest the maximum end.
int Delete_Element(Slist *l, double key, int element) {
  unsigned int i = find_pair(l, key, element, false);
  if (i == NO_NODE) return LIST_ERROR;
  remove_node(l, i);
  return 1;
}

int delete_handle(Slist *l, int handle) {
  unsigned int i = index_of_handle(l, handle);
  if (i == NO_NODE) return LIST_ERROR;
  remove_node(l, i);
  return 1;
}

// Among equal pairs the one inserted last is renamed, the one nearest the minimum end; its
// place in the list stays.
int Rename_Element(Slist *l, double key, int element, int newid) {
  unsigned int i = find_pair(l, key, element, true);
  if (i == NO_NODE) return LIST_ERROR;
  rename_node_at(l, i, newid);
  return 1;
}

// Three passes, so that the cache misses of the deletions overlap: the nodes are asked for,
// then their neighbours and the leaves that hold them, then the nodes are deleted in order.
int delete_handles(Slist *l, const int *handles, int count) {
  for (int k = 0; k < count; k++) {
    unsigned int h = static_cast<unsigned int>(handles[k]);
    if (h >= 1 && h <= l->nodes_made) __builtin_prefetch(node_of(l, h - 1), 1);
  }
  for (int k = 0; k < count; k++) {
    unsigned int i = index_of_handle(l, handles[k]);
    if (i == NO_NODE) continue;
    const Node *n = node_of(l, i);
    if (n->prev != NULL) __builtin_prefetch(n->prev, 1);
    if (n->next != NULL) __builtin_prefetch(n->next, 1);
    Step way[MAX_HEIGHT];
    const char *leaf = reinterpret_cast<const char *>(leaf_holding(l, n->key, n->age, way));
    for (size_t b = 0; b < sizeof(Slist_Leaf); b += 64) __builtin_prefetch(leaf + b, 1);
  }
  int deleted = 0;
  for (int k = 0; k < count; k++)
    if (delete_handle(l, handles[k]) == 1) deleted++;
  return deleted;
}

int rename_handle(Slist *l, int handle, int newid) {
  unsigned int i = index_of_handle(l, handle);
  if (i == NO_NODE) return LIST_ERROR;
  rename_node_at(l, i, newid);
  return 1;
}

// Gives the largest key and, among the nodes that hold it, the one EQUAL_WEIGHT_METHOD picks:
// the run of the largest key fills the places from `below` to the last, the node at `below`
// inserted last, max_node first. A policy outside 1 to 4 acts as 1, so the result is always a
// node of the largest key.
int Read_Max(Slist *l, double *keyp, SLelement **elementp) {
  Node *max = l->max_node;
  if (max == NULL) return LIST_ERROR;
  *keyp = max->key;
  Node *chosen = max;
  if (EQUAL_WEIGHT_METHOD == EWM_LIFO || EQUAL_WEIGHT_METHOD == EWM_RANDOM) {
    int below = count_less(l, max->key);
    if (EQUAL_WEIGHT_METHOD == EWM_LIFO) {
      chosen = node_of(l, index_at(l, below));
    } else {
      int r = std::rand() % (l->size - below);  // steps from max_node towards the minimum
      chosen = node_of(l, index_at(l, l->size - 1 - r));
    }
  }
  *elementp = &chosen->element;
  return 1;
}

void Print_List(Slist *l) {
  std::printf("+--------+--------+---------+\n");
  std::printf("|    #   |  Key   | Element |\n");
  std::printf("+--------+--------+---------+\n");
  int number = 1;
  for (Node *n = l->min_node; n != NULL; n = n->next)
    std::printf("|  %4d  | %+1.3lf | %4d    |\n", number++, n->key, n->element.id);
  std::printf("+--------+--------+---------+\n");
}
