// The key-sorted candidate list: (key, id) pairs in ascending key order with both ends at hand,
// and the equal-weight retrieval policy of Read_Max.
//
// The nodes stay a doubly linked list in ascending key order, and two randomised search trees
// (treaps) over the same nodes find places in it: one in list order, counting its subtrees, for
// the insertion place and for the runs of equal keys that Read_Max chooses from; one in
// (key, id, age) order for the pairs that Delete_Element and Rename_Element look for. Every
// operation thus costs O(log n) where a walk along the list would cost O(n), and gives the
// same node that the walk would: among equal keys a new node goes nearest min_node, so the
// list order there is the reverse of the insertion order, which the ages record.
#include "slist.h"

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <new>

#include "params.h"

// A block of nodes from one allocation; the list hands them out in turn and reuses deleted
// ones, so that an insertion allocates only when every node of every block is in use.
struct Node_Block {
  Node_Block *older;
  int capacity;
  std::unique_ptr<Node[]> nodes;
};

// Blocks grow from the first size to the largest, doubling, so that a small list stays small
// and a large one wastes at most one block.
static constexpr int FIRST_BLOCK_NODES = 64;
static constexpr int LARGEST_BLOCK_NODES = 4096;

// A block of up to `capacity` nodes, smaller when memory is short; NULL when not even one fits.
static Node_Block *new_block(int capacity) {
  std::unique_ptr<Node_Block> block(new (std::nothrow) Node_Block);
  if (block == NULL) return NULL;
  for (; capacity >= 1; capacity /= 2) {
    block->nodes.reset(new (std::nothrow) Node[capacity]);
    if (block->nodes != NULL) break;
  }
  if (block->nodes == NULL) return NULL;
  block->capacity = capacity;
  return block.release();
}

// A node for an insertion: a deleted one, the next of the newest block, or one of a new block.
static Node *take_node(Slist *l) {
  if (l->free_nodes != NULL) {
    Node *n = l->free_nodes;
    l->free_nodes = n->next;
    return n;
  }
  if (l->blocks == NULL || l->block_used == l->blocks->capacity) {
    int capacity = FIRST_BLOCK_NODES;
    if (l->blocks != NULL)
      capacity = l->blocks->capacity >= LARGEST_BLOCK_NODES / 2 ? LARGEST_BLOCK_NODES
                                                                 : 2 * l->blocks->capacity;
    Node_Block *block = new_block(capacity);
    if (block == NULL) return NULL;
    block->older = l->blocks;
    l->blocks = block;
    l->block_used = 0;
  }
  return &l->blocks->nodes[l->block_used++];
}

static void give_back_node(Slist *l, Node *n) {
  n->next = l->free_nodes;
  l->free_nodes = n;
}

// A priority drawn from the age by a fixed mixing function: the trees stay balanced on any
// sequence of keys, and the platform's rand, whose calls are observable, is not touched.
static unsigned int priority_of(unsigned long long age) {
  unsigned long long z = age * 0x9E3779B97F4A7C15ULL;
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
  return static_cast<unsigned int>((z ^ (z >> 31)) >> 32);
}

namespace {

int place_count(const Node *n) { return n == NULL ? 0 : n->place_count; }

// The two orders of the index, each strict and total over the nodes of a list. child gives a
// node's links in that tree; before is the order; update mends what a node keeps about its
// subtree after its children changed.
struct Place_Order {
  static Node *&child(Node *n, int side) { return n->place_child[side]; }
  static bool before(const Node *a, const Node *b) {
    return a->key < b->key || (a->key == b->key && a->age > b->age);
  }
  static void update(Node *n) {
    n->place_count = 1 + place_count(n->place_child[0]) + place_count(n->place_child[1]);
  }
};

struct Pair_Order {
  static Node *&child(Node *n, int side) { return n->pair_child[side]; }
  static bool before(const Node *a, const Node *b) {
    if (a->key != b->key) return a->key < b->key;
    if (a->element.id != b->element.id) return a->element.id < b->element.id;
    return a->age < b->age;
  }
  static void update(Node *) {}
};

// Parts the tree t into the nodes before n and the others.
template <class Order>
void split(Node *t, const Node *n, Node **before_n, Node **after_n) {
  if (t == NULL) {
    *before_n = *after_n = NULL;
    return;
  }
  if (Order::before(t, n)) {
    split<Order>(Order::child(t, 1), n, &Order::child(t, 1), after_n);
    *before_n = t;
  } else {
    split<Order>(Order::child(t, 0), n, before_n, &Order::child(t, 0));
    *after_n = t;
  }
  Order::update(t);
}

// Joins two trees, every node of a lying before every node of b.
template <class Order>
Node *merge(Node *a, Node *b) {
  if (a == NULL) return b;
  if (b == NULL) return a;
  if (a->priority > b->priority) {
    Order::child(a, 1) = merge<Order>(Order::child(a, 1), b);
    Order::update(a);
    return a;
  }
  Order::child(b, 0) = merge<Order>(a, Order::child(b, 0));
  Order::update(b);
  return b;
}

template <class Order>
Node *tree_insert(Node *t, Node *n) {
  if (t == NULL || n->priority > t->priority) {
    split<Order>(t, n, &Order::child(n, 0), &Order::child(n, 1));
    Order::update(n);
    return n;
  }
  int side = Order::before(n, t) ? 0 : 1;
  Order::child(t, side) = tree_insert<Order>(Order::child(t, side), n);
  Order::update(t);
  return t;
}

// Removes n, which the tree t holds.
template <class Order>
Node *tree_erase(Node *t, const Node *n) {
  if (t == n) return merge<Order>(Order::child(t, 0), Order::child(t, 1));
  int side = Order::before(n, t) ? 0 : 1;
  Order::child(t, side) = tree_erase<Order>(Order::child(t, side), n);
  Order::update(t);
  return t;
}

// The first node in list order whose key is not less than key, NULL when there is none.
Node *first_not_less(Node *t, double key) {
  Node *found = NULL;
  while (t != NULL) {
    if (t->key < key) {
      t = t->place_child[1];
    } else {
      found = t;
      t = t->place_child[0];
    }
  }
  return found;
}

// How many nodes have a key less than key.
int count_less(Node *t, double key) {
  int count = 0;
  while (t != NULL) {
    if (t->key < key) {
      count += place_count(t->place_child[0]) + 1;
      t = t->place_child[1];
    } else {
      t = t->place_child[0];
    }
  }
  return count;
}

// The node at a place counted from min_node (0 is min_node); the place lies in the list.
Node *node_at(Node *t, int place) {
  for (;;) {
    int smaller = place_count(t->place_child[0]);
    if (place == smaller) return t;
    if (place < smaller) {
      t = t->place_child[0];
    } else {
      place -= smaller + 1;
      t = t->place_child[1];
    }
  }
}

// Of the nodes with this key and id, the one inserted first, which lies nearest max_node.
Node *oldest_pair(Node *t, double key, int id) {
  Node *found = NULL;
  while (t != NULL) {
    if (t->key < key || (t->key == key && t->element.id < id)) {
      t = t->pair_child[1];
    } else {
      found = t;
      t = t->pair_child[0];
    }
  }
  return found != NULL && found->key == key && found->element.id == id ? found : NULL;
}

// Of the nodes with this key and id, the one inserted last, which lies nearest min_node.
Node *newest_pair(Node *t, double key, int id) {
  Node *found = NULL;
  while (t != NULL) {
    if (key < t->key || (key == t->key && id < t->element.id)) {
      t = t->pair_child[0];
    } else {
      found = t;
      t = t->pair_child[1];
    }
  }
  return found != NULL && found->key == key && found->element.id == id ? found : NULL;
}

}  // namespace

