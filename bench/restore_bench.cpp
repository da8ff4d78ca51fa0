// Times the whole restoration of a sampled picture, for scripts/bench (not a test). The batch
// run that wrote the database (-db) is set up again: its parameters from "korvindo.prm" and
// the same switches, the batch geometry of its picture, the picture and the store of its
// capacity; the database is loaded, and Restore_Picture restores the picture REPEATS times,
// each timed on the steady clock. Prints the best and the median of the repeats, in the line
// that the per-pixel rasteriser of the bench prints, and saves the last restored picture,
// which is the batch run's own restored picture when the setting is right.
//
//   restore_bench PICTURE DATABASE REPEATS RESTORED_PICTURE [SWITCH ...]
//
// The switches are those of the run that wrote the database, "-i" and "-odir" aside: its -S
// decides the capacity, which the database must match, and its -r and -ipnum the restoration.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bgs.h"
#include "params.h"
#include "picture.h"
#include "restore.h"
#include "vor.h"

namespace {

[[noreturn]] void fail(const std::string &message) {
  std::fprintf(stderr, "restore_bench: %s\n", message.c_str());
  std::exit(1);
}

// The run's parameters over the defaults and the parameter file, as the batch start-up
// gathers them: the picture named first, then the run's switches.
void take_parameters(const char *picture, int switches, char **switch_words) {
  std::vector<char *> args = {const_cast<char *>("restore_bench"), const_cast<char *>("-i"),
                              const_cast<char *>(picture)};
  args.insert(args.end(), switch_words, switch_words + switches);
  Init_Parameters();
  if (Parse_CLI_Parameters(static_cast<int>(args.size()), args.data()) != TRUE)
    fail("the switches were refused");
  if (!Parameters_Valid()) fail("the parameters are invalid");
}

// The batch geometry of the picture, the transforms, the buffers and the store, then the
// picture and the database.
void load_run(const char *database) {
  int max_grey = 0;
  Get_Picture_Dim(INPUT_PICTURE, &PICTURE_SIZE_X, &PICTURE_SIZE_Y, &max_grey);
  if (PICTURE_SIZE_X < 2 || PICTURE_SIZE_Y < 2)
    fail(std::string("no picture of two pixels or more each way in ") + INPUT_PICTURE);
  set_batch_geometry(PICTURE_SIZE_X, PICTURE_SIZE_Y);
  if (Init_Graphics(WIN_MIN_X, WIN_MIN_Y, WIN_MAX_X, WIN_MAX_Y) != 0) fail("Init_Graphics failed");
  if (Init_Picture() != 0) fail("Init_Picture failed");
  if (Init_Voronoi() != VOR_OK) fail(std::string("Init_Voronoi: ") + Last_Vor_Errmsg());
  const char *message = nullptr;
  if (!Load_Picture(INPUT_PICTURE, &message))
    fail(std::string("cannot load ") + INPUT_PICTURE + ": " + message);
  if (Load_DB(database) <= 0)
    fail(std::string("cannot load ") + database + " (is it of a run with the same -S?)");
}

// Seconds of each of `repeats` whole restorations.
std::vector<double> time_restorations(int repeats) {
  std::vector<double> seconds;
  for (int r = 0; r < repeats; r++) {
    const auto start = std::chrono::steady_clock::now();
    const int status = Restore_Picture();
    seconds.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    if (status != VOR_OK) fail(std::string("Restore_Picture: ") + Last_Vor_Errmsg());
  }
  return seconds;
}

}  // namespace

int main(int argc, char *argv[]) {
  if (argc < 5) fail("usage: restore_bench PICTURE DATABASE REPEATS RESTORED_PICTURE [SWITCH ...]");
  const int repeats = std::atoi(argv[3]);
  if (repeats < 1 || repeats > 1000) fail("REPEATS must be 1 to 1000");
  take_parameters(argv[1], argc - 5, argv + 5);
  load_run(argv[2]);
  std::vector<double> seconds = time_restorations(repeats);
  const char *message = nullptr;
  if (!Save_Picture(argv[4], restored_picture, &message))
    fail(std::string("cannot save ") + argv[4] + ": " + message);
  std::sort(seconds.begin(), seconds.end());
  const double pixels = static_cast<double>(PICTURE_SIZE_X) * PICTURE_SIZE_Y;
  std::printf("restorations=%d pixels=%.0f  best=%.4f s  median=%.4f s  %.1f ns/pixel(median, "
              "per picture pixel)\n",
              repeats, pixels, seconds[0], seconds[repeats / 2], 1e9 * seconds[repeats / 2] / pixels);
  End_Voronoi();
  return 0;
}
