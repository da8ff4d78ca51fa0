// The walk over the pixels of Delaunay triangles, whole or one pixel at a time, and the
// triangle fill that draws through it.
#ifndef KORVINDO_DELAUNAY_H
#define KORVINDO_DELAUNAY_H

#include "boolean.h"
#include "geometry.h"

// Called for every pixel that a triangle walk visits: screen column x and row y, a flag that
// the walk always passes as TRUE, the caller's pass-through pointer and a scratch double that
// the callback may write. Returns 1 to go on; any other value stops the walk.
typedef int (*pixel_callback)(int x, int y, boolean flag, void *data_p, double *value);

// The grey and the window of a triangle fill.
typedef struct fill_data {
  double color;
  int win;
} fill_data;

// A walk over the pixels of one Delaunay triangle, handed out one at a time in the order of
// For_Each_Pixel_In_Delaunay_Triangle, so that a caller can follow one triangle from two
// places of its walk at once.
typedef struct triangle_walk {
  Point parts[2][3];  // each part: the ends of its vertical side, then its apex
  int part_count;
  int part;           // the next part to enter
  boolean in_part;    // a part is in hand
  vertical_line upper, lower;  // the sides from p1 and p2 to the apex
  double wmin, wmax;  // its world extent in x
  int cmin, cmax;     // its columns, clamped to the picture
  int column;         // the column in hand
  int row, top_row;   // the next row of the column, and the column's top row
} triangle_walk;

// Starts a walk over the triangle of `node`: 1, or 255 with errmsg set when the triangle
// cannot be split. Entries that have no triangle give an empty walk.
int start_triangle_walk(triangle_walk *w, int node);
// Starts a walk over the triangle of the samples cp1, cp2 and cp3, in that creator order, as
// start_triangle_walk does for a node that has them; a creator 0 gives an empty walk.
int start_corners_walk(triangle_walk *w, int cp1, int cp2, int cp3);

// The next pixel of the walk, column x and row y; FALSE when the walk is over. The rows of a
// column are handed out here; the next column, or part, is entered out of line.
boolean next_triangle_column_pixel(triangle_walk *w, int *x, int *y);
inline boolean next_triangle_pixel(triangle_walk *w, int *x, int *y)
{
  if (w->in_part && w->row >= w->top_row) {
    *x = w->column;
    *y = w->row--;
    return TRUE;
  }
  return next_triangle_column_pixel(w, x, y);
}

// How many times a walk just started visits pixel (x, y), 0 to 2 (a triangle's middle column
// is visited by both its parts), found from the parts' spans in column x alone. The walk can
// be asked again, of other pixels, but no longer hands out pixels.
int walk_visits(triangle_walk *w, int x, int y);

// Visits the pixels of the Delaunay triangle of Voronoi node `node` inside the picture's
// screen rectangle. 1 when walked or when there is nothing to walk, 255 with errmsg set.
int For_Each_Pixel_In_Delaunay_Triangle(int node, pixel_callback func, void *data_p);

// Visits one part of a triangle with the vertical side p1-p2 and the apex p3, column by
// column from left to right, each column from the bottom row up. 1, or 255 with errmsg set.
int Trace_Y_Triangle(Point p1, Point p2, Point p3, pixel_callback func, void *data_p);

// Fills the triangle of `node` in window `win` with the grey `color`; does not flush.
void Fill_Delaunay_Triangle(int node, int win, double color);

// Draws pixel (x, y) in the record's window with the record's grey; always 1.
int plot_pixel(int x, int y, boolean flag, fill_data *data, double *value);

#endif
