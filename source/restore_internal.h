// What the restoration's translation units share: the interpolation of one pixel
// (interpolation.cpp), the nearest-sample search (nearest_samples.cpp) and the writes to the
// restored picture (restore.cpp). Not for callers outside the restoration.
#ifndef KORVINDO_RESTORE_INTERNAL_H
#define KORVINDO_RESTORE_INTERNAL_H

#include "boolean.h"
#include "geometry.h"
#include "params.h"
#include "set.h"

// The most samples that decide a pixel: IPNUM_MAX used, and the next one, whose distance
// methods 3 and 4 weigh against.
constexpr int DECIDING_MAX = IPNUM_MAX + 1;

// The number of samples every method uses: IPNUM, taken as at least 1 and at most IPNUM_MAX.
int ipnum_used(void);

// The grey at the pixel centre p by the method of INTERPULATION_METHOD, from a set whose
// first elements are the IPNUM + 1 samples nearest to p, nearest first.
double interpolate(const Point &p, Set *set);

// Restores pixel (x, y) as Restore_Pixel would from `set`, without reordering the set: the
// nearest samples are picked out into `nearest`. FALSE, the pixel left alone, where the order
// that the earlier pixels left in the set would decide between samples at the same distance.
boolean restore_pixel_unsorted(int x, int y, Set *set, Set *nearest);

// Find_Closest_Samples, also giving the rings that its last walk took.
int find_closest_samples(int node, int num, Set *setp, int *rings);

// Stores a restored grey, keeping the statistics rows' fidelity tally, and in the interactive
// mode draws it in the restore window.
void put_restored_gray(int x, int y, double g);

#endif
