// Restoration of the picture from its samples (restore.cpp, with its parts), the nine pixel
// interpolation methods that also make the predictions (interpolation.cpp), the fidelity
// measures (restore.cpp) and the nearest-sample search (nearest_samples.cpp). What the fast
// restorations rely on heads restore_again.cpp.
#ifndef KORVINDO_RESTORE_H
#define KORVINDO_RESTORE_H

#include "boolean.h"
#include "geometry.h"
#include "set.h"

// Interpolation method numbers (PREDICTION_METHOD, RESTORATION_METHOD, INTERPULATION_METHOD).
#define IM_MEAN 1
#define IM_DISTANCE_WEIGHTED_MEAN 2
#define IM_CONTINOUSE_WEIGHTED_MEAN 3
#define IM_H3_WEIGHTED_MEAN 4
#define IM_BACK_DIFFUSION 5
#define IM_MEDIAN 6
#define IM_DISTANCE_WEIGHTED_MEDIAN 7
#define IM_DIRECTIONAL_WEIGHTED_MEAN 8
#define IM_MSE_PLANE 9

// Fidelity criteria (FIDELITY_CRITERIA).
#define FIDELITY_MSE 1
#define FIDELITY_RMS 2
#define FIDELITY_MED 3
#define FIDELITY_SNR 4

// The closest samples of the triangle in hand: allocated by each of the three restorations
// below and freed at its end, null outside one (Restore_Triangle works only within one).
extern Set *CS;

// ---- Pixel interpolation methods ----
// Pixel callback of the triangle traversal: data_p is the sample set.
int Restore_Pixel(int x, int y, boolean flag, void *samples, double *gray_level);
// The grey that Restore_Pixel with flag FALSE gives pixel (x, y), from a set that is thrown
// away after: the set keeps only the samples that the method reads.
double predict_pixel(int x, int y, Set *samples);
double Distance(int sample, void *pointp);  // squared distance; pointp is a Point *
double Dist(double x1, double y1, double x2, double y2);
double I_Mean(double x, double y, Set *samples);
double I_Distance_Weighted_Mean(double x, double y, Set *samples);
double I_Continouse_Weighted_Mean(double x, double y, Set *samples);
double I_H3_Weighted_Mean(double x, double y, Set *samples);
double I_Back_Diffusion(double x, double y, Set *samples);
double I_Median(double x, double y, Set *samples);
double I_Distance_Weighted_Median(double x, double y, Set *samples);
double I_Directional_Weighted_Mean(double x, double y, Set *samples);
double I_MSE_Plane(double x, double y, Set *samples);
double sample_gray(int sample, void *data_p);
double weighted_sample_gray(int sample, void *p);  // p is a Point *

// ---- Restoration and fidelity ----
int Restore_Picture(void);
// Restores the picture as Restore_Picture does, the same to the last bit, starting from the
// last restoration: after insertions only, it computes just the pixels that they can have
// changed, and nothing when the store has not changed since. The batch run's restorations.
int restore_picture_again(void);
// Restores the picture computing every pixel at every visit of every triangle, the last
// visit's value kept: the plain traversal that Restore_Picture gives the same picture as.
int restore_picture_plainly(void);
int Restore_Triangle(int tri_node);
double Calculate_Fidelity(void);
// Criteria 1, 3 and 4 of Calculate_Fidelity at once, from one pass over the pictures.
void fidelity_measures(double *mse, double *largest, double *snr);
// The same three for the rows of a statistics table: one pass over the pictures at the first
// row, then kept as the restorations write the restored picture, which nothing else may write
// until end_fidelity_tally ends the table.
void table_fidelity_measures(double *mse, double *largest, double *snr);
void end_fidelity_tally(void);

// ---- Nearest-sample search ----
int Find_Closest_Samples(int node, int num, Set *setp);
int Node_Samples(int node, int depth, Set *setp);
boolean In_Triangle_Of_Node(int tested_node, int tri_node);

#endif
