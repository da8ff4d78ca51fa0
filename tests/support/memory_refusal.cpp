// The nothrow allocations of a test program, refused on the test's demand.
#include "memory_refusal.h"

#include <new>

bool refuse_allocation = false;
int allocations_left = -1;
std::size_t refused_size = 0;
int refusals_left = -1;
void (*array_allocated)(std::size_t size) = nullptr;

static bool refused(std::size_t size)
{
  if (refuse_allocation || allocations_left == 0)
    return true;
  if (refused_size != 0 && size == refused_size && refusals_left != 0) {
    if (refusals_left > 0)
      refusals_left--;
    return true;
  }
  if (allocations_left > 0)
    allocations_left--;
  return false;
}

// Otherwise they take the ordinary allocation, so that every delete still meets its own new.
void *operator new(std::size_t size, const std::nothrow_t &) noexcept
{
  if (refused(size))
    return nullptr;
  try {
    return ::operator new(size);
  } catch (const std::bad_alloc &) {
    return nullptr;
  }
}

void *operator new[](std::size_t size, const std::nothrow_t &) noexcept
{
  if (refused(size))
    return nullptr;
  try {
    void *block = ::operator new[](size);
    if (array_allocated != nullptr)
      array_allocated(size);
    return block;
  } catch (const std::bad_alloc &) {
    return nullptr;
  }
}
