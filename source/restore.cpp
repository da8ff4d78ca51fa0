// Restoration of the picture from its samples: the nine interpolation methods that give the
// grey of one pixel from the samples near it (they also make the predictions while
// sampling); the plain restoration, which walks every triangle and computes every pixel at
// every visit; the fast restoration, which computes each pixel once from the triangle that
// owns it and, in the batch runs, starts from the last restoration and computes only what the
// insertions since changed (its contract heads its section below); the gap fill of the pixels
// that no triangle walk reaches; the fidelity measures; and the nearest-sample search that
// walks the Voronoi diagram ring by ring.
#include "restore.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <new>
#include <unordered_set>
#include <vector>

#include "bgs.h"
#include "delaunay.h"
#include "misc.h"
#include "params.h"
#include "picture.h"
#include "vor.h"

// ===== Pixel interpolation methods =====

static const double SQRT_2 = 1.4142135623730951;

// Number of samples every method uses: IPNUM (taken as at least 1 and at most 16, the size
// of the plane fit's array less the reference element), or fewer when the set holds fewer.
static int ipnum_used(void)
{
  if (IPNUM < 1)
    return 1;
  if (IPNUM > 16)
    return 16;
  return IPNUM;
}

static int used_count(Set *samples)
{
  int n = ipnum_used();
  int size = Set_Size(samples);
  return size < n ? size : n;
}

// The used sample at position i (counted from 1), nearest first after Restore_Pixel's sort.
static const Sample &used_sample(Set *samples, int i)
{
  int s = 0;
  Element_I_Of_Set(samples, i, &s);
  return SP[s];
}

// Whether a sample falls in the screen pixel of the point (x, y).
static boolean in_same_pixel(const Sample &s, double x, double y)
{
  return Same_Pixel(s.x, s.y, x, y) == 1 ? TRUE : FALSE;
}

double Distance(int sample, void *pointp)
{
  const Point *p = static_cast<const Point *>(pointp);
  double dx = SP[sample].x - p->x;
  double dy = SP[sample].y - p->y;
  return dx * dx + dy * dy;
}

double Dist(double x1, double y1, double x2, double y2)
{
  double dx = x1 - x2;
  double dy = y1 - y2;
  return std::sqrt(dx * dx + dy * dy);
}

double sample_gray(int sample, void *data_p)
{
  (void)data_p;
  return SP[sample].gray;
}

// Grey over distance from the point; a sample exactly on the point gets INFINITE.
double weighted_sample_gray(int sample, void *p)
{
  const Point *pp = static_cast<const Point *>(p);
  double d = Dist(SP[sample].x, SP[sample].y, pp->x, pp->y);
  if (d == 0.0)
    return INFINITE;
  return SP[sample].gray / d;
}

// Stores a restored grey and, in the interactive mode, draws it in the restore window.
static void put_restored_gray(int x, int y, double g)
{
  Set_Pixel_Gray_Level(restored_picture, x, y, g);
  if (INTERACTIVE_MODE)
    Pixel(WIND_RESTORE, x, y, g);
}

// The grey at the pixel centre p by the method of INTERPULATION_METHOD, from a set whose
// first elements are the IPNUM + 1 samples nearest to p, nearest first.
static double interpolate(const Point &p, Set *set)
{
  switch (INTERPULATION_METHOD) {
    case IM_DISTANCE_WEIGHTED_MEAN: return I_Distance_Weighted_Mean(p.x, p.y, set);
    case IM_CONTINOUSE_WEIGHTED_MEAN: return I_Continouse_Weighted_Mean(p.x, p.y, set);
    case IM_H3_WEIGHTED_MEAN: return I_H3_Weighted_Mean(p.x, p.y, set);
    case IM_BACK_DIFFUSION: return I_Back_Diffusion(p.x, p.y, set);
    case IM_MEDIAN: return I_Median(p.x, p.y, set);
    case IM_DISTANCE_WEIGHTED_MEDIAN: return I_Distance_Weighted_Median(p.x, p.y, set);
    case IM_DIRECTIONAL_WEIGHTED_MEAN: return I_Directional_Weighted_Mean(p.x, p.y, set);
    case IM_MSE_PLANE: return I_MSE_Plane(p.x, p.y, set);
    default: return I_Mean(p.x, p.y, set);
  }
}

// Interpolates the grey of screen pixel (x, y) from the samples: the IPNUM + 1 nearest to
// the pixel centre move to the front of the set, nearest first, then the method of
// INTERPULATION_METHOD runs. With flag TRUE the grey also goes to the restored picture.
int Restore_Pixel(int x, int y, boolean flag, void *samples, double *gray_level)
{
  Set *set = static_cast<Set *>(samples);
  Point p;
  Set_Point(&p, X_stow(x), Y_stow(y));
  Fast_N_Value_Sort(set, ipnum_used() + 1, Distance, NULL, &p);
  const double g = interpolate(p, set);
  *gray_level = g;
  if (flag == TRUE)
    put_restored_gray(x, y, g);
  return 1;
}

// A pixel that Restore_Pixel would restore from the set, restored without reordering the set:
// the IPNUM + 1 nearest samples are picked out into `nearest` instead. Where two of them lie
// at exactly the same distance, or the last of them as near as the next one, which of them
// comes first is decided by the order that the earlier pixels left in the set, so the pixel
// is left alone and FALSE returned (also for a distance that is not a number).
static boolean restore_pixel_unsorted(int x, int y, Set *set, Set *nearest)
{
  Point p;
  Set_Point(&p, X_stow(x), Y_stow(y));
  const int num = Set_Size(set);
  const int n = ipnum_used() + 1;
  const int keep = num < n ? num : n;
  // The keep + 1 smallest distances (keep when that is all), in a max-heap.
  const int cap = keep < num ? keep + 1 : keep;
  struct keyed {
    double key;
    int element;
    bool operator<(const keyed &o) const { return key < o.key; }
  } heap[18];
  int size = 0;
  for (int j = 0; j < num; j++) {
    const int e = set->elements[j];
    const double d = Distance(e, &p);
    if (d != d)
      return FALSE;
    if (size < cap) {
      heap[size++] = {d, e};
      std::push_heap(heap, heap + size);
    } else if (d < heap[0].key) {
      std::pop_heap(heap, heap + size);
      heap[size - 1] = {d, e};
      std::push_heap(heap, heap + size);
    }
  }
  std::sort_heap(heap, heap + size);
  for (int i = 1; i < size; i++)
    if (heap[i - 1].key == heap[i].key)
      return FALSE;
  for (int i = 0; i < keep; i++)
    nearest->elements[i] = heap[i].element;
  nearest->number_of_elements = keep;
  nearest->next_to_read = 0;
  put_restored_gray(x, y, interpolate(p, nearest));
  return TRUE;
}

// The mean grey of the used samples, added nearest first; 0.0 for an empty set.
static double mean_used_gray(Set *samples)
{
  int n = used_count(samples);
  if (n == 0)
    return 0.0;
  double sum = 0.0;
  for (int i = 1; i <= n; i++)
    sum += used_sample(samples, i).gray;
  return sum / (double)n;
}

// Method 1: the mean grey of the used samples.
double I_Mean(double x, double y, Set *samples)
{
  (void)x;
  (void)y;
  return mean_used_gray(samples);
}

// The weighted mean of the used greys, nearest first, under the weight that weight gives
// each used sample; a used sample in the pixel of (x, y) gives its grey at once. When no
// weight is nonzero (methods 3 and 4 with every used sample at the reference distance; the
// inverse distances of methods 2 and 8 are never zero) the nearest used grey stands in
// for 0 / 0.
template <typename Weight>
static double same_pixel_weighted_mean(double x, double y, Set *samples, Weight weight)
{
  int n = used_count(samples);
  double sum = 0.0, norm = 0.0;
  boolean weighed = FALSE;
  for (int i = 1; i <= n; i++) {
    const Sample &s = used_sample(samples, i);
    if (in_same_pixel(s, x, y))
      return s.gray;
    double w = weight(s);
    if (w != 0.0)
      weighed = TRUE;
    sum += w * s.gray;
    norm += w;
  }
  if (!weighed)
    return n == 0 ? 0.0 : used_sample(samples, 1).gray;
  return sum / norm;
}

// Method 2: inverse-distance weighted mean.
double I_Distance_Weighted_Mean(double x, double y, Set *samples)
{
  return same_pixel_weighted_mean(x, y, samples, [x, y](const Sample &s) {
    return 1.0 / Dist(s.x, s.y, x, y);
  });
}

// Distance of the element after the used ones, the reference of methods 3 and 4; FALSE
// when the set has no such element.
static boolean reference_distance(double x, double y, Set *samples, double *dlast)
{
  int last = 0;
  if (Element_I_Of_Set(samples, used_count(samples) + 1, &last) != 1)
    return FALSE;
  *dlast = Dist(SP[last].x, SP[last].y, x, y);
  return TRUE;
}

