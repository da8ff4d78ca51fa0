// Small double helpers, a wait for a key press and the checked close of an output file.
#include "misc.h"

#include <cstdio>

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

bool close_output(file_ptr &f) {
  FILE *stream = f.release();
  if (stream == nullptr) return false;
  const bool written = std::ferror(stream) == 0;
  return std::fclose(stream) == 0 && written;
}
