// Drawing of the samples and of the Voronoi diagram in the samples window, the error
// histograms and error marks of the samples, and the drawing of the Delaunay triangulation.
// Part of vor.cpp, which includes it, so it sees the insertion's set DEL.
//
// The painted mark pf of an entry tells that it has been drawn since it was made; the
// incremental drawing walks from the newest node outward until it meets painted nodes.

// ---- Sample and diagram drawing ----

// Grey, line style and width of drawn and of erased edges.
static const double draw_edge_color = 0.0;
static const double erase_edge_color = 1.0;
static const int draw_edge_style = 2;
static const int erase_edge_style = 1;
static const int edge_width = 1;

// The edge from a node to its neighbour in slot i.
static void draw_edge(int node, int i, double color, int style)
{
  const VorNode &n = VD[node];
  const VorNode &m = VD[n.nv[i]];
  Segment(WIND_SAMPLES, n.x, n.y, m.x, m.y, color, style, edge_width);
}

void Draw_Sample_Point(int num)
{
  Dot(WIND_SAMPLES, SP[num].x, SP[num].y, 0.0, 1);
}

void Draw_Next_Sample_Point(void)
{
  Draw_Sample_Point(NEXT_SP - 1);
}

// Every sample, the external points and the picture corners included, then a flush.
void Draw_All_Sample_Points(void)
{
  for (int i = 1; i < NEXT_SP; i++)
    Draw_Sample_Point(i);
  Update_Display();
}

// Whitens the edges of the nodes that the running insertion deletes.
void Erase_Old_Nodes_and_Edges(void)
{
  For_Each_Element(DEL, Erase_Node, NULL);
}

int Erase_Node(int node, void *data_p)
{
  (void)data_p;
  for (int i = 1; i <= 3; i++)
    draw_edge(node, i, erase_edge_color, erase_edge_style);
  return 1;
}

void Draw_Node(int node)
{
  if (VD[node].type != VD_NODE)
    return;
  VD[node].pf = TRUE;
  for (int i = 1; i <= 3; i++)
    draw_edge(node, i, draw_edge_color, draw_edge_style);
}

// Depth first in slot order over the unpainted nodes; never enters the nodes at infinity.
void Draw_From_Node(int node)
{
  if (VD[node].pf == TRUE)
    return;
  VD[node].pf = TRUE;
  for (int i = 1; i <= 3; i++) {
    int v = VD[node].nv[i];
    draw_edge(node, i, draw_edge_color, draw_edge_style);
    if (v > 4 && VD[v].pf == FALSE)
      Draw_From_Node(v);
  }
}

// During an insertion the new nodes are the last entries, unpainted and linked in a ring,
// so the walk from the newest one draws exactly them; on a fresh start diagram it draws all.
void Draw_From_Last_Node(void)
{
  for (int i = NEXT_VD - 1; i >= 1; i--) {
    if (VD[i].type == VD_NODE) {
      Draw_From_Node(i);
      return;
    }
  }
}

void Draw_Voronoi(void)
{
  Draw_All_Sample_Points();
  for (int i = FIRST_INNER_VD; i < NEXT_VD; i++)
    Draw_Node(i);
  Update_Display();
}

// ---- Error histograms and triangulation drawing ----

// The smallest scale a histogram is drawn with.
static const int HIST_MIN_SCALE = 256;
// First sample that the sampling run placed; 1 to 4 lie outside, 5 to 8 are the corners.
static const int FIRST_PLACED_SAMPLE = 9;

// Draws the counts in the debug window: the axis 0.05 above the bottom, the centre line of the
// zero difference, twenty ticks, the scale as a label and one bar per bin. A bin whose count
// exceeds the scale runs past the top of the window.
void Histogram(int maxh, int *hist)
{
  if (maxh <= HIST_MIN_SCALE) maxh = HIST_MIN_SCALE;
  Clear_Window(WIND_DEBUG);
  Segment(WIND_DEBUG, 0.0, 0.05, 1.0, 0.05, 0.0, 1, 1);
  Segment(WIND_DEBUG, 0.5, 0.0, 0.5, 1.0, 0.0, 1, 1);
  for (int i = 1; i <= 10; i++) {
    const double d = 0.9 * i / 20;
    Segment(WIND_DEBUG, 0.5 + d, 0.05, 0.5 + d, 0.03, 0.0, 1, 1);
    Segment(WIND_DEBUG, 0.5 - d, 0.05, 0.5 - d, 0.03, 0.0, 1, 1);
  }
  char numstr[12];  // the largest int fits
  std::snprintf(numstr, sizeof numstr, "%d", maxh);
  Text(WIND_DEBUG, 128 - 8 * (int)std::strlen(numstr), 10, numstr, 0.4);
  for (int i = 0; i < HISTOGRAM_BINS; i++) {
    const double x = (double)i / HISTOGRAM_BINS;
    Segment(WIND_DEBUG, x, 0.05, x, 0.05 + 0.9 * hist[i] / maxh, 0.0, 1, 1);
  }
  Update_Display();
}

