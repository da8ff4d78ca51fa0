// Restoration of the picture from its samples: the nine interpolation methods that give the
// grey of one pixel from the samples near it (they also make the predictions while
// sampling), the restoration triangle by triangle with its fidelity measures, and the
// nearest-sample search that walks the Voronoi diagram ring by ring.
#include "restore.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <new>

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

Set *CS = nullptr;

// Side, in pixels, of the square blocks in which the pixels that no triangle reached are
// looked up.
constexpr int GAP_BLOCK = 16;

// ---- Pixel owners ----
// A pixel keeps the value of the last triangle whose walk visits it, the one of highest VD
// index: its owner. The owner word of a pixel holds that index, 0 when no triangle reaches
// it: two bytes when the store holds fewer than 65,535 entries, three otherwise; the word of
// all ones marks, during a restoration, a pixel that the gap fill restored.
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
  boolean done = FALSE;          // key, generation, status and message describe the last one
  boolean owners_kept = FALSE;   // the owners and the walks' passes are that restoration's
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

// The owners and the gap blocks of the restoration in hand, null outside one.
static unsigned char *owners = nullptr;
static size_t owner_bytes = OWNER_BYTES_LARGE;
static unsigned char *gap_blocks = nullptr;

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

static uint32_t gap_filled_owner(void)
{
  return owner_bytes == OWNER_BYTES_LARGE ? 0xffffff : 0xffff;
}

static unsigned char &block_mark(int i, int j)
{
  return gap_blocks[(size_t)(j / GAP_BLOCK) * (size_t)blocks_per_row() + (size_t)(i / GAP_BLOCK)];
}

