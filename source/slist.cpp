// The key-sorted candidate list: (key, id) pairs in ascending key order with both ends at hand,
// and the equal-weight retrieval policy of Read_Max.
#include "slist.h"

#include <cstdio>
#include <cstdlib>
#include <new>

#include "params.h"

Slist *Create_List(void) {
  Slist *l = new (std::nothrow) Slist;
  if (l == NULL) return NULL;
  l->min_node = NULL;
  l->max_node = NULL;
  return l;
}

void Clear_List(Slist *l) {
  Node *n = l->min_node;
  while (n != NULL) {
    Node *next = n->next;
    delete n;
    n = next;
  }
  l->min_node = NULL;
  l->max_node = NULL;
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
  Node *node = new (std::nothrow) Node;
  if (node == NULL) return LIST_ERROR;
  node->key = key;
  node->element.id = element;
  node->element.next = NULL;

  Node *at = l->min_node;
  while (at != NULL && at->key < key) at = at->next;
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
  return 1;
}

// Searches from the maximum end, so among equal pairs the one inserted first goes.
int Delete_Element(Slist *l, double key, int element) {
  Node *n = l->max_node;
  while (n != NULL && n->key > key) n = n->prev;
  while (n != NULL && n->key == key && n->element.id != element) n = n->prev;
  if (n == NULL || n->key != key || n->element.id != element) return LIST_ERROR;
  if (n->prev != NULL)
    n->prev->next = n->next;
  else
    l->min_node = n->next;
  if (n->next != NULL)
    n->next->prev = n->prev;
  else
    l->max_node = n->prev;
  delete n;
  return 1;
}

// Searches from the minimum end, so among equal pairs the one inserted last is renamed.
int Rename_Element(Slist *l, double key, int element, int newid) {
  Node *n = l->min_node;
  while (n != NULL && n->key < key) n = n->next;
  while (n != NULL && n->key == key && n->element.id != element) n = n->next;
  if (n == NULL || n->key != key || n->element.id != element) return LIST_ERROR;
  n->element.id = newid;
  return 1;
}

// Gives the largest key and, among the nodes that hold it, the one EQUAL_WEIGHT_METHOD picks.
// A policy outside 1 to 4 acts as 1, so the result is always a node of the largest key.
int Read_Max(Slist *l, double *keyp, SLelement **elementp) {
  Node *max = l->max_node;
  if (max == NULL) return LIST_ERROR;
  *keyp = max->key;
  Node *chosen = max;
  if (EQUAL_WEIGHT_METHOD == EWM_LIFO || EQUAL_WEIGHT_METHOD == EWM_RANDOM) {
    int count = 0;
    Node *last = max;  // the run's node inserted last
    for (Node *n = max; n != NULL && n->key == max->key; n = n->prev) {
      count++;
      last = n;
    }
    if (EQUAL_WEIGHT_METHOD == EWM_LIFO) {
      chosen = last;
    } else {
      int r = std::rand() % count;
      for (int i = 0; i < r; i++) chosen = chosen->prev;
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
