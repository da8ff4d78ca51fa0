// Candidate weights. Every new entry of an insertion gets the grey predicted at its place and
// a weight: the squared radius of its empty circle, scaled by the adaption method, or pushed
// below zero in grid-alignment mode when its pixel is sampled already.
#include "adaptive.h"

#include <cmath>
#include <cstdlib>

#include "bgs.h"
#include "params.h"
#include "picture.h"
#include "restore.h"
#include "vor.h"

// Greys of an entry's creators into g; returns their number (3 for a node, 2 otherwise).
static int creator_grays(int node, double g[3])
{
  const VorNode &e = VD[node];
  int n = e.type == VD_NODE ? 3 : 2;
  for (int i = 0; i < n; i++)
    g[i] = SP[e.cp[i + 1]].gray;
  return n;
}

// Predicts the grey at the entry from the samples around it, then weighs it. The weight
// comes from the adaption method unless grid alignment finds the entry's pixel sampled.
int Calculate_Weight(int node, void *data_p)
{
  (void)data_p;
  Clear_Set(TMP);
  if (Find_Closest_Samples(node, IPNUM, TMP) != 1)
    return VOR_ERROR;
  int column = X_wtos(VD[node].x);
  int row = Y_wtos(VD[node].y);
  VD[node].prediction = predict_pixel(column, row, TMP);

  // A candidate in a sampled pixel is kept out of DT unless no neighbour pixel is sampled;
  // then its weight is minus zero and it is taken only when nothing positive is left.
  if (GA_MODE == TRUE && Get_PBuffer_Pixel(column, row) == TRUE) {
    Update_Node_Weight(node, -1.0 * Count_Sampled_Around(column, row));
    return VOR_OK;
  }
  switch (ADAPTION_METHOD) {
    case NO_ADAPTION: No_Adaption(node); break;
    case VARIANCE_ADAPTION: Variance_Adaption(node); break;
    case DERIATIVE_ADAPTION: Deriative_Adaption(node); break;
    case PREDICTIVE_ADAPTION: Predictive_Adaption(node); break;
    default: Default_Adaption(node); break;
  }
  return VOR_OK;
}

void No_Adaption(int node)
{
  Update_Node_Weight(node, VD[node].d2);
}

// Flat creators give the factor ln 1.01, so the weight never reaches zero.
void Variance_Adaption(int node)
{
  Update_Node_Weight(node, VD[node].d2 * std::log(500.0 * variance(node) + 1.01));
}

// d2 / 20 for flat creators, growing by 0.95 d2 per unit of grey slope.
void Deriative_Adaption(int node)
{
  Update_Node_Weight(node, ((19.0 * deriative(node) + 1.0) * 0.05) * VD[node].d2);
}

// The prediction error of the sample just taken, times the circle's radius; all entries of
// one insertion share the error factor.
void Predictive_Adaption(int node)
{
  Update_Node_Weight(node, std::abs(Last_SP_Delta()) * std::sqrt(VD[node].d2) / 256.0);
}

void Default_Adaption(int node)
{
  No_Adaption(node);
}

double samples_distance(int si, int sj)
{
  double dx = SP[si].x - SP[sj].x;
  double dy = SP[si].y - SP[sj].y;
  return std::sqrt(dx * dx + dy * dy);
}

double average(int node)
{
  double g[3];
  if (creator_grays(node, g) == 3)
    return (g[0] + g[1] + g[2]) / 3.0;
  return (g[0] + g[1]) / 2.0;
}

// Mean squared deviation of the creators' greys, divided by their number.
double variance(int node)
{
  double g[3];
  int n = creator_grays(node, g);
  double a = average(node);
  double d0 = g[0] - a, d1 = g[1] - a;
  if (n == 3) {
    double d2 = g[2] - a;
    return (d0 * d0 + d1 * d1 + d2 * d2) / 3.0;
  }
  return (d0 * d0 + d1 * d1) / 2.0;
}

// The largest grey slope along the sides of the entry's Delaunay triangle, or along its one
// creator pair for an edge point.
double deriative(int node)
{
  const VorNode &e = VD[node];
  static const int node_pairs[3][2] = {{1, 2}, {2, 3}, {3, 1}};
  int pairs = e.type == VD_NODE ? 3 : 1;
  double slope = 0.0;
  for (int k = 0; k < pairs; k++) {
    int a = e.cp[node_pairs[k][0]], b = e.cp[node_pairs[k][1]];
    double s = std::fabs(SP[a].gray - SP[b].gray) / samples_distance(a, b);
    if (s > slope)
      slope = s;
  }
  return slope;
}