// Method 3: weights (dlast - d) / d, falling to zero at the reference distance; 0.0
// without a reference element.
double I_Continouse_Weighted_Mean(double x, double y, Set *samples)
{
  double dlast;
  if (!reference_distance(x, y, samples, &dlast))
    return 0.0;
  return same_pixel_weighted_mean(x, y, samples, [x, y, dlast](const Sample &s) {
    double d = Dist(s.x, s.y, x, y);
    return (dlast - d) / d;
  });
}

// Method 4: weights 1 - 3t^2 + 2t^3 with t = d / dlast; 0.0 without a reference element.
double I_H3_Weighted_Mean(double x, double y, Set *samples)
{
  double dlast;
  if (!reference_distance(x, y, samples, &dlast))
    return 0.0;
  return same_pixel_weighted_mean(x, y, samples, [x, y, dlast](const Sample &s) {
    double t = Dist(s.x, s.y, x, y) / dlast;
    return 1 - 3 * t * t + 2 * t * t * t;
  });
}

// Method 5: method 2's estimate pushed away from the mean of the greys that differ from it.
double I_Back_Diffusion(double x, double y, Set *samples)
{
  double est = I_Distance_Weighted_Mean(x, y, samples);
  const double alfa = 0.4;
  int n = used_count(samples);
  double sum = 0.0, norm = 0.0;
  for (int i = 1; i <= n; i++) {
    const Sample &s = used_sample(samples, i);
    if (in_same_pixel(s, x, y))
      continue;
    double w = std::fabs(est - s.gray) / Dist(s.x, s.y, x, y);
    sum += w * s.gray;
    norm += w;
  }
  if (sum == 0.0)
    return est;
  return (est - alfa * sum / norm) / (1 - alfa);
}

// Methods 6 and 7: the used samples sorted by key, the grey of the lower median.
static double median_gray(Set *samples, set_value_fn key, void *data_p)
{
  int n = used_count(samples);
  if (n == 0)
    return 0.0;
  Subsort_Set(samples, n, key, data_p);
  return used_sample(samples, n - n / 2).gray;
}

double I_Median(double x, double y, Set *samples)
{
  (void)x;
  (void)y;
  return median_gray(samples, sample_gray, NULL);
}

double I_Distance_Weighted_Median(double x, double y, Set *samples)
{
  Point p;
  Set_Point(&p, x, y);
  return median_gray(samples, weighted_sample_gray, &p);
}

// Whether k points determine a plane over their positions: at least three, not on one line.
// In doubles the least-squares system of points on one line is singular only up to rounding,
// and a plane fitted to that residue extrapolates wildly; so the points count as on one line
// when every cross product of the first side with a further one is negligible against the
// product of the two sides' lengths.
static boolean plane_determined(const Point3D *p, int k)
{
  if (k < 3)
    return FALSE;
  const double ax = p[1].x - p[0].x, ay = p[1].y - p[0].y;
  for (int j = 2; j < k; j++) {
    const double bx = p[j].x - p[0].x, by = p[j].y - p[0].y;
    if (std::fabs(ax * by - ay * bx) >
        1e-9 * std::sqrt(ax * ax + ay * ay) * std::sqrt(bx * bx + by * by))
      return TRUE;
  }
  return FALSE;
}

// The least-squares plane through the used samples (grey as height). Samples that determine
// no plane give the flat plane through their mean grey; a fit that is singular all the same
// yields the flat plane of the plane fit.
static void fit_plane(Set *samples, double *A, double *B, double *C)
{
  Point3D points[17];
  int n = used_count(samples);
  for (int i = 1; i <= n; i++) {
    const Sample &s = used_sample(samples, i);
    points[i - 1].x = s.x;
    points[i - 1].y = s.y;
    points[i - 1].z = s.gray;
  }
  if (!plane_determined(points, n)) {
    *A = 0.0;
    *B = 0.0;
    *C = mean_used_gray(samples);
    return;
  }
  MSE_Plane(n, points, A, B, C);
}

// Method 8: inverse-distance weights with distances measured in the frame of the plane's
// gradient, a displacement along the gradient counting sqrt(G + 1) times one along the
// level line.
double I_Directional_Weighted_Mean(double x, double y, Set *samples)
{
  double A, B, C;
  fit_plane(samples, &A, &B, &C);
  double teta = A == 0.0 ? GEOM_PI : std::atan(B / A) + GEOM_HALF_PI;
  double G = A * A + B * B;
  double e_len = std::sqrt(1 / (G + 2));
  double n_len = std::sqrt((G + 1) / (G + 2));
  Point E, N;
  Set_Point(&E, e_len * std::cos(teta), e_len * std::sin(teta));
  Set_Point(&N, n_len * std::cos(teta - GEOM_HALF_PI), n_len * std::sin(teta - GEOM_HALF_PI));
  return same_pixel_weighted_mean(x, y, samples, [x, y, E, N](const Sample &s) {
    double dx = s.x - x;
    double dy = s.y - y;
    double de = dx * E.x + dy * E.y;
    double dn = dx * N.x + dy * N.y;
    return 1 / (std::sqrt(de * de + dn * dn) * SQRT_2);
  });
}

// Method 9: the least-squares plane's value at the pixel centre.
double I_MSE_Plane(double x, double y, Set *samples)
{
  double A, B, C;
  fit_plane(samples, &A, &B, &C);
  return A * x + B * y + C;
}

// ===== End of pixel interpolation methods =====

// ===== Restoration and fidelity =====
//
// The fast restoration's contract.
//
// What a restored pixel equals: what the plain restoration (restore_picture_plainly) leaves
// there. That one walks the triangles in ascending VD index; each collects its neighbourhood
// (Find_Closest_Samples into CS) and computes every pixel that its walk visits, from the
// IPNUM + 1 samples of CS nearest the pixel centre in the order that the earlier visits' sorts
// left, and the last visit's value stays. A pixel that no walk reaches takes the value that the
// highest triangle holding its centre gives it, or else the grey of its nearest sample.
// Restore_Picture and restore_picture_again give that picture to the last bit, with the same
// status and message; a restoration that fails leaves the plain one's picture.
//
// The phases. Owners: the owner of a pixel is the highest triangle whose walk reaches it,
// whose visit is the last; an owner word per pixel holds it (0: none). Pixels: each owner
// collects its neighbourhood once and computes the pixels that it owns, replaying a tie of
// distances with a second walk (restore_owned_pixels). Gaps: the pixels without an owner
// (restore_unreached_pixels). A whole restoration (Restore_Picture) does all three. A
// restoration from the last one (restore_picture_again, the batch run's statistics rows and
// its final restoration) keeps the last one's owners and values and does only: the nodes whose
// walks may differ, those with a change within the rings of their last walk
// (measure_changes); the owners anew at the pixels that a changed triangle reaches or owned
// (reclaim_changed_pixels); the pixels of those nodes and the pixels whose owner changed
// (restore_changes); the gaps.
//
// Epochs, generations and marks (vor.h). An epoch of the store ends when what it holds is
// replaced whole or a sample changes in place (Init_DB, Reset_DB, Load_DB, Update_Grays, a
// sample rewritten): nothing of a restoration of an earlier epoch holds, and the restoration
// key, which also holds the settings and the geometry, no longer matches. A generation is the
// time between two restorations; each restoration ends one. In a generation the store marks
// every entry it writes, replaced (its index came to hold another entry) or relinked (a node's
// links changed), in the entry's `changed`; while a restoration may start from the last one the
// store also logs each entry at its first mark, with the creators it had, so that the
// restoration reads only the entries marked.
//
// The rule that everything here rests on: every write to a diagram entry or link (type, place,
// creators, neighbours) goes through the store's marking operations (Init_VD_Entry,
// Copy_VD_Entry, Clear_VD_Entry, Update_Neighbours, or mark_entry_replaced before any other
// write to the entry, mark_entry_relinked at the latest after a write to its links; the links
// to edge points, which no restoration reads, are free), and every change to a sample already
// taken starts an epoch. A write that does not leaves the next
// batch restoration reusing stale pixels, which only the equivalence test would notice.
//
// The restoration's own state, none of it in the store: `last` (owner words, the counts of
// pixels without an owner, the key of the last restoration), walk_rings, entry_flags and
// long_walks by VD index, and the changed pixels of the restoration in hand.

// The closest samples of the triangle in hand: allocated by each restoration, null outside one.
Set *CS = nullptr;

// Side, in pixels, of the square blocks in which the pixels that no triangle reached are
// looked up.
constexpr int GAP_BLOCK = 16;

static int find_closest_samples(int node, int num, Set *setp, int *rings);

// ---- Pixel owners ----
// A pixel keeps the value of the last triangle whose walk visits it, the one of highest VD
// index: its owner. The owner word of a pixel holds that index, 0 when no triangle reaches
// it: two bytes when the store holds fewer than 65,535 entries, three otherwise.
constexpr size_t OWNER_BYTES_SMALL = 2, OWNER_BYTES_LARGE = 3;

