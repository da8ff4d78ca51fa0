// PGM files: the header as the batch start-up reads it, then the whole picture fitted into
// buffers smaller than most inputs, so that cutting and continuing rows are both reached. A
// loaded picture holds greys of 0 to 1 only; a refused one changes nothing.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "fuzz_file.h"
#include "params.h"
#include "picture.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static const bool started = (start_fuzzing(17, 13), true);
  (void)started;
  const std::string name = write_input("input.pgm", data, size);
  int w = -1, h = -1, c = -1;
  Get_Picture_Dim(name.c_str(), &w, &h, &c);
  // Both readers share the header: a file whose header is refused gives no size.
  if ((w == 0) != (h == 0) || w < 0 || h < 0) std::abort();
  // A refused file leaves the picture and its maximum as they were.
  for (int j = 0; j < PICTURE_SIZE_Y; j++)
    for (int i = 0; i < PICTURE_SIZE_X; i++) Set_Pixel_Gray_Level(the_picture, i, j, -1.0);
  max_color = 1000;
  const char *message = nullptr;
  if (Load_Picture(name.c_str(), &message) == TRUE) {
    if (w == 0 || max_color < 1 || max_color > 255) std::abort();
    // Every sample lies between 0 and the maximum.
    for (int j = 0; j < PICTURE_SIZE_Y; j++)
      for (int i = 0; i < PICTURE_SIZE_X; i++) {
        const double grey = Get_Pixel_Gray_Level(the_picture, i, j);
        if (!(grey >= 0.0 && grey <= 1.0)) std::abort();
      }
  } else {
    if (message != loadmsg1 && message != loadmsg2) std::abort();
    if (max_color != 1000) std::abort();
    for (int j = 0; j < PICTURE_SIZE_Y; j++)
      for (int i = 0; i < PICTURE_SIZE_X; i++)
        if (Get_Pixel_Gray_Level(the_picture, i, j) != -1.0) std::abort();
  }
  return 0;
}
