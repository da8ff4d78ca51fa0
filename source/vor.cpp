// The sampling engine: its state, the diagram links and cluster walks, the incremental
// insertion with the edge points, the sampling run, and the entry operations. One translation
// unit: the store (vor_db.cpp), the compaction measure and the statistics table (vor_stat.cpp),
// the diagnostic listings (vor_dbg.cpp) and the drawing (vor_draw.cpp) are included here, so
// that they share the engine's file-level state below with the insertion and the sampling run.
#include "vor.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "adaptive.h"
#include "bgs.h"
#include "misc.h"
#include "shell.h"
#include "output.h"
#include "params.h"
#include "picture.h"
#include "restore.h"

// ===== Engine state =====

Sample *SP = NULL;
VorNode *VD = NULL;
int NEXT_SP = 1;
int NEXT_VD = 1;
Slist *DT = NULL;

// The work sets, allocated by Init_DB in this order. CHECKED, NEXT and TMP are shared with
// the nearest-sample search and the weights; the others belong to the insertion.
static Set *DEL = NULL;      // nodes deleted by the insertion, then every hole to fill
static Set *EPDEL = NULL;    // edge points deleted by the insertion
static Set *NN = NULL;       // new nodes of the insertion
static Set *NEP = NULL;      // new edge points of the insertion
Set *CHECKED = NULL;         // visited entries of the neighbour walks
Set *NEXT = NULL;            // frontier of those walks
static Set *NODE_CP = NULL;  // creators of a node
static Set *NBR_CP = NULL;   // creators of the neighbouring node
static Set *NV = NULL;       // frontier of the flood that fills DEL
Set *TMP = NULL;             // scratch: second creator set; nearby samples of a weight

static double EPSILON = 0.005;    // unit of the external points' offset
static int wmode = 0;             // drawing mode of the running sampling run
static boolean ep_flag = TRUE;    // while TRUE the insertion makes edge points
char errmsg[VOR_ERRMSG_SIZE] = "";  // the engine's last message

// Replaces the engine's message; the text is cut to the buffer, never overrun.
void set_errmsg(const char *format, ...)
{
  va_list args;
  va_start(args, format);
  std::vsnprintf(errmsg, sizeof errmsg, format, args);
  va_end(args);
}

// ===== Sample and diagram store, digitization files =====
#include "vor_db.cpp"

// ===== Diagram links and cluster walks =====

// The slot of nbr whose neighbour is node, 0 when none.
int Find_Index_In_Neighbour(int nbr, int node)
{
  for (int i = 1; i <= 3; i++)
    if (VD[nbr].nv[i] == node)
      return i;
  return 0;
}

// Replaces the first of the three links in slots 1 to 3 that holds oldv by newv; FALSE when
// none does.
static boolean replace_first_link(int *slots, int oldv, int newv)
{
  for (int i = 1; i <= 3; i++) {
    if (slots[i] == oldv) {
      slots[i] = newv;
      return TRUE;
    }
  }
  return FALSE;
}

// Replaces the first neighbour link oldn of node by newn; node 0 (an empty slot) is left.
// Both node and the neighbour it drops are relinked.
void Update_Neighbours(int node, int oldn, int newn)
{
  if (node != 0 && replace_first_link(VD[node].nv, oldn, newn)) {
    mark_entry_relinked(node);
    if (oldn != 0)
      mark_entry_relinked(oldn);
  }
}

// Replaces the first edge point link oldep of node by newep; node 0 is left.
void Update_Edge_Point(int node, int oldep, int newep)
{
  if (node != 0)
    replace_first_link(VD[node].ep, oldep, newep);
}

// Two entries lie at one place only when both coordinates are exactly equal.
boolean Same_Place(int node1, int node2)
{
  return std::fabs(VD[node1].x - VD[node2].x) <= 0.0 &&
                 std::fabs(VD[node1].y - VD[node2].y) <= 0.0
             ? TRUE
             : FALSE;
}

// Adds the entry's nonzero creators, in slot order, to setp (which is not cleared).
int Get_Creators(int node, Set *setp)
{
  for (int i = 1; i <= 3; i++)
    if (VD[node].cp[i] != 0 && Add_Element(setp, VD[node].cp[i]) != 1)
      return VOR_ERROR;
  return VOR_OK;
}

// Adds the node's finite neighbours to setp; the nodes at infinity and slot 0 are left out.
int Get_Neighbours(int node, Set *setp)
{
  for (int i = 1; i <= 3; i++)
    if (VD[node].nv[i] > 4 && Add_Element(setp, VD[node].nv[i]) != 1)
      return VOR_ERROR;
  return VOR_OK;
}

