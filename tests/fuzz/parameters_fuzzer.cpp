// Parameter files: read over the built-in defaults; a refusal is a reason, never a crash, and
// the string parameters always stay terminated within their buffers.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "fuzz_file.h"
#include "params.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static const bool started = (start_fuzzing(8, 8), true);
  (void)started;
  const std::string name = write_input("korvindo.prm", data, size);
  OUTPUT_DIRECTORY[0] = '\0';
  const char *refusal = apply_parameter_file(name.c_str());
  if (refusal != nullptr && refusal[0] == '\0') std::abort();
  if (std::memchr(OUTPUT_DIRECTORY, '\0', PARAM_STRING_SIZE) == nullptr) std::abort();
  return 0;
}
