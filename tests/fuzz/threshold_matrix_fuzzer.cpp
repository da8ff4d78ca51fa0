// Threshold matrix files: either a matrix of 1 to 16 rows with a positive grey maximum, or the
// default.
#include <cstdint>
#include <cstdlib>

#include "fuzz_file.h"
#include "mmi.h"

namespace {

int matrix_size, gray_max;
int mat[THRESHOLD_MATRIX_SIZE][THRESHOLD_MATRIX_SIZE];

void load() { Load_Threshold_Matrix(&matrix_size, &gray_max, mat); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static const bool started = (start_fuzzing(8, 8), true);
  (void)started;
  write_input("korvindo.dither_threshold_matrix", data, size);
  matrix_size = gray_max = -1;
  in_fuzz_folder(load);
  if (matrix_size < 1 || matrix_size > THRESHOLD_MATRIX_SIZE || gray_max < 1) std::abort();
  return 0;
}
