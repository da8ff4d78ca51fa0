// Loaded into the program by LD_PRELOAD: refuses one allocation of the C library's heap, so
// that a test of the binary can make memory run short at one place of a run. The variable
// KORVINDO_REFUSE_ALLOCATION="N BYTES" refuses the N-th allocation (from 1; 0 refuses none) of
// at least BYTES bytes, once, as the heap does when it has no room: null, errno ENOMEM. operator new takes its
// memory from malloc, so that an allocation of the program's containers is refused as well.
// With KORVINDO_COUNT_ALLOCATIONS naming a file, the number of allocations of at least BYTES
// bytes that the run made is written to it at the end.
#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstdlib>

extern "C" {
void *__libc_malloc(size_t size);
void *__libc_calloc(size_t count, size_t size);
void *__libc_realloc(void *p, size_t size);
void *__libc_memalign(size_t alignment, size_t size);
}

namespace {

long refused_at = 0;  // the ordinal of the allocation to refuse; 0 when none is
size_t least_size = static_cast<size_t>(-1);
long counted = 0;
const char *count_file = nullptr;

__attribute__((constructor)) void read_setting() {
  const char *setting = std::getenv("KORVINDO_REFUSE_ALLOCATION");
  long at = 0;
  unsigned long bytes = 0;
  if (setting != nullptr && std::sscanf(setting, "%ld %lu", &at, &bytes) == 2 && at >= 0) {
    refused_at = at;
    least_size = bytes;
  }
  count_file = std::getenv("KORVINDO_COUNT_ALLOCATIONS");
}

__attribute__((destructor)) void write_count() {
  if (count_file == nullptr) return;
  if (FILE *f = std::fopen(count_file, "w")) {
    std::fprintf(f, "%ld\n", counted);
    std::fclose(f);
  }
}

// Whether this allocation of `size` bytes is the one to refuse.
bool refuse(size_t size) {
  if (size < least_size || ++counted != refused_at) return false;
  errno = ENOMEM;
  return true;
}

}  // namespace

extern "C" {

void *malloc(size_t size) { return refuse(size) ? nullptr : __libc_malloc(size); }

void *calloc(size_t count, size_t size) {
  const size_t bytes = size != 0 && count > static_cast<size_t>(-1) / size ? static_cast<size_t>(-1)
                                                                           : count * size;
  return refuse(bytes) ? nullptr : __libc_calloc(count, size);
}

void *realloc(void *p, size_t size) { return refuse(size) ? nullptr : __libc_realloc(p, size); }

void *aligned_alloc(size_t alignment, size_t size) {
  return refuse(size) ? nullptr : __libc_memalign(alignment, size);
}

void *memalign(size_t alignment, size_t size) {
  return refuse(size) ? nullptr : __libc_memalign(alignment, size);
}

int posix_memalign(void **p, size_t alignment, size_t size) {
  if (refuse(size)) return ENOMEM;
  void *q = __libc_memalign(alignment, size);
  if (q == nullptr) return ENOMEM;
  *p = q;
  return 0;
}

}  // extern "C"
