// The output files that every writer uses: the limit of their names, a checked close, and a
// file that replaces the earlier one of its name only when whole.
#include "output.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

boolean file_name_fits(const char *name)
{
  if (name[0] != '\0' && std::strlen(name) < static_cast<size_t>(FILE_NAME_SIZE))
    return TRUE;
  std::printf("ERROR - file name longer than %d characters refused\n", FILE_NAME_SIZE - 1);
  return FALSE;
}

bool close_output(file_ptr &f) {
  FILE *stream = f.release();
  if (stream == nullptr) return false;
  const bool written = std::ferror(stream) == 0;
  return std::fclose(stream) == 0 && written;
}

// ---- Temporary files removed by a stop signal ----
// The names of the temporary files being written, for the handler of the stop signals, which
// may call no function that allocates or locks: a fixed table, changed only while those
// signals are blocked, so that the handler never sees an entry half written and no file is
// created or removed between the table and the directory.

const int TEMPORARY_SLOTS = 8;  // the program writes at most two files at once
static char temporary_names[TEMPORARY_SLOTS][PATH_MAX];
static volatile sig_atomic_t temporary_in_use[TEMPORARY_SLOTS];

static const int stop_signals[] = {SIGTERM, SIGHUP, SIGINT};

static sigset_t stop_signal_set(void) {
  sigset_t set;
  sigemptyset(&set);
  for (int sig : stop_signals) sigaddset(&set, sig);
  return set;
}

// Holds the stop signals back while it lives; one that comes meanwhile is handled after.
struct stop_signals_held {
  sigset_t saved;
  stop_signals_held() {
    const sigset_t set = stop_signal_set();
    sigprocmask(SIG_BLOCK, &set, &saved);
  }
  ~stop_signals_held() { sigprocmask(SIG_SETMASK, &saved, nullptr); }
  stop_signals_held(const stop_signals_held &) = delete;
  stop_signals_held &operator=(const stop_signals_held &) = delete;
};

// Notes a new temporary name; false, with errno set, when the name is too long for any file
// or the table is full.
static bool note_temporary(const std::string &name) {
  if (name.size() >= sizeof temporary_names[0]) {
    errno = ENAMETOOLONG;
    return false;
  }
  for (int i = 0; i < TEMPORARY_SLOTS; i++)
    if (!temporary_in_use[i]) {
      std::memcpy(temporary_names[i], name.c_str(), name.size() + 1);
      temporary_in_use[i] = 1;
      return true;
    }
  errno = EMFILE;
  return false;
}

static void forget_temporary(const std::string &name) {
  for (int i = 0; i < TEMPORARY_SLOTS; i++)
    if (temporary_in_use[i] && name == temporary_names[i]) temporary_in_use[i] = 0;
}

static void remove_temporary(const std::string &name) {
  stop_signals_held held;
  unlink(name.c_str());
  forget_temporary(name);
}

// Removes every temporary file, then ends the process by the same signal, as if it had not
// been caught: the signal is held back until the handler returns.
static void remove_temporaries_and_stop(int sig) {
  for (int i = 0; i < TEMPORARY_SLOTS; i++)
    if (temporary_in_use[i]) unlink(temporary_names[i]);
  signal(sig, SIG_DFL);
  raise(sig);
}

void remove_temporaries_on_stop(void) {
  for (int sig : stop_signals) {
    struct sigaction old;
    if (sigaction(sig, nullptr, &old) != 0 || old.sa_handler == SIG_IGN) continue;
    struct sigaction handler = {};
    handler.sa_handler = remove_temporaries_and_stop;
    handler.sa_mask = stop_signal_set();
    sigaction(sig, &handler, nullptr);
  }
}

// ---- Output files ----

// A fresh temporary file beside `target`, created exclusively and with the mode that a new
// file gets (the umask applies, as for fopen), and noted for the stop signals: the target's
// name, cut to the longest name a directory entry may have, then the process id and a count.
// -1 when none can be created.
static int create_temporary(const std::string &target, std::string *temporary) {
  static unsigned long count = 0;
  const size_t slash = target.rfind('/');
  const std::string dir = slash == std::string::npos ? "" : target.substr(0, slash + 1);
  const std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
  for (int attempt = 0; attempt < 100; attempt++) {
    const std::string suffix =
        ".tmp-" + std::to_string(getpid()) + "-" + std::to_string(count++);
    *temporary = dir + base.substr(0, NAME_MAX - suffix.size()) + suffix;
    stop_signals_held held;
    if (!note_temporary(*temporary)) return -1;
    const int fd = open(temporary->c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0) return fd;
    const int error = errno;
    forget_temporary(*temporary);
    errno = error;
    if (error != EEXIST) return -1;
  }
  return -1;
}

bool directory_takes_files(const std::string &dir) {
  std::string temporary;
  const int fd = create_temporary(dir + "/korvindo", &temporary);
  if (fd < 0) return false;
  close(fd);
  remove_temporary(temporary);
  return true;
}

// Gives the new file the owner and group of the file it replaces, or the group alone, as far
// as the process may; false when it may not, and the new file is then its own.
static bool keep_owner(int fd, const struct stat &replaced) {
  struct stat created;
  if (fstat(fd, &created) != 0) return false;
  if (created.st_uid == replaced.st_uid && created.st_gid == replaced.st_gid) return true;
  return fchown(fd, replaced.st_uid, replaced.st_gid) == 0 ||
         fchown(fd, static_cast<uid_t>(-1), replaced.st_gid) == 0;
}

// An existing file is replaced through its real path, so that a link to it keeps pointing at
// the new file, and the new file takes its owner, group and permission bits, as writing over
// it would keep them. The owner goes first: a change of owner may clear permission bits.
bool open_output(output_file &out, const char *name) {
  discard_output(out);
  std::string target = name;
  struct stat st = {};
  const bool replacing = stat(name, &st) == 0;
  if (replacing) {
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
  }
  std::string temporary;
  const int fd = create_temporary(target, &temporary);
  if (fd < 0) return false;
  if (replacing) (void)keep_owner(fd, st);
  FILE *f = nullptr;
  struct stat created;
  const mode_t keep_mode = st.st_mode & 0777;
  if (!replacing || (fstat(fd, &created) == 0 && (created.st_mode & 0777) == keep_mode) ||
      fchmod(fd, keep_mode) == 0)
    f = fdopen(fd, "w");
  if (f == nullptr) {
    close(fd);
    remove_temporary(temporary);
    return false;
  }
  out.stream.reset(f);
  out.target = target;
  out.temporary = temporary;
  return true;
}

// The rename and the table change together, so that a stop signal removes no file that has
// taken its name.
bool commit_output(output_file &out) {
  const bool written = close_output(out.stream);
  if (out.temporary.empty()) return written;
  bool renamed = false;
  if (written) {
    stop_signals_held held;
    renamed = std::rename(out.temporary.c_str(), out.target.c_str()) == 0;
    if (renamed) forget_temporary(out.temporary);
  }
  if (!renamed) {
    discard_output(out);
    return false;
  }
  out.temporary.clear();
  return true;
}

void discard_output(output_file &out) {
  out.stream.reset();
  if (!out.temporary.empty()) remove_temporary(out.temporary);
  out.temporary.clear();
}
