#ifndef KORVINDO_BGS_H
#define KORVINDO_BGS_H

// World, screen and colour coordinates, the drawing primitives over them, and the X drawing
// layer below them (source/xsrv.cpp), whose display handles the interface fills.

#include <cmath>

#include "boolean.h"

// Drawing windows, by index into WIND.
constexpr int WIND_PICTURE = 0;  // the input picture
constexpr int WIND_SAMPLES = 1;  // samples, Voronoi diagram, Delaunay triangulation
constexpr int WIND_RESTORE = 2;  // the restored picture, the Voronoi halftone
constexpr int WIND_DEBUG = 3;    // difference and error pictures, histograms, dithered halftone
constexpr int WIND_COUNT = 4;

// ---- Module state of the transforms, set once by Init_Graphics ----
extern double min_wx, max_wx, min_wy, max_wy;  // the world window the screen shows
extern double wx_range, wy_range;
extern int min_sx, max_sx, min_sy, max_sy;     // first and last screen column and row
extern int sx_range, sy_range;                 // number of columns and rows
extern double pixel_width, pixel_height;       // world size of one column and one row step
extern int min_sc, max_sc;                     // first and last colour index
extern int color_range;                        // number of colour indices
extern double color_width;                     // grey width of one colour index

// ---- Set-up ----
int Init_Graphics(double minx, double miny, double maxx, double maxy);

// ---- Transforms ----
// Inline, as the restoration takes them at every pixel and in every column of its walks.

// Screen coordinates are kept well inside int so that a world point far outside the window
// (a node at infinity of an outsized world) still converts without overflow.
constexpr double SCREEN_LIMIT = 1073741824.0;  // 2^30

// The int of a screen coordinate already truncated toward zero; NaN gives 0.
inline int to_screen_int(double v) {
  if (!(v == v)) return 0;
  if (v > SCREEN_LIMIT) return (int)SCREEN_LIMIT;
  if (v < -SCREEN_LIMIT) return -(int)SCREEN_LIMIT;
  return (int)v;
}

// Formed as the fraction of the window's width times the number of column steps, so that
// min_wx gives exactly min_sx and max_wx exactly max_sx.
inline int X_wtos(double wx) {
  return to_screen_int(min_sx + std::trunc(((wx - min_wx) / wx_range) * (max_sx - min_sx)));
}

inline int Y_wtos(double wy) {
  return to_screen_int(max_sy - std::trunc(((wy - min_wy) / wy_range) * (max_sy - min_sy)));
}

inline double X_stow(int sx) {
  return (sx - min_sx + 0.5) * pixel_width + min_wx;
}

inline double Y_stow(int sy) {
  return (max_sy - sy + 0.5) * pixel_height + min_wy;
}

int C_wtos(double gray);
double C_stow(int color);

// ---- Tests and accessors ----
int Same_Pixel(double x1, double y1, double x2, double y2);
int Same_X_Pixel(double x1, double y1, double x2, double y2);
int Same_Y_Pixel(double x1, double y1, double x2, double y2);
int In_Screen(int sx, int sy);
void Grid_Delta(double *dxp, double *dyp);
int Load_Bounds(int *minx, int *miny, int *maxx, int *maxy);

// ---- Drawing primitives (interactive mode only; colours are greys) ----
void Clear_Window(int win);
int Dot(int win, double x, double y, double color, int size);
int Circle(int win, double x, double y, double color, int radius);
int Segment(int win, double x1, double y1, double x2, double y2, double color, int style,
            int width);
int Rectangle(int win, double x1, double y1, double x2, double y2, double color);
void Pixel(int win, int x, int y, double color);
void Text(int win, int x, int y, const char *str, double color);
void Update_Display();

// ---- The X drawing layer (source/xsrv.cpp) ----

// Xlib's own handle types, declared here the way Xlib declares them so that callers that
// only draw need not see Xlib's macros.
struct _XDisplay;
typedef struct _XDisplay Display;
typedef unsigned long Window;
typedef unsigned long Drawable;

// The colour map segment: 256 greys allocated in the screen's default colormap.
// Entry i is the grey floor(255 i / 256) on each channel; `pixel_of`[i] is its X pixel value.
constexpr int CMS_SIZE = 256;
struct Cms {
  unsigned long pixel_of[CMS_SIZE];
};

// Display handles: filled by the interface before Init_Graphics (interactive mode only);
// `cms` is created by the layer itself.
extern Display *display;
extern int screen_num;
extern int display_depth;
extern Window WIND[WIND_COUNT];
extern Cms *cms;

// X pixel value of each colour index.
extern unsigned long pixel[256];

boolean get_x_window_attr(int *maxxp, int *maxyp, int *maxcp);
void clear_x_window(int win);
void flush_x_request_buffer();
void draw_x_point(int win, int x, int y, int color);
void draw_x_line(int win, int x1, int y1, int x2, int y2, int color);
void draw_x_rectangle(int win, int x1, int y1, int x2, int y2, int color);
void draw_x_circle(int win, int x, int y, int r, int color);
void draw_x_string(int win, int x, int y, const char *str, int color);

// The layer keeps a copy of every window that every drawing and clearing reaches as well,
// whatever backing store the server offers. An exposed rectangle is put back from that copy
// (nothing happens without one), and a read-back reads the drawable that holds what was
// drawn: the copy where there is one, else the window.
void expose_x_window(int win, int x, int y, int width, int height);
Drawable x_window_content(int win);

#endif
