// Digitization databases: whatever Load_DB accepts must save back to the same bytes (the
// signature aside, which a load only warns about) and must be safe to list, measure and
// restore, as the interface does after a load; a refused file must leave the store.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "fuzz_file.h"
#include "params.h"
#include "restore.h"
#include "vor.h"

namespace {

std::string read_all(const char *name) {
  std::string bytes;
  if (FILE *f = std::fopen(name, "rb")) {
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) bytes.append(buf, n);
    std::fclose(f);
  }
  return bytes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static const bool started = [] {
    start_fuzzing(32, 32);
    MAX_SAMPLE_POINTS = 30;
    MAX_VD_SIZE = 100;
    SET_SIZE = 40;
    return Init_Voronoi() == VOR_OK;
  }();
  if (!started) std::abort();
  static const std::string before = write_input("before.dgtz", nullptr, 0);
  static const std::string after_name = write_input("after.dgtz", nullptr, 0);
  if (Reset_DB() != VOR_OK || Save_DB(before.c_str()) != 1) std::abort();
  const int loaded = Load_DB(write_input("input.dgtz", data, size).c_str());
  if (Save_DB(after_name.c_str()) != 1) std::abort();
  const std::string after = read_all(after_name.c_str());
  if (loaded == 0) {
    if (after != read_all(before.c_str())) std::abort();
    return 0;
  }
  const std::string input(reinterpret_cast<const char *>(data), size);
  if (loaded != NEXT_SP || after.size() != size ||
      after.compare(0, size - 5, input, 0, size - 5) != 0)
    std::abort();
  static const std::string lists = write_input("lists.txt", nullptr, 0);
  Save_Transfer_File(lists.c_str());
  Save_Samples_List(lists.c_str());
  Save_Pixels_List(lists.c_str());
  (void)Calculate_Compaction();
  (void)Restore_Picture();
  return 0;
}
