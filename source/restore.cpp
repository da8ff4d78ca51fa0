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
#include <cstring>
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
};
fidelity_tally tally;
}  // namespace

// Adds to the tally (by 1) or takes from it (by -1) a pixel of levels o and r.
static void count_levels(int o, int r, int by)
{
  const long long d = o - r;
  const size_t apart = static_cast<size_t>(d < 0 ? -d : d);
  if (apart >= tally.differences.size())
    tally.differences.resize(apart + 1, 0);
  tally.squared_error += by * d * d;
  tally.squared_level += by * static_cast<long long>(r) * r;
  tally.differences[apart] += by;
}

// Keeps the tally as pixel (x, y) of the restored picture comes to hold g.
static void tally_restored_gray(int x, int y, double g)
{
  if (x < 0 || x >= tally.size_x || y < 0 || y >= tally.size_y)
    return;
  const double was = Get_Pixel_Gray_Level(restored_picture, x, y);
  if (was == g)
    return;
  const int before = C_wtos(was);
  const int after = C_wtos(g);
  if (before == after)
    return;
  const int o = C_wtos(Get_Pixel_Gray_Level(the_picture, x, y));
  count_levels(o, before, -1);
  count_levels(o, after, 1);
}

// Stores a restored grey and, in the interactive mode, draws it in the restore window.
static void put_restored_gray(int x, int y, double g)
{
  if (tally.kept)
    tally_restored_gray(x, y, g);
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
// status and message, wherever the memory that they ask for can be had. They walk fewer
// neighbourhoods than the plain restoration, so that where the sets of a walk cannot grow
// they may succeed where it fails; a restoration that fails leaves the plain one's picture
// and message.
//
// The phases. Owners: the owner of a pixel is the highest triangle whose walk reaches it,
// whose visit is the last; an owner word per pixel holds it (0: none). Pixels: each owner
// computes the pixels that it owns (restore_node): those that can be certified from the
// samples of the first rings round its triangle, without its walk (see "Pixels restored from
// the samples round their triangle"), the others from its walk, replaying a tie of distances
// with a second walk over the triangle (restore_walked_pixels). Gaps: the pixels without an
// owner (restore_unreached_pixels). A whole restoration (Restore_Picture, restore_all) does
// all three. A restoration from the last one (restore_picture_again, the batch run's
// statistics rows and its final restoration) keeps the last one's owners, values, visit counts
// and certificates, and reads only the entries that the store logged since (find_changes):
// the triangles replaced since give up their visits and open the pixels they owned
// (lose_replaced_triangles); an open pixel that unchanged triangles still visit awaits those
// visits (await_visits); the certified pixels that a sample placed since lies as near as
// their farthest chosen sample are found from the reach bounds (find_new_neighbours); the
// triangles made since, from the highest index down, claim the pixels they reach and restore
// those whose owner is then known (claim_and_restore); the unchanged triangles that reach a
// pixel still awaiting visits are found round it (settle_awaiting_pixels); the nodes whose
// certified pixels took a ring that changed, or whose walks may now differ, are found by
// their distance from the changes (find_stale_nodes) and restored whole; the other pixels
// that changed owner or came near a new sample are restored by their owner, without its walk
// where they can be certified (restore_pixels_of); then the gaps. Where a count of visits
// does not add up or memory runs short, the owners are found anew by a whole restoration.

// Epochs, generations and marks (vor.h). An epoch of the store ends when what it holds is
// replaced whole or a sample changes in place (Init_DB, Reset_DB, Load_DB, Update_Grays, a
// sample rewritten): nothing of a restoration of an earlier epoch holds, and the restoration
// key, which also holds the settings and the geometry, no longer matches. A generation is the
// time between two restorations; each restoration ends one. In a generation the store marks
// every entry it writes, replaced (its index came to hold another entry) or relinked (a node's
// links changed), in the entry's `changed`; while a restoration may start from the last one the
// store also logs each entry at its first mark, with the creators it had, so that the
// restoration reads only the entries marked. Samples are only added within an epoch.
//
// The rule that everything here rests on: every write to a diagram entry or link (type, place,
// creators, neighbours) goes through the store's marking operations (Init_VD_Entry,
// Copy_VD_Entry, Clear_VD_Entry, Update_Neighbours, or mark_entry_replaced before any other
// write to the entry, mark_entry_relinked at the latest after a write to its links; the links
// to edge points, which no restoration reads, are free), and every change to a sample already
// taken starts an epoch. A write that does not leaves the next
// batch restoration reusing stale pixels, which only the equivalence test would notice.
//
// The restoration's own state, none of it in the store: `last` (owner words, visit counts,
// certificates, the counts of pixels without an owner, the key of the last restoration),
// walk_rings, node_rings and entry_flags by VD index, far_nodes, the gaps of the last
// restoration, the cache of the nodes' stars, and the changed pixels of the restoration in
// hand.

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

// A pixel's visits by the triangles' walks are counted up to VISITS_MANY, which stands for
// that many or more.
constexpr uint8_t VISITS_MANY = 0xff;

// Side, in pixels, of the blocks and of the areas over which the squared distances of the
// certified pixels' farthest chosen samples are bounded, for the search of the pixels that a
// new sample comes near.
constexpr int REACH_BLOCK = 8;
constexpr int REACH_AREA = 64;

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
  // The certificates, made only once a restoration from the last one is to follow: per pixel
  // the triangles' visits and the squared distance of its farthest chosen
  // sample to the nearest float (0 for none), with the largest bound of those of each block
  // and of each area (reach_code), and a count of the visits still awaited while the owners
  // are found anew.
  std::unique_ptr<uint8_t[]> visits, awaited;
  std::unique_ptr<float[]> reach;
  std::unique_ptr<uint16_t[]> block_reach, area_reach;
  std::unique_ptr<uint8_t[]> loose_blocks, loose_areas;  // bounds that may stand too high
  size_t certificate_pixels = 0;  // the pixels they were made for, 0 when there are none
  boolean done = FALSE;           // key, generation, status and message describe the last one
  boolean owners_kept = FALSE;    // its owners, visits, certificates and walk_rings are kept
  restoration_key key;
  int generation = 0;
  int samples = 0;                // NEXT_SP at its end
  int entries = 0;                // the entries of its diagram, NEXT_VD - 1 at its end
  int status = VOR_OK;
  char message[VOR_ERRMSG_SIZE] = "";
} last;

static restoration_key current_key(void)
{
  return {vd_epoch, RESTORATION_METHOD, IPNUM, SET_SIZE, PICTURE_SIZE_X, PICTURE_SIZE_Y,
          pic_minsx, pic_maxsx, pic_minsy, pic_maxsy, INFINITE};
}

// The restoration's own record of each diagram entry, by VD index: the rings that the entry's
// last nearest-sample walk took; what the pixels it owns need (node_rings): the most rings
// that its certified pixels need, the neighbour slots whose nodes gave a certified pixel a
// sample of the first ring (NODE_SLOT(i)), and NODE_WALKED when it owns a pixel restored
// from its walk; and flags of the restoration in hand, all clear between restorations (the
// entries flagged are listed in `flagged`).
constexpr uint8_t NODE_RINGS = 0x0f;
constexpr uint8_t NODE_WALKED = 0x80;
constexpr uint8_t NODE_SLOT(int i)
{
  return static_cast<uint8_t>(0x08 << i);
}
static std::vector<uint8_t> walk_rings;
static std::vector<uint8_t> node_rings;
static std::vector<uint8_t> entry_flags;
static std::vector<int> flagged;

// The owners of the restoration in hand, null outside one; whether it keeps certificates.
static unsigned char *owners = nullptr;
static size_t owner_bytes = OWNER_BYTES_LARGE;
static boolean certifying = FALSE;

static size_t pixel_count(void)
{
  return (size_t)PICTURE_SIZE_X * (size_t)PICTURE_SIZE_Y;
}

