// PGM files: the header as the batch start-up reads it, then the whole picture fitted into
// buffers smaller than most inputs, so that cutting and continuing rows are both reached.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "fuzz_file.h"
#include "picture.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static const bool started = (start_fuzzing(17, 13), true);
  (void)started;
  const std::string name = write_input("input.pgm", data, size);
  int w = -1, h = -1, c = -1;
  Get_Picture_Dim(name.c_str(), &w, &h, &c);
  // Both readers share the header: a file whose header is refused gives no size.
  if ((w == 0) != (h == 0) || w < 0 || h < 0) std::abort();
  const char *message = nullptr;
  if (Load_Picture(name.c_str(), &message) == TRUE) {
    if (w == 0 || max_color < 1 || max_color > 255) std::abort();
  } else if (message != loadmsg1 && message != loadmsg2) {
    std::abort();
  }
  return 0;
}
