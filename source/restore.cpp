// The restoration of the picture from its samples, and its fidelity. Sections: the fidelity
// tally of a statistics table's rows, kept as the restorations write the restored picture;
// the parts that the fast restoration is made of (restore_owners.cpp, restore_certified.cpp and
// restore_again.cpp, included here so that they share the restoration's file-level state);
// the plain restoration; the start and end of every restoration; the driver and the entry
// points (Restore_Picture first); the fidelity measures (Calculate_Fidelity). The
// interpolation of one pixel is in interpolation.cpp, the nearest-sample search in
// nearest_samples.cpp. What the fast restoration must equal heads restore_again.cpp.
#include "restore.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "bgs.h"
#include "delaunay.h"
#include "misc.h"
#include "params.h"
#include "picture.h"
#include "restore_internal.h"
#include "vor.h"

// The closest samples of the triangle in hand: allocated by each restoration, null outside one.
Set *CS = nullptr;

// ---- The fidelity of a statistics table's rows ----
namespace {
// What the rows of a statistics table measure, kept from one row to the next as the
// restorations write the restored picture: the sums of the squared differences and of the
// squared restored levels, whole numbers, and how many pixels differ by each number of
// levels. Between the rows of one table nothing but the restorations writes the restored
// picture, and the input picture stays as it is.
struct fidelity_tally {
  boolean kept = FALSE;
  const double *original = nullptr, *restored = nullptr;
  int size_x = 0, size_y = 0;
  long long squared_error = 0, squared_level = 0;
  std::vector<long long> differences;  // by the absolute difference of the levels
  // The colour levels of the restored picture, row by row, when there was room for them: a
  // restored grey then needs only its own level worked out, and the input's where it moves.
  std::unique_ptr<uint8_t[]> restored_levels;
  size_t levels_room = 0;
  boolean levels_kept = FALSE;
};
fidelity_tally tally;
}  // namespace

// Colour levels lie from 0 to 255, so two of them differ by 0 to 255.
static const size_t LEVEL_DIFFERENCES = 256;

// Adds to the tally (by 1) or takes from it (by -1) a pixel of levels o and r. The counts
// grow at once to every difference of two colour levels, so that a tally measured afresh
// (after a restoration that ran out of memory) asks for no memory.
static void count_levels(int o, int r, int by)
{
  const long long d = o - r;
  const size_t apart = static_cast<size_t>(d < 0 ? -d : d);
  if (apart >= tally.differences.size())
    tally.differences.resize(std::max(apart + 1, LEVEL_DIFFERENCES), 0);
  tally.squared_error += by * d * d;
  tally.squared_level += by * static_cast<long long>(r) * r;
  tally.differences[apart] += by;
}

// Moves a pixel of input level o in the tally from restored level `before` to `after`, levels
// that the counts already cover.
static inline void move_level(int o, int before, int after)
{
  const long long d0 = o - before, d1 = o - after;
  tally.squared_error += d1 * d1 - d0 * d0;
  tally.squared_level += static_cast<long long>(after) * after - static_cast<long long>(before) * before;
  tally.differences[static_cast<size_t>(d0 < 0 ? -d0 : d0)]--;
  tally.differences[static_cast<size_t>(d1 < 0 ? -d1 : d1)]++;
}

// Keeps the tally as pixel (x, y) of the restored picture comes to hold g.
static void tally_restored_gray(int x, int y, double g)
{
  if (x < 0 || x >= tally.size_x || y < 0 || y >= tally.size_y)
    return;
  const double was = Get_Pixel_Gray_Level(restored_picture, x, y);
  if (was == g)
    return;
  const int after = C_wtos(g);
  if (tally.levels_kept) {
    const size_t k = static_cast<size_t>(y) * static_cast<size_t>(tally.size_x) + x;
    const int before = tally.restored_levels[k];
    if (before == after)
      return;
    tally.restored_levels[k] = static_cast<uint8_t>(after);
    move_level(C_wtos(Get_Pixel_Gray_Level(the_picture, x, y)), before, after);
    return;
  }
  const int before = C_wtos(was);
  if (before == after)
    return;
  const int o = C_wtos(Get_Pixel_Gray_Level(the_picture, x, y));
  count_levels(o, before, -1);
  count_levels(o, after, 1);
}

