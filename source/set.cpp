// Sets of int indices with a read cursor, walks and in-place exchange sorts. A set starts
// with the capacity it is made with and doubles it whenever it is full, so that a walk goes on
// as it would in a set large enough from the start; only a growth that finds no memory makes an
// addition fail.
#include "set.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <new>

#include "misc.h"
#include "params.h"

static boolean init_set_package = TRUE;
// Sort scratch shared by all sets: during a key sort, position j holds the key of the element
// at position j. It holds at least SET_SIZE doubles and at least the capacity of every set.
static double *values = NULL;
static int values_size = 0;

// Makes sure the scratch holds a key for every element of a set of this capacity. Its content
// need not be kept: a sort computes every key before it reads one.
static boolean reserve_scratch(int max_size) {
  int wanted = max_size > SET_SIZE ? max_size : SET_SIZE;
  if (wanted < 1) wanted = 1;
  if (!init_set_package && wanted <= values_size) return TRUE;
  double *grown = new (std::nothrow) double[wanted];
  if (grown == NULL) return FALSE;
  delete[] values;
  values = grown;
  values_size = wanted;
  init_set_package = FALSE;
  return TRUE;
}

// The element array that is made with the record, in the same block behind it.
static int *first_elements(Set *sp) { return reinterpret_cast<int *>(sp + 1); }

// The first call also makes the sort scratch; a failed scratch is retried by the next call.
Set *Alloc_Set(int max_size) {
  if (max_size < 0) return NULL;
  if (!reserve_scratch(max_size)) return NULL;
  // One block: the record, then its first element array.
  Set *sp =
      static_cast<Set *>(::operator new(sizeof(Set) + sizeof(int) * max_size, std::nothrow));
  if (sp == NULL) return NULL;
  Clear_Set(sp);
  sp->max_size = max_size;
  sp->elements = first_elements(sp);
  return sp;
}

// A grown element array is a block of its own.
void Free_Set(Set *sp) {
  if (sp == NULL) return;
  if (sp->elements != first_elements(sp)) delete[] sp->elements;
  ::operator delete(sp);
}

// The record stays where it is, since its owners hold its address. FALSE also when the sort
// scratch cannot grow with the set. Out of line, so that an addition to a set with room stays
// a few instructions.
__attribute__((noinline)) boolean grow_set(Set *sp) {
  if (sp->max_size > INT_MAX / 2) return FALSE;
  const int wanted = sp->max_size > 0 ? 2 * sp->max_size : 1;
  int *grown = reserve_scratch(wanted) ? new (std::nothrow) int[wanted] : NULL;
  if (grown == NULL) {
    note_memory_shortage();
    return FALSE;
  }
  std::copy(sp->elements, sp->elements + sp->number_of_elements, grown);
  if (sp->elements != first_elements(sp)) delete[] sp->elements;
  sp->elements = grown;
  sp->max_size = wanted;
  return TRUE;
}

boolean In_Set(Set *sp, int element) {
  for (int i = 0; i < sp->number_of_elements; i++)
    if (sp->elements[i] == element) return TRUE;
  return FALSE;
}

// A value already present is accepted without change, even when the set is full.
int Add_Element(Set *sp, int element) {
  if (In_Set(sp, element)) return 1;
  return append_new_element(sp, element);
}

// Closes the gap of the removed value; the rest keep their order. The cursor does not move.
void Del_Element(Set *sp, int element) {
  for (int i = 0; i < sp->number_of_elements; i++) {
    if (sp->elements[i] != element) continue;
    for (int j = i + 1; j < sp->number_of_elements; j++) sp->elements[j - 1] = sp->elements[j];
    sp->number_of_elements--;
    return;
  }
}

// Stops at the first SET_FULL (a growth without memory); what was added before stays.
int Union(Set *source_sp, Set *target_sp) {
  for (int i = 0; i < source_sp->number_of_elements; i++)
    if (Add_Element(target_sp, source_sp->elements[i]) == SET_FULL) return SET_FULL;
  return 1;
}