// The blocks of `side` pixels that cover a side of the buffers; counted without adding to the
// side, which may be as large as an int holds.
static int blocks_across(int pixels, int side = GAP_BLOCK)
{
  return (pixels - 1) / side + 1;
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

// One visit more, or one fewer, to a pixel by a triangle's walk. A count that reached
// VISITS_MANY stays there; FALSE when a visit is taken from a pixel that has none left, which
// the counts of a whole restoration and of the insertions since never give.
static void add_visit(int i, int j)
{
  uint8_t &v = last.visits[pixel_index(i, j)];
  if (v != VISITS_MANY)
    v++;
}

static boolean take_visit(int i, int j)
{
  uint8_t &v = last.visits[pixel_index(i, j)];
  if (v == 0)
    return FALSE;
  if (v != VISITS_MANY)
    v--;
  return TRUE;
}

// The next float above a positive finite one: its bits are the next integer's.
static float float_above(float f)
{
  uint32_t bits;
  std::memcpy(&bits, &f, sizeof bits);
  bits++;
  std::memcpy(&f, &bits, sizeof f);
  return f;
}

// A squared distance as the upper half of a float, rounded up, so that the code of a distance
// never stands for less; codes compare as the distances do, and 0 stands for none.
static uint16_t reach_code(double d)
{
  float f = static_cast<float>(d);
  if (static_cast<double>(f) < d)
    f = float_above(f);
  uint32_t bits;
  std::memcpy(&bits, &f, sizeof bits);
  uint32_t code = bits >> 16;
  if ((bits & 0xffff) != 0)
    code++;
  return static_cast<uint16_t>(code);
}

// A bound of the squared distance that a pixel's reach was rounded from.
static double reach_bound(float reach)
{
  return static_cast<double>(float_above(reach));
}

static double reach_of_code(uint16_t code)
{
  const uint32_t bits = uint32_t(code) << 16;
  float f;
  std::memcpy(&f, &bits, sizeof f);
  return static_cast<double>(f);
}

static size_t reach_blocks(void)
{
  return (size_t)blocks_across(PICTURE_SIZE_X, REACH_BLOCK) *
         (size_t)blocks_across(PICTURE_SIZE_Y, REACH_BLOCK);
}

static size_t reach_areas(void)
{
  return (size_t)blocks_across(PICTURE_SIZE_X, REACH_AREA) *
         (size_t)blocks_across(PICTURE_SIZE_Y, REACH_AREA);
}

// The index of block (bi, bj), and of area (ai, aj), column by column.
static size_t reach_block_at(int bi, int bj)
{
  return (size_t)bi * (size_t)blocks_across(PICTURE_SIZE_Y, REACH_BLOCK) + (size_t)bj;
}

static size_t reach_area_at(int ai, int aj)
{
  return (size_t)ai * (size_t)blocks_across(PICTURE_SIZE_Y, REACH_AREA) + (size_t)aj;
}

// The block, and the area, of pixel (i, j).
static size_t reach_block_index(int i, int j)
{
  return reach_block_at(i / REACH_BLOCK, j / REACH_BLOCK);
}

static size_t reach_area_index(int i, int j)
{
  return reach_area_at(i / REACH_AREA, j / REACH_AREA);
}

// The bounds of the block and of the area of pixel (i, j) may stand above what their pixels
// need.
static void loosen_bounds(int i, int j)
{
  last.loose_blocks[reach_block_index(i, j)] = 1;
  last.loose_areas[reach_area_index(i, j)] = 1;
}

// Notes that a pixel restored by the restoration in hand has no certificate: it was restored
// from its owner's walk, or is a gap.
static void note_walked_pixel(int i, int j)
{
  if (!certifying)
    return;
  const size_t k = pixel_index(i, j);
  if (last.reach[k] != 0.0f)
    loosen_bounds(i, j);
  last.reach[k] = 0.0f;
}

// Notes that a pixel restored by the restoration in hand is certified, its farthest chosen
// sample at squared distance `reach`.
static void note_pixel(int i, int j, double reach)
{
  if (!certifying)
    return;
  const size_t k = pixel_index(i, j);
  const float before = last.reach[k];
  last.reach[k] = static_cast<float>(reach);
  if (before != 0.0f && last.reach[k] < before)
    loosen_bounds(i, j);
  const uint16_t code = reach_code(reach_bound(last.reach[k]));
  uint16_t &block = last.block_reach[reach_block_index(i, j)];
  block = std::max(block, code);
  uint16_t &area = last.area_reach[reach_area_index(i, j)];
  area = std::max(area, code);
}

namespace {
// The pixels that a restoration fills: the picture's screen rectangle, within the buffers.
struct pixel_range {
  int first_col, last_col, top_row, bottom_row;
};

struct pixel_at {
  int i, j;
};

// Marks of a walk over entries, by index: a slot counts only when it holds the current tag,
// so that clearing is taking a new tag.
struct index_marks {
  std::vector<uint32_t> tags;
  uint32_t tag = 0;
  // A fresh mark for up to `size` indices.
  void start(size_t size)
  {
    if (tags.size() < size)
      tags.resize(size, 0);
    if (++tag == 0) {
      std::fill(tags.begin(), tags.end(), 0);
      tag = 1;
    }
  }
  bool holds(int i) const { return tags[static_cast<size_t>(i)] == tag; }
  void add(int i) { tags[static_cast<size_t>(i)] = tag; }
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
// each in `held`, and listed): those whose owner was replaced (`open`), those of them that
// triangles which did not change still reach (`waiting`, for their owner to be known), and of
// those the ones whose visits are still awaited (`awaiting`); the certified pixels that a
// sample placed since lies near (`near`, listed apart); and all of them (`touched`).
struct changed_pixels {
  pixel_bits held, open, awaiting, waiting, near, touched;
  std::vector<pixel_at> list, near_list;
  std::vector<uint32_t> opened_by;  // the owner replaced of each open pixel, which the list starts with
  size_t awaited = 0;  // the pixels awaiting a count of visits
  boolean allocate(void)
  {
    return held.allocate() && open.allocate() && awaiting.allocate() && waiting.allocate() &&
                   near.allocate() && touched.allocate()
               ? TRUE
               : FALSE;
  }
  void add_near(int i, int j)
  {
    if (near.holds(i, j))
      return;
    near_list.push_back({i, j});
    near.add(i, j);
    touched.add(i, j);
  }
  void add(int i, int j)
  {
    if (held.holds(i, j))
      return;
    list.push_back({i, j});
    held.add(i, j);
    touched.add(i, j);
  }
  // Clears the bits and gives back the list's room, which a restoration after many changes
  // can have made large.
  void clear(void)
  {
    for (const pixel_at &p : list) {
      held.remove(p.i, p.j);
      open.remove(p.i, p.j);
      awaiting.remove(p.i, p.j);
      waiting.remove(p.i, p.j);
      touched.remove(p.i, p.j);
    }
    std::vector<pixel_at>().swap(list);
    std::vector<uint32_t>().swap(opened_by);
    for (const pixel_at &p : near_list) {
      near.remove(p.i, p.j);
      touched.remove(p.i, p.j);
    }
    std::vector<pixel_at>().swap(near_list);
    awaited = 0;
  }
};

changed_pixels changes;

// Clears the restoration's marks of entries and pixels.
void forget_marks(void)
{
  for (int n : flagged)
    entry_flags[n] = 0;
  std::vector<int>().swap(flagged);
  changes.clear();
}

// What one restoration allocates, released on every way out of it; its marks cleared.
struct restoration_guard {
  Set *nearest = nullptr;
  ~restoration_guard()
  {
    Free_Set(CS);
    CS = nullptr;
    Free_Set(nearest);
    owners = nullptr;
    certifying = FALSE;
    forget_marks();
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
constexpr uint8_t ENTRY_TESTED = 0x10;  // the search for the triangles that reach open pixels met it
constexpr uint8_t ENTRY_WALKED = 0x20;  // that search walked its triangle
constexpr uint8_t ENTRY_RESTORE = 0x40; // its pixels are to be restored
constexpr uint8_t ENTRY_SEEN = 0x80;    // that search met it first from the pixels' neighbours

// The nodes whose pixels a change two links away or more can change: those owning certified
// pixels that need more than the first ring round the triangle, and those owning pixels
// restored from a walk. The last restoration left the first far_settled of them in ascending
// order, and far_rings, the most rings up to FAR_RINGS_SOUGHT that one of those needs; the
// nodes restored since follow them. Those that need more, far_wide, are looked at one by one.
static std::vector<int> far_nodes;
static size_t far_settled = 0;
static int far_rings = 0;
static std::vector<int> far_wide;
constexpr int FAR_RINGS_SOUGHT = 4;

// The rings that every walk of a restoration takes: the depth its first walk starts with, as
// find_closest_samples starts.
static int rings_every_walk_takes(void)
{
  return (IPNUM + 1 + 2) / 3 + 1;
}

// The rings that the certificates take at most: as many as every walk takes, and as the node
// records can count.
static int rings_counted(void)
{
  return std::max(0, std::min(rings_every_walk_takes(), int(NODE_RINGS)));
}

static void flag_entry(int n, uint8_t flag)
{
  if (entry_flags[n] == 0)
    flagged.push_back(n);
  entry_flags[n] |= flag;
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

// Marks node n to have its pixels restored, listing it once.
static void to_restore(int n, std::vector<int> &nodes)
{
  if (entry_flags[n] & ENTRY_RESTORE)
    return;
  flag_entry(n, ENTRY_RESTORE);
  nodes.push_back(n);
}

// ---- Which triangles the insertions since the last restoration can have changed ----

// The entries met by a walk over the links of the restoration in hand: the rings round a
// triangle (start_rings, take_ring) or those that change_within looks at, never both at once.
static index_marks entries_met;

// The rings of change_within.
static std::vector<int> within_ring, within_next;

// Moves within_ring out by a link: the nodes linked to it that were not met yet.
static void take_next_ring(int vdsize)
{
  within_next.clear();
  for (int n : within_ring)
    for (int i = 1; i <= 3; i++) {
      const int m = VD[n].nv[i];
      if (is_node(m, vdsize) && !entries_met.holds(m)) {
        entries_met.add(m);
        within_next.push_back(m);
      }
    }
  within_ring.swap(within_next);
}

// Whether a marked node lies within `rings` of node w, counted as a walk reads them: a
// replaced node at its own distance (its place and creators), a relinked one a link farther
// (its links). When none does, a walk from w of `rings` rings goes as it went, ring for ring,
// and collects the same samples in the same order. The links run both ways between the
// nodes near a change, so the rings around w are those that reach w.
static boolean change_within(int w, int rings, int vdsize)
{
  entries_met.start(static_cast<size_t>(NEXT_VD));
  entries_met.add(w);
  within_ring.assign(1, w);
  for (int h = 0; h <= rings && !within_ring.empty(); h++) {
    for (int n : within_ring)
      if (marked_since(n) && h + (replaced_since(n) ? 0 : 1) <= rings)
        return TRUE;
    take_next_ring(vdsize);
  }
  return FALSE;
}

// The rings within which a change can change a pixel of node n: those its certified pixels
// need, and those of its walk when it owns a pixel restored from it.
static int rings_watched(int n)
{
  const int certified = node_rings[n] & NODE_RINGS;
  return (node_rings[n] & NODE_WALKED) ? std::max(certified, int(walk_rings[n])) : certified;
}

// Whether a certified pixel of relinked node n that needs its first ring may have lost a
// sample: the node in a slot that gave one was replaced. (A slot that comes to hold another
// node comes to hold one made since.)
static boolean first_ring_lost(int n)
{
  for (int i = 1; i <= 3; i++)
    if ((node_rings[n] & NODE_SLOT(i)) && replaced_since(VD[n].nv[i]))
      return TRUE;
  return FALSE;
}

// Whether node w is one of the far nodes that the last restoration left.
static boolean settled_far_node(int w)
{
  const auto end = far_nodes.begin() + static_cast<std::ptrdiff_t>(far_settled);
  return std::binary_search(far_nodes.begin(), end, w) ? TRUE : FALSE;
}

// The far nodes that did not change and have a marked node within the rings they need, counted
// as a walk from them reads the rings (change_within). For those that need up to
// FAR_RINGS_SOUGHT rings they are found from the marked nodes out, a replaced one at its own
// distance, a relinked one a link farther, as far as far_rings: the links run both ways, so
// that the rings round a marked node reach the nodes whose rings reach it, and each node is met
// once, at its least distance from a change. The wider ones are looked at alone.
static void find_stale_far_nodes(const VorChange *log, int count, int vdsize,
                                 std::vector<int> &stale)
{
  entries_met.start(static_cast<size_t>(NEXT_VD));
  std::vector<int> relinked;
  within_ring.clear();
  for (int k = 0; k < count && far_rings > 0; k++) {
    const int n = log[k].entry;
    if (!is_node(n, vdsize) || !marked_since(n) || entries_met.holds(n))
      continue;
    entries_met.add(n);
    (replaced_since(n) ? within_ring : relinked).push_back(n);
  }
  for (int h = 0; h <= far_rings; h++) {
    if (h == 1)
      within_ring.insert(within_ring.end(), relinked.begin(), relinked.end());
    if (within_ring.empty())
      break;
    for (int n : within_ring)
      if (h <= rings_watched(n) && rings_watched(n) <= FAR_RINGS_SOUGHT && !replaced_since(n) &&
          settled_far_node(n))
        stale.push_back(n);
    if (h == far_rings)
      break;
    take_next_ring(vdsize);
  }
  for (int w : far_wide)
    if (is_node(w, vdsize) && !replaced_since(w) && change_within(w, rings_watched(w), vdsize))
      stale.push_back(w);
}

// The nodes that did not change whose pixels may have. A change can reach a pixel only within
// the rings that it needs: its owner itself when no ring round the triangle is needed, never
// when it did not change; the first ring when the owner was relinked and a node that gave a
// sample is another; the farther rings and the walks, node by node. FALSE when the links of a
// changed node do not run both ways, which the rings take for granted.
static boolean find_stale_nodes(const VorChange *log, int count, int vdsize,
                                std::vector<int> &nodes)
{
  for (int k = 0; k < count; k++) {
    const int n = log[k].entry;
    if (!is_node(n, vdsize))
      continue;
    if (!linked_back(n, vdsize))
      return FALSE;
    if (n >= 5 && !replaced_since(n) && first_ring_lost(n))
      to_restore(n, nodes);
  }
  std::vector<int> stale;
  find_stale_far_nodes(log, count, vdsize, stale);
  std::sort(stale.begin(), stale.end());
  for (int w : stale)
    to_restore(w, nodes);
  return TRUE;
}

// Keeps in far_nodes the nodes whose pixels need two rings or more.
static void settle_far_nodes(int vdsize)
{
  std::sort(far_nodes.begin(), far_nodes.end());
  far_nodes.erase(std::unique(far_nodes.begin(), far_nodes.end()), far_nodes.end());
  far_nodes.erase(std::remove_if(far_nodes.begin(), far_nodes.end(),
                                 [vdsize](int n) {
                                   return !is_node(n, vdsize) || rings_watched(n) < 2;
                                 }),
                  far_nodes.end());
  far_settled = far_nodes.size();
  far_rings = 0;
  far_wide.clear();
  for (int n : far_nodes) {
    const int rings = rings_watched(n);
    if (rings > FAR_RINGS_SOUGHT)
      far_wide.push_back(n);
    else
      far_rings = std::max(far_rings, rings);
  }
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
// that did not change since the last restoration (-1: not known); `rings`, those that the
// walk which restored the pixel took.
struct gap_pixel {
  int i, j;
  int known;
  int filler;
  boolean decided;
  int rings;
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
            gaps.push_back({i, j, -1, 0, FALSE, 0});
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
    note_walked_pixel(g.i, g.j);  // a gap keeps no certificate
    if (!g.decided)
      g.filler = g.known > 0 ? g.known : 0;
    const gap_pixel *was = made != nullptr ? gap_at(last_gaps, g.i, g.j) : nullptr;
    if (was != nullptr && g.known > 0 && g.filler == g.known && was->filler == g.filler &&
        !change_within(g.filler, was->rings, vdsize)) {
      g.rings = was->rings;
      continue;  // the same triangle, whose walk collects what it collected
    }
    if (g.filler == 0) {
      restore_from_nearest_sample(g.i, g.j);
      continue;
    }
    if (find_closest_samples(g.filler, IPNUM + 1, CS, &g.rings) != VOR_OK)
      return VOR_ERROR;
    double gray;
    Restore_Pixel(g.i, g.j, TRUE, CS, &gray);
  }
  last_gaps.swap(gaps);
  return VOR_OK;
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
// reaches, so that the last one keeps them; 0 for the pixels that none reaches. With the
// certificates it counts the visits too.
static void claim_all_pixels(int vdsize, const pixel_range &r)
{
  clear_owners(r);
  if (certifying)
    std::fill(last.visits.get(), last.visits.get() + pixel_count(), 0);
  for (int n = 5; n <= vdsize; n++) {
    triangle_walk w;
    if (VD[n].type != VD_NODE || start_triangle_walk(&w, n) != VOR_OK)
      continue;
    int x, y;
    while (next_triangle_pixel(&w, &x, &y)) {
      set_owner(x, y, static_cast<uint32_t>(n));
      if (certifying)
        add_visit(x, y);
    }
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

// Whether a triangle's box, grown by `margin` columns and rows, holds a pixel of `bits`.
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

// The visits of a triangle that did not change to the pixels whose owner was replaced and
// that await visits: it may own them, and their visits awaited are fewer. The walk keeps
// within a column and a row of the box of its corners, so only the pixels there are asked.
static void meet_open_pixels(int n, const pixel_range &r)
{
  pixel_range corners, box;
  triangle_walk w;
  flag_entry(n, ENTRY_WALKED);
  if (!corner_box(VD[n].cp[1], VD[n].cp[2], VD[n].cp[3], &corners) ||
      !grown_box(corners, 1, r, &box) || !near_pixel_of(changes.awaiting, box, 0, r) ||
      start_triangle_walk(&w, n) != VOR_OK)
    return;
  for (int x = box.first_col; x <= box.last_col; x++) {
    if (!changes.awaiting.holds_any(pixel_index(x, box.top_row), pixel_index(x, box.bottom_row)))
      continue;
    for (int y = box.top_row; y <= box.bottom_row; y++) {
      if (!changes.awaiting.holds(x, y))
        continue;
      const int visits = walk_visits(&w, x, y);
      if (visits == 0)
        continue;
      if (owner_of(x, y) < static_cast<uint32_t>(n))
        change_owner(x, y, static_cast<uint32_t>(n));
      uint8_t &awaited = last.awaited[pixel_index(x, y)];
      if (awaited == VISITS_MANY)
        continue;
      awaited = static_cast<uint8_t>(awaited - visits);
      if (awaited == 0) {
        changes.awaiting.remove(x, y);
        changes.awaited--;
      }
    }
  }
}

// Goes out over the links from the nodes listed, through the triangles near a pixel awaiting
// visits (by `margin` of their boxes), meeting those that did not change, as long as visits
// are awaited or, with `all_near`, as long as triangles near are left. A node goes out once
// for each `seen` flag.
static void meet_near_triangles(std::vector<int> &near, uint8_t seen, int margin, int vdsize,
                                boolean all_near, const pixel_range &r)
{
  for (size_t k = 0; k < near.size() && (changes.awaited > 0 || all_near); k++) {
    const int n = near[k];
    pixel_range box;
    if (!corner_box(VD[n].cp[1], VD[n].cp[2], VD[n].cp[3], &box) ||
        !near_pixel_of(changes.awaiting, box, margin, r))
      continue;
    if (!replaced_since(n) && !(entry_flags[n] & ENTRY_WALKED))
      meet_open_pixels(n, r);
    for (int i = 1; i <= 3; i++) {
      const int m = VD[n].nv[i];
      if (m >= 5 && is_node(m, vdsize) && !(entry_flags[m] & seen)) {
        flag_entry(m, seen);
        near.push_back(m);
      }
    }
  }
}

// The margin of the search that starts from the owners of the pixels round a pixel awaiting
// visits: such an owner reaches a pixel next to it, so lies within a pixel and a half of that
// one, and the triangles between it and one that reaches the pixel lie within three pixels of
// the pixel; four columns and rows round their boxes hold it.
constexpr int AROUND_MARGIN = 4;

// Whether a pixel awaits visits whose count ran over: as many as there are.
static boolean awaits_uncounted_visits(void)
{
  for (size_t k = 0; k < changes.opened_by.size(); k++) {
    const pixel_at &p = changes.list[k];
    if (changes.awaiting.holds(p.i, p.j) && last.awaited[pixel_index(p.i, p.j)] == VISITS_MANY)
      return TRUE;
  }
  return FALSE;
}

// Finds the triangles that did not change and reach a pixel awaiting their visits. Such a
// triangle, and the owner of a pixel next to it, lie near the pixel, and so do the triangles
// crossed by a line between them, which are linked one to the next: so the search goes out from
// the owners round each such pixel over the links, through the triangles near such a pixel.
// Should visits still be awaited or a pixel have no owner round it, it goes out from all the
// nodes of the change log: a triangle made since lies within a pixel and a half of every such
// pixel (its area covers that of the pixel's owner of before), and the triangles between it
// and one that reaches the pixel lie as near. It stops when every visit has been met or no
// triangle is left near; a pixel whose count ran over awaits visits until none is left near,
// so that the search then goes out from the nodes of the log alone, to every triangle near.
static void find_awaited_visits(const VorChange *log, int count, int vdsize,
                                const pixel_range &r)
{
  // Whether the search goes out from all the nodes of the change log, to every triangle near.
  boolean everywhere = awaits_uncounted_visits();
  std::vector<int> near;
  // First from the pixels' own owners, triangles made since that reach them.
  for (size_t k = 0; k < changes.opened_by.size(); k++) {
    const pixel_at &p = changes.list[k];
    const int o = static_cast<int>(owner_of(p.i, p.j));
    if (changes.awaiting.holds(p.i, p.j) && o >= 5 && !(entry_flags[o] & ENTRY_TESTED)) {
      flag_entry(o, ENTRY_TESTED);
      near.push_back(o);
    }
  }
  meet_near_triangles(near, ENTRY_TESTED, REACH_MARGIN, vdsize, everywhere, r);
  near.clear();
  for (size_t k = 0; k < changes.opened_by.size() && changes.awaited > 0 && !everywhere; k++) {
    const pixel_at &p = changes.list[k];
    if (!changes.awaiting.holds(p.i, p.j))
      continue;
    boolean owned_round = FALSE;
    for (int i = std::max(p.i - 1, r.first_col); i <= std::min(p.i + 1, r.last_col); i++)
      for (int j = std::max(p.j - 1, r.top_row); j <= std::min(p.j + 1, r.bottom_row); j++) {
        const int o = static_cast<int>(owner_of(i, j));
        if (o < 5 || !is_node(o, vdsize))
          continue;
        owned_round = TRUE;
        if (!(entry_flags[o] & ENTRY_SEEN)) {
          flag_entry(o, ENTRY_SEEN);
          near.push_back(o);
        }
      }
    if (!owned_round)
      everywhere = TRUE;
  }
  meet_near_triangles(near, ENTRY_SEEN, AROUND_MARGIN, vdsize, FALSE, r);
  if (changes.awaited == 0 && !everywhere)
    return;
  near.clear();
  for (int k = 0; k < count; k++) {
    const int n = log[k].entry;
    if (n >= 5 && is_node(n, vdsize) && !(entry_flags[n] & ENTRY_TESTED)) {
      flag_entry(n, ENTRY_TESTED);
      near.push_back(n);
    }
  }
  meet_near_triangles(near, ENTRY_TESTED, REACH_MARGIN, vdsize, everywhere, r);
}

// ---- Samples placed near certified pixels ----

// The least squared distance from (x, y) to the pixel centres of columns i0 to i1 and rows
// j0 to j1; no pixel's Distance from the point comes out smaller, since each of its terms is
// at least the one here, and rounding keeps that order.
static double least_distance(double x, double y, int i0, int i1, int j0, int j1)
{
  const double dx = std::max({0.0, X_stow(i0) - x, x - X_stow(i1)});
  const double dy = std::max({0.0, Y_stow(j1) - y, y - Y_stow(j0)});  // rows grow downward
  return dx * dx + dy * dy;
}

// The pixels of the range whose centres may lie within squared distance `reach` of (x, y):
// the box of the columns and rows that the transforms give the square round it, a column and
// a row wider on each side for their rounding.
static pixel_range reach_box(double x, double y, double reach, const pixel_range &r)
{
  const double d = std::sqrt(reach);
  const double x0 = std::max(x - d, WIN_MIN_X), x1 = std::min(x + d, WIN_MAX_X);
  const double y0 = std::max(y - d, WIN_MIN_Y), y1 = std::min(y + d, WIN_MAX_Y);
  return {std::max(X_wtos(x0) - 1, r.first_col), std::min(X_wtos(x1) + 1, r.last_col),
          std::max(Y_wtos(y1) - 1, r.top_row), std::min(Y_wtos(y0) + 1, r.bottom_row)};
}

// The pixels of block or area (bi, bj) of `side` pixels within the range.
static pixel_range block_pixels(int bi, int bj, int side, const pixel_range &r)
{
  return {std::max(bi * side, r.first_col), std::min(bi * side + side - 1, r.last_col),
          std::max(bj * side, r.top_row), std::min(bj * side + side - 1, r.bottom_row)};
}

// Makes the bound of a block that may stand above what its pixels need exact again, and that
// of an area the largest of its blocks' again.
static uint16_t tight_block_bound(int bi, int bj, const pixel_range &r)
{
  const size_t b = reach_block_at(bi, bj);
  if (last.loose_blocks[b]) {
    const pixel_range px = block_pixels(bi, bj, REACH_BLOCK, r);
    uint16_t bound = 0;
    for (int i = px.first_col; i <= px.last_col; i++)
      for (int j = px.top_row; j <= px.bottom_row; j++) {
        const float reach = last.reach[pixel_index(i, j)];
        if (reach != 0.0f)
          bound = std::max(bound, reach_code(reach_bound(reach)));
      }
    if (bound < last.block_reach[b])
      last.loose_areas[reach_area_index(bi * REACH_BLOCK, bj * REACH_BLOCK)] = 1;
    last.block_reach[b] = bound;
    last.loose_blocks[b] = 0;
  }
  return last.block_reach[b];
}

static uint16_t tight_area_bound(int ai, int aj, const pixel_range &r)
{
  const size_t a = reach_area_at(ai, aj);
  if (last.loose_areas[a]) {
    const pixel_range px = block_pixels(ai, aj, REACH_AREA, r);
    uint16_t bound = 0;
    for (int bi = px.first_col / REACH_BLOCK; bi <= px.last_col / REACH_BLOCK; bi++)
      for (int bj = px.top_row / REACH_BLOCK; bj <= px.bottom_row / REACH_BLOCK; bj++)
        bound = std::max(bound, last.block_reach[reach_block_at(bi, bj)]);
    last.area_reach[a] = bound;
    last.loose_areas[a] = 0;
  }
  return last.area_reach[a];
}

// Looks at the certified pixels of the box within a block for a sample as near as their
// farthest chosen sample: they are no longer the pixels' nearest samples of all.
static void search_pixels(const Point &s, const pixel_range &box)
{
  for (int i = box.first_col; i <= box.last_col; i++) {
    const double dx = s.x - X_stow(i);
    for (int j = box.top_row; j <= box.bottom_row; j++) {
      const float reach = last.reach[pixel_index(i, j)];
      if (reach == 0.0f)
        continue;
      const double dy = s.y - Y_stow(j);
      if (dx * dx + dy * dy > reach_bound(reach))
        continue;
      changes.add_near(i, j);
    }
  }
}

// The certified pixels that a sample placed since the last restoration lies as near as the
// farthest of their chosen samples go to changes.near. Each sample looks only into the areas
// whose bound it comes within, there into the blocks within that bound of it, and there at the
// pixels within the block's bound.
static void find_new_neighbours(int first_sample, const pixel_range &r)
{
  // The areas' pixels and the corners of their centres, found once.
  struct area_box {
    int ai, aj;
    pixel_range pixels;
    double x0, x1, y0, y1;
  };
  std::vector<area_box> areas;
  for (int ai = r.first_col / REACH_AREA; ai <= r.last_col / REACH_AREA; ai++)
    for (int aj = r.top_row / REACH_AREA; aj <= r.bottom_row / REACH_AREA; aj++) {
      const pixel_range px = block_pixels(ai, aj, REACH_AREA, r);
      areas.push_back({ai, aj, px, X_stow(px.first_col), X_stow(px.last_col),
                       Y_stow(px.bottom_row), Y_stow(px.top_row)});
    }
  for (int s = first_sample; s < NEXT_SP; s++) {
    Point at;
    Set_Point(&at, SP[s].x, SP[s].y);
    for (const area_box &a : areas) {
      const uint16_t code = last.area_reach[reach_area_at(a.ai, a.aj)];
      if (code == 0)
        continue;
      // As least_distance finds it, from the corners found once.
      const double dx = std::max({0.0, a.x0 - at.x, at.x - a.x1});
      const double dy = std::max({0.0, a.y0 - at.y, at.y - a.y1});
      if (dx * dx + dy * dy > reach_of_code(code))
        continue;
      const pixel_range &area = a.pixels;
      const double area_reach = reach_of_code(tight_area_bound(a.ai, a.aj, r));
      if (area_reach == 0.0 || least_distance(at.x, at.y, area.first_col, area.last_col,
                                              area.top_row, area.bottom_row) > area_reach)
        continue;
      const pixel_range near = reach_box(at.x, at.y, area_reach, area);
      for (int bi = near.first_col / REACH_BLOCK; bi <= near.last_col / REACH_BLOCK; bi++)
        for (int bj = near.top_row / REACH_BLOCK; bj <= near.bottom_row / REACH_BLOCK; bj++) {
          const pixel_range block = block_pixels(bi, bj, REACH_BLOCK, area);
          const double block_reach = reach_of_code(tight_block_bound(bi, bj, r));
          if (block_reach == 0.0 || least_distance(at.x, at.y, block.first_col, block.last_col,
                                                   block.top_row, block.bottom_row) > block_reach)
            continue;
          search_pixels(at, reach_box(at.x, at.y, block_reach, block));
        }
    }
  }
}

// ---- Pixels restored from the samples round their triangle ----
//
// A pixel's value depends only on the IPNUM + 1 samples of the walk's set nearest its centre,
// nearest first, when no two of them and the next one lie at the same distance: the order
// that earlier visits left in the set decides nothing then. When besides no other sample of
// the store lies as near as the farthest of them, they are the pixel's nearest samples of all,
// and the walk holds them as soon as it has taken the ring of the nodes that give them, which
// it always takes when the ring is one of its first ones. Whether the store holds a nearer
// sample the Delaunay triangulation tells alone: of a point's nearest samples in order, each
// is linked by a side to one of those before it, so when every sample linked to one of the
// chosen ones lies farther than the farthest of them, every other sample does. Such a pixel
// is certified: it is restored from the creators of the first rings round its triangle, with
// no walk, and keeps its value as long as its owner, those rings and the store within that
// distance stay as they are. The neighbours must lie farther by a margin that no rounding of
// the diagram's construction or of the distances reaches.
constexpr double CERTIFICATE_MARGIN = 1e-6;

namespace {
// A sample among the creators of the first rings round a triangle: the ring whose node first
// gave it, and that node, from which the sample's neighbours are found.
struct candidate {
  int sample;
  int ring;
  int node;
};

// The samples linked to one sample by a side, as far as the restoration in hand found them:
// where they start in star_samples and how many they are, -1 when the links do not go round
// the sample as a triangulation's do. A slot of the table counts when it holds the table's tag.
struct star {
  int sample;
  int first;
  int count;
  uint32_t tag;
};
}  // namespace

// The rings round the triangle in hand: its nodes ring by ring (entry 0 and the nodes at
// infinity among them, as a walk takes them), where the newest ring starts, the rings taken,
// the creators met, each once, and how many of them the rings up to each one gave.
static std::vector<int> ring_nodes;
static size_t newest_ring = 0;
static int rings_taken = 0;
static std::vector<candidate> candidates;
static std::vector<size_t> ring_ends;
static index_marks samples_met, samples_chosen;

// The stars found by the restoration in hand, by sample in a table of STAR_SLOTS slots, a
// later star taking the slot of an earlier one; their samples, which start afresh when they
// outgrow STAR_ROOM.
constexpr size_t STAR_SLOTS = 1 << 14;
constexpr size_t STAR_ROOM = 1 << 16;
static std::vector<star> stars;
static uint32_t stars_tag = 0;
static std::vector<int> star_samples;

// Forgets every star: the diagram may have changed since they were found.
static void forget_stars(void)
{
  if (stars.size() != STAR_SLOTS)
    stars.assign(STAR_SLOTS, star{0, 0, 0, 0});
  if (++stars_tag == 0) {
    std::fill(stars.begin(), stars.end(), star{0, 0, 0, 0});
    stars_tag = 1;
  }
  star_samples.clear();
}

static void add_creators(int node, int ring)
{
  if (node < 5)
    return;
  for (int i = 1; i <= 3; i++) {
    const int c = VD[node].cp[i];
    if (c == 0 || samples_met.holds(c))
      continue;
    samples_met.add(c);
    candidates.push_back({c, ring, node});
  }
}

// Starts the rings round node n with ring 0, the node itself.
static void start_rings(int n)
{
  entries_met.start(static_cast<size_t>(NEXT_VD));
  samples_met.start(static_cast<size_t>(NEXT_SP));
  ring_nodes.assign(1, n);
  entries_met.add(n);
  newest_ring = 0;
  rings_taken = 0;
  candidates.clear();
  add_creators(n, 0);
  ring_ends.assign(1, candidates.size());
}

// Takes one ring more, as a walk's pass does: the neighbours of the newest ring not met yet.
static void take_ring(void)
{
  const size_t end = ring_nodes.size();
  for (size_t k = newest_ring; k < end; k++)
    for (int i = 1; i <= 3; i++) {
      const int m = VD[ring_nodes[k]].nv[i];
      if (entries_met.holds(m))
        continue;
      entries_met.add(m);
      ring_nodes.push_back(m);
    }
  newest_ring = end;
  rings_taken++;
  for (size_t k = end; k < ring_nodes.size(); k++)
    add_creators(ring_nodes[k], rings_taken);
  ring_ends.push_back(candidates.size());
}

static boolean has_creator(int node, int s)
{
  const VorNode &v = VD[node];
  return v.cp[1] == s || v.cp[2] == s || v.cp[3] == s ? TRUE : FALSE;
}

// The node beyond the side from v to a of node cur: the neighbour that also has both as
// creators; 0 when none has.
static int node_beyond(int cur, int v, int a)
{
  for (int i = 1; i <= 3; i++) {
    const int m = VD[cur].nv[i];
    if (m != 0 && m != cur && VD[m].type == VD_NODE && has_creator(m, v) && has_creator(m, a))
      return m;
  }
  return 0;
}

// Goes round sample v from node `from` across its side from v to a, adding the far corners
// met, until it comes back to `from` (TRUE in *closed) or meets a node at infinity. FALSE when
// the links break off or go round too long.
static boolean go_round(int v, int from, int a, boolean *closed)
{
  *closed = FALSE;
  int cur = from;
  for (int steps = 0; steps <= NEXT_VD; steps++) {
    const int m = node_beyond(cur, v, a);
    if (m == 0)
      return FALSE;
    if (m == from) {
      *closed = TRUE;
      return TRUE;
    }
    if (m <= 4)  // the side lies on the outer hull
      return TRUE;
    int c = 0;
    for (int i = 1; i <= 3; i++)
      if (VD[m].cp[i] != v && VD[m].cp[i] != a)
        c = VD[m].cp[i];
    if (c == 0)
      return FALSE;
    star_samples.push_back(c);
    cur = m;
    a = c;
  }
  return FALSE;
}

// The samples linked to v by a side, found round v from `node`, one of whose creators it is;
// its count is -1 when the links do not go round v as a triangulation's do (they close round
// every sample but the four outside the picture, which lie on the hull).
static const star &star_of(int v, int node)
{
  star &st = stars[(static_cast<uint32_t>(v) * 2654435761u) >> 18];
  if (st.tag == stars_tag && st.sample == v)
    return st;
  if (star_samples.size() > STAR_ROOM)
    forget_stars();
  st = {v, static_cast<int>(star_samples.size()), -1, stars_tag};
  int ends[2], k = 0;
  for (int i = 1; i <= 3; i++)
    if (VD[node].cp[i] != v && k < 2)
      ends[k++] = VD[node].cp[i];
  boolean closed = FALSE;
  if (k == 2 && ends[0] != 0 && ends[1] != 0) {
    star_samples.push_back(ends[0]);
    boolean ok = go_round(v, node, ends[0], &closed);
    if (ok && !closed) {  // from the hull back the other way
      star_samples.push_back(ends[1]);
      boolean other_closed;
      ok = v <= 4 && go_round(v, node, ends[1], &other_closed) && !other_closed;
    }
    if (ok)
      st.count = static_cast<int>(star_samples.size()) - st.first;
  }
  if (st.count < 0)
    star_samples.resize(static_cast<size_t>(st.first));
  return st;
}

namespace {
struct chosen_sample {
  double d;
  int candidate;
};
}  // namespace

// How many of the nearest samples decide a pixel's value under the method in hand: the
// IPNUM used, and the one after them for methods 3 and 4, whose weights fall to zero at its
// distance. (Which sample comes next decides the others only where it lies as near as the
// last used one.)
static int samples_deciding(void)
{
  const boolean reference = INTERPULATION_METHOD == IM_CONTINOUSE_WEIGHTED_MEAN ||
                                    INTERPULATION_METHOD == IM_H3_WEIGHTED_MEAN
                                ? TRUE
                                : FALSE;
  return ipnum_used() + (reference ? 1 : 0);
}

// Whether sample u is among the `keep` chosen ones (marked in samples_chosen when many).
static boolean chosen(int u, const int *samples, int keep)
{
  if (keep > 4)
    return samples_chosen.holds(u) ? TRUE : FALSE;
  for (int i = 0; i < keep; i++)
    if (samples[i] == u)
      return TRUE;
  return FALSE;
}

// Chooses the `keep` creators of the rings up to `ring` nearest to p, nearest first, and the
// one after them; FALSE when there are fewer than `keep`, or two of those chosen lie at the
// same distance (or at none).
static boolean choose_nearest(Point p, int ring, int keep, chosen_sample *best)
{
  int count = 0;
  const size_t end = ring_ends[static_cast<size_t>(ring)];
  for (size_t j = 0; j < end; j++) {
    const double d = Distance(candidates[j].sample, &p);
    if (d != d)
      return FALSE;
    if (count == keep + 1 && !(d < best[keep].d))
      continue;
    int i = count < keep + 1 ? count++ : keep;
    for (; i > 0 && d < best[i - 1].d; i--)
      best[i] = best[i - 1];
    best[i] = {d, static_cast<int>(j)};
  }
  if (count < keep)
    return FALSE;
  for (int i = 1; i < count; i++)
    if (best[i].d == best[i - 1].d)
      return FALSE;
  return TRUE;
}

// The ring that gave the last of the chosen creators; the neighbour slots of the triangle in
// hand whose nodes gave those of the first ring are added to *slots.
static int ring_of_chosen(const chosen_sample *best, int keep, uint8_t *slots)
{
  int rings = 0;
  const VorNode &t = VD[ring_nodes[0]];
  for (int i = 0; i < keep; i++) {
    const candidate &c = candidates[static_cast<size_t>(best[i].candidate)];
    rings = std::max(rings, c.ring);
    if (c.ring == 1)
      for (int slot = 1; slot <= 3; slot++)
        if (t.nv[slot] == c.node)
          *slots |= NODE_SLOT(slot);
  }
  return rings;
}

// Whether pixel (x, y), certified before with the farthest of its chosen samples at squared
// distance `reach` (to the nearest float) and no sample placed near it since, finds those
// among the creators of the rings up to `ring` of the triangle in hand. They are then the
// nearest of those creators, the farthest at the same distance, and the pixel keeps its
// value; any other choice has its farthest beyond the certificate's margin, which the float
// tells apart. The ring that gave the last of them goes to *need, the slots whose nodes gave
// those of the first ring to *slots.
static boolean keeps_nearest(int x, int y, int ring, float reach, int *need, uint8_t *slots)
{
  Point p;
  Set_Point(&p, X_stow(x), Y_stow(y));
  const int keep = samples_deciding();
  chosen_sample best[18];
  if (!choose_nearest(p, ring, keep, best) || static_cast<float>(best[keep - 1].d) != reach)
    return FALSE;
  *need = ring_of_chosen(best, keep, slots);
  return TRUE;
}

// Restores pixel (x, y) of the triangle in hand from the creators of the rings up to `ring`
// when the nearest of them are certified as its nearest samples of all: they go to `nearest`,
// their farthest distance to *reach, the ring that gave the last of them to *need and the
// slots whose nodes gave those of the first ring to *slots. FALSE, the pixel left alone, when
// they are not.
static boolean restore_certified_pixel(int x, int y, int ring, Set *nearest, double *reach,
                                       int *need, uint8_t *slots)
{
  Point p;
  Set_Point(&p, X_stow(x), Y_stow(y));
  const int keep = samples_deciding();
  chosen_sample best[18];
  if (!choose_nearest(p, ring, keep, best))
    return FALSE;
  const double dk = best[keep - 1].d;
  const double limit = dk + dk * CERTIFICATE_MARGIN;
  int samples[17];
  if (keep > 4)
    samples_chosen.start(static_cast<size_t>(NEXT_SP));
  for (int i = 0; i < keep; i++) {
    samples[i] = candidates[static_cast<size_t>(best[i].candidate)].sample;
    if (keep > 4)
      samples_chosen.add(samples[i]);
  }
  for (int i = 0; i < keep; i++) {
    const candidate &c = candidates[static_cast<size_t>(best[i].candidate)];
    const star &s = star_of(c.sample, c.node);
    if (s.count < 0)
      return FALSE;
    const int *u = star_samples.data() + s.first;
    for (int k = 0; k < s.count; k++)
      if (!chosen(u[k], samples, keep) && !(Distance(u[k], &p) > limit))
        return FALSE;
  }
  for (int i = 0; i < keep; i++)
    nearest->elements[i] = samples[i];
  nearest->number_of_elements = keep;
  nearest->next_to_read = 0;
  put_restored_gray(x, y, interpolate(p, nearest));
  *reach = dk;
  *need = ring_of_chosen(best, keep, slots);
  return TRUE;
}

// ---- The triangles' pixels ----

namespace {
// A visit of a triangle's walk, by its ordinal, to a pixel to restore from the walk.
struct walked_visit {
  long long visit;
  int i, j;
};
}  // namespace

// Computes the pixels of node n's triangle at the visits listed (ascending), from CS as its
// walk filled it. Each pixel is restored as the plain traversal restores it at its last visit:
// there the set stands in the order that every earlier visit's sort left, which decides only
// between samples at exactly equal distances. So a pixel is restored without that order where
// no such tie decides it; at a tie a second walk over the triangle, which follows the first,
// brings the set's order up to the visit by the sorts of every visit since the last tie, and
// the pixel is restored as the plain traversal restores it.
static int restore_walked_pixels(int n, const std::vector<walked_visit> &to_do, Set *nearest)
{
  triangle_walk visits, follower;
  if (start_triangle_walk(&visits, n) != VOR_OK)
    return VOR_ERROR;
  boolean following = FALSE;
  long long visited = 0, followed = 0;
  size_t next = 0;
  int x, y, fx, fy;
  double g;
  while (next < to_do.size() && next_triangle_pixel(&visits, &x, &y)) {
    if (visited++ != to_do[next].visit)
      continue;
    next++;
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

// Collects node n's neighbourhood with its walk, noting the rings it took.
static int walk_node(int n)
{
  int rings = 0;
  if (find_closest_samples(n, IPNUM + 1, CS, &rings) != VOR_OK)
    return VOR_ERROR;
  walk_rings[n] = static_cast<uint8_t>(std::min(rings, int(UINT8_MAX)));
  return VOR_OK;
}

namespace {
// A pixel still to restore, and its owner.
struct owned_pixel {
  int owner;
  pixel_at at;
};
}  // namespace

namespace {
// What restoring the pixels of the triangle in hand found: the most rings and the neighbour
// slots that its certified pixels need, the rings that the last of them needed, and the
// pixels left to its walk.
struct node_pixels {
  int rings = 0;
  uint8_t slots = 0;
  int last_need = 0;
  std::vector<walked_visit> walked;
};
}  // namespace

// Restores pixel (x, y), visit `visit` of the walk of the triangle in hand, which owns it:
// certified from the rings round the triangle where it can be, taking a ring more where it
// cannot be with those taken, as far as every walk goes and the node records count, and kept
// as it is when its certificate still holds; else left to the triangle's walk. The rings
// tried first are those that the pixel before needed, as the pixels side by side mostly do:
// a pixel certified with some rings is certified with the same samples by any more, so that
// where the search starts changes nothing but its cost.
static void restore_owned_pixel(int x, int y, long long visit, Set *nearest, node_pixels &np)
{
  const int most_rings = rings_counted();
  const int first_ring = std::min(np.last_need, most_rings);
  double reach;
  int need;
  const size_t k = pixel_index(x, y);
  if (certifying && last.reach[k] != 0.0f && !changes.near.holds(x, y)) {
    // Certified and no sample placed near: its nearest samples of all have not changed.
    for (int ring = first_ring; ring <= most_rings; ring++) {
      while (ring > rings_taken)
        take_ring();
      if (keeps_nearest(x, y, ring, last.reach[k], &need, &np.slots)) {
        np.rings = std::max(np.rings, need);
        np.last_need = need;
        return;
      }
    }
  }
  for (int ring = first_ring;; ring++) {
    while (ring > rings_taken)
      take_ring();
    if (restore_certified_pixel(x, y, ring, nearest, &reach, &need, &np.slots)) {
      note_pixel(x, y, reach);
      np.rings = std::max(np.rings, need);
      np.last_need = need;
      return;
    }
    if (ring >= most_rings) {
      np.walked.push_back({visit, x, y});
      return;
    }
  }
}

// Restores the pixels of node n left to its walk, and notes what the pixels restored need;
// with `more`, besides what the pixels restored before need. A walk that fails leaves the rest
// to the plain restoration, which stops at the first triangle that fails.
static int finish_node(int n, const node_pixels &np, Set *nearest, boolean more)
{
  uint8_t found = static_cast<uint8_t>(np.rings | np.slots);
  if (more) {
    const uint8_t before = node_rings[n];
    found = static_cast<uint8_t>(std::max(before & NODE_RINGS, found & NODE_RINGS) |
                                 ((before | found) & ~NODE_RINGS));
  }
  node_rings[n] = found;
  if (!np.walked.empty()) {
    if (walk_node(n) != VOR_OK || restore_walked_pixels(n, np.walked, nearest) != VOR_OK)
      return VOR_ERROR;
    for (const walked_visit &v : np.walked)
      note_walked_pixel(v.i, v.j);
    node_rings[n] |= NODE_WALKED;
  }
  if (rings_watched(n) >= 2)
    far_nodes.push_back(n);
  return VOR_OK;
}

// Walks the triangle of node n and restores the pixels it visits for which `to_restore`, told
// of each visit, answers TRUE.
template <typename Visit>
static int restore_visited_pixels(int n, Set *nearest, Visit to_restore)
{
  triangle_walk visits;
  if (start_triangle_walk(&visits, n) != VOR_OK)
    return VOR_ERROR;
  start_rings(n);
  node_pixels np;
  long long visited = 0;
  int x, y;
  while (next_triangle_pixel(&visits, &x, &y)) {
    const long long visit = visited++;
    if (to_restore(x, y))
      restore_owned_pixel(x, y, visit, nearest, np);
  }
  return finish_node(n, np, nearest, FALSE);
}

// Restores every pixel that node n owns.
static int restore_node(int n, Set *nearest)
{
  return restore_visited_pixels(n, nearest, [n](int x, int y) {
    return owner_of(x, y) == static_cast<uint32_t>(n);
  });
}

// Restores the pixels listed, from `first` to `end`, which node n owns, without the
// triangle's walk unless a pixel is left to the walk: then the walk tells at which of its
// visits, whose order decides between samples at the same distance.
static int restore_pixels_of(int n, const owned_pixel *first, const owned_pixel *end,
                             Set *nearest)
{
  start_rings(n);
  node_pixels np;
  for (const owned_pixel *p = first; p != end; p++)
    restore_owned_pixel(p->at.i, p->at.j, -1, nearest, np);
  if (!np.walked.empty()) {
    std::vector<walked_visit> visits;
    triangle_walk w;
    if (start_triangle_walk(&w, n) != VOR_OK)
      return VOR_ERROR;
    long long visited = 0;
    int x, y;
    while (next_triangle_pixel(&w, &x, &y)) {
      const long long visit = visited++;
      for (const walked_visit &v : np.walked)
        if (v.i == x && v.j == y) {
          visits.push_back({visit, x, y});
          break;
        }
    }
    np.walked.swap(visits);
  }
  return finish_node(n, np, nearest, TRUE);
}

// ---- Finding the owners anew ----

// The triangles replaced since the last restoration no longer visit their pixels, and the
// pixels they owned are open: listed first in changes.list, with their owners of then. FALSE
// when a count does not add up: the owners are then found anew whole.
static boolean lose_replaced_triangles(const VorChange *log, int count)
{
  for (int k = 0; k < count; k++) {
    const VorChange &c = log[k];
    triangle_walk w;
    // An entry past the last diagram's end may still hold a copy of what was moved from it.
    if (c.entry > last.entries || !replaced_since(c.entry) ||
        start_corners_walk(&w, c.cp[0], c.cp[1], c.cp[2]) != VOR_OK)
      continue;
    int x, y;
    while (next_triangle_pixel(&w, &x, &y)) {
      if (!take_visit(x, y))
        return FALSE;
      if (owner_of(x, y) == static_cast<uint32_t>(c.entry)) {
        changes.add(x, y);
        changes.opened_by.push_back(static_cast<uint32_t>(c.entry));
        changes.open.add(x, y);
        change_owner(x, y, 0);
      }
    }
  }
  return TRUE;
}

// An open pixel that triangles which did not change still visit awaits those visits: the
// highest of those triangles may own it. Its value waits for its owner to be known.
static void await_visits(void)
{
  for (size_t k = 0; k < changes.opened_by.size(); k++) {
    const pixel_at &p = changes.list[k];
    const size_t i = pixel_index(p.i, p.j);
    if (last.visits[i] == 0)
      continue;
    last.awaited[i] = last.visits[i];
    changes.awaiting.add(p.i, p.j);
    changes.waiting.add(p.i, p.j);
    if (last.visits[i] != VISITS_MANY)
      changes.awaited++;
  }
}

// The triangle of node n, made since the last restoration, visits its pixels and owns those
// where it is the highest so far: the triangles made since come from the highest index down,
// so that it is the highest of them, and a pixel whose owner did not change keeps it unless
// a higher triangle made since reaches it. The pixels it owns whose owner is known, those that
// await no visits, it restores at once.
static int claim_and_restore(int n, Set *nearest)
{
  return restore_visited_pixels(n, nearest, [n](int x, int y) {
    add_visit(x, y);
    if (owner_of(x, y) < static_cast<uint32_t>(n)) {
      change_owner(x, y, static_cast<uint32_t>(n));
      changes.add(x, y);
    }
    return owner_of(x, y) == static_cast<uint32_t>(n) && !changes.waiting.holds(x, y);
  });
}

// The owners of the pixels awaiting visits: the triangles that did not change and reach an
// open pixel all have a lower index than its owner of before, the highest then, so that a
// triangle made since of a higher index owns it; else the triangles that reach it are found
// (find_awaited_visits). FALSE when an open pixel's visits are not all met: the owners are
// then found anew whole.
static boolean settle_awaiting_pixels(const VorChange *log, int count, int vdsize,
                                      const pixel_range &r)
{
  for (size_t k = 0; k < changes.opened_by.size(); k++) {
    const pixel_at &p = changes.list[k];
    if (!changes.awaiting.holds(p.i, p.j) || owner_of(p.i, p.j) < changes.opened_by[k])
      continue;
    changes.awaiting.remove(p.i, p.j);
    if (last.awaited[pixel_index(p.i, p.j)] != VISITS_MANY)
      changes.awaited--;
  }
  find_awaited_visits(log, count, vdsize, r);
  return changes.awaited == 0 ? TRUE : FALSE;
}

// The pixels still to be restored besides those of the nodes to restore whole, by owner: of
// the owners that did not change, the pixels whose owner changed or that a sample placed
// since lies near; of those made since, the pixels that waited for their owner.
static void find_pixels_to_restore(std::vector<owned_pixel> &pixels)
{
  for (const std::vector<pixel_at> *list : {&changes.list, &changes.near_list})
    for (const pixel_at &p : *list) {
      const int o = static_cast<int>(owner_of(p.i, p.j));
      if (o == 0 || !changes.touched.holds(p.i, p.j) ||
          (replaced_since(o) && !changes.waiting.holds(p.i, p.j)))
        continue;
      changes.touched.remove(p.i, p.j);  // listed once
      pixels.push_back({o, p});
    }
  std::stable_sort(pixels.begin(), pixels.end(),
                   [](const owned_pixel &a, const owned_pixel &b) { return a.owner < b.owner; });
}

// ---- The restorations ----

// The owners and the counts of unreached pixels for the buffers, and the restoration's
// records of vdsize entries; FALSE when they cannot be had.
static boolean allocate_owners(int vdsize)
{
  const size_t entries = (size_t)vdsize + 1;
  if (walk_rings.size() < entries || entry_flags.size() < entries || node_rings.size() < entries) {
    try {
      walk_rings.resize(entries);
      node_rings.resize(entries);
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

// The certificates for the buffers, all clear; FALSE, with none, when they cannot be had.
static boolean allocate_certificates(void)
{
  if (last.certificate_pixels == pixel_count())
    return TRUE;
  const size_t pixels = pixel_count(), blocks = reach_blocks(), areas = reach_areas();
  last.owners_kept = FALSE;
  last.visits.reset(new (std::nothrow) uint8_t[pixels]());
  last.awaited.reset(new (std::nothrow) uint8_t[pixels]());
  last.reach.reset(new (std::nothrow) float[pixels]());
  last.block_reach.reset(new (std::nothrow) uint16_t[blocks]());
  last.area_reach.reset(new (std::nothrow) uint16_t[areas]());
  last.loose_blocks.reset(new (std::nothrow) uint8_t[blocks]());
  last.loose_areas.reset(new (std::nothrow) uint8_t[areas]());
  if (last.visits && last.awaited && last.reach && last.block_reach &&
      last.area_reach && last.loose_blocks && last.loose_areas) {
    last.certificate_pixels = pixels;
    return TRUE;
  }
  last.visits.reset();
  last.awaited.reset();
  last.reach.reset();
  last.block_reach.reset();
  last.area_reach.reset();
  last.loose_blocks.reset();
  last.loose_areas.reset();
  last.certificate_pixels = 0;
  return FALSE;
}

// No certified pixel: the bounds of a restoration that restores every pixel start afresh.
static void clear_certificates(void)
{
  const size_t pixels = pixel_count(), blocks = reach_blocks(), areas = reach_areas();
  std::fill(last.reach.get(), last.reach.get() + pixels, 0.0f);
  std::fill(last.block_reach.get(), last.block_reach.get() + blocks, 0);
  std::fill(last.area_reach.get(), last.area_reach.get() + areas, 0);
  std::fill(last.loose_blocks.get(), last.loose_blocks.get() + blocks, 0);
  std::fill(last.loose_areas.get(), last.loose_areas.get() + areas, 0);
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

// How a restoration from the last one finds what the changes since touched.
enum class changes_found { yes, not_so, failed };

// Finds what the changes since the last restoration touched and restores the pixels of the
// nodes made since: the owners anew, the nodes whose pixels are still to be restored whole
// (`nodes`), the other pixels still to be restored (`pixels`), and the nodes made since, from
// the highest index down (`made`). not_so when that cannot be found so (the owners are then
// left for a whole restoration to find), failed when a walk failed.
static changes_found find_changes(int vdsize, const pixel_range &r, Set *nearest,
                                  std::vector<int> &made, std::vector<int> &nodes,
                                  std::vector<owned_pixel> &pixels)
{
  int count = 0;
  const VorChange *log = store_changes(&count);
  if (log == nullptr)
    return changes_found::not_so;
  try {
    if (!lose_replaced_triangles(log, count))
      return changes_found::not_so;
    await_visits();
    find_new_neighbours(last.samples, r);
    for (int k = 0; k < count; k++)
      if (made_since(log[k].entry, vdsize))
        made.push_back(log[k].entry);
    std::sort(made.begin(), made.end(), [](int a, int b) { return a > b; });
    for (int n : made) {
      flag_entry(n, ENTRY_RESTORE);
      if (claim_and_restore(n, nearest) != VOR_OK)
        return changes_found::failed;
    }
    if (!settle_awaiting_pixels(log, count, vdsize, r) ||
        !find_stale_nodes(log, count, vdsize, nodes))
      return changes_found::not_so;
    find_pixels_to_restore(pixels);
  } catch (const std::bad_alloc &) {
    return changes_found::not_so;
  }
  return changes_found::yes;
}

// Restores the pixels of the nodes to restore whole, then the other pixels listed, owner by
// owner (the nodes made since restored theirs but those that waited).
static int restore_nodes(const std::vector<int> &nodes, const std::vector<owned_pixel> &pixels,
                         int vdsize, Set *nearest)
{
  for (int n : nodes)
    if (is_node(n, vdsize) && restore_node(n, nearest) != VOR_OK)
      return VOR_ERROR;
  for (size_t k = 0; k < pixels.size();) {
    const int n = pixels[k].owner;
    size_t end = k;
    while (end < pixels.size() && pixels[end].owner == n)
      end++;
    const boolean whole = (entry_flags[n] & ENTRY_RESTORE) && !replaced_since(n) ? TRUE : FALSE;
    if (!whole && restore_pixels_of(n, pixels.data() + k, pixels.data() + end, nearest) != VOR_OK)
      return VOR_ERROR;
    k = end;
  }
  return VOR_OK;
}

// Restores every triangle's pixels: the owners in the order of their pixels, so that the
// triangles restored one after the other lie side by side and share the samples and the
// neighbourhoods that they look at; which pixels each computes does not depend on the order.
static int restore_all(int vdsize, const pixel_range &r, Set *nearest)
{
  claim_all_pixels(vdsize, r);
  if (certifying)
    clear_certificates();
  far_nodes.clear();
  far_settled = 0;
  far_rings = 0;
  far_wide.clear();
  std::fill(node_rings.begin(), node_rings.end(), 0);
  std::vector<int> nodes;
  for (int i = r.first_col; i <= r.last_col; i++)
    for (int j = r.top_row; j <= r.bottom_row; j++) {
      const uint32_t o = owner_of(i, j);
      if (o != 0 && !(entry_flags[o] & ENTRY_RESTORE)) {
        to_restore(static_cast<int>(o), nodes);
        if (restore_node(static_cast<int>(o), nearest) != VOR_OK)
          return VOR_ERROR;
      }
    }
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
// when the store did not change at all; the picture is the same as a whole restoration's. The
// certificates that a restoration from the last one needs are made from the second
// restoration with reuse of the same settings on.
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

// The whole fast restoration: the owners found, every pixel computed once, from the triangle
// that owns it, then the pixels that no triangle reached. The picture is the plain
// restoration's.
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
  return end_restoration(restore_plainly(vdsize), FALSE);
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

void table_fidelity_measures(double *mse, double *largest, double *snr)
{
  if (!tally.kept || tally.original != the_picture || tally.restored != restored_picture ||
      tally.size_x != PICTURE_SIZE_X || tally.size_y != PICTURE_SIZE_Y) {
    tally = fidelity_tally();
    for (int j = 0; j < PICTURE_SIZE_Y; j++)
      for (int i = 0; i < PICTURE_SIZE_X; i++)
        count_levels(C_wtos(Get_Pixel_Gray_Level(the_picture, i, j)),
                     C_wtos(Get_Pixel_Gray_Level(restored_picture, i, j)), 1);
    tally.original = the_picture;
    tally.restored = restored_picture;
    tally.size_x = PICTURE_SIZE_X;
    tally.size_y = PICTURE_SIZE_Y;
    tally.kept = TRUE;
  }
  size_t most = tally.differences.size();
  while (most > 0 && tally.differences[most - 1] == 0)
    most--;
  // The sums are below 2^53, so that as doubles they are what the pass over the pictures adds.
  const double squared_error = static_cast<double>(tally.squared_error);
  *mse = squared_error / (static_cast<double>(PICTURE_SIZE_X) * PICTURE_SIZE_Y);
  *largest = most > 0 ? static_cast<double>(most - 1) : 0.0;
  *snr = static_cast<double>(tally.squared_level) / squared_error;
}

void end_fidelity_tally(void)
{
  tally = fidelity_tally();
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
