// Small double helpers, a wait for a key press, the guarded file and number readers that
// every reader of outside files uses, and the output files that every writer uses: a checked
// close, and a file that replaces the earlier one of its name only when whole.
#include "misc.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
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

bool close_output(file_ptr &f) {
  FILE *stream = f.release();
  if (stream == nullptr) return false;
  const bool written = std::ferror(stream) == 0;
  return std::fclose(stream) == 0 && written;
}

// A fresh temporary file beside `target`, created exclusively and with the mode that a new
// file gets (the umask applies, as for fopen): the target's name, cut to the longest name a
// directory entry may have, then the process id and a count. -1 when none can be created.
static int create_temporary(const std::string &target, std::string *temporary) {
  static unsigned long count = 0;
  const size_t slash = target.rfind('/');
  const std::string dir = slash == std::string::npos ? "" : target.substr(0, slash + 1);
  const std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
  for (int attempt = 0; attempt < 100; attempt++) {
    const std::string suffix =
        ".tmp-" + std::to_string(getpid()) + "-" + std::to_string(count++);
    *temporary = dir + base.substr(0, NAME_MAX - suffix.size()) + suffix;
    const int fd = open(temporary->c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  return -1;
}

// An existing file is replaced through its real path, so that a link to it keeps pointing at
// the new file, and the new file takes its permission bits, as writing over it would keep
// them.
bool open_output(output_file &out, const char *name) {
  discard_output(out);
  std::string target = name;
  mode_t keep_mode = 0;
  bool replacing = false;
  struct stat st;
  if (stat(name, &st) == 0) {
    if (S_ISDIR(st.st_mode) || access(name, W_OK) != 0) return false;
    if (!S_ISREG(st.st_mode)) {
      out.stream.reset(std::fopen(name, "w"));
      out.target = name;
      return static_cast<bool>(out.stream);
    }
    char *resolved = realpath(name, nullptr);
    if (resolved == nullptr) return false;
    target = resolved;
    std::free(resolved);
    keep_mode = st.st_mode & 0777;
    replacing = true;
  }
  std::string temporary;
  const int fd = create_temporary(target, &temporary);
  if (fd < 0) return false;
  struct stat created;
  FILE *f = nullptr;
  if (!replacing || (fstat(fd, &created) == 0 && (created.st_mode & 0777) == keep_mode) ||
      fchmod(fd, keep_mode) == 0)
    f = fdopen(fd, "w");
  if (f == nullptr) {
    close(fd);
    unlink(temporary.c_str());
    return false;
  }
  out.stream.reset(f);
  out.target = target;
  out.temporary = temporary;
  return true;
}

bool commit_output(output_file &out) {
  const bool written = close_output(out.stream);
  if (out.temporary.empty()) return written;
  if (!written || std::rename(out.temporary.c_str(), out.target.c_str()) != 0) {
    discard_output(out);
    return false;
  }
  out.temporary.clear();
  return true;
}

void discard_output(output_file &out) {
  out.stream.reset();
  if (!out.temporary.empty()) unlink(out.temporary.c_str());
  out.temporary.clear();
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

double machine_memory(void) {
  const long pages = sysconf(_SC_PHYS_PAGES);
  const long page_size = sysconf(_SC_PAGESIZE);
  if (pages <= 0 || page_size <= 0) return 0.0;
  return static_cast<double>(pages) * static_cast<double>(page_size);
}
