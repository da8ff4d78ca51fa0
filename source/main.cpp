// The program's entry: start-up, then the batch run or the interactive interface; the
// digitization driver and the initial-point generators that both modes sample with.

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "misc.h"
#include "bgs.h"
#include "boolean.h"
#include "mmi.h"
#include "output.h"
#include "params.h"
#include "picture.h"
#include "restore.h"
#include "vor.h"

// ---- Start-up -----------------------------------------------------------------------------

// The line that names the input picture and why it is refused, before the lines that say so.
static void print_picture_fault(const char *cause)
{
  if (cause[0] != '\0') std::printf("Input picture '%s' refused: %s.\n", INPUT_PICTURE, cause);
}

namespace {

[[noreturn]] void start_up_failed(const char *message) {
  std::fputs(message, stdout);
  std::exit(-1);
}

[[noreturn]] void picture_refused(const std::string &cause) {
  print_picture_fault(cause.c_str());
  start_up_failed(
      "Input picture invalid or does not exists.\nUse 'korvindo -h' for brief instructions\n");
}

// Sizes the picture buffers from the input picture and sets the batch geometry for it.
void set_picture_geometry() {
  if (INPUT_PICTURE[0] == '\0') picture_refused("no picture is named (give one with -i)");
  int max_grey = 0;
  Get_Picture_Dim(INPUT_PICTURE, &PICTURE_SIZE_X, &PICTURE_SIZE_Y, &max_grey);
  if (PICTURE_SIZE_X == 0) picture_refused(picture_fault());
  // The transforms divide by the number of steps between the first and the last pixel, so a
  // picture needs two pixels in each direction.
  if (PICTURE_SIZE_X < 2 || PICTURE_SIZE_Y < 2)
    picture_refused("it is " + std::to_string(PICTURE_SIZE_X) + " by " +
                    std::to_string(PICTURE_SIZE_Y) + " pixels, smaller than 2 by 2");
  std::printf("Picture size is (%dx%dx%d)\n", PICTURE_SIZE_X, PICTURE_SIZE_Y, max_grey);
  set_batch_geometry(PICTURE_SIZE_X, PICTURE_SIZE_Y);
}

// The largest number that a sequence picture of the batch run carries, 0 when it saves none:
// the statistics rows at the multiples of SAMPLES_DELTA from 5 samples on save one while
// fewer than the requested maximum less 4 samples are held, numbered by the samples held,
// the four points outside the corners included, over SAMPLES_DELTA.
int last_sequence_number() {
  if (!OUTPUT_SEQUENCE || OUTPUT_SUPPRESS || SAMPLES_DELTA <= 0) return 0;
  const int last_row = (MAX_SAMPLE_POINTS - SAMPLE_CAPACITY_MARGIN - 5) / SAMPLES_DELTA * SAMPLES_DELTA;
  return last_row >= 5 ? (last_row + 4) / SAMPLES_DELTA : 0;
}

[[noreturn]] void output_refused(const std::string &what, const std::string &reason) {
  start_up_failed(("Output " + what + " refused: " + reason + ".\n").c_str());
}

// Refuses, before anything is sampled, a batch run that could not save its outputs: an output
// directory that does not exist, is no directory or takes no new file, and an output name
// that does not fit. An empty output directory is the working directory.
void check_batch_outputs() {
  const std::string dir = OUTPUT_DIRECTORY[0] != '\0' ? OUTPUT_DIRECTORY : ".";
  const std::string directory = "directory '" + dir + "'";
  struct stat st;
  if (stat(dir.c_str(), &st) != 0)
    output_refused(directory, errno == ENOENT ? "it does not exist" : std::strerror(errno));
  if (!S_ISDIR(st.st_mode)) output_refused(directory, "it is not a directory");
  if (!directory_takes_files(dir))
    output_refused(directory, std::string("no file can be made in it (") + std::strerror(errno) +
                                  ")");

  const std::string picture = composed_file_name(INPUT_PICTURE, NAME_RESTORED_PICTURE);
  std::vector<std::string> names = {composed_file_name(INPUT_PICTURE, NAME_STATISTICS)};
  if (last_sequence_number() > 0)
    names.push_back(picture + "-" + std::to_string(last_sequence_number()));
  if (!OUTPUT_SUPPRESS) names.push_back(picture);
  if (DB_STORE) names.push_back(composed_file_name(INPUT_PICTURE, NAME_DATABASE));
  for (const std::string &name : names)
    if (name.size() >= static_cast<size_t>(FILE_NAME_SIZE))
      output_refused("file name '" + name + "'",
                     "it is longer than " + std::to_string(FILE_NAME_SIZE - 1) + " characters");
}

}  // namespace