// Stores a restored grey and, in the interactive mode, draws it in the restore window.
void put_restored_gray(int x, int y, double g)
{
  if (tally.kept && restored_picture == tally.restored)
    tally_restored_gray(x, y, g);
  Set_Pixel_Gray_Level(restored_picture, x, y, g);
  if (INTERACTIVE_MODE)
    Pixel(WIND_RESTORE, x, y, g);
}

// ===== The fast restoration's parts =====
#include "restore_owners.cpp"

// ===== The plain restoration =====

// The traversal's callback in the plain restoration: marks the pixel reached and restores it.
static int restore_reached_pixel(int x, int y, boolean flag, void *samples, double *gray_level)
{
  if (owners != nullptr && in_buffers(x, y))
    set_owner(x, y, 1);
  return Restore_Pixel(x, y, flag, samples, gray_level);
}

// The plain restoration of the triangles: every triangle in ascending order, each pixel
// computed at every visit, the last visit's value kept.
static int restore_triangles_plainly(int vdsize)
{
  clear_owners(restored_range());
  for (int i = FIRST_INNER_VD; i <= vdsize; i++)
    if (Restore_Triangle(i) != VOR_OK)
      return VOR_ERROR;
  return VOR_OK;
}

static int restore_plainly(int vdsize)
{
  const int status = restore_triangles_plainly(vdsize);
  if (status != VOR_OK)
    return status;
  count_unreached_pixels(restored_range());
  return restore_unreached_pixels(vdsize, nullptr);
}

int Restore_Triangle(int tri_node)
{
  if (VD[tri_node].type != VD_NODE)
    return VOR_OK;
  if (Find_Closest_Samples(tri_node, IPNUM + 1, CS) != VOR_OK)
    return VOR_ERROR;
  if (For_Each_Pixel_In_Delaunay_Triangle(tri_node, restore_reached_pixel, CS) != VOR_OK)
    return VOR_ERROR;
  return VOR_OK;
}

#include "restore_certified.cpp"
#include "restore_again.cpp"

// ===== Every restoration =====

// Clears the restore window, names the restoration in errmsg, and allocates CS and the
// owners. FALSE with errmsg set on failure.
static boolean begin_restoration(restoration_guard &guard, int vdsize)
{
  if (INTERACTIVE_MODE)
    Clear_Window(WIND_RESTORE);
  set_errmsg("%s", "Restoration initiated ...");
  CS = Alloc_Set(SET_SIZE);
  if (CS == nullptr) {
    note_memory_shortage();
    set_errmsg("%s", "ERROR - failed to allocate set CS in Restore_Picture");
    return FALSE;
  }
  guard.nearest = Alloc_Set(DECIDING_MAX);
  if (guard.nearest == nullptr || !allocate_owners(vdsize) || !changes.allocate()) {
    note_memory_shortage();
    set_errmsg("%s", "ERROR - failed to allocate the pixel marks in Restore_Picture");
    return FALSE;
  }
  owners = last.owners.get();
  owner_bytes = last.owner_bytes;
  forget_stars();
  INTERPULATION_METHOD = RESTORATION_METHOD;
  return TRUE;
}

// Notes what the restoration leaves and starts the store's next generation, whose changes the
// store logs when the next restoration may start from this one: when it succeeded with the
// owners and the certificates kept.
static int end_restoration(int status, boolean owners_kept)
{
  last.done = TRUE;
  last.owners_kept = status == VOR_OK && owners_kept ? TRUE : FALSE;
  last.key = current_key();
  last.generation = vd_generation;
  last.samples = NEXT_SP;
  last.entries = NEXT_VD - 1;
  last.status = status;
  std::snprintf(last.message, sizeof last.message, "%s", errmsg);
  start_store_generation(last.owners_kept);
  if (status == VOR_OK && INTERACTIVE_MODE)
    Update_Display();
  return status;
}

// What a restoration did: it could not start (nothing restored), found nothing changed since
// the last one, walked the picture plainly, restored it whole computing each pixel once, or
// restored it from the last one.
enum class restoration_phase { not_started, unchanged, plain, whole, again };

