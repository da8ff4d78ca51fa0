// Sets of int indices that grow when full, with a read cursor: membership, the set operations,
// walks and the in-place exchange sorts.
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
void Clear_Set(Set *sp);
boolean In_Set(Set *sp, int element);
// Adds a value unless present, growing a full set: 1, or SET_FULL when the growth found no
// memory, the set then unchanged.
int Add_Element(Set *sp, int element);
// Appends a value that the set does not hold, without looking for it: 1, or SET_FULL.
int append_new_element(Set *sp, int element);
void Del_Element(Set *sp, int element);
int Set_Size(Set *sp);
int Union(Set *source_sp, Set *target_sp);
void Intersect(Set *source_sp, Set *target_sp);
void Subtract(Set *source_sp, Set *target_sp);
void Rewind_Set(Set *sp);
int Next_Element(Set *sp, int *elementp);
int For_Each_Element(Set *sp, set_element_fn func, void *data_p);
void Sort_Set(Set *sp, set_greater_fn greater, void *data_p);
void Fast_Value_Sort(Set *sp, set_value_fn value, set_greater_fn greater, void *data_p);
void Fast_N_Value_Sort(Set *sp, int n, set_value_fn value, set_greater_fn greater,
                       void *data_p);
void Subsort_Set(Set *sp, int n, set_value_fn value, void *data_p);
int Element_I_Of_Set(Set *sp, int i, int *elementp);
void Print_Set(Set *sp);

#endif
