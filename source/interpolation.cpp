// The interpolation of one pixel: the nine methods that give the grey of a pixel from the
// samples nearest to its centre, and Restore_Pixel, which orders the samples and calls the
// method of INTERPULATION_METHOD. The restorations call it for every pixel they compute; the
// candidate weights call predict_pixel, which gives the same grey from a set that they throw
// away, without sorting it. Sections: the helpers the methods share; the interpolation of one
// pixel (Restore_Pixel, the prediction's, and the same without reordering the set); the nine
// methods in the order of their numbers.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "bgs.h"
#include "geometry.h"
#include "params.h"
#include "restore.h"
#include "restore_internal.h"
#include "set.h"
#include "vor.h"

static const double SQRT_2 = 1.4142135623730951;

// Number of samples every method uses: IPNUM (taken as at least 1 and at most IPNUM_MAX, the
// size of the plane fit's array less the reference element), or fewer when the set holds fewer.
int ipnum_used(void)
{
  if (IPNUM < 1)
    return 1;
  if (IPNUM > IPNUM_MAX)
    return IPNUM_MAX;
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

// The test whether a sample falls in the screen pixel of the point (x, y). A column spans at
// most two column widths (the one that the transforms' truncation makes of the window's first),
// and a row two row heights, so that a sample farther than three of them from a point of the
// window never does: the transforms are spared for nearly every sample.
namespace {
struct pixel_test {
  double x, y;
  bool in_window;
  pixel_test(double px, double py)
      : x(px), y(py), in_window(px >= min_wx && px <= max_wx && py >= min_wy && py <= max_wy)
  {
  }
  boolean holds(const Sample &s) const
  {
    if (in_window &&
        (std::fabs(s.x - x) > 3 * pixel_width || std::fabs(s.y - y) > 3 * pixel_height))
      return FALSE;
    return Same_Pixel(s.x, s.y, x, y) == 1 ? TRUE : FALSE;
  }
};
}  // namespace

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


// The grey at the pixel centre p by the method of INTERPULATION_METHOD, from a set whose
// first elements are the IPNUM + 1 samples nearest to p, nearest first.
double interpolate(const Point &p, Set *set)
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

// The set keeps its IPNUM + 1 samples nearest to the pixel centre, nearest first, samples at
// equal distance in the order of the set, as Restore_Pixel's sort puts them at its front; the
// rest, which no method reads, go. Where a distance is not a number the set is sorted as
// Restore_Pixel sorts it.
double predict_pixel(int x, int y, Set *samples)
{
  Point p;
  Set_Point(&p, X_stow(x), Y_stow(y));
  const int n = ipnum_used() + 1;
  if (!keep_n_smallest<DECIDING_MAX>(samples, n, [&p](int s) { return Distance(s, &p); }))
    Fast_N_Value_Sort(samples, n, Distance, NULL, &p);
  return interpolate(p, samples);
}

// A pixel that Restore_Pixel would restore from the set, restored without reordering the set:
// the IPNUM + 1 nearest samples are picked out into `nearest` instead. Where two of them lie
// at exactly the same distance, or the last of them as near as the next one, which of them
// comes first is decided by the order that the earlier pixels left in the set, so the pixel
// is left alone and FALSE returned (also for a distance that is not a number).
boolean restore_pixel_unsorted(int x, int y, Set *set, Set *nearest)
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
  } heap[DECIDING_MAX + 1];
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
  const pixel_test same_pixel(x, y);
  for (int i = 1; i <= n; i++) {
    const Sample &s = used_sample(samples, i);
    if (same_pixel.holds(s))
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
  const pixel_test same_pixel(x, y);
  for (int i = 1; i <= n; i++) {
    const Sample &s = used_sample(samples, i);
    if (same_pixel.holds(s))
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

// The planes of the last few fits, each with the frame of the directional mean on it: the
// pixels side by side mostly use the same samples, in one of a few orders, and the same points
// give the same plane, as the same plane gives the same frame, to the last bit.
namespace {
struct plane_fit {
  int n = -1;
  Point3D points[IPNUM_MAX + 1];
  double A = 0.0, B = 0.0, C = 0.0;
  bool framed = false;
  Point E = {0.0, 0.0}, N = {0.0, 0.0};
};
constexpr int PLANE_FITS = 4;
plane_fit last_fits[PLANE_FITS];
int newest_fit = 0;
}  // namespace

// The least-squares plane through the used samples (grey as height), as a fit kept. Samples
// that determine no plane give the flat plane through their mean grey; a fit that is singular
// all the same yields the flat plane of the plane fit.
static plane_fit &fit_plane(Set *samples)
{
  Point3D points[IPNUM_MAX + 1];
  int n = used_count(samples);
  for (int i = 1; i <= n; i++) {
    const Sample &s = used_sample(samples, i);
    points[i - 1].x = s.x;
    points[i - 1].y = s.y;
    points[i - 1].z = s.gray;
  }
  for (int k = 0; k < PLANE_FITS; k++) {
    plane_fit &f = last_fits[(newest_fit + PLANE_FITS - k) % PLANE_FITS];
    if (n == f.n && std::memcmp(points, f.points, sizeof(Point3D) * n) == 0)
      return f;
  }
  newest_fit = (newest_fit + 1) % PLANE_FITS;
  plane_fit &f = last_fits[newest_fit];
  f.n = n;
  std::memcpy(f.points, points, sizeof(Point3D) * n);
  f.framed = false;
  if (!plane_determined(points, n)) {
    f.A = 0.0;
    f.B = 0.0;
    f.C = mean_used_gray(samples);
  } else {
    MSE_Plane(n, points, &f.A, &f.B, &f.C);
  }
  return f;
}

// Method 8: inverse-distance weights with distances measured in the frame of the plane's
// gradient, a displacement along the gradient counting sqrt(G + 1) times one along the
// level line.
double I_Directional_Weighted_Mean(double x, double y, Set *samples)
{
  plane_fit &f = fit_plane(samples);
  if (!f.framed) {
    const double A = f.A, B = f.B;
    double teta = A == 0.0 ? GEOM_PI : std::atan(B / A) + GEOM_HALF_PI;
    double G = A * A + B * B;
    double e_len = std::sqrt(1 / (G + 2));
    double n_len = std::sqrt((G + 1) / (G + 2));
    Set_Point(&f.E, e_len * std::cos(teta), e_len * std::sin(teta));
    Set_Point(&f.N, n_len * std::cos(teta - GEOM_HALF_PI), n_len * std::sin(teta - GEOM_HALF_PI));
    f.framed = true;
  }
  const Point E = f.E, N = f.N;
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
  const plane_fit &f = fit_plane(samples);
  return f.A * x + f.B * y + f.C;
}