static void check_user_point();

// Gathers, lists and validates the parameters, prepares the mode's geometry and starts the
// graphics, the picture buffers and the engine's store. Returns only on success.
void Init_All(int *argcp, char **argv) {
  Init_Parameters();
  if (Parse_CLI_Parameters(*argcp, argv) != TRUE)
    start_up_failed("CLI Parameters problems ... \nUse 'korvindo -h' for brief help.\n");
  Print_Parameters();
  if (!Parameters_Valid())
    start_up_failed("Parameters are invalid - revalidate them and then return !!\n");
  if (INTERACTIVE_MODE) {
    Init_Mmi(argcp, argv);
  } else {
    set_picture_geometry();
    check_user_point();
    check_batch_outputs();
  }
  if (Init_Graphics(WIN_MIN_X, WIN_MIN_Y, WIN_MAX_X, WIN_MAX_Y) != 0)
    start_up_failed("Graphics initialization problems ... exiting\n");
  if (Init_Picture() != 0) start_up_failed("Picture initialization problems ... exiting\n");
  // The store's capacities passed validation, so only memory can fail it.
  if (Init_Voronoi() != VOR_OK) {
    std::printf("The store of %d samples, %d diagram entries and sets of %d cannot be made: not "
                "enough memory.\n",
                MAX_SAMPLE_POINTS - SAMPLE_CAPACITY_MARGIN, MAX_VD_SIZE, SET_SIZE);
    start_up_failed("Voronoi Data Base initialization problems ... exiting\n");
  }
}

// Set once a batch run has begun to sample: a run that stops from then on ends with 1.
static bool batch_sampling_started = false;

// Every allocation whose size a file or the user decides fails with its own report; the
// small ones that remain (names, words, the interface's lists) end the process here with a
// line rather than an abort, with 1 once the batch run has begun to sample.
int main(int argc, char *argv[]) {
  remove_temporaries_on_stop();
  try {
    Init_All(&argc, argv);
    if (!INTERACTIVE_MODE) return Activate_Batch();
    std::printf("=============================================================\n");
    std::printf("%-60s=\n", "=        KORVINDO  :  Monitor Screen");
    std::printf("=============================================================\n\n\n");
    digitization_driver = Do_Digitization;
    Activate_Mmi();
    return 0;
  } catch (const std::bad_alloc &) {
    std::fputs("Stopped: not enough memory ... exiting\n", stdout);
    return batch_sampling_started ? 1 : -1;
  }
}

// ---- Digitization driver, initial-point generators and the batch run -----------------------

// Entries in use after the last digitization, external points and nodes at infinity counted.
static int samples = 0;
static int vdentries = 0;

// Position along the diagonal in percent; set back to 5 by every digitization.
static int diagonal_level = 5;
// Angle round the ellipse in degrees; never set back, so a short run moves the next one on.
static int circle_level = 15;

// A fifth of the width in from the right edge, a tenth of the height up from the bottom.
void fixed_point(double *px, double *py)
{
  *px = PIC_MAX_X - 0.2 * PIC_W;
  *py = PIC_MIN_Y + 0.1 * PIC_H;
}

// Never seeded, so every process draws the same points.
void random_point(double *px, double *py)
{
  const double u = drand48();
  const double v = drand48();
  *px = PIC_MIN_X + u * PIC_W;
  *py = PIC_MIN_Y + v * PIC_H;
}

void diagonal_point(double *px, double *py)
{
  *px = PIC_MIN_X + (diagonal_level / 100.0) * PIC_W;
  *py = PIC_MIN_Y + (diagonal_level / 100.0) * PIC_H;
  diagonal_level += 8;
}

// Twenty calls go exactly once round the ellipse about the picture's centre.
void circle_point(double *px, double *py)
{
  const double a = circle_level * 6.283185307179586 / 360;
  *px = PIC_MIN_X + (0.5 + 0.4 * cos(a)) * PIC_W;
  *py = PIC_MIN_Y + (0.5 + 0.4 * sin(a)) * PIC_H;
  circle_level += 18;
}

