#ifndef KORVINDO_MISC_H
#define KORVINDO_MISC_H

#include <cstdio>
#include <memory>
#include <string>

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

// Closes an output stream; true only when every byte written to it reached the file. A write
// that failed on the way leaves the stream's error mark, and the close flushes what is left
// in the buffer, which fails on a full disk.
bool close_output(file_ptr &f);

// An output file that shows under its name only once it is whole. It is written under a
// temporary name beside the file it replaces and renamed onto it after the checked close, so
// that a save that fails, or a process killed while saving, leaves an earlier file of that
// name as it was. A temporary file not committed is removed when its owner goes (a killed
// process leaves it). A name that is neither a regular file nor missing (a device) is written
// in place, as there is no file to keep.
struct output_file;

// Creates the file of `name` for writing: a new temporary file with the permissions that a
// new file of that name would get, or those of the existing file it is to replace. Refused,
// as opening the name for writing would be, when the name is a directory or a file that may
// not be written.
bool open_output(output_file &out, const char *name);

// Closes the file (see close_output) and puts it in place under its name; false, and the
// temporary file removed, when a write, the close or the rename failed.
bool commit_output(output_file &out);

// Closes the file and removes its temporary file; the name keeps what it held.
void discard_output(output_file &out);

struct output_file {
  file_ptr stream;        // null while none is open
  std::string target;     // the file that the temporary file replaces
  std::string temporary;  // empty when the name is written in place
  output_file() = default;
  output_file(const output_file &) = delete;
  output_file &operator=(const output_file &) = delete;
  ~output_file() { discard_output(*this); }
};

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

#endif
