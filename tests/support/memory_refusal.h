#ifndef KORVINDO_TEST_MEMORY_REFUSAL_H
#define KORVINDO_TEST_MEMORY_REFUSAL_H

#include <cstddef>

// Makes the program's allocations fail as when memory is exhausted. A test program that uses
// any of these replaces operator new and new[]: the nothrow forms return null when refused,
// and, while refuse_throwing_too is set, the ordinary ones (which std::vector and std::string
// use) throw std::bad_alloc when refused; otherwise they are never refused.

// While set, every nothrow allocation fails.
extern bool refuse_allocation;
// When not negative, the number of nothrow allocations that still succeed before every
// further one fails.
extern int allocations_left;
// When not 0, every nothrow allocation of exactly this many bytes fails. A set made with
// capacity n asks for 2n ints when it first grows, so refusing that size keeps every set of
// that capacity at it: the capacity failures of a run with sets that cannot grow.
extern std::size_t refused_size;
// When not negative, how many of those are refused before they succeed again: a shortage
// that passes.
extern int refusals_left;

// While set, the refusals reach the ordinary allocations too.
extern bool refuse_throwing_too;
// When not negative, the number of allocations that still succeed before the next one is
// refused, once, after which it is -1 again: a shortage that passes.
extern long one_refusal_after;

// When set, called with the size of every nothrow array allocation that succeeds.
extern void (*array_allocated)(std::size_t size);

// Every set that starts with `capacity` places stays at it: its first growth is refused. The
// set package's first sort scratch has the size of such a growth: make it beforehand.
inline void refuse_set_growth(int capacity)
{
  refused_size = 2 * sizeof(int) * static_cast<std::size_t>(capacity);
}

#endif