// Breadth-first walk over the cluster of node (the nodes linked to it at exactly its place),
// collecting into setp what collect gives for each. Uses CHECKED and NEXT.
static int cluster_walk(int node, Set *setp, int (*collect)(int, Set *),
                        const char *target_message)
{
  Clear_Set(CHECKED);
  Clear_Set(NEXT);
  if (Add_Element(NEXT, node) != 1) {
    set_errmsg("ERROR - set NEXT too small ! (use -setsize switch) ");
    return VOR_ERROR;
  }
  while (Set_Size(NEXT) > 0) {
    int n = 0;
    Element_I_Of_Set(NEXT, 1, &n);
    if (collect(n, setp) != VOR_OK) {
      set_errmsg("%s", target_message);
      return VOR_ERROR;
    }
    Del_Element(NEXT, n);
    if (Add_Element(CHECKED, n) != 1) {
      set_errmsg("ERROR - CHECKED set too small (use -setsize switch) ");
      return VOR_ERROR;
    }
    for (int i = 1; i <= 3; i++) {
      int m = VD[n].nv[i];
      if (Same_Place(node, m) && !In_Set(CHECKED, m) && Add_Element(NEXT, m) != 1) {
        set_errmsg("ERROR - set NEXT too small ! (use -setsize switch) ");
        return VOR_ERROR;
      }
    }
  }
  return VOR_OK;
}

// The creators of the node's whole cluster, the first node's in slot order first.
int Find_Creators(int node, Set *setp)
{
  return cluster_walk(node, setp, Get_Creators,
                      "ERROR - target set in Find_Creators is too small (use -setsize switch) ");
}

// The finite neighbours of the node's whole cluster.
int Find_Neighbours(int node, Set *setp)
{
  return cluster_walk(
      node, setp, Get_Neighbours,
      "ERROR - target set in Find_Neighbours is too small (use -setsize switch) ");
}

// ===== End of diagram links and cluster walks =====

// ===== Incremental Voronoi insertion =====
// One call of Add_Vor_Point takes one sample, deletes the nodes whose empty circles hold it,
// makes one new node per edge between a deleted and a kept node, links the new nodes into a
// ring around the new sample, clips the new edges at the picture border into edge points,
// weighs and files the new candidates and compacts VD. A failure stops where it is.

// The DT entry that Find_Farest_Point chose; its prediction becomes the new sample's.
static int farest_entry = 0;

// The handles of the DT nodes that the insertion has taken from their entries and not yet
// deleted: the deletions of one insertion are made together, so that their cache misses
// overlap (nothing reads DT between them).
static const int UNFILED_ROOM = 64;
static int unfiled[UNFILED_ROOM];
static int unfiled_count = 0;

static void delete_unfiled(void)
{
  delete_handles(DT, unfiled, unfiled_count);
  unfiled_count = 0;
}

// Takes an entry out of DT through the handle of its node, at the next delete_unfiled. Every
// entry in use is filed at most once, under its weight, so this is the node that a search of
// DT for the entry's weight and index would find; an entry that was never filed, or is out
// already, holds none.
static void unfile_entry(int n)
{
  if (VD[n].dt_node != 0) {
    if (unfiled_count == UNFILED_ROOM)
      delete_unfiled();
    unfiled[unfiled_count++] = VD[n].dt_node;
    VD[n].dt_node = 0;
  }
}

// A candidate whose empty circle has at most this squared radius is never sampled: its
// samples lie closer together than any floating-point test can tell apart.
static double point_sized_d2(void)
{
  double r = 1e-6 * (PIC_W > PIC_H ? PIC_W : PIC_H);
  return r * r;
}

static Point vd_point(int n)
{
  Point p = {VD[n].x, VD[n].y};
  return p;
}

static Point sp_point(int s)
{
  Point p = {SP[s].x, SP[s].y};
  return p;
}

static int ring_order(int s);

// TRUE when a sample already taken lies exactly at (x, y). Rounding can put such a place a hair
// inside the circle of a node (not only of one that the sample creates), so that the search
// for a starting node alone does not refuse it.
static boolean is_sample_place(double x, double y)
{
  for (int i = 1; i < NEXT_SP; i++)
    if (SP[i].x == x && SP[i].y == y)
      return TRUE;
  return FALSE;
}

