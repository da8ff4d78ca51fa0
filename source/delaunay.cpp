// Walks the pixels of Delaunay triangles: every Voronoi node stands for the triangle of its
// three creating samples, which is split into parts that each have a vertical side.

#include "delaunay.h"

#include <algorithm>
#include <cstdio>

#include "bgs.h"
#include "misc.h"
#include "picture.h"
#include "vor.h"

static Point direction(Point from, Point to)
{
  Point d;
  Set_Point(&d, to.x - from.x, to.y - from.y);
  return d;
}

// Enters the part with the vertical side p1-p2 and the apex p3; FALSE when it has no column
// to visit.
static boolean enter_part(triangle_walk *w, Point p1, Point p2, Point p3)
{
  if (p3.x == p1.x)
    return FALSE;
  if (p1.y < p2.y)
    Swap_Points(&p1, &p2);
  w->wmin = dmin(p1.x, p3.x);
  w->wmax = dmax(p1.x, p3.x);
  w->cmin = std::max(X_wtos(w->wmin), pic_minsx);
  w->cmax = std::min(X_wtos(w->wmax), pic_maxsx);
  if (w->cmin >= pic_maxsx || w->cmax <= pic_minsx)
    return FALSE;
  const Point upper = direction(p1, p3), lower = direction(p2, p3);
  // The sides' crossings with a column's vertical fail alike in every column: a part with a
  // side parallel to the vertical has no pixel.
  const Point vertical = {0.0, 1.0};
  if (Is_Parallel(upper, vertical) || Is_Parallel(lower, vertical))
    return FALSE;
  w->upper = line_to_verticals(p1, upper);
  w->lower = line_to_verticals(p2, lower);
  w->column = w->cmin - 1;
  w->row = 0;
  w->top_row = 1;  // no row left in the column before the first
  return TRUE;
}

static void column_rows(const triangle_walk *w, int k, int *top, int *bottom);

// Moves to the next column of the part in hand. The extreme columns are taken at the part's
// own extreme x, even where they were clamped to the picture, so that a thin part is visited
// at its corner. FALSE when the part is over.
static boolean enter_column(triangle_walk *w)
{
  if (w->column >= w->cmax)
    return FALSE;
  column_rows(w, ++w->column, &w->top_row, &w->row);
  return TRUE;
}

// The rows that the part in hand visits in column k, one of its columns: from *bottom up to
// *top (none when *bottom is above *top).
static void column_rows(const triangle_walk *w, int k, int *top, int *bottom)
{
  const double x = (k == w->cmin) ? w->wmin : (k == w->cmax) ? w->wmax : X_stow(k);
  const double yu = crossing_y(w->upper, x);
  const double yl = crossing_y(w->lower, x);
  *top = std::max(Y_wtos(yu), pic_maxsy);  // rows grow downward
  *bottom = std::min(Y_wtos(yl), pic_minsy);
}

// Enters the next part that has a column to visit; FALSE when none is left.
static boolean enter_next_part(triangle_walk *w)
{
  while (w->part < w->part_count) {
    const Point *p = w->parts[w->part++];
    if (enter_part(w, p[0], p[1], p[2]))
      return TRUE;
  }
  return FALSE;
}

static void start_parts(triangle_walk *w)
{
  w->part = 0;
  w->in_part = enter_next_part(w);
}

boolean next_triangle_column_pixel(triangle_walk *w, int *x, int *y)
{
  while (w->in_part) {
    if (w->row >= w->top_row) {
      *x = w->column;
      *y = w->row--;
      return TRUE;
    }
    if (!enter_column(w))
      w->in_part = enter_next_part(w);
  }
  return FALSE;
}

static void set_part(triangle_walk *w, int i, Point p1, Point p2, Point p3)
{
  w->parts[i][0] = p1;
  w->parts[i][1] = p2;
  w->parts[i][2] = p3;
}

int start_triangle_walk(triangle_walk *w, int node)
{
  if (VD[node].type != VD_NODE) {
    w->part_count = 0;
    w->in_part = FALSE;
    return VOR_OK;
  }
  return start_corners_walk(w, VD[node].cp[1], VD[node].cp[2], VD[node].cp[3]);
}