enum class User_Point { NONE, UNREADABLE, READ };

// The point "x,y" on the first line of "samples.ini". A name that is no regular file (a named
// pipe could block) is not read.
static User_Point read_user_point(double *x, double *y)
{
  bool not_regular = false;
  file_ptr fp = open_regular_file("samples.ini", &not_regular);
  if (!fp && !not_regular)
    return User_Point::NONE;
  if (!fp || std::fscanf(fp.get(), "%lf,%lf\n", x, y) != 2)
    return User_Point::UNREADABLE;
  return User_Point::READ;
}

// The user's point from the first line of "samples.ini", or the fixed point without one.
void selected_point(double *px, double *py)
{
  double x, y;
  const User_Point found = read_user_point(&x, &y);
  if (found == User_Point::READ) {
    *px = x;
    *py = y;
    return;
  }
  if (found == User_Point::UNREADABLE)
    std::printf("Info : samples.ini is not readable, the fixed point is used\n");
  fixed_point(px, py);
}

// How near the user's point may come to a side of the picture without lying on it, and to a
// corner, as a share of the picture's longer side. Nearer, rounding decides on which side of
// the start diagram's circles and lines it lies, and the insertion meets samples that it
// finds collinear: on the test pictures, points up to 1e-15 from a corner and 1e-200 from a
// side did.
static const double ROUNDING_SHARE = 1e-9;

// A number as short as it can be written and still read back the same.
static std::string shortest(double v)
{
  char text[32];
  const std::to_chars_result r = std::to_chars(text, text + sizeof text, v);
  return std::string(text, r.ptr);
}

// Why the user's point of the selected-point approach cannot start a run on the picture, or
// an empty text: it lies outside the picture rectangle (`outside` TRUE), or within rounding of
// a corner or of a side. Without a point in "samples.ini" the fixed point is used.
static std::string user_point_fault(bool *outside)
{
  double x, y;
  *outside = false;
  if (SAMPLING_APPROACH != APPROACH_SELECTED_POINT || read_user_point(&x, &y) != User_Point::READ)
    return "";
  const double margin = ROUNDING_SHARE * std::max(PIC_W, PIC_H);
  const double dx = std::min(x - PIC_MIN_X, PIC_MAX_X - x);
  const double dy = std::min(y - PIC_MIN_Y, PIC_MAX_Y - y);
  *outside = !In_Picture(x, y);
  std::string why;
  if (*outside)
    why = "lies outside the picture";
  else if (dx < margin && dy < margin)
    why = "lies within " + shortest(margin) + " of a corner";
  else if ((dx > 0.0 && dx < margin) || (dy > 0.0 && dy < margin))
    why = "lies within " + shortest(margin) + " of a side without lying on it";
  else
    return why;
  return "samples.ini refused: its point " + shortest(x) + "," + shortest(y) + " " + why +
         "; it must lie in x " + shortest(PIC_MIN_X) + " to " + shortest(PIC_MAX_X) + " and y " +
         shortest(PIC_MIN_Y) + " to " + shortest(PIC_MAX_Y) + ", on a side or at least " +
         shortest(margin) + " from it, and at least that from a corner";
}

// The batch start-up refuses a user's point that no run could start from.
static void check_user_point()
{
  bool outside;
  const std::string fault = user_point_fault(&outside);
  if (!fault.empty()) {
    std::printf("%s.\n", fault.c_str());
    std::exit(-1);
  }
}

// A run refuses a user's point within rounding of the picture's border before it starts; one
// outside the picture is refused by the run itself, with its own message.
static std::string rounded_user_point()
{
  bool outside;
  const std::string fault = user_point_fault(&outside);
  return outside ? "" : fault;
}

// The initial-point generator of each sampling approach; the engine gives their numbers.
static const Point_Generator generators[8] = {
    nullptr,      nullptr,        fixed_point,  random_point,
    random_point, diagonal_point, circle_point, selected_point,
};

// A run that failed for want of memory says so before the lines of the engine's message.
static void print_digitization_error(const char *message)
{
  if (memory_ran_short())
    std::printf("Sampling stopped at %d samples: not enough memory.\n", samples - 4);
  std::printf("ERROR         - non VOR_OK status returned\n");
  std::printf("ERROR MESSAGE - '%s'\n", message);
}

