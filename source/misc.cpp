// Small double helpers, a wait for a key press, the guarded file and number readers that every
// reader of outside files uses, and the memory of large cleared arrays.
#include "misc.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <climits>
#include <cstdio>
#include <cstdlib>

// Unordered comparisons (a NaN) give num2.
double dmin(double num1, double num2) { return num1 <= num2 ? num1 : num2; }

// Unordered comparisons (a NaN) give num1.
double dmax(double num1, double num2) { return num1 <= num2 ? num2 : num1; }

// A negative zero and a NaN give 0.0.
double dsign(double num) {
  if (num < 0) return -1.0;
  if (num > 0) return 1.0;
  return 0.0;
}

void Wait_For_Key(void) { (void)std::getchar(); }

void skip_input_line(void) {
  int c;
  do c = std::getchar();
  while (c != '\n' && c != EOF);
}

long long file_length(FILE *f) {
  struct stat st;
  if (fstat(fileno(f), &st) != 0) return -1;
  return static_cast<long long>(st.st_size);
}

// The name is looked at before it is opened, and opened without blocking: a named pipe would
// otherwise wait for a writer. The open file is checked again, since the name may have been
// replaced in between.
file_ptr open_regular_file(const char *name, bool *not_regular) {
  if (not_regular != nullptr) *not_regular = false;
  struct stat st;
  if (stat(name, &st) != 0) return file_ptr();
  if (!S_ISREG(st.st_mode)) {
    if (not_regular != nullptr) *not_regular = true;
    return file_ptr();
  }
  const int fd = open(name, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return file_ptr();
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    if (not_regular != nullptr) *not_regular = true;
    close(fd);
    return file_ptr();
  }
  const int flags = fcntl(fd, F_GETFL);
  if (flags >= 0) (void)fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  FILE *f = fdopen(fd, "rb");
  if (f == nullptr) close(fd);
  return file_ptr(f);
}

bool read_decimal_int(FILE *f, int *value) {
  int c = std::getc(f);
  const bool negative = c == '-';
  if (c == '+' || c == '-') c = std::getc(f);
  long long v = 0;
  int digits = 0;
  for (; c != EOF && std::isdigit(c); c = std::getc(f)) {
    v = v * 10 + (c - '0');
    digits++;
    if (v > INT_MAX) {
      std::ungetc(c, f);
      return false;
    }
  }
  if (c != EOF) std::ungetc(c, f);
  if (digits == 0) return false;
  *value = negative ? -static_cast<int>(v) : static_cast<int>(v);
  return true;
}

bool scan_int(FILE *f, int *value) {
  int c;
  while ((c = std::getc(f)) != EOF && std::isspace(c)) {
  }
  if (c != EOF) std::ungetc(c, f);
  return read_decimal_int(f, value);
}

static bool memory_shortage = false;

void note_memory_shortage(void) { memory_shortage = true; }

bool memory_ran_short(void) {
  const bool noted = memory_shortage;
  memory_shortage = false;
  return noted;
}

double machine_memory(void) {
  const long pages = sysconf(_SC_PHYS_PAGES);
  const long page_size = sysconf(_SC_PAGESIZE);
  if (pages <= 0 || page_size <= 0) return 0.0;
  return static_cast<double>(pages) * static_cast<double>(page_size);
}

static constexpr size_t LARGE_PAGE_BYTES = size_t{2} << 20;

// The bytes that the system maps for an array of this many bytes.
static size_t mapped_bytes(size_t bytes) {
  const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  return (bytes + page - 1) / page * page;
}

void *alloc_cleared_pages(size_t count, size_t size) {
  if (size != 0 && count > SIZE_MAX / size) return nullptr;
  const size_t bytes = count * size;
  if (bytes < LARGE_PAGE_BYTES) return std::calloc(count, size);
  // A large page more than the array needs, of which the part from the first 2 MB boundary on
  // is kept.
  const size_t span = mapped_bytes(bytes);
  if (span > SIZE_MAX - LARGE_PAGE_BYTES) return nullptr;
  void *m = mmap(nullptr, span + LARGE_PAGE_BYTES, PROT_READ | PROT_WRITE,
                 MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (m == MAP_FAILED) return nullptr;
  const uintptr_t begin = reinterpret_cast<uintptr_t>(m);
  const uintptr_t start = (begin + LARGE_PAGE_BYTES - 1) / LARGE_PAGE_BYTES * LARGE_PAGE_BYTES;
  if (start > begin) munmap(m, start - begin);
  munmap(reinterpret_cast<void *>(start + span), begin + LARGE_PAGE_BYTES - start);
  madvise(reinterpret_cast<void *>(start), span, MADV_HUGEPAGE);  // advice: may be refused
  return reinterpret_cast<void *>(start);
}

void free_cleared_pages(void *p, size_t count, size_t size) {
  if (p == nullptr) return;
  const size_t bytes = count * size;
  if (bytes < LARGE_PAGE_BYTES)
    std::free(p);
  else
    munmap(p, mapped_bytes(bytes));
}
