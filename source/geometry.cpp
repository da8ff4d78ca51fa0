// Plane geometry of the diagram and the triangle walks: point helpers and the console point
// reader, polar angles, parallels, bisectors and perpendiculars, line and segment crossings,
// circumcentres, turns and the point-in-triangle test, and the least-squares plane of the
// plane interpolation methods. Every comparison is exact: two results count as equal only
// when the doubles are equal.
#include "geometry.h"

#include <cmath>
#include <cstdio>

#include "misc.h"

void Set_Point(Point *pp, double x, double y) {
  pp->x = x;
  pp->y = y;
}

void Swap_Points(Point *pp1, Point *pp2) {
  Point tmp = *pp1;
  *pp1 = *pp2;
  *pp2 = tmp;
}

// Reads "x,y"; input that does not hold two numbers separated by a comma gives (0.0, 0.0).
void Get_Point(const char *title, Point *pp) {
  double x, y;
  std::printf("%s", title);
  if (std::scanf("%lf,%lf", &x, &y) != 2) {
    std::printf("Get_Point : two numbers separated by a comma expected, 0.0,0.0 stored\n");
    skip_input_line();
    x = 0.0;
    y = 0.0;
  }
  Set_Point(pp, x, y);
}

// Radius and angle of p about origin; the angle lies in [0, 2 pi), counter-clockwise from +x.
void Polar(Point p, Point origin, double *rp, double *tetap) {
  double dx = p.x - origin.x;
  double dy = p.y - origin.y;
  *rp = std::sqrt(dx * dx + dy * dy);
  if (dx == 0) {
    *tetap = dsign(dy) * GEOM_HALF_PI;
  } else {
    *tetap = std::atan(dy / dx);
    if (dx < 0) *tetap += GEOM_PI;
  }
  if (*tetap < 0) *tetap += GEOM_TWO_PI;
}

// Whether two vectors of ordinary lengths make an angle whose sine exceeds 2^-40: their polar
// angles then lie farther apart, and farther from pi apart, than the rounding of the angles
// reaches by a thousand times, so that they are never found parallel.
static boolean clearly_apart(Point a, Point b) {
  const double aa = a.x * a.x + a.y * a.y, bb = b.x * b.x + b.y * b.y;
  if (!(aa > 1e-200 && aa < 1e200 && bb > 1e-200 && bb < 1e200)) return FALSE;
  const double cross = a.x * b.y - a.y * b.x;
  return cross * cross > 0x1p-80 * aa * bb ? TRUE : FALSE;
}

// Parallel or opposite only when the polar angles are equal, or exactly pi apart; a zero
// vector is parallel to everything. Vectors clearly apart are answered without the angles.
boolean Is_Parallel(Point first, Point second) {
  if (clearly_apart(first, second)) return FALSE;
  Point origin = {0.0, 0.0};
  double r1, teta1, r2, teta2;
  Polar(first, origin, &r1, &teta1);
  Polar(second, origin, &r2, &teta2);
  if (r1 == 0 || r2 == 0) return TRUE;
  double dteta = std::fabs(std::fabs(teta2 - teta1) - GEOM_PI);
  return (teta1 == teta2 || dteta == 0) ? TRUE : FALSE;
}

void Bisector_Point(Point p1, Point p2, Point *cp) {
  double dx = p2.x - p1.x;
  double dy = p2.y - p1.y;
  Set_Point(cp, p1.x + dx * 0.5, p1.y + dy * 0.5);
}

// A unit vector perpendicular to v with positive y, (1, 0) for a vertical v; v and -v give
// the same result.
int Perpendicular_Vector(Point v, Point *pv) {
  if (v.x == 0) {
    if (v.y == 0) return GEOM_ZERO_VECTOR;
    Set_Point(pv, 1.0, 0.0);
    return GEOM_OK;
  }
  double vx2 = v.x * v.x;
  double vy2 = v.y * v.y;
  double delta = std::sqrt(vx2 / (vx2 + vy2));
  Set_Point(pv, -v.y / v.x * delta, delta);
  return GEOM_OK;
}

// The crossing of the line m1 + t*b1 with the line m2 + s*b2, which are not parallel; the
// point is computed along b1 unless b2 is horizontal.
static void crossing(Point m1, Point b1, Point m2, Point b2, Point *ip) {
  double dmx = m1.x - m2.x;
  double dmy = m1.y - m2.y;
  if (b2.y != 0) {
    double t0 = (dmx * b2.y - dmy * b2.x) / (b1.y * b2.x - b1.x * b2.y);
    Set_Point(ip, m1.x + t0 * b1.x, m1.y + t0 * b1.y);
  } else {
    double s0 = (dmx * b1.y - dmy * b1.x) / (b2.x * b1.y);
    Set_Point(ip, m2.x + s0 * b2.x, m2.y + s0 * b2.y);
  }
}

