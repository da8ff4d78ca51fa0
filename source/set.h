// Sets of int indices that grow when full, with a read cursor: membership, the set operations,
// walks, the in-place exchange sorts and the selection of the n smallest keys.
#ifndef KORVINDO_SET_H
#define KORVINDO_SET_H

#include "boolean.h"

// Status values of the set operations.
#define SET_FULL 2  // a full set that cannot grow, or a position out of range
#define SET_END 3   // the read cursor is at the end

// A set of int indices with a read cursor. It is made with max_size places in one allocation
// with the record, and a full set doubles them in an array of its own, which elements then
// points to; the record never moves. elements keeps the insertion order (deletions close the
// gap, sorts reorder).
typedef struct Set {
  int max_size;
  int number_of_elements;
  int next_to_read;
  int *elements;
} Set;

// Callbacks; data_p is the caller's pass-through pointer, handed on unchanged.
typedef int (*set_element_fn)(int element, void *data_p);      // 1 goes on
typedef int (*set_greater_fn)(int a, int b, void *data_p);     // nonzero: a comes after b
typedef double (*set_value_fn)(int element, void *data_p);     // the key of an element

Set *Alloc_Set(int max_size);
void Free_Set(Set *sp);
boolean In_Set(Set *sp, int element);
// Adds a value unless present, growing a full set: 1, or SET_FULL when the growth found no
// memory, the set then unchanged.
int Add_Element(Set *sp, int element);
void Del_Element(Set *sp, int element);
int Union(Set *source_sp, Set *target_sp);
void Intersect(Set *source_sp, Set *target_sp);
void Subtract(Set *source_sp, Set *target_sp);
int For_Each_Element(Set *sp, set_element_fn func, void *data_p);
void Sort_Set(Set *sp, set_greater_fn greater, void *data_p);
void Fast_Value_Sort(Set *sp, set_value_fn value, set_greater_fn greater, void *data_p);
void Fast_N_Value_Sort(Set *sp, int n, set_value_fn value, set_greater_fn greater,
                       void *data_p);
void Subsort_Set(Set *sp, int n, set_value_fn value, void *data_p);
void Print_Set(Set *sp);

// Keeps of the set only its n elements of smallest key (all when it holds fewer), ascending,
// elements of equal key in their order in the set: the first n that Fast_N_Value_Sort without
// a tie rule leaves, found in one pass that computes each key once, in position order, and
// keeps the n best. For a set that is thrown away after, since the other elements go. Then
// rewinds. FALSE, the set unchanged, when n is not within 1 to MAX or a key does not compare
// (NaN), which the sort would leave where it stands.
template <int MAX, typename Key>
boolean keep_n_smallest(Set *sp, int n, Key key) {
  if (n < 1 || n > MAX) return FALSE;
  double best_key[MAX];
  int best[MAX];
  int count = 0;
  for (int j = 0; j < sp->number_of_elements; j++) {
    const int element = sp->elements[j];
    const double k = key(element);
    if (k != k) return FALSE;
    if (count == n && !(k < best_key[n - 1])) continue;  // an equal key kept comes first
    int i = count < n ? count++ : n - 1;
    for (; i > 0 && best_key[i - 1] > k; i--) {
      best_key[i] = best_key[i - 1];
      best[i] = best[i - 1];
    }
    best_key[i] = k;
    best[i] = element;
  }
  for (int i = 0; i < count; i++) sp->elements[i] = best[i];
  sp->number_of_elements = count;
  sp->next_to_read = 0;
  return TRUE;
}

// The operations of the walks' inner loops, inline.

// Doubles the capacity of a full set, keeping its elements, their order and its cursor;
// FALSE, the set unchanged, when the memory cannot be had.
boolean grow_set(Set *sp);

inline void Clear_Set(Set *sp) {
  sp->number_of_elements = 0;
  sp->next_to_read = 0;
}

inline int Set_Size(Set *sp) { return sp->number_of_elements; }

inline void Rewind_Set(Set *sp) { sp->next_to_read = 0; }

// Compares the cursor with the current count, so an element added during a read is read too.
inline int Next_Element(Set *sp, int *elementp) {
  if (sp->next_to_read == sp->number_of_elements) return SET_END;
  *elementp = sp->elements[sp->next_to_read++];
  return 1;
}

// Appends a value that the caller knows the set does not hold, without looking for it; a full
// set grows first. 1, or SET_FULL when it cannot grow.
inline int append_new_element(Set *sp, int element) {
  if (sp->number_of_elements == sp->max_size && !grow_set(sp)) return SET_FULL;
  sp->elements[sp->number_of_elements++] = element;
  return 1;
}

inline int Element_I_Of_Set(Set *sp, int i, int *elementp) {
  if (i < 1 || i > sp->number_of_elements) return SET_FULL;
  *elementp = sp->elements[i - 1];
  return 1;
}

#endif
