// The sampling engine: the sample and diagram store and the digitization files, the
// incremental Voronoi insertion with the edge points, the sampling run with the compaction
// measure and the statistics table, the diagram links and cluster walks, the engine's drawing
// and error histograms, and the diagnostic listings.
// Entries of SP and VD are addressed by index only; entry 0 of both reads as all zeros.
#ifndef KORVINDO_VOR_H
#define KORVINDO_VOR_H

#include "boolean.h"
#include "geometry.h"
#include "set.h"
#include "slist.h"

// Engine status values.
#define VOR_OK 1
#define VOR_TOO_MANY_SAMPLES 2
#define VOR_SAMPLE_OUTSIDE 4
#define VOR_ERROR 255

// Diagram entry types.
#define VD_UNUSED 0
#define VD_NODE 1
#define VD_EDGE_POINT 2

// Drawing modes of a sampling run.
#define MODE_CALCULATIONS_ONLY 0
#define MODE_SAMPLES_ONLY 1
#define MODE_VORONOI_DIAGRAM 2

// Size of the engine's message buffer, terminator included.
#define VOR_ERRMSG_SIZE 500

// One sample point.
struct Sample {
  double x;           // world x
  double y;           // world y (grows upward)
  double gray;        // grey of the input picture at the sample, 0.0 .. 1.0
  double prediction;  // grey predicted at the place before the sample was taken
  int delta;          // colour level of gray minus colour level of prediction
};

// One diagram entry: a Voronoi node or an edge point; slots 1 to 3 are used, slot 0 stays 0.
struct VorNode {
  int type;           // VD_UNUSED, VD_NODE or VD_EDGE_POINT
  int changed;        // mark of the entry's last change (see vd_generation and the rule below)
  double x, y;        // world position
  int cp[4];          // creators: SP indices of the samples on the empty circle
  int nv[4];          // neighbouring nodes (VD indices)
  int ep[4];          // edge point on the edge towards nv[i], 0 for none
  double d2;          // squared radius of the empty circle (INFINITE itself for entries 1 to 4)
  double weight;      // key in DT
  double prediction;  // grey predicted at the entry's place
  boolean pf;         // painted mark of the diagram drawing
  int dt_node;        // handle of the entry's node in DT, 0 while it is not filed; never
                      // written to a file nor read from one
};

// The initial-point generator of a sampling run: writes the next world point on each call.
typedef void (*Point_Generator)(double *px, double *py);

// The store (defined in vor.cpp's translation unit).
// The first SP index past the four points outside the picture (the first picture corner), and
// the first VD index past the four nodes at infinity.
constexpr int FIRST_INNER_SP = 5;
constexpr int FIRST_INNER_VD = 5;

extern Sample *SP;    // MAX_SAMPLE_POINTS samples; 1..4 external, 5..8 picture corners
extern VorNode *VD;   // MAX_VD_SIZE entries; 1..4 nodes at infinity
extern int NEXT_SP;   // next free SP index
extern int NEXT_VD;   // next free VD index
extern Slist *DT;     // candidates keyed by weight, ids are VD indices

// What changed in the store since a restoration, which each restoration closes by starting a
// new generation. An entry whose index comes to hold another entry (made, moved in or freed)
// is marked replaced, a node whose links change relinked: `changed` holds twice the generation
// of its newest mark, plus 1 for a replacement in that generation. The nodes linked to a
// replaced node and the node that a link drops are relinked too, so that a link between two
// unmarked nodes is as it was. vd_last_change is the generation of the newest mark of any
// entry or sample. Init_DB, Reset_DB, Load_DB, Update_Grays and a rewrite of a sample already
// taken start a new epoch, after which nothing of an earlier restoration holds. Every write
// to an entry or a link goes through these marks (the contract at the head of
// restore_again.cpp says how): the next batch restoration reuses what they leave unmarked.
extern int vd_epoch;
extern int vd_generation;
extern int vd_last_change;
void mark_entry_relinked(int n);
void mark_entry_replaced(int n);
void start_store_epoch(void);

// The change log: while it is kept, an entry marked in the generation is logged once, at its
// first mark, with its creators as they were then (all 0 when it was no node), which are
// those it had when the generation started.
struct VorChange {
  int entry;
  int cp[3];
};
// Starts the next generation, its log empty and kept when keep_log is TRUE.
void start_store_generation(boolean keep_log);
// The log of the current generation and its length; null when it was not kept whole.
const VorChange *store_changes(int *count);

// The engine's last message, at most VOR_ERRMSG_SIZE - 1 characters; written only with
// bounded formatting (set_errmsg or snprintf with sizeof errmsg), read through
// Last_Vor_Errmsg.
extern char errmsg[VOR_ERRMSG_SIZE];
void set_errmsg(const char *format, ...) __attribute__((format(printf, 1, 2)));

// The work sets that other engine modules share; the other seven are private to vor.
extern Set *CHECKED;  // visited entries of the neighbour walks
extern Set *NEXT;     // frontier of those walks
extern Set *TMP;      // scratch: second creator set; nearby samples of a weight