namespace {
// The pixels that a restoration fills: the picture's screen rectangle, within the buffers.
struct pixel_range {
  int first_col, last_col, top_row, bottom_row;
};

// What one restoration allocates, released on every way out of it.
struct restoration_guard {
  std::unique_ptr<unsigned char[]> blocks;
  std::unique_ptr<uint8_t[]> entries;
  Set *nearest = nullptr;
  ~restoration_guard()
  {
    Free_Set(CS);
    CS = nullptr;
    Free_Set(nearest);
    owners = nullptr;
    gap_blocks = nullptr;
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

// ---- Pixels that no triangle reaches ----

// Marks the blocks that hold a pixel not reached; returns how many such pixels there are.
static size_t mark_unreached_blocks(const pixel_range &r)
{
  size_t unreached = 0;
  for (int i = r.first_col; i <= r.last_col; i++)
    for (int j = r.top_row; j <= r.bottom_row; j++)
      if (!owner_of(i, j)) {
        block_mark(i, j) = 1;
        unreached++;
      }
  return unreached;
}

// The screen indices from first to last (first <= last) of one axis whose pixel centres may
// lie in the world interval [lo, hi], one index wider on each side for the rounding of the
// transforms; FALSE when none can (also for an interval that is not a number).
static boolean centre_indices(double lo, double hi, int first, int last, int (*to_screen)(double),
                              double (*to_world)(int), int *from, int *to)
{
  const double w1 = to_world(first), w2 = to_world(last);
  const double wlo = std::min(w1, w2), whi = std::max(w1, w2);
  if (!(hi >= wlo && lo <= whi))
    return FALSE;
  const int a = to_screen(std::max(lo, wlo)), b = to_screen(std::min(hi, whi));
  *from = std::max(std::min(a, b) - 1, first);
  *to = std::min(std::max(a, b) + 1, last);
  return TRUE;
}

// Restores the pixels not reached whose centres lie in the closed triangle of node n, each
// from the node's neighbourhood collected afresh for it, as the traversal would have.
static int restore_unreached_in_triangle(int n, const pixel_range &r, size_t *unreached)
{
  const VorNode &v = VD[n];
  if (v.type != VD_NODE || v.cp[1] == 0 || v.cp[2] == 0 || v.cp[3] == 0)
    return VOR_OK;
  Point c1, c2, c3;
  Set_Point(&c1, SP[v.cp[1]].x, SP[v.cp[1]].y);
  Set_Point(&c2, SP[v.cp[2]].x, SP[v.cp[2]].y);
  Set_Point(&c3, SP[v.cp[3]].x, SP[v.cp[3]].y);
  const double minx = std::min({c1.x, c2.x, c3.x}), maxx = std::max({c1.x, c2.x, c3.x});
  const double miny = std::min({c1.y, c2.y, c3.y}), maxy = std::max({c1.y, c2.y, c3.y});
  int col0, col1, row0, row1;
  if (!centre_indices(minx, maxx, r.first_col, r.last_col, X_wtos, X_stow, &col0, &col1) ||
      !centre_indices(miny, maxy, r.top_row, r.bottom_row, Y_wtos, Y_stow, &row0, &row1))
    return VOR_OK;
  for (int bj = row0 - row0 % GAP_BLOCK; bj <= row1; bj += GAP_BLOCK)
    for (int bi = col0 - col0 % GAP_BLOCK; bi <= col1; bi += GAP_BLOCK) {
      if (!block_mark(bi, bj))
        continue;
      for (int j = std::max(bj, row0); j <= std::min(bj + GAP_BLOCK - 1, row1); j++)
        for (int i = std::max(bi, col0); i <= std::min(bi + GAP_BLOCK - 1, col1); i++) {
          if (owner_of(i, j))
            continue;
          Point p;
          Set_Point(&p, X_stow(i), Y_stow(j));
          if (p.x < minx || p.x > maxx || p.y < miny || p.y > maxy || !In_Triangle(p, c1, c2, c3))
            continue;
          if (Find_Closest_Samples(n, IPNUM + 1, CS) != VOR_OK)
            return VOR_ERROR;
          double g;
          Restore_Pixel(i, j, TRUE, CS, &g);
          set_owner(i, j, gap_filled_owner());
          *unreached -= 1;
        }
    }
  return VOR_OK;
}

// Gives every pixel still not restored the grey of the sample nearest to its centre, the
// lowest index among equally near ones.
static void restore_from_nearest_samples(const pixel_range &r)
{
  for (int j = r.top_row; j <= r.bottom_row; j++)
    for (int i = r.first_col; i <= r.last_col; i++) {
      if (owner_of(i, j))
        continue;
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
}

// The traversal leaves pixels out: where a part's first or last column is taken at its
// corner's x, and where a part lies within one border column. Each such pixel is restored as
// the triangle holding its centre restores, the one of highest index among several; one that
// rounding keeps out of every triangle takes the grey of its nearest sample. The gaps are few
// and lie in few blocks, so each triangle looks only into the marked blocks it overlaps.
static int restore_unreached_pixels(int vdsize)
{
  const pixel_range r = restored_range();
  size_t unreached = mark_unreached_blocks(r);
  for (int n = vdsize; n >= 5 && unreached > 0; n--)
    if (restore_unreached_in_triangle(n, r, &unreached) != VOR_OK)
      return VOR_ERROR;
  if (unreached > 0)
    restore_from_nearest_samples(r);
  return VOR_OK;
}

// ---- Which triangles the insertions since the last restoration can have changed ----

// Rings that the last walk of Find_Closest_Samples took.
static int walk_passes_taken = 0;

// Flags of the diagram entries during a restoration: a byte each.
constexpr uint8_t ENTRY_DISTANCE = 0x1f;         // links from the nearest change; 0x1f: farther
constexpr uint8_t ENTRY_NO_NODE = 0x20;          // not a node (distance 0: nothing of before)
constexpr uint8_t ENTRY_OWNS_DIRTY = 0x40;       // the node owns a pixel to compute
constexpr uint8_t ENTRY_WALK_MAY_DIFFER = 0x80;  // its nearest samples may have changed

static int mark_of(int generation)
{
  return 2 * generation + 1;  // the highest mark an entry can take in that generation
}

static int distance_of(const uint8_t *entries, int n)
{
  return entries[n] & ENTRY_DISTANCE;
}

// A node whose links changed must be linked back by each of its neighbours.
static boolean linked_back(int n, int vdsize)
{
  for (int i = 1; i <= 3; i++) {
    const int m = VD[n].nv[i];
    if (m == 0)
      continue;
    if (m < 0 || m > vdsize || VD[m].type != VD_NODE || Find_Index_In_Neighbour(m, n) == 0)
      return FALSE;
  }
  return TRUE;
}

// A replaced node of index 5 or more: a triangle of the store that the last restoration did
// not have, or had at another index.
static boolean made_since(const uint8_t *entries, int n)
{
  return n >= 5 && (entries[n] & (ENTRY_DISTANCE | ENTRY_NO_NODE)) == 0 ? TRUE : FALSE;
}

// Measures, for the nodes near a change since the last restoration, how far their walks are
// from it. A walk from a node reads the creators and the places of the entries as many links
// away as it takes rings, and the links of those nearer: when none of them changed, the walk
// goes as it went, ring for ring, and collects the same samples in the same order. So a
// replaced entry (a new node, or another at an index) counts at its own distance, a node only
// relinked one link farther, and a node's nearest samples may differ when its distance is at
// most the rings of its last walk. Entries that are no nodes get distance 0, so that a pixel
// owned by what was there is found. FALSE when the distances cannot be measured this way: the
// links of a changed node do not run both ways, or the walks are too long to be counted.
static boolean measure_changes(int vdsize, uint8_t *entries, int generation, int farthest)
{
  if (farthest >= ENTRY_DISTANCE - 1)
    return FALSE;
  for (int n = 0; n <= vdsize; n++) {
    const VorNode &v = VD[n];
    if (v.type != VD_NODE) {
      entries[n] = ENTRY_NO_NODE;
      continue;
    }
    entries[n] = ENTRY_DISTANCE;
    if (v.changed <= mark_of(generation))
      continue;
    if (!linked_back(n, vdsize))
      return FALSE;
    entries[n] = (v.changed & 1) ? 0 : 1;
  }
  // Ring by ring outward, as far as the longest walk reaches.
  for (int d = 0; d < farthest; d++)
    for (int n = 1; n <= vdsize; n++) {
      if (entries[n] != d)
        continue;
      for (int i = 1; i <= 3; i++) {
        const int m = VD[n].nv[i];
        if (m != 0 && entries[m] == ENTRY_DISTANCE)
          entries[m] = static_cast<uint8_t>(d + 1);
      }
    }
  for (int n = 5; n <= vdsize; n++)
    if (distance_of(entries, n) != ENTRY_DISTANCE && !(entries[n] & ENTRY_NO_NODE) &&
        distance_of(entries, n) <= VD[n].walk_passes)
      entries[n] |= ENTRY_WALK_MAY_DIFFER;
  return TRUE;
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
}

namespace {
// A bit for each pixel of the buffers, column by column.
struct pixel_bits {
  std::unique_ptr<uint64_t[]> words;
  boolean allocate(void)
  {
    words.reset(new (std::nothrow) uint64_t[pixel_count() / 64 + 1]());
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
  // Whether node n's triangle's walk may reach a pixel held here. The walk keeps to the columns
  // of the triangle's corners (clamped to the picture) and to the rows between them, but for
  // the rounding of a crossing, which stays far within a row: one column and one row more on
  // each side hold every pixel it reaches.
  boolean near(int n, const pixel_range &r) const
  {
    const VorNode &v = VD[n];
    if (v.cp[1] == 0 || v.cp[2] == 0 || v.cp[3] == 0)
      return FALSE;
    const Sample &a = SP[v.cp[1]], &b = SP[v.cp[2]], &c = SP[v.cp[3]];
    const int c0 = std::max(X_wtos(std::min({a.x, b.x, c.x})) - 1, r.first_col);
    const int c1 = std::min(X_wtos(std::max({a.x, b.x, c.x})) + 1, r.last_col);
    const int r0 = std::max(Y_wtos(std::max({a.y, b.y, c.y})) - 1, r.top_row);
    const int r1 = std::min(Y_wtos(std::min({a.y, b.y, c.y})) + 1, r.bottom_row);
    if (r0 > r1)
      return FALSE;
    for (int i = c0; i <= c1; i++)
      if (holds_any(pixel_index(i, r0), pixel_index(i, r1)))
        return TRUE;
    return FALSE;
  }
};
}  // namespace

// Finds the owners anew where they may have changed since the last restoration: at the pixels
// that a replaced triangle reaches, and those whose owner was replaced. Every triangle whose
// walk may reach such a pixel takes part, from the highest index down, and the first to reach
// a pixel owns it. A pixel is to be computed (it goes to `dirty`) when its owner is another
// than before or was replaced.
static boolean reclaim_changed_pixels(int vdsize, const pixel_range &r, uint8_t *entries,
                                      pixel_bits &dirty)
{
  pixel_bits region, claimed;
  if (!region.allocate() || !claimed.allocate())
    return FALSE;
  for (int n = 5; n <= vdsize; n++) {
    triangle_walk w;
    if (!made_since(entries, n) || start_triangle_walk(&w, n) != VOR_OK)
      continue;
    int x, y;
    while (next_triangle_pixel(&w, &x, &y))
      region.add(x, y);
  }
  for (int i = r.first_col; i <= r.last_col; i++)
    for (int j = r.top_row; j <= r.bottom_row; j++) {
      const uint32_t o = owner_of(i, j);
      if (o != 0 && (o > static_cast<uint32_t>(vdsize) || distance_of(entries, o) == 0))
        region.add(i, j);
    }
  for (int n = vdsize; n >= 5; n--) {
    triangle_walk w;
    if (VD[n].type != VD_NODE || !region.near(n, r) || start_triangle_walk(&w, n) != VOR_OK)
      continue;
    const boolean replaced = made_since(entries, n);
    int x, y;
    while (next_triangle_pixel(&w, &x, &y)) {
      if (!region.holds(x, y) || claimed.holds(x, y))
        continue;
      claimed.add(x, y);
      if (replaced || owner_of(x, y) != static_cast<uint32_t>(n)) {
        set_owner(x, y, static_cast<uint32_t>(n));
        dirty.add(x, y);
        entries[n] |= ENTRY_OWNS_DIRTY;
      }
    }
  }
  for (int i = r.first_col; i <= r.last_col; i++)
    for (int j = r.top_row; j <= r.bottom_row; j++)
      if (region.holds(i, j) && !claimed.holds(i, j))
        set_owner(i, j, 0);
  return TRUE;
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
  if (Find_Closest_Samples(n, IPNUM + 1, CS) != VOR_OK)
    return VOR_ERROR;
  VD[n].walk_passes = walk_passes_taken;
  *farthest = std::max(*farthest, walk_passes_taken);
  return restore_owned_pixels(n, all, dirty, nearest);
}

// The pixels that the gap fill restored have no owner.
static void settle_owners(const pixel_range &r)
{
  for (int i = r.first_col; i <= r.last_col; i++)
    for (int j = r.top_row; j <= r.bottom_row; j++)
      if (owner_of(i, j) == gap_filled_owner())
        set_owner(i, j, 0);
}

// ---- The restorations ----

static boolean allocate_owners(void)
{
  if (last.owners && last.pixels == pixel_count() && last.owner_bytes == owner_bytes_for_store())
    return TRUE;
  last.owners_kept = FALSE;
  last.owner_bytes = owner_bytes_for_store();
  last.owners.reset(new (std::nothrow) unsigned char[last.owner_bytes * pixel_count()]());
  last.pixels = last.owners ? pixel_count() : 0;
  return last.owners ? TRUE : FALSE;
}

// Clears the restore window, names the restoration in errmsg, and allocates CS, the owners,
// the gap blocks and, for vdsize entries, the entry flags. FALSE with errmsg set on failure.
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
  guard.blocks.reset(new (std::nothrow) unsigned char[block_count()]());
  guard.entries.reset(new (std::nothrow) uint8_t[(size_t)vdsize + 1]());
  if (guard.nearest == nullptr || !guard.blocks || !guard.entries || !allocate_owners()) {
    set_errmsg("%s", "ERROR - failed to allocate the pixel marks in Restore_Picture");
    return FALSE;
  }
  owners = last.owners.get();
  owner_bytes = last.owner_bytes;
  gap_blocks = guard.blocks.get();
  INTERPULATION_METHOD = RESTORATION_METHOD;
  return TRUE;
}

// Notes what the restoration leaves and starts the store's next generation; the next
// restoration may start from this one when it succeeded with the owners kept.
static int end_restoration(int status, boolean owners_kept, int farthest)
{
  last.done = TRUE;
  last.owners_kept = status == VOR_OK && owners_kept ? TRUE : FALSE;
  last.key = current_key();
  last.generation = vd_generation;
  last.farthest = farthest;
  last.status = status;
  std::snprintf(last.message, sizeof last.message, "%s", errmsg);
  vd_generation += 1;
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
  return restore_unreached_pixels(vdsize);
}

// Whether the owners can be kept for this picture's rectangle and this diagram.
static boolean owners_fit(int vdsize)
{
  return pic_minsx >= 0 && pic_maxsx < PICTURE_SIZE_X && pic_maxsy >= 0 &&
                 pic_minsy < PICTURE_SIZE_Y && (uint32_t)vdsize < gap_filled_owner()
             ? TRUE
             : FALSE;
}

// Restores the triangles whose nearest samples may differ and the owners of pixels to compute.
static int restore_changes(int vdsize, const uint8_t *entries, const pixel_bits &dirty,
                           Set *nearest, int *farthest)
{
  for (int n = 5; n <= vdsize; n++)
    if ((entries[n] & (ENTRY_WALK_MAY_DIFFER | ENTRY_OWNS_DIRTY)) &&
        restore_claimed_pixels_of(n, (entries[n] & ENTRY_WALK_MAY_DIFFER) ? TRUE : FALSE,
                                  &dirty, nearest, farthest) != VOR_OK)
      return VOR_ERROR;
  return VOR_OK;
}

// Restores every triangle's pixels.
static int restore_all(int vdsize, const pixel_range &r, Set *nearest, int *farthest)
{
  claim_all_pixels(vdsize, r);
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
  uint8_t *entries = guard.entries.get();
  Set *nearest = guard.nearest;
  int farthest = last.farthest;
  reuse = reuse && same && last.owners_kept ? TRUE : FALSE;
  pixel_bits dirty;
  if (reuse && (!dirty.allocate() ||
                !measure_changes(vdsize, entries, last.generation, last.farthest) ||
                !reclaim_changed_pixels(vdsize, r, entries, dirty)))
    reuse = FALSE;
  const boolean keep = reuse || links_symmetric(vdsize);
  if (!reuse)
    farthest = 0;
  const int status = reuse ? restore_changes(vdsize, entries, dirty, nearest, &farthest)
                           : restore_all(vdsize, r, nearest, &farthest);
  if (status != VOR_OK) {
    // The picture a failed restoration leaves is the plain one's, which stops there too.
    restore_triangles_plainly(vdsize);
    return end_restoration(VOR_ERROR, FALSE, 0);
  }
  const int gaps = restore_unreached_pixels(vdsize);
  settle_owners(r);
  return end_restoration(gaps, keep, farthest);
}

// Restores the picture triangle by triangle: each Voronoi node's neighbourhood is collected
// once and every pixel of its triangle is interpolated from it; then the pixels that no
// triangle reached.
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

// Collects at least num samples around a node (of an edge point: around its first node),
// walking one ring deeper each time the walk found too few. When a walk has visited the
// whole diagram the samples found are all there are, and they are returned.
int Find_Closest_Samples(int node, int num, Set *setp)
{
  int start = VD[node].type == VD_NODE ? node : VD[node].nv[1];
  int depth = (num + 2) / 3 + 1;
  for (;;) {
    Clear_Set(setp);
    if (Node_Samples(start, depth, setp) != 1)
      return VOR_ERROR;
    depth += 1;
    if (Set_Size(setp) >= num || walk_exhausted)
      return VOR_OK;
  }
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
    if (2 * (count_ + 1) <= size_)
      return TRUE;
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
// of index 5 or more to setp, in the order of visiting.
int Node_Samples(int node, int depth, Set *setp)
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
  walk_passes_taken = 0;
  int n = 0;
  while (depth > 0 || still_inside) {
    walk_passes_taken += 1;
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
