// Running programs from the tests: the built binary or any other in a directory of the test's
// own with a time limit, a body in a forked child, memory limits, named pipes, temporary
// directories, whole-file reads and the lines of what was read.
#ifndef KORVINDO_TEST_RUN_H
#define KORVINDO_TEST_RUN_H

#include <sys/types.h>

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

// What a finished child process left behind.
struct RunResult {
  int status = -1;       // exit status as the shell reports it (0..255), or -1 when it did not exit
  std::string out;       // everything written to standard output
  std::string err;       // everything written to standard error
};

// Runs the program with the arguments (argv[0] is the program) in directory `dir`,
// with standard input from `input`, extra environment entries "NAME=value" (a bare "NAME"
// removes the variable), a time limit and, when not 0, a limit of its address space in bytes.
RunResult run_program(const std::vector<std::string> &argv, const std::string &dir,
                      const std::string &input = "", const std::vector<std::string> &env = {},
                      int timeout_seconds = 300, size_t address_space = 0);

// Runs the built korvindo binary with the given switches in `dir`.
RunResult run_korvindo(const std::vector<std::string> &args, const std::string &dir,
                       const std::vector<std::string> &env = {}, int timeout_seconds = 300,
                       size_t address_space = 0);

// Runs `body` in a forked child of this test program with standard output discarded; the
// child's exit status (body's result), or -1 when it did not exit (an abort, a signal).
int run_in_child(const std::function<int()> &body);

// Runs `entry`, the program's main compiled into the test, in a forked child as the binary
// runs with these switches in `dir`, after `prepare` (which may refuse memory, say) has run
// there: its standard output and error and its exit status.
RunResult run_entry_in_child(int (*entry)(int, char **), const std::vector<std::string> &args,
                             const std::string &dir, const std::function<void()> &prepare);

// Stops a child process of the test: SIGTERM, then SIGKILL when it has not ended within a few
// seconds, so that a test never waits on it for ever; the child is reaped.
void stop_child(pid_t pid);

// Lets the address space of this process grow by at most `extra_bytes` from now on.
void limit_memory_growth(size_t extra_bytes);

// Makes a named pipe; false when the file system does not allow one.
bool make_fifo(const std::string &path);

// A fresh empty directory under /tmp, removed with its content when the object goes.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir &) = delete;
  TempDir &operator=(const TempDir &) = delete;
  const std::string &path() const { return path_; }
  std::string file(const std::string &name) const { return path_ + "/" + name; }
  void write(const std::string &name, const std::string &content) const;
  std::string read(const std::string &name) const;
  bool exists(const std::string &name) const;

 private:
  std::string path_;
};

// Reads a whole file, or returns an empty string when it cannot be opened.
std::string read_file(const std::string &path);

// The lines of a text without their line ends; a last line that has none is a line too.
std::vector<std::string> lines_of(const std::string &text);

#endif