static size_t owner_bytes_for_store(void)
{
  return MAX_VD_SIZE < 0xffff ? OWNER_BYTES_SMALL : OWNER_BYTES_LARGE;
}

// What a restoration leaves for the next one, kept for the life of the process: every pixel's
// owner, and what the restoration was made of. Another restoration that starts from it need
// only compute the pixels that the insertions since can have changed.
struct restoration_key {
  int epoch, method, ipnum, set_size, size_x, size_y;
  int minsx, maxsx, minsy, maxsy;
  double infinite;
  bool operator==(const restoration_key &o) const
  {
    return epoch == o.epoch && method == o.method && ipnum == o.ipnum &&
           set_size == o.set_size && size_x == o.size_x && size_y == o.size_y &&
           minsx == o.minsx && maxsx == o.maxsx && minsy == o.minsy && maxsy == o.maxsy &&
           infinite == o.infinite;
  }
};

static struct {
  std::unique_ptr<unsigned char[]> owners;  // an owner word per pixel of the buffers
  size_t pixels = 0;
  size_t owner_bytes = 0;
  // The pixels of the restored range that no triangle reaches (owner 0), block by block.
  std::unique_ptr<uint32_t[]> unreached;
  boolean done = FALSE;          // key, generation, status and message describe the last one
  boolean owners_kept = FALSE;   // the owners, the counts and walk_rings are that restoration's
  restoration_key key;
  int generation = 0;
  int farthest = 0;              // at least the rings of every walk that it kept
  int status = VOR_OK;
  char message[VOR_ERRMSG_SIZE] = "";
} last;

static restoration_key current_key(void)
{
  return {vd_epoch, RESTORATION_METHOD, IPNUM, SET_SIZE, PICTURE_SIZE_X, PICTURE_SIZE_Y,
          pic_minsx, pic_maxsx, pic_minsy, pic_maxsy, INFINITE};
}

// The restoration's own record of each diagram entry, by VD index: the rings that the entry's
// last nearest-sample walk took, and flags of the restoration in hand, all clear between
// restorations (the entries flagged are listed in `flagged`).
static std::vector<uint8_t> walk_rings;
static std::vector<uint8_t> entry_flags;
static std::vector<int> flagged;

// The owners of the restoration in hand, null outside one.
static unsigned char *owners = nullptr;
static size_t owner_bytes = OWNER_BYTES_LARGE;

static size_t pixel_count(void)
{
  return (size_t)PICTURE_SIZE_X * (size_t)PICTURE_SIZE_Y;
}

// The blocks that cover a side of the buffers; counted without adding to the side, which
// may be as large as an int holds.
static int blocks_across(int pixels)
{
  return (pixels - 1) / GAP_BLOCK + 1;
}

static int blocks_per_row(void)
{
  return blocks_across(PICTURE_SIZE_X);
}

static size_t block_count(void)
{
  return (size_t)blocks_per_row() * (size_t)blocks_across(PICTURE_SIZE_Y);
}

// Pixels column by column, as the triangle walks go.
static size_t pixel_index(int i, int j)
{
  return (size_t)i * (size_t)PICTURE_SIZE_Y + (size_t)j;
}

static uint32_t owner_of(int i, int j)
{
  const unsigned char *at = owners + owner_bytes * pixel_index(i, j);
  uint32_t v = uint32_t(at[0]) | uint32_t(at[1]) << 8;
  return owner_bytes == OWNER_BYTES_LARGE ? v | uint32_t(at[2]) << 16 : v;
}

static void set_owner(int i, int j, uint32_t v)
{
  unsigned char *at = owners + owner_bytes * pixel_index(i, j);
  at[0] = static_cast<unsigned char>(v);
  at[1] = static_cast<unsigned char>(v >> 8);
  if (owner_bytes == OWNER_BYTES_LARGE)
    at[2] = static_cast<unsigned char>(v >> 16);
}

// The largest owner word, which no index reaches.
static uint32_t owner_limit(void)
{
  return owner_bytes == OWNER_BYTES_LARGE ? 0xffffff : 0xffff;
}

static uint32_t &unreached_in_block(int i, int j)
{
  return last.unreached[(size_t)(j / GAP_BLOCK) * (size_t)blocks_per_row() + (size_t)(i / GAP_BLOCK)];
}

// Gives a pixel of the restored range another owner, its block's count of unreached pixels
// kept.
static void change_owner(int i, int j, uint32_t v)
{
  const uint32_t o = owner_of(i, j);
  if (o == 0 && v != 0)
    unreached_in_block(i, j) -= 1;
  else if (o != 0 && v == 0)
    unreached_in_block(i, j) += 1;
  set_owner(i, j, v);
}

namespace {
// The pixels that a restoration fills: the picture's screen rectangle, within the buffers.
struct pixel_range {
  int first_col, last_col, top_row, bottom_row;
};

struct pixel_at {
  int i, j;
};

// A bit for each pixel of the buffers, column by column.
struct pixel_bits {
  std::unique_ptr<uint64_t[]> words;
  size_t size = 0;
  // Room for the buffers' pixels, all clear; FALSE when it cannot be had.
  boolean allocate(void)
  {
    const size_t wanted = pixel_count() / 64 + 1;
    if (words && size == wanted)
      return TRUE;
    words.reset(new (std::nothrow) uint64_t[wanted]());
    size = words ? wanted : 0;
    return words ? TRUE : FALSE;
  }
  boolean holds(int i, int j) const
  {
    const size_t k = pixel_index(i, j);
    return (words[k / 64] >> (k % 64)) & 1 ? TRUE : FALSE;
  }
  void add(int i, int j)
  {
    const size_t k = pixel_index(i, j);
    words[k / 64] |= uint64_t(1) << (k % 64);
  }
  void remove(int i, int j)
  {
    const size_t k = pixel_index(i, j);
    words[k / 64] &= ~(uint64_t(1) << (k % 64));
  }
  // Whether a bit from k0 to k1 (both included) is set.
  boolean holds_any(size_t k0, size_t k1) const
  {
    for (size_t w = k0 / 64; w <= k1 / 64; w++) {
      const size_t lo = w == k0 / 64 ? k0 % 64 : 0, hi = w == k1 / 64 ? k1 % 64 : 63;
      const uint64_t mask = (hi == 63 ? ~uint64_t(0) : (uint64_t(1) << (hi + 1)) - 1) &
                            ~((uint64_t(1) << lo) - 1);
      if (words[w] & mask)
        return TRUE;
    }
    return FALSE;
  }
};

// The pixels whose owners a restoration that starts from the last one finds anew (with a bit
// each in `held`, and listed), those of them that a triangle claimed, those to compute, and
// those whose owner was replaced and that no triangle claimed yet (`open`).
struct changed_pixels {
  pixel_bits held, claimed, dirty, open;
  std::vector<pixel_at> list;
  boolean allocate(void)
  {
    return held.allocate() && claimed.allocate() && dirty.allocate() && open.allocate() ? TRUE
                                                                                        : FALSE;
  }
  void add(int i, int j)
  {
    if (held.holds(i, j))
      return;
    list.push_back({i, j});
    held.add(i, j);
  }
  // Clears the bits and gives back the list's room, which a restoration after many changes
  // can have made large.
  void clear(void)
  {
    for (const pixel_at &p : list) {
      held.remove(p.i, p.j);
      claimed.remove(p.i, p.j);
      dirty.remove(p.i, p.j);
      open.remove(p.i, p.j);
    }
    std::vector<pixel_at>().swap(list);
  }
};

changed_pixels changes;

// What one restoration allocates, released on every way out of it; the restoration's marks of
// entries and pixels cleared.
struct restoration_guard {
  Set *nearest = nullptr;
  ~restoration_guard()
  {
    Free_Set(CS);
    CS = nullptr;
    Free_Set(nearest);
    owners = nullptr;
    for (int n : flagged)
      entry_flags[n] = 0;
    std::vector<int>().swap(flagged);
    changes.clear();
  }
};
}  // namespace

static pixel_range restored_range(void)
{
  return {std::max(pic_minsx, 0), std::min(pic_maxsx, PICTURE_SIZE_X - 1), std::max(pic_maxsy, 0),
          std::min(pic_minsy, PICTURE_SIZE_Y - 1)};
}

static boolean in_buffers(int x, int y)
{
  return x >= 0 && x < PICTURE_SIZE_X && y >= 0 && y < PICTURE_SIZE_Y ? TRUE : FALSE;
}

// The traversal's callback in the plain restoration: marks the pixel reached and restores it.
static int restore_reached_pixel(int x, int y, boolean flag, void *samples, double *gray_level)
{
  if (owners != nullptr && in_buffers(x, y))
    set_owner(x, y, 1);
  return Restore_Pixel(x, y, flag, samples, gray_level);
}

// ---- The entries of the restoration in hand ----