// Restores the picture, computing each pixel once, from the triangle whose value it keeps.
// With reuse, and when the last restoration succeeded under the same settings on the same
// store, it computes only the pixels that the insertions since can have changed, and nothing
// when the store did not change at all; the picture is the same as a whole restoration's. The
// certificates that a restoration from the last one needs are made from the second
// restoration with reuse of the same settings on.
static int restore_picture(boolean reuse, restoration_phase *phase)
{
  int spsize, vdsize;
  Vor_DB_Details(&spsize, &vdsize);
  restoration_guard guard;
  *phase = restoration_phase::not_started;
  if (!begin_restoration(guard, vdsize))
    return VOR_ERROR;
  reuse = reuse && !INTERACTIVE_MODE ? TRUE : FALSE;
  const boolean same = last.done && last.key == current_key() ? TRUE : FALSE;
  if (reuse && same && vd_last_change <= last.generation) {
    *phase = restoration_phase::unchanged;
    set_errmsg("%s", last.message);
    return last.status;
  }
  *phase = restoration_phase::plain;
  if (!owners_fit(vdsize))
    return end_restoration(restore_plainly(vdsize), FALSE);
  const pixel_range r = restored_range();
  Set *nearest = guard.nearest;
  if (reuse && same)
    allocate_certificates();
  certifying = last.certificate_pixels == pixel_count() ? TRUE : FALSE;
  reuse = reuse && same && last.owners_kept && certifying ? TRUE : FALSE;
  std::vector<int> made, nodes;
  std::vector<owned_pixel> pixels;
  const changes_found found =
      reuse ? find_changes(vdsize, r, nearest, made, nodes, pixels) : changes_found::not_so;
  if (reuse && found == changes_found::not_so)
    forget_marks();  // the whole restoration takes nothing from the attempt
  reuse = found != changes_found::not_so ? TRUE : FALSE;
  *phase = reuse ? restoration_phase::again : restoration_phase::whole;
  const boolean keep = certifying && (reuse || links_symmetric(vdsize)) ? TRUE : FALSE;
  const int status = found == changes_found::failed ? VOR_ERROR
                     : reuse ? restore_nodes(nodes, pixels, vdsize, nearest)
                             : restore_all(vdsize, r, nearest);
  if (status != VOR_OK) {
    // The picture a failed restoration leaves is the plain one's, which stops there too.
    restore_triangles_plainly(vdsize);
    return end_restoration(VOR_ERROR, FALSE);
  }
  settle_far_nodes(vdsize);
  return end_restoration(restore_unreached_pixels(vdsize, reuse ? &made : nullptr), keep);
}

// An allocation that throws inside a restoration fails the restoration, as a set that cannot
// grow does: it ends with its message and leaves the picture as far as it got. What it had
// kept for the next restoration is dropped, so that the next one that restores anything
// restores the whole picture, and the rows' fidelity is measured afresh from the pictures.
static int restoration_out_of_memory(void)
{
  set_errmsg("%s", "ERROR - not enough memory in Restore_Picture");
  end_fidelity_tally();
  return end_restoration(VOR_ERROR, FALSE);
}

static int restore_within_memory(boolean reuse, restoration_phase *phase)
{
  try {
    return restore_picture(reuse, phase);
  } catch (const std::bad_alloc &) {
    // Not compared with the plain restoration, which may find the memory that this one did not.
    *phase = restoration_phase::not_started;
    return restoration_out_of_memory();
  }
}

// ===== The checked build =====
//
// Built with KORVINDO_CHECK_RESTORATION, every restoration that does not walk the picture
// plainly is followed by the plain restoration into a picture of its own, before anything reads
// the result: the two must give the same status and message and, when they succeed, the same
// picture to the last bit. The first difference is printed on standard error and ends the
// process. The check leaves everything as it was: the restored picture, the fidelity tally, the
// owners and gaps of the last restoration, the message and the store's generation. A
// restoration that could not start restored nothing, and the plain one would stop there too.

#ifdef KORVINDO_CHECK_RESTORATION
// The exit status of a run whose restoration differs from the plain one.
constexpr int RESTORATION_CHECK_FAILED = 70;

static const char *phase_name(restoration_phase phase)
{
  switch (phase) {
  case restoration_phase::unchanged:
    return "restoration from the last one, nothing changed since";
  case restoration_phase::again:
    return "restoration from the last one";
  case restoration_phase::whole:
    return "whole restoration";
  default:
    return "plain restoration";
  }
}

[[noreturn]] static void check_failed(void)
{
  std::fflush(stdout);
  std::exit(RESTORATION_CHECK_FAILED);
}