// One complete sampling of the loaded picture on a freshly reset store; 1 on success. An
// approach outside the table starts no run: the counts then report the start diagram.
int Do_Digitization(int mode, int snum)
{
  std::printf("\nDigitization started ...\n");
  if (!INTERACTIVE_MODE)
    batch_sampling_started = true;
  memory_ran_short();  // a shortage before this run is not its own
  // A store released by a failed reset is never sampled; Reset_DB leaves the reason.
  if (Reset_DB() != VOR_OK) {
    print_digitization_error(Last_Vor_Errmsg());
    return 0;
  }
  std::printf("\nDB Initialized ...\n");
  diagonal_level = 5;
  const bool legal = SAMPLING_APPROACH >= APPROACH_NO_INITIAL_POINT &&
                     SAMPLING_APPROACH <= APPROACH_SELECTED_POINT;
  int status = VOR_ERROR;
  const std::string refused = legal ? rounded_user_point() : std::string();
  if (legal && refused.empty()) {
    status = Build_Voronoi(snum, initial_points_of(SAMPLING_APPROACH),
                           generators[SAMPLING_APPROACH], mode);
  }
  Vor_DB_Details(&samples, &vdentries);
  if (INTERACTIVE_MODE)
    std::printf("Total of %d samples used %d VD entries\n", samples, vdentries);
  if (status == VOR_OK)
    return 1;
  print_digitization_error(!legal           ? "WARRNING - illegal sampling approach"
                           : refused.empty() ? Last_Vor_Errmsg()
                                             : refused.c_str());
  return 0;
}

// Saves the database when asked; a failed save is reported and the job goes on. FALSE when
// the database was asked for and not written.
static boolean save_batch_database(const char *db_name)
{
  if (!DB_STORE)
    return TRUE;
  if (!file_name_fits(db_name))  // refused with its own line
    return FALSE;
  std::printf("Saving Database...(under %s)\n", db_name);
  memory_ran_short();
  if (Save_DB(db_name) == 0) {
    std::printf("Saving Database as '%s' FAILED .%s\n", db_name,
                memory_ran_short() ? " Not enough memory to write it." : "");
    return FALSE;
  }
  return TRUE;
}

// The whole batch job: load, sample without drawing, restore, save. 0 when it reached its
// end with every restoration made and every output written, 1 when it stopped early, a
// restoration (a statistics row's or the final one) failed or an output file failed.
int Activate_Batch(void)
{
  const char *message;
  std::printf("Loading...\n");
  if (!Load_Picture(INPUT_PICTURE, &message)) {
    print_picture_fault(picture_fault());
    std::printf("Cant open picture '%s'. %s\n", INPUT_PICTURE, message);
    return 1;
  }
  std::printf("Sampling...\n");
  if (Do_Digitization(MODE_CALCULATIONS_ONLY, MAX_SAMPLE_POINTS - 14) == 0)
    return 1;
  std::printf("Restoring...\n");
  memory_ran_short();
  const boolean restored = restore_picture_again() == VOR_OK;
  if (!restored) {
    if (memory_ran_short())
      std::printf("Restoration stopped: not enough memory.\n");
    std::printf("Error in restoration...\n");
    std::printf("MESSAGE - '%s'\n", Last_Vor_Errmsg());
  }

  char output_pic[FILE_NAME_SIZE];
  char db_name[FILE_NAME_SIZE];
  Create_File_Names(INPUT_PICTURE, output_pic, nullptr, nullptr, nullptr, nullptr, nullptr,
                    db_name, nullptr);
  if (!OUTPUT_SUPPRESS) {
    if (!file_name_fits(output_pic))
      return 1;
    std::printf("Saving restored picture ...(under %s)\n", output_pic);
    if (!Save_Picture(output_pic, restored_picture, &message)) {
      std::printf("Saving restored picture as '%s' FAILED . %s\n", output_pic, message);
      return 1;
    }
  }
  const boolean database_saved = save_batch_database(db_name);
  std::printf("Finished ...\n");
  const boolean all_restored = restored && !stat_restoration_failed();
  return all_restored && database_saved && !stat_output_failed() ? 0 : 1;
}