// Flags of the diagram entries during a restoration: a byte each.
constexpr uint8_t ENTRY_DISTANCE = 0x0f;         // links from the nearest change, plus 1; 0: farther
constexpr uint8_t ENTRY_TESTED = 0x10;           // the search for reaching walks looked at it
constexpr uint8_t ENTRY_REACHING = 0x20;         // the node's walk may reach a changed pixel
constexpr uint8_t ENTRY_OWNS_DIRTY = 0x40;       // the node owns a pixel to compute
constexpr uint8_t ENTRY_WALK_MAY_DIFFER = 0x80;  // its nearest samples may have changed

// The nodes whose last walks took more rings than a walk of the current settings starts with
// (and than the flags can count): their distances from the changes are measured one by one.
static std::vector<int> long_walks;

static int rings_counted(void)
{
  const int first_rings = (IPNUM + 1 + 2) / 3 + 1;  // as find_closest_samples starts
  return std::max(0, std::min(first_rings, ENTRY_DISTANCE - 1));
}

static void flag_entry(int n, uint8_t flag)
{
  if (entry_flags[n] == 0)
    flagged.push_back(n);
  entry_flags[n] |= flag;
}

static int distance_of(int n)
{
  return (entry_flags[n] & ENTRY_DISTANCE) - 1;
}

static boolean is_node(int n, int vdsize)
{
  return n >= 1 && n <= vdsize && VD[n].type == VD_NODE ? TRUE : FALSE;
}

// A node whose links changed must be linked back by each of its neighbours.
static boolean linked_back(int n, int vdsize)
{
  for (int i = 1; i <= 3; i++) {
    const int m = VD[n].nv[i];
    if (m == 0)
      continue;
    if (!is_node(m, vdsize) || Find_Index_In_Neighbour(m, n) == 0)
      return FALSE;
  }
  return TRUE;
}

// Whether entry n was marked since the last restoration, and whether as replaced.
static boolean marked_since(int n)
{
  return VD[n].changed > 2 * last.generation + 1 ? TRUE : FALSE;
}

static boolean replaced_since(int n)
{
  return marked_since(n) && (VD[n].changed & 1) ? TRUE : FALSE;
}

// A node of index 5 or more replaced since the last restoration: a triangle that it did not
// have, or had at another index.
static boolean made_since(int n, int vdsize)
{
  return n >= 5 && is_node(n, vdsize) && replaced_since(n) ? TRUE : FALSE;
}

// ---- Pixels that no triangle reaches ----

// Counts the pixels not reached, block by block.
static void count_unreached_pixels(const pixel_range &r)
{
  std::fill(last.unreached.get(), last.unreached.get() + block_count(), 0);
  for (int i = r.first_col; i <= r.last_col; i++)
    for (int j = r.top_row; j <= r.bottom_row; j++)
      if (!owner_of(i, j))
        unreached_in_block(i, j) += 1;
}

// The screen indices from first to last (first <= last) of one axis whose pixel centres may
// lie in the world interval [lo, hi], one index wider on each side for the rounding of the
// transforms; FALSE when none can (also for an interval that is not a number).
static boolean centre_indices(double lo, double hi, int first, int last_index,
                              int (*to_screen)(double), double (*to_world)(int), int *from, int *to)
{
  const double w1 = to_world(first), w2 = to_world(last_index);
  const double wlo = std::min(w1, w2), whi = std::max(w1, w2);
  if (!(hi >= wlo && lo <= whi))
    return FALSE;
  const int a = to_screen(std::max(lo, wlo)), b = to_screen(std::min(hi, whi));
  *from = std::max(std::min(a, b) - 1, first);
  *to = std::min(std::max(a, b) + 1, last_index);
  return TRUE;
}

namespace {
// A pixel that no triangle reaches, and the triangle whose neighbourhood restores it: the one
// of highest index that holds its centre, 0 for none. `known` is that triangle among those
// that did not change since the last restoration (-1: not known).
struct gap_pixel {
  int i, j;
  int known;
  int filler;
  boolean decided;
};
}  // namespace

// The pixels without an owner that the last restoration with its owners kept left, with their
// triangles, by pixel index.
static std::vector<gap_pixel> last_gaps;

static bool before(const gap_pixel &g, size_t k)
{
  return pixel_index(g.i, g.j) < k;
}

static gap_pixel *gap_at(std::vector<gap_pixel> &gaps, int i, int j)
{
  const size_t k = pixel_index(i, j);
  auto at = std::lower_bound(gaps.begin(), gaps.end(), k, before);
  return at != gaps.end() && pixel_index(at->i, at->j) == k ? &*at : nullptr;
}

// The pixels of the range without an owner, found in the blocks that count one, by index.
static void collect_gaps(const pixel_range &r, std::vector<gap_pixel> &gaps)
{
  for (int bi = r.first_col - r.first_col % GAP_BLOCK; bi <= r.last_col; bi += GAP_BLOCK)
    for (int bj = r.top_row - r.top_row % GAP_BLOCK; bj <= r.bottom_row; bj += GAP_BLOCK) {
      if (!unreached_in_block(bi, bj))
        continue;
      for (int i = std::max(bi, r.first_col); i <= std::min(bi + GAP_BLOCK - 1, r.last_col); i++)
        for (int j = std::max(bj, r.top_row); j <= std::min(bj + GAP_BLOCK - 1, r.bottom_row);
             j++)
          if (!owner_of(i, j))
            gaps.push_back({i, j, -1, 0, FALSE});
    }
  std::sort(gaps.begin(), gaps.end(), [](const gap_pixel &a, const gap_pixel &b) {
    return pixel_index(a.i, a.j) < pixel_index(b.i, b.j);
  });
}

// Decides the triangle of the gap pixels not decided whose centres lie in the closed triangle
// of node n, among those whose triangle of before is known (with `known` TRUE: the higher of
// the two) or not; returns how many it decided.
static size_t decide_in_triangle(int n, const pixel_range &r, std::vector<gap_pixel> &gaps,
                                 boolean known)
{
  const VorNode &v = VD[n];
  if (v.type != VD_NODE || v.cp[1] == 0 || v.cp[2] == 0 || v.cp[3] == 0)
    return 0;
  Point c1, c2, c3;
  Set_Point(&c1, SP[v.cp[1]].x, SP[v.cp[1]].y);
  Set_Point(&c2, SP[v.cp[2]].x, SP[v.cp[2]].y);
  Set_Point(&c3, SP[v.cp[3]].x, SP[v.cp[3]].y);
  const double minx = std::min({c1.x, c2.x, c3.x}), maxx = std::max({c1.x, c2.x, c3.x});
  const double miny = std::min({c1.y, c2.y, c3.y}), maxy = std::max({c1.y, c2.y, c3.y});
  int col0, col1, row0, row1;
  if (!centre_indices(minx, maxx, r.first_col, r.last_col, X_wtos, X_stow, &col0, &col1) ||
      !centre_indices(miny, maxy, r.top_row, r.bottom_row, Y_wtos, Y_stow, &row0, &row1))
    return 0;
  size_t decided = 0;
  for (int bj = row0 - row0 % GAP_BLOCK; bj <= row1; bj += GAP_BLOCK)
    for (int bi = col0 - col0 % GAP_BLOCK; bi <= col1; bi += GAP_BLOCK) {
      if (!unreached_in_block(bi, bj))
        continue;
      for (int j = std::max(bj, row0); j <= std::min(bj + GAP_BLOCK - 1, row1); j++)
        for (int i = std::max(bi, col0); i <= std::min(bi + GAP_BLOCK - 1, col1); i++) {
          if (owner_of(i, j))
            continue;
          gap_pixel *g = gap_at(gaps, i, j);
          if (g == nullptr || g->decided || (g->known >= 0) != (known == TRUE))
            continue;
          Point p;
          Set_Point(&p, X_stow(i), Y_stow(j));
          if (p.x < minx || p.x > maxx || p.y < miny || p.y > maxy || !In_Triangle(p, c1, c2, c3))
            continue;
          g->filler = known && g->known > n ? g->known : n;
          g->decided = TRUE;
          decided++;
        }
    }
  return decided;
}

// The grey of the sample nearest to the centre of pixel (i, j), the lowest index among equally
// near ones.
static void restore_from_nearest_sample(int i, int j)
{
  Point p;
  Set_Point(&p, X_stow(i), Y_stow(j));
  int nearest = 0;
  double best = 0.0;
  for (int s = 5; s < NEXT_SP; s++) {
    const double d = Distance(s, &p);
    if (nearest == 0 || d < best) {
      nearest = s;
      best = d;
    }
  }
  if (nearest != 0)
    put_restored_gray(i, j, SP[nearest].gray);
}

