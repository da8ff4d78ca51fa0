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
} Node;

// A doubly linked list in ascending key order; among equal keys the node inserted first
// lies nearest max_node.
typedef struct Slist {
  Node *min_node;
  Node *max_node;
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
