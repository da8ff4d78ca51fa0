// Plane geometry over exact double comparisons: points and vectors, polar angles, line and
// segment crossings, circumcentres, turns, the point-in-triangle test, the console point
// reader and the least-squares plane.
#ifndef KORVINDO_GEOMETRY_H
#define KORVINDO_GEOMETRY_H

#include "boolean.h"

// World coordinates, y growing upward; a Point is a position or a vector.
typedef struct Point {
  double x;
  double y;
} Point;

typedef struct Point3D {
  double x;
  double y;
  double z;
} Point3D;

// Result codes of the operations that can fail; callers test for nonzero.
#define GEOM_OK 0
#define GEOM_ZERO_VECTOR 1
#define GEOM_PARALLEL 2
#define GEOM_NO_CIRCUMCENTER 3
#define GEOM_NO_INTERSECTION 4

// Angle constants.
#define GEOM_HALF_PI 1.5707963267948966
#define GEOM_PI 3.141592653589793
#define GEOM_TWO_PI 6.283185307179586

void Set_Point(Point *pp, double x, double y);
void Swap_Points(Point *pp1, Point *pp2);
void Get_Point(const char *title, Point *pp);
void Polar(Point p, Point origin, double *rp, double *tetap);
boolean Is_Parallel(Point first, Point second);
void Bisector_Point(Point p1, Point p2, Point *cp);
int Perpendicular_Vector(Point v, Point *pv);
int Intersection_Point(Point m1, Point b1, Point m2, Point b2, Point *ip);
// The y of Intersection_Point of the line m1 + t*b1 with the vertical line through x, for a
// b1 that Is_Parallel does not find parallel to (0, 1): the same arithmetic, that of the
// crossing along b1 with m2 = (x, 0) and b2 = (0, 1), without the test. Inline, as the
// triangle walks take it twice in every column.
inline double vertical_crossing_y(Point m1, Point b1, double x) {
  const double dmx = m1.x - x, dmy = m1.y - 0.0;
  const double t0 = (dmx * 1.0 - dmy * 0.0) / (b1.y * 0.0 - b1.x * 1.0);
  return m1.y + t0 * b1.y;
}
int Segments_Intersection(Point p1, Point p2, Point q1, Point q2, Point *ip);
int Circumcenter(Point p1, Point p2, Point p3, Point *cp);
int Find_Turn(Point p1, Point p2, Point p3);
boolean In_Triangle(Point p, Point p1, Point p2, Point p3);

// Least-squares plane z = A x + B y + C through k points.
void MSE_Plane(int k, Point3D *p, double *A, double *B, double *C);

#endif