// Inserts one sample: at (x, y) when fflag is TRUE, otherwise at the candidate of largest
// weight. Returns VOR_OK, or VOR_ERROR with the reason in errmsg: a failed weight leaves the
// nearest-sample search's message of the set that filled; only a full EPDEL writes none and
// leaves the earlier text.
int Add_Vor_Point(boolean fflag, double x, double y)
{
  double px = 0.0, py = 0.0;
  int v = 0;
  double prediction;

  Clear_Set(DEL);
  Clear_Set(EPDEL);
  Clear_Set(NN);
  Clear_Set(NEP);

  if (fflag == TRUE) {
    px = x;
    py = y;
    Set_Next_Farest_Point(&px, &py, &v);
    if (v == 0 || is_sample_place(px, py)) {
      set_errmsg("ERROR - sample point (%lf,%lf) was already taken", px, py);
      return VOR_ERROR;
    }
    prediction = VD[v].prediction;
  } else {
    if (Find_Farest_Point(&px, &py, &v) != VOR_OK)
      return VOR_ERROR;
    prediction = VD[farest_entry].prediction;
  }

  int s = NEXT_SP;
  if (Add_SP_Point(px, py, prediction) != 1) {
    set_errmsg("ERROR - SP structure too small");
    return VOR_ERROR;
  }
  if (Add_Element(DEL, v) != 1) {
    set_errmsg("ERROR - set DEL too small  (use -setsize switch) ");
    return VOR_ERROR;
  }
  if (Find_DV(&SP[s], v) != VOR_OK)
    return VOR_ERROR;

  if (wmode > 1)
    Erase_Old_Nodes_and_Edges();
  if (wmode > 0)
    Draw_Next_Sample_Point();

  const int deleted = For_Each_Element(DEL, Del_Node_From_Database, NULL);
  delete_unfiled();  // a failure leaves DT as the deletions before it left it
  if (deleted != VOR_OK)
    return VOR_ERROR;
  if (For_Each_Element(DEL, Find_New_Node, &s) != VOR_OK)
    return VOR_ERROR;
  if (ring_order(s) != VOR_OK)
    return VOR_ERROR;

  if (wmode > 1)
    Draw_From_Last_Node();

  if (ep_flag == TRUE && For_Each_Element(NN, Find_Edge_Points, NULL) != VOR_OK)
    return VOR_ERROR;

  // Every new entry is weighed with the whole ring linked and before any is filed.
  if (For_Each_Element(NN, Calculate_Weight, NULL) != VOR_OK)
    return VOR_ERROR;
  if (For_Each_Element(NEP, Calculate_Weight, NULL) != VOR_OK)
    return VOR_ERROR;
  if (For_Each_Element(NN, Insert_Node_To_DT, NULL) != VOR_OK)
    return VOR_ERROR;
  if (For_Each_Element(NEP, Insert_Edge_Point_To_DT, NULL) != VOR_OK)
    return VOR_ERROR;

  if (Collect_VD_Garbage() != VOR_OK)
    return VOR_ERROR;
  return VOR_OK;
}

// The place of the next sample: the candidate of largest weight (left in DT until the
// insertion deletes it with its starting node) and a node whose circle contains it.
int Find_Farest_Point(double *pxp, double *pyp, int *vp)
{
  double key;
  SLelement *element;
  int e;

  for (;;) {
    if (Read_Max(DT, &key, &element) != 1) {
      set_errmsg("No more nodes in DT !!!");
      return VOR_ERROR;
    }
    e = element->id;
    if (VD[e].d2 > point_sized_d2())
      break;
    // The node read is the entry's own; should it hold none, the pair is searched, so that
    // every turn takes a node out.
    if (VD[e].dt_node == 0) {
      Delete_Element(DT, key, e);
      continue;
    }
    unfile_entry(e);
    delete_unfiled();
  }

  farest_entry = e;
  *pxp = VD[e].x;
  *pyp = VD[e].y;
  if (VD[e].type == VD_NODE) {
    *vp = e;
  } else {
    // A point of an edge lies inside the circle of at least one of the edge's two ends.
    int w = VD[e].nv[1];
    double dx = VD[e].x - VD[w].x;
    double dy = VD[e].y - VD[w].y;
    double d = dx * dx + dy * dy;
    *vp = d < VD[w].d2 ? w : VD[e].nv[2];
  }

  if (GA_MODE)
    Set_PBuffer_Pixel(X_wtos(*pxp), Y_wtos(*pyp), TRUE);
  return VOR_OK;
}

