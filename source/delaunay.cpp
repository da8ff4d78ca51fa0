// Walks the pixels of Delaunay triangles: every Voronoi node stands for the triangle of its
// three creating samples, which is split into parts that each have a vertical side.

#include "delaunay.h"

#include <algorithm>
#include <cstdio>

#include "bgs.h"
#include "misc.h"
#include "picture.h"
#include "vor.h"

// The y at world x of the line through p in direction d; FALSE when the line is vertical.
static boolean line_y_at(Point p, Point d, double x, double *yp)
{
  Point foot, up, crossing;
  Set_Point(&foot, x, 0.0);
  Set_Point(&up, 0.0, 1.0);
  if (Intersection_Point(p, d, foot, up, &crossing) != GEOM_OK)
    return FALSE;
  *yp = crossing.y;
  return TRUE;
}

static Point direction(Point from, Point to)
{
  Point d;
  Set_Point(&d, to.x - from.x, to.y - from.y);
  return d;
}

// The extreme columns are taken at the part's own extreme x, even where they were clamped
// to the picture, so that a thin part is visited at its corner.
int Trace_Y_Triangle(Point p1, Point p2, Point p3, pixel_callback func, void *data_p)
{
  if (p3.x == p1.x)
    return VOR_OK;
  if (p1.y < p2.y)
    Swap_Points(&p1, &p2);

  const double wmin = dmin(p1.x, p3.x);
  const double wmax = dmax(p1.x, p3.x);
  const int cmin = std::max(X_wtos(wmin), pic_minsx);
  const int cmax = std::min(X_wtos(wmax), pic_maxsx);
  if (cmin >= pic_maxsx || cmax <= pic_minsx)
    return VOR_OK;

  const Point upper = direction(p1, p3);
  const Point lower = direction(p2, p3);
  double scratch = 0.0;
  for (int k = cmin; k <= cmax; k++) {
    const double x = (k == cmin) ? wmin : (k == cmax) ? wmax : X_stow(k);
    double yu, yl;
    if (!line_y_at(p1, upper, x, &yu) || !line_y_at(p2, lower, x, &yl))
      return VOR_OK;
    const int rtop = std::max(Y_wtos(yu), pic_maxsy);  // rows grow downward
    const int rbot = std::min(Y_wtos(yl), pic_minsy);
    for (int r = rbot; r >= rtop; r--) {
      if (func(k, r, TRUE, data_p, &scratch) != 1) {
        set_errmsg("%s", "ERROR : in 'func' called by Trace_Y_triangle() !!");
        return VOR_ERROR;
      }
    }
  }
  return VOR_OK;
}

// Splits the triangle at its middle corner's x into a left and a right part; a triangle
// with a corner at infinity (creator 0) has nothing to walk.
int For_Each_Pixel_In_Delaunay_Triangle(int node, pixel_callback func, void *data_p)
{
  if (VD[node].type != VD_NODE)
    return VOR_OK;
  Point c[3];
  for (int i = 0; i < 3; i++) {
    const int s = VD[node].cp[i + 1];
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

  if (L.x == M.x)
    return Trace_Y_Triangle(L, M, R, func, data_p);
  if (M.x == R.x)
    return Trace_Y_Triangle(M, R, L, func, data_p);

  Point up, S;
  Set_Point(&up, 0.0, 1.0);
  if (Intersection_Point(L, direction(L, R), M, up, &S) != GEOM_OK) {
    set_errmsg("%s", "ERROR : segment p1p3 is parallel to X axis so no Y triangle can be "
                     "calculated !!");
    return VOR_ERROR;
  }
  if (Trace_Y_Triangle(S, M, L, func, data_p) != VOR_OK)
    return VOR_ERROR;
  if (Trace_Y_Triangle(S, M, R, func, data_p) != VOR_OK)
    return VOR_ERROR;
  return VOR_OK;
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