// What the gap pixels of the last restoration tell of the triangles of before: the triangle of
// a pixel that was a gap then is still the highest one that did not change and holds its
// centre, when it did not change itself (also when there was none).
static void recall_gaps(std::vector<gap_pixel> &gaps, int vdsize)
{
  for (gap_pixel &g : gaps) {
    const gap_pixel *was = gap_at(last_gaps, g.i, g.j);
    if (was != nullptr &&
        (was->filler == 0 || (is_node(was->filler, vdsize) && !replaced_since(was->filler))))
      g.known = was->filler;
  }
}

// The traversal leaves pixels out: where a part's first or last column is taken at its
// corner's x, and where a part lies within one border column. Each such pixel is restored as
// the triangle holding its centre restores, the one of highest index among several; one that
// rounding keeps out of every triangle takes the grey of its nearest sample. The gaps are few
// and lie in few blocks, counted as the owners change, so each triangle looks only into the
// blocks it overlaps that hold one. After a restoration whose gaps are known (`made`, the
// nodes made since it, from the highest index down; null for none), the triangle of a gap
// that was one then is the higher of its triangle then and those made since that hold it, and
// its value is kept when that triangle and its walk stay the same; only the gaps new or
// whose triangle was replaced are looked up among all triangles.
static int restore_unreached_pixels(int vdsize, const std::vector<int> *made)
{
  const pixel_range r = restored_range();
  std::vector<gap_pixel> gaps;
  collect_gaps(r, gaps);
  if (made != nullptr)
    recall_gaps(gaps, vdsize);
  size_t unknown = 0;
  for (const gap_pixel &g : gaps)
    unknown += g.known < 0;
  if (made != nullptr)
    for (int n : *made)
      decide_in_triangle(n, r, gaps, TRUE);
  for (int n = vdsize; n >= 5 && unknown > 0; n--)
    unknown -= decide_in_triangle(n, r, gaps, FALSE);
  for (gap_pixel &g : gaps) {
    if (!g.decided)
      g.filler = g.known > 0 ? g.known : 0;
    const gap_pixel *was = made != nullptr ? gap_at(last_gaps, g.i, g.j) : nullptr;
    if (was != nullptr && g.known > 0 && g.filler == g.known && was->filler == g.filler &&
        !(entry_flags[g.filler] & ENTRY_WALK_MAY_DIFFER))
      continue;  // the same triangle, whose walk collects what it collected
    if (g.filler == 0) {
      restore_from_nearest_sample(g.i, g.j);
      continue;
    }
    if (Find_Closest_Samples(g.filler, IPNUM + 1, CS) != VOR_OK)
      return VOR_ERROR;
    double gray;
    Restore_Pixel(g.i, g.j, TRUE, CS, &gray);
  }
  last_gaps.swap(gaps);
  return VOR_OK;
}

// ---- Which triangles the insertions since the last restoration can have changed ----

// Whether a marked node lies within `rings` of node w, counted as the distances are: a
// replaced node at its own distance, a relinked one a link farther. The links run both ways
// between the nodes near a change, so the rings around w are those that reach w.
static boolean change_within(int w, int rings, int vdsize)
{
  std::vector<int> ring{w}, next;
  std::unordered_set<int> seen{w};
  for (int h = 0; h <= rings && !ring.empty(); h++) {
    for (int n : ring)
      if (marked_since(n) && h + (replaced_since(n) ? 0 : 1) <= rings)
        return TRUE;
    next.clear();
    for (int n : ring)
      for (int i = 1; i <= 3; i++) {
        const int m = VD[n].nv[i];
        if (is_node(m, vdsize) && seen.insert(m).second)
          next.push_back(m);
      }
    ring.swap(next);
  }
  return FALSE;
}

// Measures, for the nodes near a change since the last restoration, how far their walks are
// from it. A walk from a node reads the creators and the places of the entries as many links
// away as it takes rings, and the links of those nearer: when none of them changed, the walk
// goes as it went, ring for ring, and collects the same samples in the same order. So a
// replaced entry (a new node, or another at an index) counts at its own distance, a node only
// relinked one link farther, and a node's nearest samples may differ when its distance is at
// most the rings of its last walk. The distances grow ring by ring from the nodes of the
// store's change log, as far as a walk starts; the few longer walks look for a change around
// them. The nodes whose walks may differ go to `walks`. FALSE when the distances cannot be
// measured this way: the links of a changed node do not run both ways.
static boolean measure_changes(const VorChange *log, int count, int vdsize, int farthest,
                               std::vector<int> &walks)
{
  if (farthest > UINT8_MAX)  // more rings than walk_rings holds
    return FALSE;
  const int counted = std::min(farthest, rings_counted());
  std::vector<int> ring[2];  // the nodes at distance d and d + 1
  for (int k = 0; k < count; k++) {
    const int n = log[k].entry;
    if (!is_node(n, vdsize))
      continue;
    if (!linked_back(n, vdsize))
      return FALSE;
    const int d = (VD[n].changed & 1) ? 0 : 1;
    flag_entry(n, static_cast<uint8_t>(d + 1));
    ring[d].push_back(n);
  }
  std::vector<int> measured(ring[0]);
  measured.insert(measured.end(), ring[1].begin(), ring[1].end());
  for (int d = 0; d < counted; d++) {
    std::vector<int> &next = ring[(d + 1) % 2];
    for (int n : ring[d % 2])
      for (int i = 1; i <= 3; i++) {
        const int m = VD[n].nv[i];
        if (is_node(m, vdsize) && !(entry_flags[m] & ENTRY_DISTANCE)) {
          flag_entry(m, static_cast<uint8_t>(d + 2));
          next.push_back(m);
          measured.push_back(m);
        }
      }
    ring[d % 2].clear();
  }
  for (int n : measured)
    if (n >= 5 && distance_of(n) <= walk_rings[n]) {
      flag_entry(n, ENTRY_WALK_MAY_DIFFER);
      walks.push_back(n);
    }
  for (int w : long_walks)
    if (is_node(w, vdsize) && walk_rings[w] > counted && !(entry_flags[w] & ENTRY_WALK_MAY_DIFFER) &&
        change_within(w, walk_rings[w], vdsize)) {
      flag_entry(w, ENTRY_WALK_MAY_DIFFER);
      walks.push_back(w);
    }
  return TRUE;
}

// Keeps in long_walks the nodes whose walks took more rings than the distances count.
static void note_long_walk(int n, int rings)
{
  if (rings > rings_counted())
    long_walks.push_back(n);
}

static void settle_long_walks(int vdsize)
{
  std::sort(long_walks.begin(), long_walks.end());
  long_walks.erase(std::unique(long_walks.begin(), long_walks.end()), long_walks.end());
  long_walks.erase(std::remove_if(long_walks.begin(), long_walks.end(),
                                  [vdsize](int n) {
                                    return !is_node(n, vdsize) || walk_rings[n] <= rings_counted();
                                  }),
                   long_walks.end());
}

// ---- Finding the owners ----

// No pixel of the range has an owner.
static void clear_owners(const pixel_range &r)
{
  for (int i = r.first_col; i <= r.last_col; i++)
    for (int j = r.top_row; j <= r.bottom_row; j++)
      set_owner(i, j, 0);
}

// Finds every pixel's owner: each triangle in ascending order takes the pixels its walk
// reaches, so that the last one keeps them; 0 for the pixels that none reaches.
static void claim_all_pixels(int vdsize, const pixel_range &r)
{
  clear_owners(r);
  for (int n = 5; n <= vdsize; n++) {
    triangle_walk w;
    if (VD[n].type != VD_NODE || start_triangle_walk(&w, n) != VOR_OK)
      continue;
    int x, y;
    while (next_triangle_pixel(&w, &x, &y))
      set_owner(x, y, static_cast<uint32_t>(n));
  }
  count_unreached_pixels(r);
}

// The screen box of the triangle of three samples, FALSE when one is missing.
static boolean corner_box(int cp1, int cp2, int cp3, pixel_range *box)
{
  if (cp1 == 0 || cp2 == 0 || cp3 == 0)
    return FALSE;
  const Sample &a = SP[cp1], &b = SP[cp2], &c = SP[cp3];
  box->first_col = X_wtos(std::min({a.x, b.x, c.x}));
  box->last_col = X_wtos(std::max({a.x, b.x, c.x}));
  box->top_row = Y_wtos(std::max({a.y, b.y, c.y}));  // rows grow downward
  box->bottom_row = Y_wtos(std::min({a.y, b.y, c.y}));
  return TRUE;
}

// The pixels of the range within `margin` columns and rows of a box; FALSE when there are none.
static boolean grown_box(const pixel_range &box, int margin, const pixel_range &r,
                         pixel_range *grown)
{
  grown->first_col = std::max(box.first_col - margin, r.first_col);
  grown->last_col = std::min(box.last_col + margin, r.last_col);
  grown->top_row = std::max(box.top_row - margin, r.top_row);
  grown->bottom_row = std::min(box.bottom_row + margin, r.bottom_row);
  return grown->first_col <= grown->last_col && grown->top_row <= grown->bottom_row ? TRUE
                                                                                   : FALSE;
}

