// The harnesses' shared set-up: the input folder on /dev/shm, standard output discarded, the
// batch screen with its picture buffers, and runs of a reader inside the folder.
#include "fuzz_file.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "bgs.h"
#include "params.h"
#include "picture.h"

namespace {

char folder[] = "/dev/shm/korvindo-fuzz-XXXXXX";
char home[4096];

void remove_folder() {
  std::error_code ignored;
  std::filesystem::remove_all(folder, ignored);
}

}  // namespace

void start_fuzzing(int w, int h) {
  if (mkdtemp(folder) == nullptr || getcwd(home, sizeof home) == nullptr) std::abort();
  std::atexit(remove_folder);
  if (std::freopen("/dev/null", "w", stdout) == nullptr) std::abort();
  INTERACTIVE_MODE = FALSE;
  PICTURE_SIZE_X = w;
  PICTURE_SIZE_Y = h;
  if (Init_Graphics(WIN_MIN_X, WIN_MIN_Y, WIN_MAX_X, WIN_MAX_Y) != 0 || Init_Picture() != 0)
    std::abort();
}

std::string write_input(const char *name, const uint8_t *data, size_t size) {
  const std::string path = std::string(folder) + "/" + name;
  FILE *f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) std::abort();
  if (size > 0 && std::fwrite(data, 1, size, f) != size) std::abort();
  if (std::fclose(f) != 0) std::abort();
  return path;
}

void in_fuzz_folder(void (*read)()) {
  if (chdir(folder) != 0) std::abort();
  read();
  if (chdir(home) != 0) std::abort();
}