// Counts difference e of one sample; the scale is the largest count a nonzero-difference bin
// held before an increment. A difference beyond the bins (a foreign database) is not drawn.
static void count_difference(int *hist, int *scale, int e)
{
  const int bin = HISTOGRAM_ZERO_BIN + e;
  if (bin < 0 || bin >= HISTOGRAM_BINS) return;
  const int before = hist[bin]++;
  if (e != 0 && before > *scale) *scale = before;
}

void Draw_Prediction_Error_Histogram(void)
{
  int hist[HISTOGRAM_BINS] = {};
  int scale = 0;
  for (int i = FIRST_PLACED_SAMPLE; i < NEXT_SP; i++)
    count_difference(hist, &scale, SP[i].delta);
  Histogram(scale, hist);  // a scale of 255 or less is drawn as 256
}

// The restoration's colour level at a sample's pixel.
static int restored_level_at(const Sample &s)
{
  return C_wtos(Get_Pixel_Gray_Level(restored_picture, X_wtos(s.x), Y_wtos(s.y)));
}

void Draw_Samples_Error_Histogram(void)
{
  int hist[HISTOGRAM_BINS] = {};
  int scale = 0;
  for (int i = FIRST_PLACED_SAMPLE; i < NEXT_SP; i++) {
    const int input = C_wtos(Get_Pixel_Gray_Level(the_picture, X_wtos(SP[i].x), Y_wtos(SP[i].y)));
    count_difference(hist, &scale, input - restored_level_at(SP[i]));
  }
  Histogram(scale, hist);  // a scale of 255 or less is drawn as 256
}

// On a light grey ground, the placed samples that the restoration misses by th or more are
// white, the others black; with no placed sample the share is 0.
void Draw_Samples_Error(int th)
{
  const int ground = C_wtos(0.6);
  for (int i = 0; i <= 255; i++)
    draw_x_line(WIND_DEBUG, i, 0, i, 256, ground);
  int count = 0;
  for (int i = FIRST_PLACED_SAMPLE; i < NEXT_SP; i++) {
    const int s = C_wtos(SP[i].gray);
    const int r = restored_level_at(SP[i]);
    const bool missed = std::abs(r - s) >= th;
    if (missed) count++;
    Pixel(WIND_DEBUG, X_wtos(SP[i].x), Y_wtos(SP[i].y), missed ? 1.0 : 0.0);
  }
  Update_Display();
  const int n = NEXT_SP - FIRST_PLACED_SAMPLE;
  std::printf("Number of samples with error is : %d (%6.3lf%%)\n", count,
              n > 0 ? 100.0 * count / n : 0.0);
}

// The triangle of the samples that create a Voronoi node; none for a node at infinity.
void Draw_Delaunay_Triangle(int win, int vor_node, double color, int style, int width)
{
  const VorNode &n = VD[vor_node];
  if (n.type != VD_NODE) return;
  if (n.cp[1] == 0 || n.cp[2] == 0 || n.cp[3] == 0) return;
  const Sample &a = SP[n.cp[1]], &b = SP[n.cp[2]], &c = SP[n.cp[3]];
  Segment(win, a.x, a.y, b.x, b.y, color, style, width);
  Segment(win, b.x, b.y, c.x, c.y, color, style, width);
  Segment(win, c.x, c.y, a.x, a.y, color, style, width);
}

// Entry 4, a node at infinity, draws nothing, so every Voronoi node from entry 5 on shows its
// triangle; shared sides are drawn twice.
void Draw_Delaunay_Triangulation(int win, double color, int style, int width)
{
  int spsize = 0, vdsize = 0;
  Vor_DB_Details(&spsize, &vdsize);
  for (int i = 4; i <= vdsize; i++)
    Draw_Delaunay_Triangle(win, i, color, style, width);
  Update_Display();
}