// The starting node of a given place: the newest node whose circle holds it strictly. A
// place that is a sample already lies inside no circle (up to rounding); *vp is then left as
// it was.
void Set_Next_Farest_Point(double *pxp, double *pyp, int *vp)
{
  for (int i = NEXT_VD - 1; i >= FIRST_INNER_VD; i--) {
    if (VD[i].type != VD_NODE)
      continue;
    double dx = VD[i].x - *pxp;
    double dy = VD[i].y - *pyp;
    if (dx * dx + dy * dy < VD[i].d2) {
      *vp = i;
      return;
    }
  }
}

// Adds to DEL every other node whose circle holds the point (on the circle counts), by a
// breadth-first flood from the starting node over NV; the nodes at infinity never enter.
int Find_DV(Sample *point, int node)
{
  Clear_Set(NV);
  for (int i = 1; i <= 3; i++) {
    int m = VD[node].nv[i];
    if (m > 4 && Add_Element(NV, m) != 1) {
      set_errmsg("ERROR - set NV too small ! (use -setsize switch) ");
      return VOR_ERROR;
    }
    __builtin_prefetch(&VD[m]);
  }

  while (Set_Size(NV) > 0) {
    int n;
    Rewind_Set(NV);
    Next_Element(NV, &n);
    double dx = point->x - VD[n].x;
    double dy = point->y - VD[n].y;
    if (dx * dx + dy * dy <= VD[n].d2) {
      if (Add_Element(DEL, n) != 1) {
        set_errmsg("ERROR - set DEL too small ! (use -setsize switch) ");
        return VOR_ERROR;
      }
      for (int i = 1; i <= 3; i++) {
        int m = VD[n].nv[i];
        if (m > 4 && !In_Set(DEL, m) && Add_Element(NV, m) != 1) {
          set_errmsg("ERROR - set NV too small ! (use -setsize switch) ");
          return VOR_ERROR;
        }
        __builtin_prefetch(&VD[m]);  // its circle is tested soon
      }
    }
    Del_Element(NV, n);
  }
  return VOR_OK;
}

// Deletes a node of DEL and every edge point on its edges, and empties each neighbour's
// slot towards it; their candidates leave DT together at the end of the deletions. The node
// keeps its position, creators and links until compaction.
int Del_Node_From_Database(int node, void *data_p)
{
  (void)data_p;
  mark_entry_replaced(node);
  VorNode &n = VD[node];
  n.type = VD_UNUSED;
  unfile_entry(node);

  for (int i = 1; i <= 3; i++)
    if (n.ep[i] != 0 && Del_Edge_Point(n.ep[i]) != VOR_OK)
      return VOR_ERROR;

  for (int i = 1; i <= 3; i++) {
    int nbr = n.nv[i];
    int j = Find_Index_In_Neighbour(nbr, node);
    if (j == 0) {
      set_errmsg("BUG : %s %d %s %d %s %s", "can't Find index of node", node, "in node", nbr,
                 "although they are neighbours\n", "(in routine Del_Node_From_Database)");
      return VOR_ERROR;
    }
    int ep = VD[nbr].ep[j];
    if (ep != 0) {
      VD[nbr].ep[j] = 0;
      if (Del_Edge_Point(ep) != VOR_OK)
        return VOR_ERROR;
    }
  }
  return VOR_OK;
}

// An edge point between two deleted nodes comes here twice, with the same effects.
int Del_Edge_Point(int ep)
{
  mark_entry_replaced(ep);
  VD[ep].type = VD_UNUSED;
  unfile_entry(ep);
  if (Add_Element(EPDEL, ep) != 1)
    return VOR_ERROR;
  return VOR_OK;
}

// One new node for every edge from a deleted node to a kept one: the circumcentre of the new
// sample and the two creators that the edge's ends share. The kept node becomes its outside
// neighbour, nv[1].
int Find_New_Node(int node, void *point)
{
  int s = *static_cast<int *>(point);
  for (int i = 1; i <= 3; i++) {
    Clear_Set(NODE_CP);
    int nbr = VD[node].nv[i];
    if (In_Set(DEL, nbr))
      continue;
    if (Intersect_Creators(node, nbr, NODE_CP) != VOR_OK)
      return VOR_ERROR;

    int p0 = s, p1 = 0, p2 = 0;
    Element_I_Of_Set(NODE_CP, 1, &p1);
    Element_I_Of_Set(NODE_CP, 2, &p2);
    Point centre;
    if (Circumcenter(sp_point(p0), sp_point(p1), sp_point(p2), &centre) != GEOM_OK) {
      set_errmsg("BUG : %s %d (%1.3lf,%1.3lf), %d (%1.3lf,%1.3lf), %d (%1.3lf,%1.3lf) %s",
                 "3 sample points - ", p0, SP[p0].x, SP[p0].y, p1, SP[p1].x, SP[p1].y, p2,
                 SP[p2].x, SP[p2].y, "are COLINEAR so the circumcenter cant be calculated !");
      return VOR_ERROR;
    }

    int created = NEXT_VD;
    if (Add_Element(NN, created) != 1) {
      set_errmsg("ERROR - Set NN too small (use -setsize switch) ");
      return VOR_ERROR;
    }
    if (Add_VD_Node(centre.x, centre.y, p0, p1, p2, nbr, 0, 0, 0, 0, 0) != 1) {
      set_errmsg("ERROR - VD structure too small  (use -D switch to enlarge it) ");
      return VOR_ERROR;
    }
    Update_Neighbours(nbr, node, created);
  }
  return VOR_OK;
}

