// Child processes for the tests: fork and exec with captured output and a time limit, the
// forked body, the stop by process id, the memory limit, named pipes, temporary directories,
// whole-file reads and their lines.
#include "run.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

// Forks, points the child's standard streams at pipes and runs argv[0] by path (execv does no PATH
// search). The parent feeds `input` and collects both outputs until both close or the deadline
// passes. Status is the exit code, or -1 when the child died by a signal; 126 means chdir or
// setrlimit failed in the child, 127 that exec failed.
RunResult run_program(const std::vector<std::string> &argv, const std::string &dir,
                      const std::string &input, const std::vector<std::string> &env,
                      int timeout_seconds, size_t address_space) {
  int out_pipe[2], err_pipe[2], in_pipe[2];
  if (pipe(out_pipe) || pipe(err_pipe) || pipe(in_pipe)) throw std::runtime_error("pipe failed");
  pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    dup2(in_pipe[0], 0);
    dup2(out_pipe[1], 1);
    dup2(err_pipe[1], 2);
    // Closing every original leaves only 0, 1 and 2 on the pipes; a child still holding in_pipe[1]
    // would never see end of file on its own stdin.
    for (int fd : {in_pipe[0], in_pipe[1], out_pipe[0], out_pipe[1], err_pipe[0], err_pipe[1]}) close(fd);
    if (!dir.empty() && chdir(dir.c_str()) != 0) _exit(126);
    if (address_space != 0) {
      struct rlimit limit;
      // Soft and hard limits are both set, so the executed program cannot raise its address space
      // back.
      limit.rlim_cur = limit.rlim_max = (rlim_t)address_space;
      if (setrlimit(RLIMIT_AS, &limit) != 0) _exit(126);
    }
    // An entry with '=' is set, and putenv keeps the strdup'd pointer as part of the environment;
    // one without '=' is removed, so "LANG=C" sets LANG and "HOME" unsets HOME.
    for (const std::string &e : env) {
      if (e.find('=') == std::string::npos)
        unsetenv(e.c_str());
      else
        putenv(strdup(e.c_str()));
    }
    std::vector<char *> args;
    for (const std::string &a : argv) args.push_back(const_cast<char *>(a.c_str()));
    args.push_back(nullptr);
    execv(args[0], args.data());
    _exit(127);
  }
  // The parent drops the child's ends so that its reads see end of file once the child exits.
  close(in_pipe[0]);
  close(out_pipe[1]);
  close(err_pipe[1]);
  // A child that exits before reading its input makes the write fail with EPIPE instead of killing
  // the test program; this setting stays for the rest of the process.
  signal(SIGPIPE, SIG_IGN);
  if (!input.empty()) {
    ssize_t ignored = write(in_pipe[1], input.data(), input.size());
    (void)ignored;
  }
  // Closing the write end gives the child end of file on stdin.
  close(in_pipe[1]);

  RunResult result;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeout_seconds);
  struct pollfd fds[2] = {{out_pipe[0], POLLIN, 0}, {err_pipe[0], POLLIN, 0}};
  int open_fds = 2;
  char buf[65536];
  while (open_fds > 0) {
    // Remaining time is recomputed on each pass, so a timeout of 120 starts poll at 120000 ms and
    // shrinks it from there.
    int left = (int)std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
    if (left <= 0) {
      // On the deadline the child is killed, and the output read so far is kept; its status
      // becomes -1.
      kill(pid, SIGKILL);
      break;
    }
    // An interrupted poll just loops again; any other poll error stops reading.
    if (poll(fds, 2, left) < 0 && errno != EINTR) break;
    for (int i = 0; i < 2; i++) {
      // POLLHUP and POLLERR are read too, so a closed pipe yields 0 and gets dropped; poll ignores
      // entries whose fd is negative.
      if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      ssize_t n = read(fds[i].fd, buf, sizeof buf);
      if (n <= 0) {
        close(fds[i].fd);
        fds[i].fd = -1;
        open_fds--;
      } else {
        (i == 0 ? result.out : result.err).append(buf, (size_t)n);
      }
    }
  }
  // Streams still open after a timeout or a poll error are closed here.
  for (auto &f : fds)
    if (f.fd >= 0) close(f.fd);
  int wstatus = 0;
  // Reaps the child, including one just killed, so no zombie is left.
  waitpid(pid, &wstatus, 0);
  result.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1;
  return result;
}

RunResult run_korvindo(const std::vector<std::string> &args, const std::string &dir,
                       const std::vector<std::string> &env, int timeout_seconds,
                       size_t address_space) {
  std::vector<std::string> argv{KORVINDO_BIN};
  argv.insert(argv.end(), args.begin(), args.end());
  return run_program(argv, dir, "", env, timeout_seconds, address_space);
}