int Intersection_Point(Point m1, Point b1, Point m2, Point b2, Point *ip) {
  if (Is_Parallel(b1, b2)) return GEOM_PARALLEL;
  crossing(m1, b1, m2, b2, ip);
  return GEOM_OK;
}


// Parameter of point on the segment start + t*dir, measured along dir's larger component.
static double segment_parameter(Point point, Point start, Point dir) {
  if (std::fabs(dir.y) >= std::fabs(dir.x)) return (point.y - start.y) / dir.y;
  return (point.x - start.x) / dir.x;
}

// End points count as on the segment. When the lines cross outside a segment, ip keeps the
// crossing of the lines.
int Segments_Intersection(Point p1, Point p2, Point q1, Point q2, Point *ip) {
  Point b1 = {p2.x - p1.x, p2.y - p1.y};
  Point b2 = {q2.x - q1.x, q2.y - q1.y};
  if (Intersection_Point(p1, b1, q1, b2, ip) != GEOM_OK) return GEOM_NO_INTERSECTION;
  double s = segment_parameter(*ip, p1, b1);
  double t = segment_parameter(*ip, q1, b2);
  if (0 <= s && s <= 1 && 0 <= t && t <= 1) return GEOM_OK;
  return GEOM_NO_INTERSECTION;
}

// The crossing of the perpendicular bisectors of p1p2 and p1p3.
int Circumcenter(Point p1, Point p2, Point p3, Point *cp) {
  Point side2 = {p2.x - p1.x, p2.y - p1.y};
  Point side3 = {p3.x - p1.x, p3.y - p1.y};
  Point m1, m2, b1, b2;
  Bisector_Point(p1, p2, &m1);
  Bisector_Point(p1, p3, &m2);
  if (Perpendicular_Vector(side2, &b1) != GEOM_OK) return GEOM_NO_CIRCUMCENTER;
  if (Perpendicular_Vector(side3, &b2) != GEOM_OK) return GEOM_NO_CIRCUMCENTER;
  if (Intersection_Point(m1, b1, m2, b2, cp) != GEOM_OK) return GEOM_NO_CIRCUMCENTER;
  return GEOM_OK;
}

// Solves A*HDEF + B*DGEH = R1, A*DDkF + B*DEkH = R2 by the first special case that applies;
// each case stores its first slope and computes the second from it. FALSE, with nothing
// stored, when a divisor of the case taken is exactly 0.
static boolean solve_slopes(double DGEH, double HDEF, double DDkF, double DEkH, double R1,
                            double R2, double *A, double *B) {
  if (DGEH == 0) {
    if (HDEF == 0 || DEkH == 0) return FALSE;
    *A = R1 / HDEF;
    *B = (R2 - *A * DDkF) / DEkH;
  } else if (HDEF == 0) {
    if (DDkF == 0) return FALSE;
    *B = R1 / DGEH;
    *A = (R2 - *B * DEkH) / DDkF;
  } else if (DDkF == 0) {
    if (DEkH == 0) return FALSE;
    *B = R2 / DEkH;
    *A = (R1 - *B * DGEH) / HDEF;
  } else if (DEkH == 0) {
    *A = R2 / DDkF;
    *B = (R1 - *A * HDEF) / DGEH;
  } else {
    double divisor = DDkF * DGEH - DEkH * HDEF;
    if (divisor == 0) return FALSE;
    *A = (R2 * DGEH - R1 * DEkH) / divisor;
    *B = (R1 - *A * HDEF) / DGEH;
  }
  return TRUE;
}

// Fits z = A x + B y + C in the least-squares sense from eight sums: the normal equations with
// C eliminated give two equations in A and B. A zero sum of x, y, x*x or y*y gives the flat
// result 0, 0, 0; a zero divisor in the solution gives the flat plane through the mean of z.
void MSE_Plane(int k, Point3D *p, double *A, double *B, double *C) {
  double D = 0, E = 0, F = 0, G = 0, H = 0, I = 0, J = 0, S = 0;
  for (int i = 0; i < k; i++) {
    D += p[i].x;
    E += p[i].y;
    F += p[i].x * p[i].x;
    G += p[i].y * p[i].y;
    H += p[i].x * p[i].y;
    I += p[i].x * p[i].z;
    J += p[i].y * p[i].z;
    S += p[i].z;
  }
  if (D == 0 || E == 0 || F == 0 || G == 0) {
    *C = 0;
    *B = 0;
    *A = 0;
    return;
  }
  double DGEH = D * G - E * H;
  double HDEF = H * D - E * F;
  double DDkF = D * D - k * F;
  double DEkH = D * E - k * H;
  double R1 = D * J - E * I;
  double R2 = D * S - k * I;
  if (!solve_slopes(DGEH, HDEF, DDkF, DEkH, R1, R2, A, B)) {
    *A = 0;
    *B = 0;
    *C = S / k;
    return;
  }
  *C = (I - *B * H - *A * F) / D;  // from the normal equation of x
}
