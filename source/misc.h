#ifndef KORVINDO_MISC_H
#define KORVINDO_MISC_H

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>

// Multiplicative hashing of indices: consecutive ones spread over a table of 2^bits slots,
// whose slot is the product's top bits.
constexpr uint32_t HASH_MULTIPLIER = 2654435761u;
inline uint32_t hash_slot(uint32_t v, int bits)
{
  return (v * HASH_MULTIPLIER) >> (32 - bits);
}

double dmin(double num1, double num2);
double dmax(double num1, double num2);
double dsign(double num);
void Wait_For_Key(void);

// Skips what is left of the current line of standard input, so that a console reader does
// not read a bad entry again.
void skip_input_line(void);

// An open stream that is closed when its owner goes, on every path.
struct file_closer {
  void operator()(FILE *f) const { std::fclose(f); }
};
using file_ptr = std::unique_ptr<FILE, file_closer>;

// The length in bytes of an open file, or -1 when it cannot be found.
long long file_length(FILE *f);

// Opens a file for reading only when it is a regular file. Anything else (a directory, a
// named pipe, a device) is refused before any open that could block; `not_regular`, when
// given, tells such a name from one that cannot be opened at all.
file_ptr open_regular_file(const char *name, bool *not_regular = nullptr);

// Reads an optionally signed decimal integer that starts at the stream's position, leaving the
// first character behind it unread; false when no digit comes or the number exceeds an int.
bool read_decimal_int(FILE *f, int *value);

// The same after any white space, as scanf's %d reads, but an int too large is refused.
bool scan_int(FILE *f, int *value);

// The memory of this machine in bytes, or 0 when it cannot be found.
double machine_memory(void);

// An allocation that fails for want of memory, and so fails what asked for it, is noted, so
// that the report of the failed operation can say that memory ran short.
void note_memory_shortage(void);

// Whether a shortage was noted since the last call; the note is cleared.
bool memory_ran_short(void);

// count records of size bytes each, all zeros, for a large array that fills up from its start:
// its pages are taken from the system as they are first touched, and where the array spans
// whole 2 MB pages of the machine it is laid on them when the system allows, so that the
// first touch of such a page faults once where its 512 small pages would each fault. A small
// array comes from the heap. NULL when memory is short.
void *alloc_cleared_pages(size_t count, size_t size);
// Gives back an array of alloc_cleared_pages, with the same count and size.
void free_cleared_pages(void *p, size_t count, size_t size);

#endif