// The plain restoration into `picture`, which holds what the restored picture held before the
// restoration checked: with owner words, unreached counts, gaps and a set CS of its own, no
// drawing and the tally untouched. Its message goes to `message`; what the restoration checked
// left (its picture, owners, gaps, tally and message) is as it was.
static int restore_plainly_into(std::vector<double> &picture, std::string &message)
{
  int spsize, vdsize;
  Vor_DB_Details(&spsize, &vdsize);
  std::unique_ptr<unsigned char[]> own_owners(
      new unsigned char[owner_bytes_for_store() * pixel_count()]());
  std::unique_ptr<uint32_t[]> own_unreached(new uint32_t[block_count()]());
  std::vector<gap_pixel> own_gaps;
  const std::string kept_message = errmsg;
  const boolean kept_mode = INTERACTIVE_MODE;
  double *const kept_picture = restored_picture;
  const size_t kept_bytes = owner_bytes;
  Set *const kept_cs = CS;
  CS = Alloc_Set(SET_SIZE);
  if (CS == nullptr)
    throw std::bad_alloc();
  last.owners.swap(own_owners);
  last.unreached.swap(own_unreached);
  last_gaps.swap(own_gaps);
  owners = last.owners.get();
  owner_bytes = owner_bytes_for_store();
  restored_picture = picture.data();
  INTERACTIVE_MODE = FALSE;
  set_errmsg("%s", "Restoration initiated ...");
  const int status = restore_plainly(vdsize);
  message = errmsg;
  INTERACTIVE_MODE = kept_mode;
  restored_picture = kept_picture;
  owners = nullptr;
  owner_bytes = kept_bytes;
  last_gaps.swap(own_gaps);
  last.unreached.swap(own_unreached);
  last.owners.swap(own_owners);
  Free_Set(CS);
  CS = kept_cs;
  set_errmsg("%s", kept_message.c_str());
  return status;
}

// Compares a restoration with the plain one, which starts from the picture held before it.
static void check_restoration(int status, restoration_phase phase, std::vector<double> &before)
{
  if (phase == restoration_phase::not_started || phase == restoration_phase::plain)
    return;
  std::string plain_message;
  int plain_status;
  try {
    plain_status = restore_plainly_into(before, plain_message);
  } catch (const std::bad_alloc &) {
    std::fprintf(stderr, "Restoration check: not enough memory for the plain restoration\n");
    check_failed();
  }
  const int samples = NEXT_SP - FIRST_INNER_SP;
  if (plain_status != status || plain_message != errmsg) {
    std::fprintf(stderr,
                 "Restoration check: at %d samples the %s returned %d ('%s'), the plain "
                 "restoration %d ('%s')\n",
                 samples, phase_name(phase), status, errmsg, plain_status, plain_message.c_str());
    check_failed();
  }
  if (status != VOR_OK)
    return;  // a failed restoration leaves its picture as far as it got
  for (int y = 0; y < PICTURE_SIZE_Y; y++)
    for (int x = 0; x < PICTURE_SIZE_X; x++) {
      const double got = Get_Pixel_Gray_Level(restored_picture, x, y);
      const double plain = Get_Pixel_Gray_Level(before.data(), x, y);
      if (std::memcmp(&got, &plain, sizeof got) == 0)
        continue;
      std::fprintf(stderr,
                   "Restoration check: pixel (%d, %d) at %d samples is %.17g in the %s but "
                   "%.17g in the plain restoration\n",
                   x, y, samples, got, phase_name(phase), plain);
      check_failed();
    }
}

static int checked_restoration(boolean reuse)
{
  std::vector<double> before;
  try {
    before.assign(restored_picture, restored_picture + pixel_count());
  } catch (const std::bad_alloc &) {
    std::fprintf(stderr, "Restoration check: not enough memory for the picture before\n");
    check_failed();
  }
  restoration_phase phase;
  const int status = restore_within_memory(reuse, &phase);
  check_restoration(status, phase, before);
  return status;
}
#else
static int checked_restoration(boolean reuse)
{
  restoration_phase phase;
  return restore_within_memory(reuse, &phase);
}
#endif

// The whole fast restoration: the owners found, every pixel computed once, from the triangle
// that owns it, then the pixels that no triangle reached. The picture is the plain
// restoration's.
int Restore_Picture(void)
{
  return checked_restoration(FALSE);
}

int restore_picture_again(void)
{
  return checked_restoration(TRUE);
}

int restore_picture_plainly(void)
{
  try {
    int spsize, vdsize;
    Vor_DB_Details(&spsize, &vdsize);
    restoration_guard guard;
    if (!begin_restoration(guard, vdsize))
      return VOR_ERROR;
    return end_restoration(restore_plainly(vdsize), FALSE);
  } catch (const std::bad_alloc &) {
    return restoration_out_of_memory();
  }
}