// The creators of node1's cluster that node2's cluster also has, in node1's walk order, into
// set1 (set2 takes node2's). A failed walk replaces the walk's message with the caller's.
static int common_cluster_creators(int node1, Set *set1, const char *message1, int node2,
                                   Set *set2, const char *message2)
{
  Clear_Set(set1);
  Clear_Set(set2);
  if (Find_Creators(node1, set1) != VOR_OK) {
    set_errmsg("%s", message1);
    return VOR_ERROR;
  }
  if (Find_Creators(node2, set2) != VOR_OK) {
    set_errmsg("%s", message2);
    return VOR_ERROR;
  }
  Intersect(set2, set1);
  return VOR_OK;
}

// The creators common to two neighbouring nodes, in node1's order; looked up over their
// clusters of nodes at one place when the nodes themselves share fewer than two.
int Intersect_Creators(int node1, int node2, Set *setp)
{
  Clear_Set(setp);
  Clear_Set(TMP);
  Get_Creators(node1, setp);
  Get_Creators(node2, TMP);
  Intersect(TMP, setp);
  if (Set_Size(setp) > 1)
    return VOR_OK;

  if (common_cluster_creators(
          node1, setp, "ERROR - 'setp' too small in Intersect_Creators  (use -setsize switch) ",
          node2, TMP, "ERROR - TMP too small in Intersect_Creators  (use -setsize switch) ") !=
      VOR_OK)
    return VOR_ERROR;
  if (Set_Size(setp) > 1)
    return VOR_OK;
  set_errmsg("BUG : Intersection of %d & %d contains less than 2 points ", node1, node2);
  return VOR_ERROR;
}

// Angle of a node seen from the new sample, in [0, 2 pi) counterclockwise.
double Polar_Angle(int node, void *spp)
{
  int s = *static_cast<int *>(spp);
  double r, teta;
  Polar(vd_point(node), sp_point(s), &r, &teta);
  return teta;
}

// Tie rule of the ring sort: nodes at one angle go by the angles of their outside
// neighbours; with the same outside neighbour they keep their order.
int Polar_Greater(int node1, int node2, void *spp)
{
  int na = VD[node1].nv[1];
  int nb = VD[node2].nv[1];
  if (na == nb)
    return FALSE;
  return Polar_Angle(na, spp) > Polar_Angle(nb, spp) ? TRUE : FALSE;
}

// The two creators besides the new sample that a new node holds.
static boolean holds_side_creator(int node, int c)
{
  return VD[node].cp[2] == c || VD[node].cp[3] == c;
}

// TRUE when every cyclically adjacent pair of NN shares a creator in slot 2 or 3, so that the
// pair really are neighbours around the new sample.
static boolean ring_consistent(void)
{
  int k = Set_Size(NN);
  for (int i = 0; i < k; i++) {
    int a = NN->elements[i];
    int b = NN->elements[(i + 1) % k];
    if (!holds_side_creator(b, VD[a].cp[2]) && !holds_side_creator(b, VD[a].cp[3]))
      return FALSE;
  }
  return TRUE;
}

