// The allocations of a test program, refused on the test's demand.
#include "memory_refusal.h"

#include <cstdlib>
#include <new>

bool refuse_allocation = false;
int allocations_left = -1;
std::size_t refused_size = 0;
int refusals_left = -1;
bool refuse_throwing_too = false;
long one_refusal_after = -1;
void (*array_allocated)(std::size_t size) = nullptr;

static bool refused(std::size_t size)
{
  if (one_refusal_after == 0) {
    one_refusal_after = -1;
    return true;
  }
  if (one_refusal_after > 0)
    one_refusal_after--;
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

// Every form takes its memory from malloc and every delete gives it back to free, so that
// each delete meets its own new, under a sanitizer too.
static void *allocate(std::size_t size) { return std::malloc(size != 0 ? size : 1); }

void *operator new(std::size_t size, const std::nothrow_t &) noexcept
{
  return refused(size) ? nullptr : allocate(size);
}

void *operator new[](std::size_t size, const std::nothrow_t &) noexcept
{
  if (refused(size))
    return nullptr;
  void *block = allocate(size);
  if (block != nullptr && array_allocated != nullptr)
    array_allocated(size);
  return block;
}

void *operator new(std::size_t size)
{
  void *block = refuse_throwing_too && refused(size) ? nullptr : allocate(size);
  if (block == nullptr)
    throw std::bad_alloc();
  return block;
}

void *operator new[](std::size_t size) { return ::operator new(size); }

void operator delete(void *block) noexcept { std::free(block); }
void operator delete[](void *block) noexcept { std::free(block); }
void operator delete(void *block, std::size_t) noexcept { std::free(block); }
void operator delete[](void *block, std::size_t) noexcept { std::free(block); }
void operator delete(void *block, const std::nothrow_t &) noexcept { std::free(block); }
void operator delete[](void *block, const std::nothrow_t &) noexcept { std::free(block); }
