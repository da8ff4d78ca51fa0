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
// crossing along b1 with m2 = (x, 0) and b2 = (0, 1), without the test. The triangle walks
// take it twice in every column, so what depends on the line alone is worked out once for all
// the columns (line_to_verticals), the rest inline in each (crossing_y).
struct vertical_line {
  double mx, my, by;  // the point m1 and b1's y
  double dmy0;        // (m1.y - 0) * 0, as the crossing's numerator takes it
  double den;         // the crossing's denominator
};
inline vertical_line line_to_verticals(Point m1, Point b1) {
  return {m1.x, m1.y, b1.y, (m1.y - 0.0) * 0.0, b1.y * 0.0 - b1.x * 1.0};
}
inline double crossing_y(const vertical_line &l, double x) {
  const double dmx = l.mx - x;
  const double t0 = (dmx * 1.0 - l.dmy0) / l.den;
  return l.my + t0 * l.by;
}
int Segments_Intersection(Point p1, Point p2, Point q1, Point q2, Point *ip);
int Circumcenter(Point p1, Point p2, Point p3, Point *cp);
// 1 for a left (counter-clockwise) turn, -1 for a right turn, 0 for collinear points.
// Inline, as the walks to the nearest samples test every entry of their rings.
inline int Find_Turn(Point p1, Point p2, Point p3) {
  double det = ((p2.y - p3.y) * p1.x - (p2.x - p3.x) * p1.y) + (p2.x * p3.y - p3.x * p2.y);
  if (det > 0) return 1;
  if (det < 0) return -1;
  return 0;
}

// Inside when the nonzero turns agree, whatever the orientation; the boundary is inside. Two
// turns that differ decide before the third is computed. Inline, as Find_Turn.
inline boolean In_Triangle(Point p, Point p1, Point p2, Point p3) {
  const int a = Find_Turn(p1, p2, p), b = Find_Turn(p2, p3, p);
  if (a * b < 0) return FALSE;
  const int c = Find_Turn(p3, p1, p);
  return a * c < 0 || b * c < 0 ? FALSE : TRUE;
}

// Least-squares plane z = A x + B y + C through k points.
void MSE_Plane(int k, Point3D *p, double *A, double *B, double *C);

#endif