// Orders NN by the triangles around the new sample s instead of by angle: from the first
// node, each next node is the other one that holds the counterclockwise side creator. Taken
// only when it runs through all k nodes and closes at the first; TMP is free scratch here.
static void order_ring_by_topology(int s)
{
  int k = Set_Size(NN);
  int first = NN->elements[0];
  int x = first;
  int c = Find_Turn(sp_point(s), sp_point(VD[x].cp[2]), sp_point(VD[x].cp[3])) == -1
              ? VD[x].cp[2]
              : VD[x].cp[3];
  Clear_Set(TMP);
  Add_Element(TMP, first);
  for (int step = 1; step < k; step++) {
    int y = 0;
    for (int i = 0; i < k && y == 0; i++) {
      int n = NN->elements[i];
      if (n != x && holds_side_creator(n, c))
        y = n;
    }
    if (y == 0)
      return;
    Add_Element(TMP, y);
    c = VD[y].cp[2] == c ? VD[y].cp[3] : VD[y].cp[2];
    x = y;
  }
  if (Set_Size(TMP) != k || !holds_side_creator(first, c))
    return;
  Clear_Set(NN);
  Union(TMP, NN);
}

// Sorts NN counterclockwise around the new sample and links the ring through nv[2] (the
// predecessor) and nv[3] (the successor). Where samples lie on one circle, exactly or within
// rounding, new nodes coincide or their angles misorder, and the ring is mended from the
// creators: in under 1% of the rings of most runs, but in a third to a half of them where the
// samples fall on a regular grid (a square demo picture sampled without an initial point).
static int ring_order(int s)
{
  Fast_Value_Sort(NN, Polar_Angle, Polar_Greater, &s);
  int k = Set_Size(NN);
  if (k < 3) {
    set_errmsg("BUG : new sample point created less than 3 new nodes (in NN)");
    return VOR_ERROR;
  }
  if (!ring_consistent())
    order_ring_by_topology(s);
  for (int i = 0; i < k; i++) {
    int n = NN->elements[i];
    VD[n].nv[2] = NN->elements[(i + k - 1) % k];
    VD[n].nv[3] = NN->elements[(i + 1) % k];
    mark_entry_relinked(n);
  }
  return VOR_OK;
}

// Moves the last entries into the holes left by the deleted nodes and edge points, highest
// hole first, so that VD entries 1 to NEXT_VD - 1 stay all in use.
int Collect_VD_Garbage(void)
{
  if (Union(EPDEL, DEL) != 1) {
    set_errmsg("ERROR - set DEL too small while compacting (use -setsize switch) ");
    return VOR_ERROR;
  }
  Sort_Set(DEL, Index_Greater, NULL);
  return For_Each_Element(DEL, Rename_Node, NULL);
}

// Fills the hole h with the last entry and points every link at the entry's new index; a
// hole that is the last entry is dropped.
int Rename_Node(int node, void *data_p)
{
  (void)data_p;
  int h = node;
  int src = NEXT_VD - 1;
  Copy_VD_Entry(src, h);
  if (VD[h].type == VD_NODE) {
    for (int i = 1; i <= 3; i++) {
      int nb = VD[h].nv[i];
      Update_Neighbours(nb, src, h);
      Update_Neighbours(VD[h].ep[i], src, h);
      for (int j = 1; j <= 3; j++)
        Update_Neighbours(VD[nb].ep[j], src, h);
    }
  } else if (VD[h].type == VD_EDGE_POINT) {
    for (int j = 1; j <= 2; j++)
      Update_Edge_Point(VD[h].nv[j], src, h);
  }
  NEXT_VD = src;
  if (VD[h].dt_node != 0)  // the moved entry's node, under its new index; a dropped hole has none
    rename_handle(DT, VD[h].dt_node, h);
  return VOR_OK;
}

int Index_Greater(int node1, int node2, void *np)
{
  (void)np;
  return node1 < node2 ? TRUE : FALSE;
}

// ===== End of incremental Voronoi insertion =====

