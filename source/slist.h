// The key-sorted candidate list of the sampling run: (key, id) pairs in ascending key order,
// their insertion, deletion and renaming, and Read_Max under the equal-weight policies.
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
  unsigned int age;        // insertion number, from 1: among equal keys, larger lies nearer
                           // min_node; 0 while the node is free
  unsigned int pair_next;  // next node (by index) of its pair bucket, or of the free nodes
} Node;

// A doubly linked list in ascending key order; among equal keys the node inserted first
// lies nearest max_node. Its nodes come from blocks that the list owns and are addressed
// by index there; a B-tree over the nodes in list order, with the size of every subtree,
// finds places. A hash of (key, id) finds the pairs that Delete_Element and Rename_Element
// look for; it is made at the first such search, so that a list changed only through the
// handles of its nodes never keeps one.
typedef struct Slist {
  Node *min_node;
  Node *max_node;
  int size;                   // nodes in the list
  unsigned int ages;          // the last age given since the list was last emptied
  Node **blocks;              // the node blocks, in the order of their indices
  unsigned int block_count;   // blocks made
  unsigned int block_room;    // length of blocks
  Node *room;                 // the reserved nodes, whose blocks come first; NULL when none
  unsigned int room_blocks;   // blocks of the reserved nodes
  void *leaf_room;            // the reserved leaves of the B-tree; NULL when none
  unsigned int leaf_room_count;  // reserved leaves
  unsigned int leaves_made;   // reserved leaves handed out since the list was last emptied
  void *free_leaves;          // reserved leaves given back, for reuse
  unsigned int nodes_made;    // nodes handed out of the blocks so far
  unsigned int free_nodes;    // the other deleted nodes for reuse, chained through pair_next
  unsigned int recent_nodes[16];  // the nodes deleted last, reused first without reading them
  int recent_count;
  unsigned int *buckets;      // first node of each pair bucket
  unsigned int bucket_count;  // a power of two, 0 while the pairs have no hash
  void *root;                 // the root page of the B-tree, NULL when the list is empty
  int height;                 // levels of the B-tree: 0 empty, 1 a single leaf
} Slist;

Slist *Create_List(void);
void Clear_List(Slist *l);
void Delete_List(Slist *l);
int Insert_Element(Slist *l, double key, int element);
int Delete_Element(Slist *l, double key, int element);
int Rename_Element(Slist *l, double key, int element, int newid);
int Read_Max(Slist *l, double *keyp, SLelement **elementp);
void Print_List(Slist *l);

// A node's handle names it from its insertion to its deletion, without a search: a number
// that is never 0, so that a record cleared to zeros holds none. Once its node is deleted, or
// the list cleared, a handle names no node until a later insertion takes its number again.

// Insert_Element that also stores the new node's handle where handlep points.
int insert_element_handle(Slist *l, double key, int element, int *handlep);
// Unlinks and frees the node of the handle; LIST_ERROR when it names no node of the list.
int delete_handle(Slist *l, int handle);
// delete_handle of count handles in their order, those that name no node passed over; the
// number of nodes deleted. Faster than one by one where the nodes are not in the cache.
int delete_handles(Slist *l, const int *handles, int count);
// Gives the node of the handle the id newid in place; LIST_ERROR when it names no node.
int rename_handle(Slist *l, int handle, int newid);

// Reserves room for count nodes and the leaves of the B-tree over them, each in one piece of
// memory that the system fills in as it is first used, in large pages where they fit
// (alloc_cleared_pages), so that a list that grows node by node does not touch a new small page
// every 85 nodes; nodes and leaves beyond it come from the heap as before. The room stays
// through Clear_List and goes with Delete_List. For a list that has made no node yet;
// LIST_ERROR when it has, or when memory is short (the list then stays as it was).
int reserve_nodes(Slist *l, int count);

#endif
