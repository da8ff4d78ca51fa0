// World, screen and colour coordinates and the drawing primitives over them. The mapping is
// set once by Init_Graphics from the world window and from what the X layer reports about the
// screen; afterwards every transform is a pure function of it.

#include "bgs.h"

#include <cmath>
#include <cstdio>

#include "params.h"

double min_wx = 0.0, max_wx = 1.0, min_wy = 0.0, max_wy = 1.0;
double wx_range = 0.0, wy_range = 0.0;
int min_sx = 0, max_sx = 0, min_sy = 0, max_sy = 0;
int sx_range = 0, sy_range = 0;
double pixel_width = 0.0, pixel_height = 0.0;
int min_sc = 0, max_sc = 0;
int color_range = 0;
double color_width = 0.0;


// Stores the world window, asks the X layer for the screen and derives the step sizes.
// The world window spans one step fewer than the screen has columns and rows, so its bounds
// land exactly on the first and last column and row.
int Init_Graphics(double minx, double miny, double maxx, double maxy) {
  if (minx >= maxx || miny >= maxy) return 255;
  min_wx = minx;
  max_wx = maxx;
  min_wy = miny;
  max_wy = maxy;
  wx_range = maxx - minx;
  wy_range = maxy - miny;
  min_sx = 0;
  max_sx = 0;
  if (get_x_window_attr(&max_sx, &max_sy, &max_sc) != TRUE) return 255;
  sx_range = max_sx - min_sx + 1;
  sy_range = max_sy - min_sy + 1;
  pixel_width = wx_range / (sx_range - 1);
  pixel_height = wy_range / (sy_range - 1);
  min_sc = 0;
  color_range = max_sc - min_sc + 1;
  color_width = 1.0 / color_range;
  if (INTERACTIVE_MODE == TRUE) {
    std::printf("min_sx is %d and max_sx is %d\n", min_sx, max_sx);
    std::printf("min_sy is %d and max_sy is %d\n", min_sy, max_sy);
    std::printf("sx_range is %d\n", sx_range);
    std::printf("sy_range is %d\n", sy_range);
    std::printf("max color is %d\n", max_sc);
    std::printf("pixel_width  is %3.8lf\n", pixel_width);
    std::printf("pixel_height is %3.8lf\n", pixel_height);
  }
  return 0;
}

// Truncates the grey to its colour band and limits it to the colour indices; NaN is black.
int C_wtos(double gray) {
  const double k = min_sc + std::trunc(gray / color_width);
  if (!(k == k)) return min_sc;
  if (k < min_sc) return min_sc;
  if (k > max_sc) return max_sc;
  return (int)k;
}

double C_stow(int color) {
  return (color - min_sc + 0.5) * color_width;
}

int Same_Pixel(double x1, double y1, double x2, double y2) {
  const int sx1 = X_wtos(x1);
  const int sy1 = Y_wtos(y1);
  const int sx2 = X_wtos(x2);
  const int sy2 = Y_wtos(y2);
  return (sx1 == sx2 && sy1 == sy2) ? 1 : 0;
}

int Same_X_Pixel(double x1, double /*y1*/, double x2, double /*y2*/) {
  return X_wtos(x1) == X_wtos(x2) ? 1 : 0;
}

int Same_Y_Pixel(double /*x1*/, double y1, double /*x2*/, double y2) {
  return Y_wtos(y1) == Y_wtos(y2) ? 1 : 0;
}

int In_Screen(int sx, int sy) {
  return (sx >= 0 && sx <= max_sx && sy >= 0 && sy <= max_sy) ? 1 : 0;
}

void Grid_Delta(double *dxp, double *dyp) {
  *dxp = pixel_width;
  *dyp = pixel_height;
}

int Load_Bounds(int *minx, int *miny, int *maxx, int *maxy) {
  std::printf("Loading Bounds...\n");
  *minx = min_sx;
  std::printf("1...\n");
  *miny = min_sy;
  std::printf("2...\n");
  *maxx = max_sx;
  std::printf("3...\n");
  *maxy = max_sy;
  std::printf("Loading Bounds finised ...\n");
  return 0;
}

void Clear_Window(int win) {
  clear_x_window(win);
}

// One pixel whatever the size.
int Dot(int win, double x, double y, double color, int /*size*/) {
  draw_x_point(win, X_wtos(x), Y_wtos(y), C_wtos(color));
  return 0;
}

int Circle(int win, double x, double y, double color, int radius) {
  draw_x_circle(win, X_wtos(x), Y_wtos(y), radius, C_wtos(color));
  return 0;
}

// Thin solid lines whatever the style and width: the graphics context's defaults.
int Segment(int win, double x1, double y1, double x2, double y2, double color, int /*style*/,
            int /*width*/) {
  draw_x_line(win, X_wtos(x1), Y_wtos(y1), X_wtos(x2), Y_wtos(y2), C_wtos(color));
  return 0;
}

// (x1, y1) is the corner that is upper left on the screen.
int Rectangle(int win, double x1, double y1, double x2, double y2, double color) {
  draw_x_rectangle(win, X_wtos(x1), Y_wtos(y1), X_wtos(x2), Y_wtos(y2), C_wtos(color));
  return 0;
}

void Pixel(int win, int x, int y, double color) {
  draw_x_point(win, x, y, C_wtos(color));
}

void Text(int win, int x, int y, const char *str, double color) {
  draw_x_string(win, x, y, str, C_wtos(color));
}

void Update_Display() {
  flush_x_request_buffer();
}
