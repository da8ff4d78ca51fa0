// Batch runs that run out of memory, under limits of their address space found from what the
// run needs on this machine rather than fixed sizes, and with one of their large allocations
// refused: every failure says that memory ran short, a run that stops before it loads its
// picture ends with 255 and one that fails later with 1, and every file that a run leaves is
// whole.

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "run.h"

#if defined(__SANITIZE_ADDRESS__)
#define KORVINDO_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KORVINDO_ADDRESS_SANITIZER 1
#endif
#endif

namespace {

// A 256 by 256 picture of two ramps and some noise, which the run samples 12000 times with a
// statistics row, a sequence picture and so a restoration every 3000 samples, then saves the
// picture and the database: a run that allocates on every path.
std::string picture() {
  std::string raster;
  unsigned int noise = 5;
  for (int y = 0; y < 256; y++)
    for (int x = 0; x < 256; x++) {
      noise = noise * 1103515245u + 12345u;
      const int v = x / 2 + y / 2 + static_cast<int>((noise >> 16) % 41) - 20;
      raster += static_cast<char>(std::min(255, std::max(0, v)));
    }
  return "P5\n256 256\n255\n" + raster;
}

const std::vector<std::string> SWITCHES = {"-i", "m.pgm", "-S", "12000", "-SD", "3000",
                                           "+oseq", "-db", "-odir", "."};

struct Outcome {
  RunResult run;
  std::map<std::string, std::string> files;  // every file the run left, by name
};

// Runs the job with its address space limited to `limit` bytes (0: no limit).
Outcome run_within(size_t limit) {
  TempDir dir;
  dir.write("m.pgm", picture());
  Outcome o;
  o.run = run_korvindo(SWITCHES, dir.path(), {}, 120, limit);
  for (const auto &entry : std::filesystem::directory_iterator(dir.path())) {
    const std::string name = entry.path().filename().string();
    if (name != "m.pgm") o.files[name] = read_file(entry.path().string());
  }
  return o;
}

// The loader of the program itself could not map its libraries, or the program not be run.
bool could_not_start(const Outcome &o) { return o.run.status == 127; }

bool same_as(const Outcome &o, const Outcome &free) {
  return o.run.status == free.run.status && o.files == free.files;
}

// A raw picture as the run saves it: its header and as many bytes as the header promises.
bool whole_picture(const std::string &file) {
  int w = 0, h = 0, maxval = 0, length = 0;
  if (std::sscanf(file.c_str(), "P5\n%d %d\n%d\n%n", &w, &h, &maxval, &length) != 3) return false;
  return length > 0 && file.size() == static_cast<size_t>(length) + static_cast<size_t>(w) * h;
}

// A statistics file is closed with "Closing file ..." and one line of why.
bool whole_statistics(const std::string &file) {
  const size_t at = file.rfind("Closing file ...\n");
  return at != std::string::npos && file.back() == '\n' &&
         std::count(file.begin() + at, file.end(), '\n') == 2;
}

std::string lower(std::string s) {
  for (char &c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// What every failed run must show, whatever the limit at which it failed.
void expect_reported_and_whole(const Outcome &o, const Outcome &free) {
  const std::string said = lower(o.run.out + o.run.err);
  EXPECT_NE(said.find("not enough memory"), std::string::npos) << o.run.out << o.run.err;
  const bool loading = o.run.out.find("Loading...\n") != std::string::npos;
  EXPECT_EQ(o.run.status, loading ? 1 : 255) << o.run.out;
  for (const auto &[name, content] : o.files) {
    SCOPED_TRACE(name);
    EXPECT_EQ(name.find(".tmp-"), std::string::npos);
    // The database is saved only once the sampling ran to its end: then it is the one of the
    // run without a limit.
    if (name.find(".pgm") != std::string::npos) {
      EXPECT_TRUE(whole_picture(content));
    } else if (name.find(".stat") != std::string::npos) {
      EXPECT_TRUE(whole_statistics(content));
    } else {
      EXPECT_EQ(content, free.files.at(name));
    }
  }
}

TEST(MemoryE2E, EveryShortageSaysSoAndLeavesWholeFiles) {
#ifdef KORVINDO_ADDRESS_SANITIZER
  GTEST_SKIP() << "a program built with AddressSanitizer reserves terabytes for its shadow "
                  "memory, so no limit of its address space lets it start";
#endif
  const Outcome free = run_within(0);
  ASSERT_EQ(free.run.status, 0) << free.run.out;
  // The picture, three sequence pictures, the statistics and the database.
  ASSERT_EQ(free.files.size(), 6u);

  // The least address space in which the run ends as it does without a limit, to a quarter
  // of a megabyte.
  const size_t step = 256 * 1024;
  size_t fails = step, runs = size_t(4) << 30;
  ASSERT_TRUE(same_as(run_within(runs), free));
  while (runs - fails > step) {
    const size_t mid = fails + (runs - fails) / 2;
    (same_as(run_within(mid), free) ? runs : fails) = mid;
  }

  // Below it, every quarter of a megabyte down to where the program cannot even start.
  int stopped_in_start_up = 0, stopped_later = 0;
  for (size_t limit = runs - step; limit > step && stopped_in_start_up + stopped_later < 200;
       limit -= step) {
    SCOPED_TRACE("address space limited to " + std::to_string(limit) + " bytes, " +
                 std::to_string(runs) + " needed");
    const Outcome o = run_within(limit);
    if (could_not_start(o)) break;
    if (o.run.status == 0) {
      EXPECT_TRUE(same_as(o, free));
      continue;
    }
    expect_reported_and_whole(o, free);
    (o.run.status == 255 ? stopped_in_start_up : stopped_later)++;
  }
  EXPECT_GT(stopped_in_start_up, 0);
  EXPECT_GT(stopped_later, 0);
}

// The allocations of at least this many bytes are refused one at a time: the picture buffers,
// the store, the candidate list's room, a restoration's marks and lists, the database's text.
constexpr size_t LARGE = 64 * 1024;

const std::vector<std::string> ROWS_SWITCHES = {"-i", "demo1", "-S", "2000", "-SD", "500",
                                                "+oseq", "-db", "-odir", "."};

// The run with allocation `at` of the large ones refused (0: none), and how many large ones it
// made.
Outcome run_refusing(long at, long *made = nullptr) {
  TempDir dir;
  const std::vector<std::string> env = {
      "LD_PRELOAD=" KORVINDO_REFUSE_ALLOCATION_LIBRARY,
      "KORVINDO_REFUSE_ALLOCATION=" + std::to_string(at) + " " + std::to_string(LARGE),
      "KORVINDO_COUNT_ALLOCATIONS=" + dir.path() + "/count"};
  Outcome o;
  o.run = run_korvindo(ROWS_SWITCHES, dir.path(), env, 60);
  if (made != nullptr) *made = std::stol(read_file(dir.path() + "/count"));
  std::filesystem::remove(dir.path() + "/count");
  for (const auto &entry : std::filesystem::directory_iterator(dir.path()))
    o.files[entry.path().filename().string()] = read_file(entry.path().string());
  return o;
}

// Each large allocation of a run with statistics rows, sequence pictures and a database refused
// in turn: a run that can do without it (a restoration from the last one restores the whole
// picture instead) gives what it gives with every allocation; any other says "not enough
// memory" and leaves whole files, and once started runs to its end. One refused inside a statistics row's restoration fails that
// row alone: its line on standard error, the table whole with every row, the final picture and
// the database those of the run with memory, and exit status 1.
TEST(MemoryE2E, EachLargeAllocationRefusedInTurn) {
#ifdef KORVINDO_ADDRESS_SANITIZER
  GTEST_SKIP() << "a program built with AddressSanitizer takes its allocations itself";
#endif
  long made = 0;
  const Outcome free = run_refusing(0, &made);
  ASSERT_EQ(free.run.status, 0) << free.run.out << free.run.err;
  ASSERT_EQ(free.files.size(), 6u);
  ASSERT_GT(made, 5);
  int rows_failed = 0, failed = 0;
  for (long at = 1; at <= made; at++) {
    SCOPED_TRACE("large allocation " + std::to_string(at) + " of " + std::to_string(made) +
                 " refused");
    const Outcome o = run_refusing(at);
    if (o.run.status == 0) {
      EXPECT_TRUE(same_as(o, free));
      EXPECT_EQ(o.run.out, free.run.out);
      continue;
    }
    const std::string row_failed = "Restoration of the statistics row of ";
    if (o.run.err.find(row_failed) == std::string::npos) {
      expect_reported_and_whole(o, free);
      // After the start-up the run's large allocations are those of restorations, sequence
      // pictures and the database, none of which stops the run when it fails.
      if (o.run.status != 255) EXPECT_NE(o.run.out.find("Finished ...\n"), std::string::npos);
      failed++;
      continue;
    }
    rows_failed++;
    EXPECT_EQ(o.run.status, 1);
    const size_t line = o.run.err.find(row_failed);
    const std::string said = o.run.err.substr(line, o.run.err.find('\n', line) - line);
    EXPECT_NE(lower(said).find("not enough memory"), std::string::npos) << said;
    EXPECT_NE(o.run.out.find("Finished ...\n"), std::string::npos) << o.run.out;
    ASSERT_EQ(o.files.size(), free.files.size());
    for (const auto &[name, content] : o.files) {
      SCOPED_TRACE(name);
      if (name.find(".stat") != std::string::npos) {
        EXPECT_TRUE(whole_statistics(content));
        for (const char *samples : {"|    500  ||", "|   1000  ||", "|   1500  ||", "|   2000  ||"})
          EXPECT_NE(content.find(samples), std::string::npos) << content;
      } else if (name.find(".pgm-") != std::string::npos) {
        EXPECT_TRUE(whole_picture(content));  // the row's sequence picture, as far as restored
      } else {
        EXPECT_EQ(content, free.files.at(name));
      }
    }
  }
  EXPECT_GT(rows_failed, 0);
  EXPECT_GT(failed, 0);
}

}  // namespace