void Intersect(Set *source_sp, Set *target_sp) {
  int i = 0;
  while (i < target_sp->number_of_elements) {
    int element = target_sp->elements[i];
    if (In_Set(source_sp, element))
      i++;
    else
      Del_Element(target_sp, element);  // the next element now stands at position i
  }
}

void Subtract(Set *source_sp, Set *target_sp) {
  for (int i = 0; i < source_sp->number_of_elements; i++)
    Del_Element(target_sp, source_sp->elements[i]);
}

// The count is read anew before every call: the callback may change the set.
int For_Each_Element(Set *sp, set_element_fn func, void *data_p) {
  for (int i = 0; i < sp->number_of_elements; i++) {
    int result = func(sp->elements[i], data_p);
    if (result != 1) return result;
  }
  return 1;
}

static void swap_elements(Set *sp, int j) {
  int element = sp->elements[j];
  sp->elements[j] = sp->elements[j + 1];
  sp->elements[j + 1] = element;
}

static void swap_keyed(Set *sp, int j) {
  swap_elements(sp, j);
  double key = values[j];
  values[j] = values[j + 1];
  values[j + 1] = key;
}

// Keys of positions 0 to count-1, each computed once, in position order.
static void compute_keys(Set *sp, int count, set_value_fn value, void *data_p) {
  for (int j = 0; j < count; j++) values[j] = value(sp->elements[j], data_p);
}

// The later element comes first when its key is smaller, or when the keys are exactly equal
// and the predicate says so; keys that do not compare (NaN) never swap.
static boolean must_swap(Set *sp, int j, set_greater_fn greater, void *data_p) {
  if (values[j] > values[j + 1]) return TRUE;
  return values[j] == values[j + 1] && greater != NULL &&
         greater(sp->elements[j], sp->elements[j + 1], data_p) != 0;
}

// The loop orders of the sorts decide which element wins among equals: keep them.
void Sort_Set(Set *sp, set_greater_fn greater, void *data_p) {
  int num = sp->number_of_elements;
  for (int i = num - 2; i >= 0; i--)
    for (int j = 0; j <= i; j++)
      if (greater(sp->elements[j], sp->elements[j + 1], data_p) != 0) swap_elements(sp, j);
  Rewind_Set(sp);
}

void Fast_Value_Sort(Set *sp, set_value_fn value, set_greater_fn greater, void *data_p) {
  int num = sp->number_of_elements;
  compute_keys(sp, num, value, data_p);
  for (int i = num - 2; i >= 0; i--)
    for (int j = 0; j <= i; j++)
      if (must_swap(sp, j, greater, data_p)) swap_keyed(sp, j);
  Rewind_Set(sp);
}

// Each pass carries the smallest remaining key from the back to position i.
void Fast_N_Value_Sort(Set *sp, int n, set_value_fn value, set_greater_fn greater,
                       void *data_p) {
  int num = sp->number_of_elements;
  compute_keys(sp, num, value, data_p);
  for (int i = 0; i < n; i++)
    for (int j = num - 2; j >= i; j--)
      if (must_swap(sp, j, greater, data_p)) swap_keyed(sp, j);
  Rewind_Set(sp);
}

// Sorts the first n elements only, stable on equal keys; n is bounded by the count.
void Subsort_Set(Set *sp, int n, set_value_fn value, void *data_p) {
  if (n > sp->number_of_elements) n = sp->number_of_elements;
  compute_keys(sp, n, value, data_p);
  for (int i = 0; i < n; i++)
    for (int j = n - 2; j >= i; j--)
      if (values[j] > values[j + 1]) swap_keyed(sp, j);
  Rewind_Set(sp);
}

void Print_Set(Set *sp) {
  std::printf("{ ");
  for (int i = 0; i < sp->number_of_elements; i++) std::printf("%d ", sp->elements[i]);
  std::printf("}");
}