Slist *Create_List(void) {
  return new (std::nothrow) Slist();
}

// Releases every node with the blocks that hold them; the list stays usable.
void Clear_List(Slist *l) {
  while (l->blocks != NULL) {
    Node_Block *older = l->blocks->older;
    delete l->blocks;
    l->blocks = older;
  }
  *l = Slist();
}

void Delete_List(Slist *l) {
  Clear_List(l);
  delete l;
}

// A new key goes in front of every equal key, on the minimum side, so among equal keys the
// first inserted stays nearest max_node. A key that does not compare (NaN) is refused: it
// would break the order that every search relies on.
int Insert_Element(Slist *l, double key, int element) {
  if (key != key) return LIST_ERROR;
  Node *node = take_node(l);
  if (node == NULL) return LIST_ERROR;
  node->key = key;
  node->element.id = element;
  node->element.next = NULL;
  node->age = ++l->ages;
  node->priority = priority_of(node->age);

  Node *at = first_not_less(l->place_root, key);
  if (at == NULL) {  // after every node: the new maximum
    node->next = NULL;
    node->prev = l->max_node;
    if (l->max_node != NULL)
      l->max_node->next = node;
    else
      l->min_node = node;
    l->max_node = node;
  } else {  // in front of the first node whose key is not less
    node->next = at;
    node->prev = at->prev;
    if (at->prev != NULL)
      at->prev->next = node;
    else
      l->min_node = node;
    at->prev = node;
  }
  l->place_root = tree_insert<Place_Order>(l->place_root, node);
  l->pair_root = tree_insert<Pair_Order>(l->pair_root, node);
  l->size++;
  return 1;
}

// Among equal pairs the one inserted first goes, the one nearest the maximum end.
int Delete_Element(Slist *l, double key, int element) {
  Node *n = oldest_pair(l->pair_root, key, element);
  if (n == NULL) return LIST_ERROR;
  if (n->prev != NULL)
    n->prev->next = n->next;
  else
    l->min_node = n->next;
  if (n->next != NULL)
    n->next->prev = n->prev;
  else
    l->max_node = n->prev;
  l->place_root = tree_erase<Place_Order>(l->place_root, n);
  l->pair_root = tree_erase<Pair_Order>(l->pair_root, n);
  l->size--;
  give_back_node(l, n);
  return 1;
}

// Among equal pairs the one inserted last is renamed, the one nearest the minimum end; its
// place in the list stays.
int Rename_Element(Slist *l, double key, int element, int newid) {
  Node *n = newest_pair(l->pair_root, key, element);
  if (n == NULL) return LIST_ERROR;
  l->pair_root = tree_erase<Pair_Order>(l->pair_root, n);
  n->element.id = newid;
  l->pair_root = tree_insert<Pair_Order>(l->pair_root, n);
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
    int below = count_less(l->place_root, max->key);
    if (EQUAL_WEIGHT_METHOD == EWM_LIFO) {
      chosen = node_at(l->place_root, below);
    } else {
      int r = std::rand() % (l->size - below);  // steps from max_node towards the minimum
      chosen = node_at(l->place_root, l->size - 1 - r);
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