// Splits the triangle at its middle corner's x into a left and a right part; a triangle
// with a corner at infinity (creator 0) has nothing to walk.
int start_corners_walk(triangle_walk *w, int cp1, int cp2, int cp3)
{
  w->part_count = 0;
  w->in_part = FALSE;
  const int corners[3] = {cp1, cp2, cp3};
  Point c[3];
  for (int i = 0; i < 3; i++) {
    const int s = corners[i];
    if (s == 0)
      return VOR_OK;
    Set_Point(&c[i], SP[s].x, SP[s].y);
  }
  // Bubble sort by x; only a strictly greater x swaps, so equal x keep creator order.
  for (int pass = 0; pass < 2; pass++)
    for (int i = 0; i < 2 - pass; i++)
      if (c[i].x > c[i + 1].x)
        Swap_Points(&c[i], &c[i + 1]);
  const Point L = c[0], M = c[1], R = c[2];

  if (L.x == M.x) {
    set_part(w, 0, L, M, R);
    w->part_count = 1;
  } else if (M.x == R.x) {
    set_part(w, 0, M, R, L);
    w->part_count = 1;
  } else {
    Point up, S;
    Set_Point(&up, 0.0, 1.0);
    if (Intersection_Point(L, direction(L, R), M, up, &S) != GEOM_OK) {
      set_errmsg("%s", "ERROR : segment p1p3 is parallel to X axis so no Y triangle can be "
                       "calculated !!");
      return VOR_ERROR;
    }
    set_part(w, 0, S, M, L);
    set_part(w, 1, S, M, R);
    w->part_count = 2;
  }
  start_parts(w);
  return VOR_OK;
}

int walk_visits(triangle_walk *w, int x, int y)
{
  int visits = 0;
  for (int i = 0; i < w->part_count; i++) {
    const Point *p = w->parts[i];
    int top, bottom;
    if (!enter_part(w, p[0], p[1], p[2]) || x < w->cmin || x > w->cmax)
      continue;
    column_rows(w, x, &top, &bottom);
    visits += y >= top && y <= bottom;
  }
  w->in_part = FALSE;  // the walk is used up
  return visits;
}

// Hands every pixel of the walk to func; a refusal stops the walk.
static int visit_pixels(triangle_walk *w, pixel_callback func, void *data_p)
{
  double scratch = 0.0;
  int x, y;
  while (next_triangle_pixel(w, &x, &y)) {
    if (func(x, y, TRUE, data_p, &scratch) != 1) {
      set_errmsg("%s", "ERROR : in 'func' called by Trace_Y_triangle() !!");
      return VOR_ERROR;
    }
  }
  return VOR_OK;
}

int Trace_Y_Triangle(Point p1, Point p2, Point p3, pixel_callback func, void *data_p)
{
  triangle_walk w;
  set_part(&w, 0, p1, p2, p3);
  w.part_count = 1;
  start_parts(&w);
  return visit_pixels(&w, func, data_p);
}

int For_Each_Pixel_In_Delaunay_Triangle(int node, pixel_callback func, void *data_p)
{
  triangle_walk w;
  if (start_triangle_walk(&w, node) != VOR_OK)
    return VOR_ERROR;
  return visit_pixels(&w, func, data_p);
}
int plot_pixel(int x, int y, boolean, fill_data *data, double *)
{
  draw_x_point(data->win, x, y, C_wtos(data->color));
  return 1;
}

static int plot_pixel_callback(int x, int y, boolean flag, void *data_p, double *value)
{
  return plot_pixel(x, y, flag, static_cast<fill_data *>(data_p), value);
}

void Fill_Delaunay_Triangle(int node, int win, double color)
{
  fill_data data;
  data.color = color;
  data.win = win;
  if (For_Each_Pixel_In_Delaunay_Triangle(node, plot_pixel_callback, &data) != VOR_OK)
    std::printf("Fill failed \n");
}