// Whether a triangle's box, grown by `margin` columns and rows, holds a pixel of `bits`. The
// walk keeps to the columns of the triangle's corners (clamped to the picture) and to the rows
// between them, but for the rounding of a crossing, which stays far within a row: with a
// margin of one, the box holds every pixel it reaches.
static boolean near_pixel_of(const pixel_bits &bits, const pixel_range &box, int margin,
                             const pixel_range &r)
{
  pixel_range g;
  if (!grown_box(box, margin, r, &g))
    return FALSE;
  for (int i = g.first_col; i <= g.last_col; i++)
    if (bits.holds_any(pixel_index(i, g.top_row), pixel_index(i, g.bottom_row)))
      return TRUE;
  return FALSE;
}

// The margin of the search for the triangles that reach a pixel whose owner was replaced: a
// pixel that a walk reaches lies within a pixel and an eighth of its triangle, and within a
// pixel and a half in the bottom row, which the rows of a triangle up to a pixel below the
// picture are clamped to; the triangles between two within that distance of a pixel lie within
// it too, so within two columns and rows of their boxes.
constexpr int REACH_MARGIN = 2;

// The nodes that may take part in finding the owners anew, from the highest index down: those
// made since the last restoration, and those whose walks may reach a pixel whose owner was
// replaced. Such a triangle lies within a pixel and a half of the pixel, and so does one
// made since (whose area covers that of the triangles it replaced). The triangles crossed by
// a line between the two lie as near, and are linked one to the next: so the search goes out
// over the links from the nodes of the change log, through the triangles near such a pixel.
static void find_reaching_nodes(const VorChange *log, int count, int vdsize,
                                const pixel_range &r, std::vector<int> &reaching)
{
  for (int k = 0; k < count; k++) {
    const int n = log[k].entry;
    if (n >= 5 && is_node(n, vdsize) && !(entry_flags[n] & ENTRY_REACHING)) {
      flag_entry(n, ENTRY_REACHING);
      reaching.push_back(n);
    }
  }
  for (size_t k = 0; k < reaching.size(); k++)
    for (int i = 1; i <= 3; i++) {
      const int m = VD[reaching[k]].nv[i];
      if (m < 5 || !is_node(m, vdsize) || (entry_flags[m] & (ENTRY_REACHING | ENTRY_TESTED)))
        continue;
      flag_entry(m, ENTRY_TESTED);
      pixel_range box;
      if (corner_box(VD[m].cp[1], VD[m].cp[2], VD[m].cp[3], &box) &&
          near_pixel_of(changes.open, box, REACH_MARGIN, r)) {
        flag_entry(m, ENTRY_REACHING);
        reaching.push_back(m);
        for (int j = 1; j <= 3; j++)
          __builtin_prefetch(&VD[VD[m].nv[j]]);  // its neighbours are looked at later
      }
    }
  std::sort(reaching.begin(), reaching.end(), [](int a, int b) { return a > b; });
}

// Whether the owner of a pixel not yet claimed again was replaced since the last restoration.
static boolean owner_replaced(uint32_t o, int vdsize)
{
  return o != 0 && (o > static_cast<uint32_t>(vdsize) || !is_node(static_cast<int>(o), vdsize) ||
                    replaced_since(static_cast<int>(o)))
             ? TRUE
             : FALSE;
}

// Finds the owners anew where they may have changed since the last restoration: at the pixels
// that a replaced triangle reaches, and those whose owner was replaced (which lie within a
// column and a row of the box of the owner's corners, as the change log holds them). The
// triangles whose walks may reach such a pixel take part, from the highest index down, and
// the first to reach a pixel owns it. Of the triangles that did not change, the owner of a
// pixel is the one of highest index that reaches it: so a pixel whose owner did not change
// keeps it unless a higher triangle made since reaches it, and the others that did not change
// need walking only while a pixel whose owner was replaced is near and not claimed. A pixel is
// to be computed (it goes to `dirty`) when its owner is another than before or was replaced;
// its owner is flagged, and listed in `walks`. The nodes made since go to `made`, from the
// highest index down; their walks are kept from the first pass for the claims.
static void reclaim_changed_pixels(const VorChange *log, int count, int vdsize,
                                   const pixel_range &r, std::vector<int> &walks,
                                   std::vector<int> &made)
{
  // The walks of the triangles made since, kept for the claims: node, first and last visit.
  struct walked {
    int n;
    size_t first, end;
  };
  std::vector<walked> made_walks;
  std::vector<pixel_at> visits;
  for (int k = 0; k < count; k++) {
    const int n = log[k].entry;
    triangle_walk w;
    if (!made_since(n, vdsize))
      continue;
    made.push_back(n);
    if (start_triangle_walk(&w, n) != VOR_OK)
      continue;
    const size_t first = visits.size();
    int x, y;
    while (next_triangle_pixel(&w, &x, &y)) {
      changes.add(x, y);
      visits.push_back({x, y});
    }
    made_walks.push_back({n, first, visits.size()});
  }
  std::sort(made.begin(), made.end(), [](int a, int b) { return a > b; });
  std::sort(made_walks.begin(), made_walks.end(),
            [](const walked &a, const walked &b) { return a.n > b.n; });
  for (int k = 0; k < count; k++) {
    const VorChange &c = log[k];
    const int n = c.entry;
    pixel_range corners, box;
    if (!owner_replaced(static_cast<uint32_t>(n), vdsize) ||
        !corner_box(c.cp[0], c.cp[1], c.cp[2], &corners) || !grown_box(corners, 1, r, &box))
      continue;
    for (int i = box.first_col; i <= box.last_col; i++)
      for (int j = box.top_row; j <= box.bottom_row; j++)
        if (owner_of(i, j) == static_cast<uint32_t>(n)) {
          changes.add(i, j);
          changes.open.add(i, j);
        }
  }
  std::vector<int> reaching;
  find_reaching_nodes(log, count, vdsize, r, reaching);
  size_t next_made = 0;
  std::vector<pixel_at> walk;  // the visits of a triangle that did not change
  for (const int n : reaching) {
    const boolean replaced = made_since(n, vdsize);
    const pixel_at *visit = nullptr, *end = nullptr;
    if (replaced) {
      while (next_made < made_walks.size() && made_walks[next_made].n > n)
        next_made++;
      if (next_made == made_walks.size() || made_walks[next_made].n != n)
        continue;  // its walk does not start
      visit = visits.data() + made_walks[next_made].first;
      end = visits.data() + made_walks[next_made].end;
    } else {
      pixel_range box;
      triangle_walk w;
      if (!corner_box(VD[n].cp[1], VD[n].cp[2], VD[n].cp[3], &box) ||
          !near_pixel_of(changes.open, box, 1, r) || start_triangle_walk(&w, n) != VOR_OK)
        continue;
      int x, y;
      walk.clear();
      while (next_triangle_pixel(&w, &x, &y))
        walk.push_back({x, y});
      visit = walk.data();
      end = visit + walk.size();
    }
    for (; visit != end; visit++) {
      const int x = visit->i, y = visit->j;
      if (!changes.held.holds(x, y) || changes.claimed.holds(x, y))
        continue;
      const uint32_t o = owner_of(x, y);
      changes.claimed.add(x, y);
      // The pixels not claimed yet whose owner was replaced are those still open.
      if (!changes.open.holds(x, y) && o >= static_cast<uint32_t>(n))
        continue;  // its owner, which did not change, comes first or is n
      changes.open.remove(x, y);
      if (replaced || o != static_cast<uint32_t>(n)) {
        change_owner(x, y, static_cast<uint32_t>(n));
        changes.dirty.add(x, y);
        if (!(entry_flags[n] & (ENTRY_OWNS_DIRTY | ENTRY_WALK_MAY_DIFFER)))
          walks.push_back(n);
        flag_entry(n, ENTRY_OWNS_DIRTY);
      }
    }
  }
  for (const pixel_at &p : changes.list)
    if (!changes.claimed.holds(p.i, p.j))
      change_owner(p.i, p.j, 0);
}

// ---- The triangles' pixels ----

// Computes the pixels of node n's triangle that it owns and that are to be computed (all it
// owns with `all`, else those in `dirty`), from CS as its walk filled it. Each pixel is
// restored as the plain traversal restores it at its last visit: there the set stands in the
// order that every earlier visit's sort left, which decides only between samples at exactly
// equal distances. So a pixel is restored without that order where no such tie decides it; at
// a tie a second walk over the triangle, which follows the first, brings the set's order up to
// the visit by the sorts of every visit since the last tie, and the pixel is restored as the
// plain traversal restores it.
static int restore_owned_pixels(int n, boolean all, const pixel_bits *dirty, Set *nearest)
{
  triangle_walk visits, follower;
  if (start_triangle_walk(&visits, n) != VOR_OK)
    return VOR_ERROR;
  boolean following = FALSE;
  long long visited = 0, followed = 0;
  int x, y, fx, fy;
  double g;
  while (next_triangle_pixel(&visits, &x, &y)) {
    visited++;
    if (owner_of(x, y) != static_cast<uint32_t>(n) || !(all || dirty->holds(x, y)))
      continue;
    if (restore_pixel_unsorted(x, y, CS, nearest))
      continue;
    if (!following) {  // the first tie of the triangle: the follower starts at its first visit
      start_triangle_walk(&follower, n);
      following = TRUE;
    }
    for (; followed < visited - 1; followed++) {
      next_triangle_pixel(&follower, &fx, &fy);
      Restore_Pixel(fx, fy, FALSE, CS, &g);
    }
    next_triangle_pixel(&follower, &fx, &fy);
    followed++;
    Restore_Pixel(x, y, TRUE, CS, &g);
  }
  return VOR_OK;
}