// Runs `entry` in a forked copy of this process rather than a new program, so `prepare` can change
// globals in the child alone after the chdir. stdout and stderr go to files in a temporary
// directory and are read after the child exits.
RunResult run_entry_in_child(int (*entry)(int, char **), const std::vector<std::string> &args,
                             const std::string &dir, const std::function<void()> &prepare) {
  TempDir streams;
  const std::string out = streams.file("stdout"), err = streams.file("stderr");
  // Buffered output is flushed before the fork so the child does not write it a second time.
  std::fflush(nullptr);
  pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    const int out_fd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int err_fd = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (out_fd < 0 || err_fd < 0 || dup2(out_fd, 1) < 0 || dup2(err_fd, 2) < 0) _exit(126);
    if (chdir(dir.c_str()) != 0) _exit(126);
    prepare();
    std::vector<std::string> argv{"korvindo"};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<char *> pointers;
    for (std::string &a : argv) pointers.push_back(&a[0]);
    pointers.push_back(nullptr);
    const int status = entry(static_cast<int>(argv.size()), pointers.data());
    std::fflush(nullptr);  // as the end of main does for the program's open streams
    // Only the low 8 bits of a status survive, so 256 would read back as 0; _exit skips
    // destructors and atexit handlers.
    _exit(status & 0xff);
  }
  int wstatus = 0;
  waitpid(pid, &wstatus, 0);
  RunResult result;
  result.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1;
  result.out = read_file(out);
  result.err = read_file(err);
  return result;
}

// Sends SIGTERM and checks every 10 ms for up to 5 s, then sends SIGKILL and waits without limit.
void stop_child(pid_t pid) {
  if (pid <= 0) return;
  kill(pid, SIGTERM);
  for (int waited_ms = 0; waited_ms < 5000; waited_ms += 10) {
    if (waitpid(pid, nullptr, WNOHANG) != 0) return;
    usleep(10000);
  }
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
}

// Returns the body's exit code, or -1 if the child died by a signal; the body's stdout goes to
// /dev/null.
int run_in_child(const std::function<int()> &body) {
  std::fflush(stdout);
  pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    int devnull = open("/dev/null", O_WRONLY);
    if (devnull >= 0) dup2(devnull, 1);
    const int result = body();
    std::fflush(stdout);
    _exit(result);
  }
  int wstatus = 0;
  waitpid(pid, &wstatus, 0);
  return WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1;
}

// The first field of /proc/self/statm is the current size in pages, so 10000 pages of 4096 bytes
// with 1 MiB extra gives a limit of 41 MB. An unreadable file leaves only `extra_bytes`, and the
// lowered hard limit binds this process from then on.
void limit_memory_growth(size_t extra_bytes) {
  long pages = 0;
  if (FILE *f = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(f, "%ld", &pages) != 1) pages = 0;
    std::fclose(f);
  }
  struct rlimit limit;
  limit.rlim_cur = limit.rlim_max = (rlim_t)pages * (rlim_t)sysconf(_SC_PAGESIZE) + extra_bytes;
  if (setrlimit(RLIMIT_AS, &limit) != 0) throw std::runtime_error("setrlimit failed");
}

bool make_fifo(const std::string &path) { return mkfifo(path.c_str(), 0600) == 0; }

// mkdtemp replaces the XXXXXX and creates the directory with mode 0700.
TempDir::TempDir() {
  char pattern[] = "/tmp/korvindo-test-XXXXXX";
  if (!mkdtemp(pattern)) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

// The error_code form keeps the destructor from throwing; removal failures are ignored.
TempDir::~TempDir() {
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

void TempDir::write(const std::string &name, const std::string &content) const {
  std::ofstream f(file(name), std::ios::binary);
  f << content;
}

std::string TempDir::read(const std::string &name) const { return read_file(file(name)); }

bool TempDir::exists(const std::string &name) const { return std::filesystem::exists(file(name)); }

// A missing file and an empty one both give "".
std::string read_file(const std::string &path) {
  std::ifstream f(path, std::ios::binary);
  if (!f) return "";
  std::ostringstream s;
  s << f.rdbuf();
  return s.str();
}

// Splits on '\n' without a trailing empty line: "a\n\nb" gives "a", "", "b"; "\n" gives one empty
// line; "" gives none.
std::vector<std::string> lines_of(const std::string &text) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t nl; (nl = text.find('\n', start)) != std::string::npos; start = nl + 1)
    lines.push_back(text.substr(start, nl - start));
  if (start < text.size()) lines.push_back(text.substr(start));
  return lines;
}