// ---- Sample and diagram store ----
int Init_DB(int sp_size, int vd_size, int set_size);
int Reset_DB(void);
void Free_All(void);
void Set_SP_Entry(int num, double x, double y, double gray, double prediction, int delta);
int Add_SP_Point(double x, double y, double prediction);
int Last_SP_Delta(void);
void Clear_VD_Entry(int num);
void Copy_VD_Entry(int source, int dest);
void Init_VD_Entry(int num, int type, double x, double y, int cp1, int cp2, int cp3, int nv1,
                   int nv2, int nv3, int ep1, int ep2, int ep3);
int Add_VD_Node(double x, double y, int cp1, int cp2, int cp3, int nv1, int nv2, int nv3,
                int ep1, int ep2, int ep3);
int Add_VD_Edge_Point(double x, double y, int cp1, int cp2, int nv1, int nv2);
void Update_Node_Weight(int node, double weight);
void Update_Grays(void);
void Get_Node_Coordintes(int node, double *xp, double *yp);
int Insert_Node_To_DT(int node, void *data_p);
int Insert_Edge_Point_To_DT(int ep, void *data_p);
void Vor_DB_Details(int *spsize, int *vdsize);

// ---- Digitization database, transfer file and lists ----
int Save_DB(const char *file_name);
int Load_DB(const char *file_name);
boolean Save_Transfer_File(const char *file_name);
// The number of initial points that sampling approach `approach` has its generator place,
// which the digitization driver passes to the run and the transfer file lists; 0 outside 1 to 7.
int initial_points_of(int approach);
int Save_Samples_List(const char *file_name);
int Save_Pixels_List(const char *file_name);

// ---- Compaction measure and statistics table ----
double Calculate_Compaction(void);
void Init_Stat_File(void);
void Update_Stat_File(boolean flag);
void Close_Stat_File(const char *msg);
// TRUE when the statistics file or a sequence picture of the last batch sampling run could not
// be written; each failure has printed its own line.
boolean stat_output_failed(void);
// TRUE when the restoration of a statistics row of the last batch sampling run failed.
boolean stat_restoration_failed(void);

// ---- Incremental Voronoi insertion ----
int Add_Vor_Point(boolean fflag, double x, double y);
int Find_Farest_Point(double *pxp, double *pyp, int *vp);
void Set_Next_Farest_Point(double *pxp, double *pyp, int *vp);
int Find_DV(Sample *point, int node);
int Del_Node_From_Database(int node, void *data_p);
int Del_Edge_Point(int ep);
int Find_New_Node(int node, void *point);
int Intersect_Creators(int node1, int node2, Set *setp);
double Polar_Angle(int node, void *spp);
int Polar_Greater(int node1, int node2, void *spp);
int Collect_VD_Garbage(void);
int Rename_Node(int node, void *data_p);
int Index_Greater(int node1, int node2, void *np);

// ---- Edge points of Voronoi edges ----
int Find_Edge_Points(int node, void *data_p);
int Calculate_Edge_Points(int node1, int node2, int *epnum, Point *ep);

// ---- Sampling run and the engine's entry operations ----
int Build_Voronoi(int samples, int uspnum, Point_Generator uspfunc, int mode);
int Init_Voronoi(void);
void End_Voronoi(void);
const char *Last_Vor_Errmsg(void);
void Set_Edge_Point_Mode(boolean state);

// ---- Diagram links and cluster walks ----
int Find_Index_In_Neighbour(int nbr, int node);
void Update_Neighbours(int node, int oldn, int newn);
void Update_Edge_Point(int node, int oldep, int newep);
boolean Same_Place(int node1, int node2);
int Get_Creators(int node, Set *setp);
int Find_Creators(int node, Set *setp);
int Get_Neighbours(int node, Set *setp);
int Find_Neighbours(int node, Set *setp);

// ---- Sample and diagram drawing ----
void Draw_Sample_Point(int num);
void Draw_Next_Sample_Point(void);
void Draw_All_Sample_Points(void);
void Erase_Old_Nodes_and_Edges(void);
int Erase_Node(int node, void *data_p);
void Draw_Node(int node);
void Draw_From_Node(int node);
void Draw_From_Last_Node(void);
void Draw_Voronoi(void);

// ---- Error histograms and triangulation drawing ----

// Bins of every error histogram, one per difference of colour levels; bin HISTOGRAM_ZERO_BIN
// counts the zero difference.
const int HISTOGRAM_BINS = 520;
const int HISTOGRAM_ZERO_BIN = 260;

// Draws HISTOGRAM_BINS counts against the scale maxh.
void Histogram(int maxh, int *hist);
void Draw_Prediction_Error_Histogram(void);
void Draw_Samples_Error_Histogram(void);
void Draw_Samples_Error(int th);
void Draw_Delaunay_Triangle(int win, int vor_node, double color, int style, int width);
void Draw_Delaunay_Triangulation(int win, double color, int style, int width);

// ---- Diagnostic listings ----
void Print_SP(void);
void Print_VD(void);
void Print_DT(void);
void Print_All(boolean page_flag);

#endif