// ===== Edge points of Voronoi edges =====
// Clips a new node's edge 1 (to its outside neighbour) and edge 2 (to its predecessor in the
// ring) at the picture border; edge 3 is its successor's edge 2.
int Find_Edge_Points(int node, void *data_p)
{
  (void)data_p;
  for (int i = 1; i <= 2; i++) {
    int nbr = VD[node].nv[i];
    int epnum;
    Point ep[2];
    Calculate_Edge_Points(node, nbr, &epnum, ep);
    if (epnum == 0)
      continue;

    if (common_cluster_creators(node, NODE_CP,
                                "ERROR - NODE_CP too small in Find_Edge_Point ! (use -setsize "
                                "switch) ",
                                nbr, NBR_CP, "ERROR - NBR_CP too small (use -setsize switch) ") !=
        VOR_OK)
      return VOR_ERROR;
    int n = Set_Size(NODE_CP);
    if (n != 2) {
      if (INTERACTIVE_MODE == TRUE)
        printf("Warning:  nodes %d and %d share %d creators...\n", node, nbr, n);
      if (n < 2) {
        set_errmsg("BUG !!! nodes %d and %d share %d creators...\n", node, nbr, n);
        return VOR_ERROR;
      }
    }
    int c1 = 0, c2 = 0;
    Element_I_Of_Set(NODE_CP, 1, &c1);
    Element_I_Of_Set(NODE_CP, 2, &c2);

    if (Add_VD_Edge_Point(ep[0].x, ep[0].y, c1, c2, node, nbr) != 1) {
      set_errmsg("ERROR - VD too small while searching edge points (use -D switch to enlarge "
                 "it) ");
      return VOR_ERROR;
    }
    VD[node].ep[i] = NEXT_VD - 1;
    if (Add_Element(NEP, NEXT_VD - 1) != 1) {
      set_errmsg("ERROR - Set NEP too small (use -setsize switch) ");
      return VOR_ERROR;
    }

    if (epnum == 2) {
      if (Add_VD_Edge_Point(ep[1].x, ep[1].y, c1, c2, nbr, node) != 1) {
        set_errmsg("ERROR - VD too small while searching edge points  (use -D switch to "
                   "enlarge it) ");
        return VOR_ERROR;
      }
      int j = Find_Index_In_Neighbour(nbr, node);
      if (j == 0) {
        set_errmsg("BUG : %s %d %s %d %s %s", "can't Find index of node", node, "in node", nbr,
                   "although they are neighbours\n", "(in routine Find_Edge_Points)");
        return VOR_ERROR;
      }
      VD[nbr].ep[j] = NEXT_VD - 1;
      if (Add_Element(NEP, NEXT_VD - 1) != 1) {
        set_errmsg("ERROR - Set NEP too small  (use -setsize switch) ");
        return VOR_ERROR;
      }
    }
  }
  return VOR_OK;
}

// Tries one picture side when its condition holds; a crossing found counts.
static void try_side(boolean condition, Point p1, Point p2, Point from, Point to, int *num,
                     Point *ep)
{
  if (condition && Segments_Intersection(p1, p2, from, to, &ep[*num]) == GEOM_OK)
    *num += 1;
}

// The crossings of the segment node1-node2 with the picture border, at most two, the one
// nearer node1 first. A side is tried only when exactly one end lies beyond it: an edge whose
// ends lie beyond opposite sides, or in opposite corner zones, crosses the picture too, and on
// a picture a few pixels thick such edges hold the largest empty circles.
int Calculate_Edge_Points(int node1, int node2, int *epnum, Point *ep)
{
  int num = 0;
  *epnum = 0;
  Point p1 = vd_point(node1), p2 = vd_point(node2);
  if (On_Picture_Edge(p1.x, p1.y) || On_Picture_Edge(p2.x, p2.y))
    return VOR_OK;
  int a1 = Area_Of(p1.x, p1.y), a2 = Area_Of(p2.x, p2.y);
  if (a1 == a2)
    return VOR_OK;
  int X1 = a1 / 10, Y1 = a1 % 10, X2 = a2 / 10, Y2 = a2 % 10;

  Point top_from = {PIC_MIN_X, PIC_MAX_Y}, top_to = {PIC_MAX_X, PIC_MAX_Y};
  Point right_from = {PIC_MAX_X, PIC_MAX_Y}, right_to = {PIC_MAX_X, PIC_MIN_Y};
  Point bottom_from = {PIC_MAX_X, PIC_MIN_Y}, bottom_to = {PIC_MIN_X, PIC_MIN_Y};
  Point left_from = {PIC_MIN_X, PIC_MIN_Y}, left_to = {PIC_MIN_X, PIC_MAX_Y};

  try_side((Y1 == 3) != (Y2 == 3), p1, p2, top_from, top_to, &num, ep);
  try_side((X1 == 3) != (X2 == 3), p1, p2, right_from, right_to, &num, ep);
  try_side((Y1 == 1) != (Y2 == 1) && num <= 1, p1, p2, bottom_from, bottom_to, &num, ep);
  try_side((X1 == 1) != (X2 == 1) && num <= 1, p1, p2, left_from, left_to, &num, ep);

  if (num == 2) {
    double d2x = ep[0].x - p2.x, d2y = ep[0].y - p2.y;
    double d1x = ep[0].x - p1.x, d1y = ep[0].y - p1.y;
    if (d2x * d2x + d2y * d2y < d1x * d1x + d1y * d1y)
      Swap_Points(&ep[0], &ep[1]);
  }
  *epnum = num;
  return VOR_OK;
}
// ===== End of edge points of Voronoi edges =====