// Walks the triangle of node n and computes the pixels that it owns: all of them with `all`,
// else those in `dirty`. A walk that fails leaves the rest to the plain restoration, which
// stops at the first triangle that fails, and the walks that are not repeated did not fail
// before.
static int restore_claimed_pixels_of(int n, boolean all, const pixel_bits *dirty, Set *nearest,
                                     int *farthest)
{
  int rings = 0;
  if (find_closest_samples(n, IPNUM + 1, CS, &rings) != VOR_OK)
    return VOR_ERROR;
  walk_rings[n] = static_cast<uint8_t>(std::min(rings, int(UINT8_MAX)));
  note_long_walk(n, rings);
  *farthest = std::max(*farthest, rings);
  return restore_owned_pixels(n, all, dirty, nearest);
}

// ---- The restorations ----

// The owners and the counts of unreached pixels for the buffers, and the restoration's
// records of vdsize entries; FALSE when they cannot be had.
static boolean allocate_owners(int vdsize)
{
  const size_t entries = (size_t)vdsize + 1;
  if (walk_rings.size() < entries || entry_flags.size() < entries) {
    try {
      walk_rings.resize(entries);
      entry_flags.resize(entries);
    } catch (const std::bad_alloc &) {
      return FALSE;
    }
  }
  if (last.owners && last.pixels == pixel_count() && last.owner_bytes == owner_bytes_for_store())
    return TRUE;
  last.owners_kept = FALSE;
  last.owner_bytes = owner_bytes_for_store();
  last.owners.reset(new (std::nothrow) unsigned char[last.owner_bytes * pixel_count()]());
  last.unreached.reset(new (std::nothrow) uint32_t[block_count()]());
  last.pixels = last.owners && last.unreached ? pixel_count() : 0;
  if (last.pixels == 0) {
    last.owners.reset();
    last.unreached.reset();
  }
  return last.pixels != 0 ? TRUE : FALSE;
}

// Clears the restore window, names the restoration in errmsg, and allocates CS and the
// owners. FALSE with errmsg set on failure.
static boolean begin_restoration(restoration_guard &guard, int vdsize)
{
  if (INTERACTIVE_MODE)
    Clear_Window(WIND_RESTORE);
  set_errmsg("%s", "Restoration initiated ...");
  CS = Alloc_Set(SET_SIZE);
  if (CS == nullptr) {
    set_errmsg("%s", "ERROR - failed to allocate set CS in Restore_Picture");
    return FALSE;
  }
  guard.nearest = Alloc_Set(17);
  if (guard.nearest == nullptr || !allocate_owners(vdsize) || !changes.allocate()) {
    set_errmsg("%s", "ERROR - failed to allocate the pixel marks in Restore_Picture");
    return FALSE;
  }
  owners = last.owners.get();
  owner_bytes = last.owner_bytes;
  INTERPULATION_METHOD = RESTORATION_METHOD;
  return TRUE;
}

// Notes what the restoration leaves and starts the store's next generation, whose changes the
// store logs when the next restoration may start from this one: when it succeeded with the
// owners kept.
static int end_restoration(int status, boolean owners_kept, int farthest)
{
  last.done = TRUE;
  last.owners_kept = status == VOR_OK && owners_kept ? TRUE : FALSE;
  last.key = current_key();
  last.generation = vd_generation;
  last.farthest = farthest;
  last.status = status;
  std::snprintf(last.message, sizeof last.message, "%s", errmsg);
  start_store_generation(last.owners_kept);
  if (status == VOR_OK && INTERACTIVE_MODE)
    Update_Display();
  return status;
}

