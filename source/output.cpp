// The output files that every writer uses: the limit of their names, a checked close, and a
// file that replaces the earlier one of its name only when whole.
#include "output.h"

#include <fcntl.h>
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

