#ifndef KORVINDO_SLIST_H
#define KORVINDO_SLIST_H

// Status value of the list operations besides 1 (success): empty list, pair not found,
// memory exhausted, or a key that does not compare (NaN).
#define LIST_ERROR 255

// Equal-weight retrieval policies, the values of EQUAL_WEIGHT_METHOD.
#define EWM_FIFO 1
#define EWM_LIFO 2
#define EWM_RANDOM 3
#define EWM_XY 4

// Payload of a node: the caller's id; next is always NULL.
typedef struct SLelement {
  int id;
  struct SLelement *next;
} SLelement;

typedef struct Node {
  struct Node *next;  // towards larger keys
  struct Node *prev;  // towards smaller keys
  double key;
  SLelement element;
  // The list's index, which finds places and pairs in O(log n): two randomised search trees
  // over the same nodes, one in list order, one in (key, id, age) order.
  struct Node *place_child[2];  // list-order tree: smaller, larger
  struct Node *pair_child[2];   // pair-order tree: smaller, larger
  unsigned long long age;       // insertion number: among equal keys, larger lies nearer min_node
  unsigned int priority;        // heap order of both trees, drawn from the age
  int place_count;              // nodes in this node's list-order subtree
} Node;

struct Node_Block;

// A doubly linked list in ascending key order; among equal keys the node inserted first
// lies nearest max_node. Its nodes come from blocks that the list owns.
typedef struct Slist {
  Node *min_node;
  Node *max_node;
  Node *place_root;          // root of the list-order tree
  Node *pair_root;           // root of the pair-order tree
  int size;                  // nodes in the list
  unsigned long long ages;   // insertions since the list was last emptied
  Node *free_nodes;          // deleted nodes for reuse, chained through next
  Node_Block *blocks;        // every block of nodes, newest first
  int block_used;            // nodes of the newest block handed out so far
} Slist;

Slist *Create_List(void);
void Clear_List(Slist *l);
void Delete_List(Slist *l);
int Insert_Element(Slist *l, double key, int element);
int Delete_Element(Slist *l, double key, int element);
int Rename_Element(Slist *l, double key, int element, int newid);
int Read_Max(Slist *l, double *keyp, SLelement **elementp);
void Print_List(Slist *l);

#endif