// ===== The fidelity measures =====

// Compares the input and the restored picture on colour levels. The pictures are read row
// by row, in memory order: every term is a whole number and every sum stays far below 2^53,
// so the sums are exact, and the largest difference the same, in any order.
void fidelity_measures(double *mse, double *largest, double *snr)
{
  double squared_error = 0.0, squared_level = 0.0, most = 0.0;
  for (int j = 0; j < PICTURE_SIZE_Y; j++)
    for (int i = 0; i < PICTURE_SIZE_X; i++) {
      const int o = C_wtos(Get_Pixel_Gray_Level(the_picture, i, j));
      const int r = C_wtos(Get_Pixel_Gray_Level(restored_picture, i, j));
      const double d = o - r;
      squared_error += d * d;
      squared_level += static_cast<double>(r) * r;
      most = dmax(most, std::fabs(d));
    }
  *mse = squared_error / (static_cast<double>(PICTURE_SIZE_X) * PICTURE_SIZE_Y);
  *largest = most;
  *snr = squared_level / squared_error;
}

// Makes room for the colour levels of the restored picture, keeping what there was when it is
// large enough; without it the tally works the levels out from the greys.
static boolean room_for_levels(size_t pixels)
{
  if (max_sc > UINT8_MAX || min_sc < 0)
    return FALSE;
  if (tally.levels_room >= pixels)
    return TRUE;
  tally.restored_levels.reset();
  tally.levels_room = 0;
  tally.restored_levels.reset(new (std::nothrow) uint8_t[pixels]);
  if (!tally.restored_levels)
    return FALSE;
  tally.levels_room = pixels;
  return TRUE;
}

// Counts every pixel of the pictures afresh, keeping the restored levels where there is room.
static void start_fidelity_tally(void)
{
  tally.squared_error = tally.squared_level = 0;
  std::fill(tally.differences.begin(), tally.differences.end(), 0);
  if (tally.differences.size() < LEVEL_DIFFERENCES)
    tally.differences.resize(LEVEL_DIFFERENCES, 0);
  tally.levels_kept =
      room_for_levels(static_cast<size_t>(PICTURE_SIZE_X) * static_cast<size_t>(PICTURE_SIZE_Y));
  size_t k = 0;
  for (int j = 0; j < PICTURE_SIZE_Y; j++)
    for (int i = 0; i < PICTURE_SIZE_X; i++, k++) {
      const int o = C_wtos(Get_Pixel_Gray_Level(the_picture, i, j));
      const int r = C_wtos(Get_Pixel_Gray_Level(restored_picture, i, j));
      count_levels(o, r, 1);
      if (tally.levels_kept)
        tally.restored_levels[k] = static_cast<uint8_t>(r);
    }
  tally.original = the_picture;
  tally.restored = restored_picture;
  tally.size_x = PICTURE_SIZE_X;
  tally.size_y = PICTURE_SIZE_Y;
  tally.kept = TRUE;
}

void table_fidelity_measures(double *mse, double *largest, double *snr)
{
  if (!tally.kept || tally.original != the_picture || tally.restored != restored_picture ||
      tally.size_x != PICTURE_SIZE_X || tally.size_y != PICTURE_SIZE_Y)
    start_fidelity_tally();
  size_t most = tally.differences.size();
  while (most > 0 && tally.differences[most - 1] == 0)
    most--;
  // The sums are below 2^53, so that as doubles they are what the pass over the pictures adds.
  const double squared_error = static_cast<double>(tally.squared_error);
  *mse = squared_error / (static_cast<double>(PICTURE_SIZE_X) * PICTURE_SIZE_Y);
  *largest = most > 0 ? static_cast<double>(most - 1) : 0.0;
  *snr = static_cast<double>(tally.squared_level) / squared_error;
}

// The counts keep their memory for the next tally.
void end_fidelity_tally(void)
{
  tally.kept = FALSE;
}

double Calculate_Fidelity(void)
{
  if (FIDELITY_CRITERIA < FIDELITY_MSE || FIDELITY_CRITERIA > FIDELITY_SNR)
    return 0.0;
  double mse, largest, snr;
  fidelity_measures(&mse, &largest, &snr);
  switch (FIDELITY_CRITERIA) {
  case FIDELITY_MSE:
    return mse;
  case FIDELITY_RMS:
    return std::sqrt(mse);
  case FIDELITY_MED:
    return largest;
  default:
    return snr;
  }
}
