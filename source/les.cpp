// Linear-equation solver (Gauss-Jordan elimination with full pivoting) and two console
// helpers for matrices. A matrix is an array of rows of LES_WIDTH doubles addressed from 1.
#include <cmath>
#include <cstdio>

#include "boolean.h"
#include "misc.h"

#define LES_WIDTH 51
#define LES_MAX (LES_WIDTH - 1)

void Gauss_Jordan(double a[][LES_WIDTH], int n, double b[][LES_WIDTH], int m);
void Print_Matrix(double a[][LES_WIDTH], int n, int m);
void Get_Matrix(const char *msg, double a[][LES_WIDTH], int n, int m);

// Rows and columns 1 to n and 1 to m must fit the rows and the solver's bookkeeping.
static boolean les_size_valid(const char *who, int n, int m) {
  if (n >= 0 && n <= LES_MAX && m >= 0 && m <= LES_MAX) return TRUE;
  std::printf("ERROR - %s : matrix of %d by %d refused, both sizes must lie in 0 to %d\n", who,
              n, m, LES_MAX);
  return FALSE;
}

static void swap_values(double *x, double *y) {
  double t = *x;
  *x = *y;
  *y = t;
}

// Replaces a (n by n) by its inverse and b (n by m) by the solution X of a X = b, in place.
// A singular matrix prints its line and stops, leaving both partly transformed. Among equal
// largest candidates the last one met, row by row and column by column, is the pivot.
void Gauss_Jordan(double a[][LES_WIDTH], int n, double b[][LES_WIDTH], int m) {
  if (!les_size_valid("Gauss_Jordan", n, m)) return;
  int ipiv[LES_WIDTH], indxr[LES_WIDTH], indxc[LES_WIDTH];
  for (int j = 1; j <= n; j++) ipiv[j] = 0;
  for (int i = 1; i <= n; i++) {
    double big = 0.0;
    int irow = 0, icol = 0;
    for (int j = 1; j <= n; j++) {
      if (ipiv[j] == 1) continue;
      for (int k = 1; k <= n; k++) {
        if (ipiv[k] == 0) {
          if (std::fabs(a[j][k]) >= big) {
            big = std::fabs(a[j][k]);
            irow = j;
            icol = k;
          }
        } else if (ipiv[k] > 1) {
          std::printf("Singular matrix - 1\n");
          return;
        }
      }
    }
    // Only a matrix of NaNs offers no pivot at all; it has no inverse either.
    if (icol == 0) {
      std::printf("Singular matrix - 2\n");
      return;
    }
    ++ipiv[icol];
    if (irow != icol) {
      for (int l = 1; l <= n; l++) swap_values(&a[irow][l], &a[icol][l]);
      for (int l = 1; l <= m; l++) swap_values(&b[irow][l], &b[icol][l]);
    }
    indxr[i] = irow;
    indxc[i] = icol;
    if (a[icol][icol] == 0.0) {
      std::printf("Singular matrix - 2\n");
      return;
    }
    double pivinv = 1.0 / a[icol][icol];
    a[icol][icol] = 1.0;
    for (int l = 1; l <= n; l++) a[icol][l] *= pivinv;
    for (int l = 1; l <= m; l++) b[icol][l] *= pivinv;
    for (int ll = 1; ll <= n; ll++) {
      if (ll == icol) continue;
      double dum = a[ll][icol];
      a[ll][icol] = 0.0;
      for (int l = 1; l <= n; l++) a[ll][l] -= a[icol][l] * dum;
      for (int l = 1; l <= m; l++) b[ll][l] -= b[icol][l] * dum;
    }
  }
  // Undo the column exchanges that the pivots on the diagonal implied.
  for (int l = n; l >= 1; l--) {
    if (indxr[l] == indxc[l]) continue;
    for (int k = 1; k <= n; k++) swap_values(&a[k][indxr[l]], &a[k][indxc[l]]);
  }
}

void Print_Matrix(double a[][LES_WIDTH], int n, int m) {
  if (!les_size_valid("Print_Matrix", n, m)) return;
  for (int i = 1; i <= n; i++) {
    std::printf("| ");
    for (int j = 1; j <= m; j++) std::printf("%7.3lf", a[i][j]);
    std::printf(" |\n");
  }
  std::printf("\n");
}

// An element whose input is not a number is stored as 0.0, and the user is told so.
void Get_Matrix(const char *msg, double a[][LES_WIDTH], int n, int m) {
  if (!les_size_valid("Get_Matrix", n, m)) return;
  for (int i = 1; i <= n; i++) {
    for (int j = 1; j <= m; j++) {
      std::printf("%s : give element (%d,%d) : ", msg, i, j);
      double value;
      if (std::scanf("%lf", &value) != 1) {
        std::printf("not a number, 0.0 stored\n");
        skip_input_line();
        value = 0.0;
      }
      a[i][j] = value;
    }
  }
}