// ===== Sampling run =====

// Marks the screen pixels of the four picture corners as sampled, for grid alignment.
static void mark_corner_pixels(void)
{
  Reset_PBuffer();
  Set_PBuffer_Pixel(X_wtos(PIC_MIN_X), Y_wtos(PIC_MAX_Y), TRUE);
  Set_PBuffer_Pixel(X_wtos(PIC_MAX_X), Y_wtos(PIC_MAX_Y), TRUE);
  Set_PBuffer_Pixel(X_wtos(PIC_MIN_X), Y_wtos(PIC_MIN_Y), TRUE);
  Set_PBuffer_Pixel(X_wtos(PIC_MAX_X), Y_wtos(PIC_MIN_Y), TRUE);
  std::printf("PBuffer initialized ...\n");
}

// Ends a batch run that failed: the statistics file closes with the engine's message.
static int end_failed_run(int status)
{
  if (!INTERACTIVE_MODE)
    Close_Stat_File(Last_Vor_Errmsg());
  return status;
}

// Places `samples` samples, the first ones at the generator's points and every other one at
// the candidate of largest weight; reports progress (interactive) or writes the statistics
// table (batch).
int Build_Voronoi(int samples, int uspnum, Point_Generator uspfunc, int mode)
{
  std::printf("Voronoi Diagram Builder started ...\n");
  INTERPULATION_METHOD = PREDICTION_METHOD;
  const int monitor_delta = samples / 100 + 1;
  if (INTERACTIVE_MODE)
    Set_Monitor(0);
  wmode = mode;
  errmsg[0] = '\0';
  if (samples > MAX_SAMPLE_POINTS) {
    set_errmsg("%s", "WARRNING - Too many requested samples");
    return VOR_TOO_MANY_SAMPLES;
  }

  if (!INTERACTIVE_MODE) {
    Init_Stat_File();
    std::printf("Stat file initialized ...\n");
  } else {
    if (mode > MODE_CALCULATIONS_ONLY)
      Draw_All_Sample_Points();
    if (mode > MODE_SAMPLES_ONLY)
      Draw_From_Last_Node();
  }
  if (GA_MODE)
    mark_corner_pixels();
  std::printf("Builder Initialization phase finished ...\n");

  boolean unreported = FALSE;  // an insertion since the last statistics row
  for (int i = 1; i <= samples; i++) {
    int status;
    if (i <= uspnum && uspfunc != nullptr) {
      double x, y;
      uspfunc(&x, &y);
      if (!In_Picture(x, y)) {
        set_errmsg("%s", "WARRNING - user defined sample is outsize picture area");
        return end_failed_run(VOR_SAMPLE_OUTSIDE);
      }
      status = Add_Vor_Point(TRUE, x, y);
    } else {
      status = Add_Vor_Point(FALSE, 0.0, 0.0);
    }
    unreported = TRUE;
    if (status != VOR_OK)
      return end_failed_run(VOR_ERROR);
    if (INTERACTIVE_MODE) {
      if (UPDATE_RATE > 0 && i % UPDATE_RATE == 0)
        Set_Monitor(i / monitor_delta);
    } else if (SAMPLES_DELTA > 0 && (NEXT_SP - FIRST_INNER_SP) % SAMPLES_DELTA == 0) {
      Update_Stat_File(TRUE);
      unreported = FALSE;
    }
  }

  if (INTERACTIVE_MODE) {
    Set_Monitor(100);
  } else {
    if (unreported)
      Update_Stat_File(TRUE);
    Close_Stat_File("Process finished successfully");
  }
  return VOR_OK;
}

// ===== End of sampling run =====

// ===== Engine entry operations =====

// Allocates the store and the work sets from the capacities of start-up and builds the
// start diagram.
int Init_Voronoi(void)
{
  return Init_DB(MAX_SAMPLE_POINTS, MAX_VD_SIZE, SET_SIZE);
}

void End_Voronoi(void)
{
  Free_All();
}

const char *Last_Vor_Errmsg(void)
{
  return errmsg;
}

void Set_Edge_Point_Mode(boolean state)
{
  ep_flag = state;
}

// ===== End of engine entry operations =====

// ===== Compaction measure and statistics table =====
#include "vor_stat.cpp"

// ===== Diagnostic listings =====
#include "vor_dbg.cpp"

// ===== Sample and diagram drawing, error histograms and triangulation drawing =====
#include "vor_draw.cpp"