// The plain restoration of the triangles: every triangle in ascending order, each pixel
// computed at every visit, the last visit's value kept.
static int restore_triangles_plainly(int vdsize)
{
  clear_owners(restored_range());
  for (int i = 5; i <= vdsize; i++)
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

// Whether the owners can be kept for this picture's rectangle and this diagram.
static boolean owners_fit(int vdsize)
{
  return pic_minsx >= 0 && pic_maxsx < PICTURE_SIZE_X && pic_maxsy >= 0 &&
                 pic_minsy < PICTURE_SIZE_Y && (uint32_t)vdsize < owner_limit()
             ? TRUE
             : FALSE;
}

// Finds what the changes since the last restoration touched: the nodes to walk again, in
// ascending order, the pixels to compute, and the nodes made since, from the highest index
// down. FALSE when that cannot be found so (the owners
// are then left for a whole restoration to find).
static boolean find_changes(int vdsize, const pixel_range &r, std::vector<int> &walks,
                            std::vector<int> &made)
{
  int count = 0;
  const VorChange *log = store_changes(&count);
  if (log == nullptr)
    return FALSE;
  try {
    if (!measure_changes(log, count, vdsize, last.farthest, walks))
      return FALSE;
    reclaim_changed_pixels(log, count, vdsize, r, walks, made);
    std::sort(walks.begin(), walks.end());
  } catch (const std::bad_alloc &) {
    return FALSE;
  }
  return TRUE;
}

// Restores the triangles whose nearest samples may differ and the owners of pixels to compute.
static int restore_changes(const std::vector<int> &walks, Set *nearest, int *farthest)
{
  for (int n : walks)
    if (restore_claimed_pixels_of(n, (entry_flags[n] & ENTRY_WALK_MAY_DIFFER) ? TRUE : FALSE,
                                  &changes.dirty, nearest, farthest) != VOR_OK)
      return VOR_ERROR;
  return VOR_OK;
}

// Restores every triangle's pixels.
static int restore_all(int vdsize, const pixel_range &r, Set *nearest, int *farthest)
{
  claim_all_pixels(vdsize, r);
  long_walks.clear();
  for (int n = 5; n <= vdsize; n++)
    if (VD[n].type == VD_NODE &&
        restore_claimed_pixels_of(n, TRUE, nullptr, nearest, farthest) != VOR_OK)
      return VOR_ERROR;
  return VOR_OK;
}

// Whether every link between nodes runs both ways, which a restoration that starts from this
// one takes for granted between the nodes that do not change.
static boolean links_symmetric(int vdsize)
{
  for (int n = 1; n <= vdsize; n++)
    if (VD[n].type == VD_NODE && !linked_back(n, vdsize))
      return FALSE;
  return TRUE;
}

// Restores the picture, computing each pixel once, from the triangle whose value it keeps.
// With reuse, and when the last restoration succeeded under the same settings on the same
// store, it computes only the pixels that the insertions since can have changed, and nothing
// when the store did not change at all; the picture is the same as a whole restoration's.
static int restore_picture(boolean reuse)
{
  int spsize, vdsize;
  Vor_DB_Details(&spsize, &vdsize);
  restoration_guard guard;
  if (!begin_restoration(guard, vdsize))
    return VOR_ERROR;
  reuse = reuse && !INTERACTIVE_MODE ? TRUE : FALSE;
  const boolean same = last.done && last.key == current_key() ? TRUE : FALSE;
  if (reuse && same && vd_last_change <= last.generation) {
    set_errmsg("%s", last.message);
    return last.status;
  }
  if (!owners_fit(vdsize))
    return end_restoration(restore_plainly(vdsize), FALSE, 0);
  const pixel_range r = restored_range();
  Set *nearest = guard.nearest;
  int farthest = last.farthest;
  reuse = reuse && same && last.owners_kept ? TRUE : FALSE;
  std::vector<int> walks, made;
  if (reuse && !find_changes(vdsize, r, walks, made))
    reuse = FALSE;
  const boolean keep = reuse || links_symmetric(vdsize);
  if (!reuse)
    farthest = 0;
  const int status = reuse ? restore_changes(walks, nearest, &farthest)
                           : restore_all(vdsize, r, nearest, &farthest);
  if (status != VOR_OK) {
    // The picture a failed restoration leaves is the plain one's, which stops there too.
    restore_triangles_plainly(vdsize);
    return end_restoration(VOR_ERROR, FALSE, 0);
  }
  settle_long_walks(vdsize);
  return end_restoration(restore_unreached_pixels(vdsize, reuse ? &made : nullptr), keep,
                         farthest);
}

// The whole fast restoration: the owners found, each owner's neighbourhood collected once and
// every pixel computed once, from the triangle that owns it; then the pixels that no triangle
// reached. The picture is the plain restoration's.
int Restore_Picture(void)
{
  return restore_picture(FALSE);
}

int restore_picture_again(void)
{
  return restore_picture(TRUE);
}

int restore_picture_plainly(void)
{
  int spsize, vdsize;
  Vor_DB_Details(&spsize, &vdsize);
  restoration_guard guard;
  if (!begin_restoration(guard, vdsize))
    return VOR_ERROR;
  return end_restoration(restore_plainly(vdsize), FALSE, 0);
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

// ===== End of restoration and fidelity =====

// ===== Nearest-sample search =====

// The corners of the Delaunay triangle of last_tri_node; good only within the walk that
// filled them, since VD indices are reused after every insertion.
static int last_tri_node = -1;
static Point p1, p2, p3;

// Set by a walk in which a pass met no new entry: the whole diagram has been visited.
static boolean walk_exhausted = FALSE;

static int node_samples(int node, int depth, Set *setp, int *rings);

// Collects at least num samples around a node (of an edge point: around its first node),
// walking one ring deeper each time the walk found too few. When a walk has visited the
// whole diagram the samples found are all there are, and they are returned. The rings that
// the last walk took go to *rings.
static int find_closest_samples(int node, int num, Set *setp, int *rings)
{
  int start = VD[node].type == VD_NODE ? node : VD[node].nv[1];
  int depth = (num + 2) / 3 + 1;
  for (;;) {
    Clear_Set(setp);
    if (node_samples(start, depth, setp, rings) != 1)
      return VOR_ERROR;
    depth += 1;
    if (Set_Size(setp) >= num || walk_exhausted)
      return VOR_OK;
  }
}

int Find_Closest_Samples(int node, int num, Set *setp)
{
  int rings = 0;
  return find_closest_samples(node, num, setp, &rings);
}

namespace {
// Which values a set of one walk holds, answered without searching the set: the values sit
// in an open-addressing table whose slots count only when they carry the table's current tag,
// so that emptying the table is taking a new tag. The table is kept at most half full, and
// doubles as its set grows.
class member_table {
 public:
  // Empties the table, with room for a set of up to `capacity` values where the memory can be
  // had (else the room grows as values come).
  void clear(int capacity)
  {
    count_ = 0;
    size_t wanted = 16;
    while (wanted < 2 * static_cast<size_t>(capacity > 0 ? capacity : 1))
      wanted *= 2;
    if (wanted > size_ && replace(wanted))
      return;
    if (++tag_ == 0) {  // every tag used: start afresh
      std::fill(slots_.get(), slots_.get() + size_, slot{0, 0});
      tag_ = 1;
    }
  }
  boolean holds(int v) const
  {
    if (count_ == 0)
      return FALSE;
    for (size_t i = first_slot(v);; i = (i + 1) & (size_ - 1)) {
      if (slots_[i].tag != tag_)
        return FALSE;
      if (slots_[i].value == v)
        return TRUE;
    }
  }
  // Makes room for one value more; FALSE, the table unchanged, when the larger table cannot
  // be had.
  boolean make_room(void)
  {
    return 2 * (count_ + 1) <= size_ ? TRUE : grow();
  }
  // Adds a value that the table does not hold, after make_room.
  void add(int v)
  {
    size_t i = first_slot(v);
    while (slots_[i].tag == tag_)
      i = (i + 1) & (size_ - 1);
    slots_[i] = slot{tag_, v};
    count_++;
  }

 private:
  struct slot {
    uint32_t tag;
    int value;
  };
  // Doubles the table, keeping its values; out of line, so that make_room stays a comparison.
  __attribute__((noinline)) boolean grow(void)
  {
    const size_t old_size = size_;
    const uint32_t old_tag = tag_;
    std::unique_ptr<slot[]> old(slots_.release());
    if (!replace(old_size > 0 ? 2 * old_size : 16)) {
      slots_ = std::move(old);
      return FALSE;
    }
    count_ = 0;
    for (size_t i = 0; i < old_size; i++)
      if (old[i].tag == old_tag)
        add(old[i].value);
    return TRUE;
  }
  // An empty table of `size` slots in place of the one held; FALSE, nothing changed, when
  // the memory cannot be had.
  boolean replace(size_t size)
  {
    slot *fresh = new (std::nothrow) slot[size]();
    if (fresh == nullptr)
      return FALSE;
    slots_.reset(fresh);
    size_ = size;
    tag_ = 1;
    return TRUE;
  }
  size_t first_slot(int v) const
  {
    return (static_cast<uint32_t>(v) * 2654435761u) & (size_ - 1);
  }
  std::unique_ptr<slot[]> slots_;
  size_t size_ = 0;
  size_t count_ = 0;
  uint32_t tag_ = 0;
};

// The sets of the walk in hand: CHECKED, NEXT, and the samples collected.
member_table checked_members, next_members, sample_members;
}  // namespace

// Adds value to the set as Add_Element does (a value held already is no change, even when the
// set is full; a full set grows), with the set's members in table.
static int add_member(Set *set, member_table &table, int value)
{
  if (table.holds(value))
    return 1;
  if (!table.make_room() || append_new_element(set, value) != 1)
    return SET_FULL;
  table.add(value);
  return 1;
}

// Walks at least depth rings around node over the neighbour links, and further while the
// newest ring reaches into node's triangle; then adds the creators of every visited entry
// of index 5 or more to setp, in the order of visiting. The rings taken go to *rings.
static int node_samples(int node, int depth, Set *setp, int *rings)
{
  Clear_Set(CHECKED);
  checked_members.clear(CHECKED->max_size);
  if (add_member(CHECKED, checked_members, node) != 1) {
    set_errmsg("ERROR - set CHECKED too small (in Node_Samples) !");
    return VOR_ERROR;
  }
  Rewind_Set(CHECKED);
  boolean still_inside = FALSE;
  last_tri_node = -1;
  walk_exhausted = FALSE;
  *rings = 0;
  int n = 0;
  while (depth > 0 || still_inside) {
    *rings += 1;
    Clear_Set(NEXT);
    next_members.clear(NEXT->max_size);
    still_inside = FALSE;
    // The cursor of CHECKED stands at the start of the newest ring.
    while (Next_Element(CHECKED, &n) != SET_END) {
      for (int i = 1; i <= 3; i++) {
        int m = VD[n].nv[i];
        if (checked_members.holds(m))
          continue;
        if (add_member(NEXT, next_members, m) != 1) {
          set_errmsg("ERROR - set NEXT too small !");
          return VOR_ERROR;
        }
        __builtin_prefetch(&VD[m]);  // the ring's places are read next, its links after
      }
    }
    if (Set_Size(NEXT) == 0)
      walk_exhausted = TRUE;
    Rewind_Set(NEXT);
    int m = 0;
    while (Next_Element(NEXT, &m) != SET_END) {
      if (add_member(CHECKED, checked_members, m) != 1) {
        set_errmsg("ERROR - set CHECKED too small (in Node_Samples) !");
        return VOR_ERROR;
      }
      if (!still_inside && In_Triangle_Of_Node(m, node))
        still_inside = TRUE;
    }
    depth -= 1;
  }
  sample_members.clear(setp->max_size);
  for (int i = 0; i < Set_Size(setp); i++) {
    if (!sample_members.make_room()) {
      set_errmsg("ERROR - set 'setp' too small (in Node_Samples) !");
      return VOR_ERROR;
    }
    sample_members.add(setp->elements[i]);
  }
  Rewind_Set(CHECKED);
  while (Next_Element(CHECKED, &n) != SET_END) {
    if (n < 5)
      continue;
    for (int i = 1; i <= 3; i++) {
      const int c = VD[n].cp[i];
      if (c != 0 && add_member(setp, sample_members, c) != 1) {
        set_errmsg("ERROR - set 'setp' too small (in Node_Samples) !");
        return VOR_ERROR;
      }
      __builtin_prefetch(&SP[c]);  // the interpolation reads every sample's place
    }
  }
  return VOR_OK;
}

int Node_Samples(int node, int depth, Set *setp)
{
  int rings = 0;
  return node_samples(node, depth, setp, &rings);
}

// Whether the position of tested_node lies in the closed Delaunay triangle of tri_node.
boolean In_Triangle_Of_Node(int tested_node, int tri_node)
{
  if (last_tri_node != tri_node) {
    const VorNode &t = VD[tri_node];
    Set_Point(&p1, SP[t.cp[1]].x, SP[t.cp[1]].y);
    Set_Point(&p2, SP[t.cp[2]].x, SP[t.cp[2]].y);
    Set_Point(&p3, SP[t.cp[3]].x, SP[t.cp[3]].y);
    last_tri_node = tri_node;
  }
  Point p;
  Set_Point(&p, VD[tested_node].x, VD[tested_node].y);
  return In_Triangle(p, p1, p2, p3);
}

// ===== End of nearest-sample search =====
