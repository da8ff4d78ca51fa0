#ifndef KORVINDO_MISC_H
#define KORVINDO_MISC_H

#include <cstdio>
#include <memory>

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

#endif
