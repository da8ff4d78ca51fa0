// Part of restore.cpp, which includes it: the pixels that a restoration computes from the
// triangle that owns them. Sections: the certified pixels that a sample placed since the last
// restoration comes near (the reach bounds); the pixels restored from the samples round their
// triangle, without its walk (the certificates and the stars of the samples); the triangles'
// pixels, restored from the certificates or from the triangle's walk (restore_node).

// ---- Samples placed near certified pixels ----

// The least squared distance from (x, y) to the pixel centres of columns i0 to i1 and rows
// j0 to j1; no pixel's Distance from the point comes out smaller, since each of its terms is
// at least the one here, and rounding keeps that order.
static double least_distance(double x, double y, int i0, int i1, int j0, int j1)
{
  const double dx = std::max({0.0, X_stow(i0) - x, x - X_stow(i1)});
  const double dy = std::max({0.0, Y_stow(j1) - y, y - Y_stow(j0)});  // rows grow downward
  return dx * dx + dy * dy;
}

// The pixels of the range whose centres may lie within squared distance `reach` of (x, y):
// the box of the columns and rows that the transforms give the square round it, a column and
// a row wider on each side for their rounding.
static pixel_range reach_box(double x, double y, double reach, const pixel_range &r)
{
  const double d = std::sqrt(reach);
  const double x0 = std::max(x - d, WIN_MIN_X), x1 = std::min(x + d, WIN_MAX_X);
  const double y0 = std::max(y - d, WIN_MIN_Y), y1 = std::min(y + d, WIN_MAX_Y);
  return {std::max(X_wtos(x0) - 1, r.first_col), std::min(X_wtos(x1) + 1, r.last_col),
          std::max(Y_wtos(y1) - 1, r.top_row), std::min(Y_wtos(y0) + 1, r.bottom_row)};
}

// The pixels of block or area (bi, bj) of `side` pixels within the range.
static pixel_range block_pixels(int bi, int bj, int side, const pixel_range &r)
{
  return {std::max(bi * side, r.first_col), std::min(bi * side + side - 1, r.last_col),
          std::max(bj * side, r.top_row), std::min(bj * side + side - 1, r.bottom_row)};
}

// Makes the bound of a block that may stand above what its pixels need exact again, and that
// of an area the largest of its blocks' again.
static uint16_t tight_block_bound(int bi, int bj, const pixel_range &r)
{
  const size_t b = reach_block_at(bi, bj);
  if (last.loose_blocks[b]) {
    const pixel_range px = block_pixels(bi, bj, REACH_BLOCK, r);
    uint16_t bound = 0;
    for (int i = px.first_col; i <= px.last_col; i++)
      for (int j = px.top_row; j <= px.bottom_row; j++) {
        const float reach = last.reach[pixel_index(i, j)];
        if (reach != 0.0f)
          bound = std::max(bound, reach_code(reach_bound(reach)));
      }
    if (bound < last.block_reach[b])
      last.loose_areas[reach_area_index(bi * REACH_BLOCK, bj * REACH_BLOCK)] = 1;
    last.block_reach[b] = bound;
    last.loose_blocks[b] = 0;
  }
  return last.block_reach[b];
}

static uint16_t tight_area_bound(int ai, int aj, const pixel_range &r)
{
  const size_t a = reach_area_at(ai, aj);
  if (last.loose_areas[a]) {
    const pixel_range px = block_pixels(ai, aj, REACH_AREA, r);
    uint16_t bound = 0;
    for (int bi = px.first_col / REACH_BLOCK; bi <= px.last_col / REACH_BLOCK; bi++)
      for (int bj = px.top_row / REACH_BLOCK; bj <= px.bottom_row / REACH_BLOCK; bj++)
        bound = std::max(bound, last.block_reach[reach_block_at(bi, bj)]);
    last.area_reach[a] = bound;
    last.loose_areas[a] = 0;
  }
  return last.area_reach[a];
}

// Looks at the certified pixels of the box within a block for a sample as near as their
// farthest chosen sample: they are no longer the pixels' nearest samples of all.
static void search_pixels(const Point &s, const pixel_range &box)
{
  for (int i = box.first_col; i <= box.last_col; i++) {
    const double dx = s.x - X_stow(i);
    for (int j = box.top_row; j <= box.bottom_row; j++) {
      const float reach = last.reach[pixel_index(i, j)];
      if (reach == 0.0f)
        continue;
      const double dy = s.y - Y_stow(j);
      if (dx * dx + dy * dy > reach_bound(reach))
        continue;
      changes.add_near(i, j);
    }
  }
}

// The certified pixels that a sample placed since the last restoration lies as near as the
// farthest of their chosen samples go to changes.near. Each sample looks only into the areas
// whose bound it comes within, there into the blocks within that bound of it, and there at the
// pixels within the block's bound. The areas asked lie within the largest bound of any area
// round the sample (an area farther than that is beyond its own bound), an area more on each
// side for the rounding of the transforms; they are asked in the order of all areas.
static void find_new_neighbours(int first_sample, const pixel_range &r)
{
  // The areas' pixels and the corners of their centres, found once, column by column.
  struct area_box {
    int ai, aj;
    pixel_range pixels;
    double x0, x1, y0, y1;
  };
  std::vector<area_box> areas;
  const int ai0 = r.first_col / REACH_AREA, ai1 = r.last_col / REACH_AREA;
  const int aj0 = r.top_row / REACH_AREA, aj1 = r.bottom_row / REACH_AREA;
  uint16_t largest = 0;
  for (int ai = ai0; ai <= ai1; ai++)
    for (int aj = aj0; aj <= aj1; aj++) {
      const pixel_range px = block_pixels(ai, aj, REACH_AREA, r);
      areas.push_back({ai, aj, px, X_stow(px.first_col), X_stow(px.last_col),
                       Y_stow(px.bottom_row), Y_stow(px.top_row)});
      largest = std::max(largest, last.area_reach[reach_area_at(ai, aj)]);
    }
  if (largest == 0)
    return;
  const double largest_reach = reach_of_code(largest);
  const int areas_down = aj1 - aj0 + 1;
  for (int s = first_sample; s < NEXT_SP; s++) {
    Point at;
    Set_Point(&at, SP[s].x, SP[s].y);
    const pixel_range round = reach_box(at.x, at.y, largest_reach, r);
    for (int ai = std::max(round.first_col / REACH_AREA - 1, ai0);
         ai <= std::min(round.last_col / REACH_AREA + 1, ai1); ai++)
      for (int aj = std::max(round.top_row / REACH_AREA - 1, aj0);
           aj <= std::min(round.bottom_row / REACH_AREA + 1, aj1); aj++) {
        const area_box &a = areas[static_cast<size_t>((ai - ai0) * areas_down + (aj - aj0))];
        const uint16_t code = last.area_reach[reach_area_at(a.ai, a.aj)];
        if (code == 0)
          continue;
        // As least_distance finds it, from the corners found once.
        const double dx = std::max({0.0, a.x0 - at.x, at.x - a.x1});
        const double dy = std::max({0.0, a.y0 - at.y, at.y - a.y1});
        if (dx * dx + dy * dy > reach_of_code(code))
          continue;
        const pixel_range &area = a.pixels;
        const double area_reach = reach_of_code(tight_area_bound(a.ai, a.aj, r));
        if (area_reach == 0.0 || least_distance(at.x, at.y, area.first_col, area.last_col,
                                                area.top_row, area.bottom_row) > area_reach)
          continue;
        const pixel_range near = reach_box(at.x, at.y, area_reach, area);
        for (int bi = near.first_col / REACH_BLOCK; bi <= near.last_col / REACH_BLOCK; bi++)
          for (int bj = near.top_row / REACH_BLOCK; bj <= near.bottom_row / REACH_BLOCK; bj++) {
            const pixel_range block = block_pixels(bi, bj, REACH_BLOCK, area);
            const double block_reach = reach_of_code(tight_block_bound(bi, bj, r));
            if (block_reach == 0.0 ||
                least_distance(at.x, at.y, block.first_col, block.last_col, block.top_row,
                               block.bottom_row) > block_reach)
              continue;
            search_pixels(at, reach_box(at.x, at.y, block_reach, block));
          }
      }
  }
}

// ---- Pixels restored from the samples round their triangle ----
//
// A pixel's value depends only on the IPNUM + 1 samples of the walk's set nearest its centre,
// nearest first, when no two of them and the next one lie at the same distance: the order
// that earlier visits left in the set decides nothing then. When besides no other sample of
// the store lies as near as the farthest of them, they are the pixel's nearest samples of all,
// and the walk holds them as soon as it has taken the ring of the nodes that give them, which
// it always takes when the ring is one of its first ones. Whether the store holds a nearer
// sample the Delaunay triangulation tells alone: of a point's nearest samples in order, each
// is linked by a side to one of those before it, so when every sample linked to one of the
// chosen ones lies farther than the farthest of them, every other sample does. Such a pixel
// is certified: it is restored from the creators of the first rings round its triangle, with
// no walk, and keeps its value as long as its owner, those rings and the store within that
// distance stay as they are. The neighbours must lie farther by a margin that no rounding of
// the diagram's construction or of the distances reaches.
constexpr double CERTIFICATE_MARGIN = 1e-6;

namespace {
// A sample among the creators of the first rings round a triangle: the ring whose node first
// gave it, and that node, from which the sample's neighbours are found; its place is kept
// with it, as every pixel of the triangle asks its distance.
struct candidate {
  int sample;
  int ring;
  int node;
  double x, y;
};

// The samples linked to one sample by a side, as far as the restoration in hand found them:
// where they start in star_samples and how many they are, -1 when the links do not go round
// the sample as a triangulation's do. A slot of the table counts when it holds the table's tag.
struct star {
  int sample;
  int first;
  int count;
  uint32_t tag;
};
}  // namespace

// The rings round the triangle in hand: its nodes ring by ring (entry 0 and the nodes at
// infinity among them, as a walk takes them), where the newest ring starts, the rings taken,
// the creators met, each once, and how many of them the rings up to each one gave.
static std::vector<int> ring_nodes;
static size_t newest_ring = 0;
static int rings_taken = 0;
static std::vector<candidate> candidates;
static std::vector<size_t> ring_ends;
static index_marks samples_met, samples_chosen;

// The stars found by the restoration in hand, by sample in a table of STAR_SLOTS slots, a
// later star taking the slot of an earlier one; their samples, which start afresh when they
// outgrow STAR_ROOM.
constexpr int STAR_SLOT_BITS = 14;
constexpr size_t STAR_SLOTS = size_t(1) << STAR_SLOT_BITS;
constexpr size_t STAR_ROOM = 1 << 16;
static std::vector<star> stars;
static uint32_t stars_tag = 0;
static std::vector<int> star_samples;
static std::vector<Point> star_places;  // the places of star_samples, as they are asked

// Forgets every star: the diagram may have changed since they were found.
static void forget_stars(void)
{
  if (stars.size() != STAR_SLOTS)
    stars.assign(STAR_SLOTS, star{0, 0, 0, 0});
  if (++stars_tag == 0) {
    std::fill(stars.begin(), stars.end(), star{0, 0, 0, 0});
    stars_tag = 1;
  }
  star_samples.clear();
  star_places.clear();
  // Room for one more star of any ordinary size past STAR_ROOM, so that the room stays put.
  star_samples.reserve(STAR_ROOM + STAR_ROOM / 16);
  star_places.reserve(STAR_ROOM + STAR_ROOM / 16);
}

static void add_creators(int node, int ring)
{
  if (node < FIRST_INNER_VD)
    return;
  for (int i = 1; i <= 3; i++) {
    const int c = VD[node].cp[i];
    if (c == 0 || samples_met.holds(c))
      continue;
    samples_met.add(c);
    candidates.push_back({c, ring, node, SP[c].x, SP[c].y});
  }
}

// Starts the rings round node n with ring 0, the node itself.
static void start_rings(int n)
{
  entries_met.start(static_cast<size_t>(NEXT_VD));
  samples_met.start(static_cast<size_t>(NEXT_SP));
  ring_nodes.assign(1, n);
  entries_met.add(n);
  newest_ring = 0;
  rings_taken = 0;
  candidates.clear();
  add_creators(n, 0);
  ring_ends.assign(1, candidates.size());
}

// Takes one ring more, as a walk's pass does: the neighbours of the newest ring not met yet.
static void take_ring(void)
{
  const size_t end = ring_nodes.size();
  for (size_t k = newest_ring; k < end; k++)
    for (int i = 1; i <= 3; i++) {
      const int m = VD[ring_nodes[k]].nv[i];
      if (entries_met.holds(m))
        continue;
      entries_met.add(m);
      ring_nodes.push_back(m);
    }
  newest_ring = end;
  rings_taken++;
  for (size_t k = end; k < ring_nodes.size(); k++)
    add_creators(ring_nodes[k], rings_taken);
  ring_ends.push_back(candidates.size());
}

static boolean has_creator(int node, int s)
{
  const VorNode &v = VD[node];
  return v.cp[1] == s || v.cp[2] == s || v.cp[3] == s ? TRUE : FALSE;
}

// The node beyond the side from v to a of node cur: the neighbour that also has both as
// creators; 0 when none has.
static int node_beyond(int cur, int v, int a)
{
  for (int i = 1; i <= 3; i++) {
    const int m = VD[cur].nv[i];
    if (m != 0 && m != cur && VD[m].type == VD_NODE && has_creator(m, v) && has_creator(m, a))
      return m;
  }
  return 0;
}

// Goes round sample v from node `from` across its side from v to a, adding the far corners
// met, until it comes back to `from` (TRUE in *closed) or meets a node at infinity. FALSE when
// the links break off or go round too long.
static boolean go_round(int v, int from, int a, boolean *closed)
{
  *closed = FALSE;
  int cur = from;
  for (int steps = 0; steps <= NEXT_VD; steps++) {
    const int m = node_beyond(cur, v, a);
    if (m == 0)
      return FALSE;
    if (m == from) {
      *closed = TRUE;
      return TRUE;
    }
    if (m <= 4)  // the side lies on the outer hull
      return TRUE;
    int c = 0;
    for (int i = 1; i <= 3; i++)
      if (VD[m].cp[i] != v && VD[m].cp[i] != a)
        c = VD[m].cp[i];
    if (c == 0)
      return FALSE;
    star_samples.push_back(c);
    cur = m;
    a = c;
  }
  return FALSE;
}

// The samples linked to v by a side, found round v from `node`, one of whose creators it is;
// its count is -1 when the links do not go round v as a triangulation's do (they close round
// every sample but the four outside the picture, which lie on the hull).
static const star &star_of(int v, int node)
{
  star &st = stars[hash_slot(static_cast<uint32_t>(v), STAR_SLOT_BITS)];
  if (st.tag == stars_tag && st.sample == v)
    return st;
  if (star_samples.size() > STAR_ROOM)
    forget_stars();
  st = {v, static_cast<int>(star_samples.size()), -1, stars_tag};
  int ends[2], k = 0;
  for (int i = 1; i <= 3; i++)
    if (VD[node].cp[i] != v && k < 2)
      ends[k++] = VD[node].cp[i];
  boolean closed = FALSE;
  if (k == 2 && ends[0] != 0 && ends[1] != 0) {
    star_samples.push_back(ends[0]);
    boolean ok = go_round(v, node, ends[0], &closed);
    if (ok && !closed) {  // from the hull back the other way
      star_samples.push_back(ends[1]);
      boolean other_closed;
      ok = v <= 4 && go_round(v, node, ends[1], &other_closed) && !other_closed;
    }
    if (ok)
      st.count = static_cast<int>(star_samples.size()) - st.first;
  }
  if (st.count < 0)
    star_samples.resize(static_cast<size_t>(st.first));
  for (size_t j = star_places.size(); j < star_samples.size(); j++)
    star_places.push_back({SP[star_samples[j]].x, SP[star_samples[j]].y});
  return st;
}

namespace {
struct chosen_sample {
  double d;
  int candidate;
};
}  // namespace

// How many of the nearest samples decide a pixel's value under the method in hand: the
// IPNUM used, and the one after them for methods 3 and 4, whose weights fall to zero at its
// distance. (Which sample comes next decides the others only where it lies as near as the
// last used one.)
static int samples_deciding(void)
{
  const boolean reference = INTERPULATION_METHOD == IM_CONTINOUSE_WEIGHTED_MEAN ||
                                    INTERPULATION_METHOD == IM_H3_WEIGHTED_MEAN
                                ? TRUE
                                : FALSE;
  return ipnum_used() + (reference ? 1 : 0);
}

// Whether sample u is among the `keep` chosen ones (marked in samples_chosen when many).
static boolean chosen(int u, const int *samples, int keep)
{
  if (keep > 4)
    return samples_chosen.holds(u) ? TRUE : FALSE;
  for (int i = 0; i < keep; i++)
    if (samples[i] == u)
      return TRUE;
  return FALSE;
}

// Chooses the `keep` creators of the rings up to `ring` nearest to p, nearest first, and the
// one after them; FALSE when there are fewer than `keep`, or two of those chosen lie at the
// same distance (or at none).
static boolean choose_nearest(Point p, int ring, int keep, chosen_sample *best)
{
  const candidate *c = candidates.data();
  const size_t end = ring_ends[static_cast<size_t>(ring)];
  const int slots = keep + 1;
  int count = 0;
  double farthest = 0.0;  // of the slots, once they are full
  for (size_t j = 0; j < end; j++) {
    const double dx = c[j].x - p.x, dy = c[j].y - p.y;
    const double d = dx * dx + dy * dy;  // as Distance gives it
    if (d != d)
      return FALSE;
    if (count == slots && !(d < farthest))
      continue;
    int i = count < slots ? count++ : keep;
    for (; i > 0 && d < best[i - 1].d; i--)
      best[i] = best[i - 1];
    best[i] = {d, static_cast<int>(j)};
    if (count == slots)
      farthest = best[keep].d;
  }
  if (count < keep)
    return FALSE;
  for (int i = 1; i < count; i++)
    if (best[i].d == best[i - 1].d)
      return FALSE;
  return TRUE;
}

// The ring that gave the last of the chosen creators; the neighbour slots of the triangle in
// hand whose nodes gave those of the first ring are added to *slots.
static int ring_of_chosen(const chosen_sample *best, int keep, uint8_t *slots)
{
  int rings = 0;
  const VorNode &t = VD[ring_nodes[0]];
  for (int i = 0; i < keep; i++) {
    const candidate &c = candidates[static_cast<size_t>(best[i].candidate)];
    rings = std::max(rings, c.ring);
    if (c.ring == 1)
      for (int slot = 1; slot <= 3; slot++)
        if (t.nv[slot] == c.node)
          *slots |= NODE_SLOT(slot);
  }
  return rings;
}

// Whether the creators chosen as nearest to pixel centre p, `keep` of them in `best`, are
// certified as its nearest samples of all: no sample linked to one of them by a side, other
// than they, lies as near as the farthest of them, by the certificate's margin.
static boolean certified(const Point &p, int keep, const chosen_sample *best)
{
  const double dk = best[keep - 1].d;
  const double limit = dk + dk * CERTIFICATE_MARGIN;
  int samples[DECIDING_MAX];
  if (keep > 4)
    samples_chosen.start(static_cast<size_t>(NEXT_SP));
  for (int i = 0; i < keep; i++) {
    samples[i] = candidates[static_cast<size_t>(best[i].candidate)].sample;
    if (keep > 4)
      samples_chosen.add(samples[i]);
  }
  for (int i = 0; i < keep; i++) {
    const candidate &c = candidates[static_cast<size_t>(best[i].candidate)];
    const star &s = star_of(c.sample, c.node);
    if (s.count < 0)
      return FALSE;
    const int *u = star_samples.data() + s.first;
    const Point *at = star_places.data() + s.first;
    for (int k = 0; k < s.count; k++) {
      const double dx = at[k].x - p.x, dy = at[k].y - p.y;
      if (!(dx * dx + dy * dy > limit) && !chosen(u[k], samples, keep))
        return FALSE;
    }
  }
  return TRUE;
}

// Restores pixel (x, y) from its certified nearest samples, `keep` of them in `best`, which go
// to `nearest`.
static void restore_from_chosen(int x, int y, const Point &p, int keep, const chosen_sample *best,
                                Set *nearest)
{
  for (int i = 0; i < keep; i++)
    nearest->elements[i] = candidates[static_cast<size_t>(best[i].candidate)].sample;
  nearest->number_of_elements = keep;
  nearest->next_to_read = 0;
  put_restored_gray(x, y, interpolate(p, nearest));
}

// ---- The triangles' pixels ----

namespace {
// A visit of a triangle's walk, by its ordinal, to a pixel to restore from the walk.
struct walked_visit {
  long long visit;
  int i, j;
};
}  // namespace

// Computes the pixels of node n's triangle at the visits listed (ascending), from CS as its
// walk filled it. Each pixel is restored as the plain traversal restores it at its last visit:
// there the set stands in the order that every earlier visit's sort left, which decides only
// between samples at exactly equal distances. So a pixel is restored without that order where
// no such tie decides it; at a tie a second walk over the triangle, which follows the first,
// brings the set's order up to the visit by the sorts of every visit since the last tie, and
// the pixel is restored as the plain traversal restores it.
static int restore_walked_pixels(int n, const std::vector<walked_visit> &to_do, Set *nearest)
{
  triangle_walk visits, follower;
  if (start_triangle_walk(&visits, n) != VOR_OK)
    return VOR_ERROR;
  boolean following = FALSE;
  long long visited = 0, followed = 0;
  size_t next = 0;
  int x, y, fx, fy;
  double g;
  while (next < to_do.size() && next_triangle_pixel(&visits, &x, &y)) {
    if (visited++ != to_do[next].visit)
      continue;
    next++;
    if (restore_pixel_unsorted(x, y, CS, nearest))
      continue;
    if (!following) {  // the first tie of the triangle: the follower starts at its first visit
      start_triangle_walk(&follower, n);
      following = TRUE;
    }
    for (; followed < visited - 1; followed++) {
      next_triangle_pixel(&follower, &fx, &fy);
      Restore_Pixel(fx, fy, FALSE, CS, &g);
    }
    next_triangle_pixel(&follower, &fx, &fy);
    followed++;
    Restore_Pixel(x, y, TRUE, CS, &g);
  }
  return VOR_OK;
}

// Collects node n's neighbourhood with its walk, noting the rings it took.
static int walk_node(int n)
{
  int rings = 0;
  if (find_closest_samples(n, IPNUM + 1, CS, &rings) != VOR_OK)
    return VOR_ERROR;
  walk_rings[n] = static_cast<uint8_t>(std::min(rings, int(UINT8_MAX)));
  return VOR_OK;
}

namespace {
// A pixel still to restore, and its owner.
struct owned_pixel {
  int owner;
  pixel_at at;
};
}  // namespace

namespace {
// What restoring the pixels of the triangle in hand found: the most rings and the neighbour
// slots that its certified pixels need, the rings that the last of them needed, and the
// pixels left to its walk.
struct node_pixels {
  int rings = 0;
  uint8_t slots = 0;
  int last_need = 0;
  std::vector<walked_visit> walked;
};
}  // namespace

// Restores pixel (x, y), visit `visit` of the walk of the triangle in hand, which owns it:
// certified from the rings round the triangle where it can be, taking a ring more where it
// cannot be with those taken, as far as every walk goes and the node records count; else left
// to the triangle's walk. A pixel certified before, with no sample placed near it since, still
// has the nearest samples of all that it was certified with, and keeps its value at the first
// ring whose creators give them: they are those nearest among the creators when the farthest
// lies at the distance kept (to the nearest float); any other choice has its farthest beyond
// the certificate's margin, which the float tells apart, and holds no nearest samples of all
// to certify. The rings tried first are those that the pixel before needed, as the pixels
// side by side mostly do: a pixel certified with some rings is certified with the same
// samples by any more, so that where the search starts changes nothing but its cost.
static void restore_owned_pixel(int x, int y, long long visit, Set *nearest, node_pixels &np)
{
  const int most_rings = rings_counted();
  const int first_ring = std::min(np.last_need, most_rings);
  const size_t k = pixel_index(x, y);
  const float kept_reach =
      certifying && last.reach[k] != 0.0f && !changes.near.holds(x, y) ? last.reach[k] : 0.0f;
  Point p;
  Set_Point(&p, X_stow(x), Y_stow(y));
  const int keep = samples_deciding();
  for (int ring = first_ring;; ring++) {
    while (ring > rings_taken)
      take_ring();
    chosen_sample best[DECIDING_MAX + 1];
    if (choose_nearest(p, ring, keep, best)) {
      const boolean found = kept_reach != 0.0f
                                ? static_cast<float>(best[keep - 1].d) == kept_reach
                                : certified(p, keep, best);
      if (found) {
        if (kept_reach == 0.0f) {
          restore_from_chosen(x, y, p, keep, best, nearest);
          note_pixel(x, y, best[keep - 1].d);
        }
        const int need = ring_of_chosen(best, keep, &np.slots);
        np.rings = std::max(np.rings, need);
        np.last_need = need;
        return;
      }
    }
    if (ring >= most_rings) {
      np.walked.push_back({visit, x, y});
      return;
    }
  }
}

// Restores the pixels of node n left to its walk, and notes what the pixels restored need;
// with `more`, besides what the pixels restored before need. A walk that fails leaves the rest
// to the plain restoration, which stops at the first triangle that fails.
static int finish_node(int n, const node_pixels &np, Set *nearest, boolean more)
{
  uint8_t found = static_cast<uint8_t>(np.rings | np.slots);
  if (more) {
    const uint8_t before = node_rings[n];
    found = static_cast<uint8_t>(std::max(before & NODE_RINGS, found & NODE_RINGS) |
                                 ((before | found) & ~NODE_RINGS));
  }
  node_rings[n] = found;
  if (!np.walked.empty()) {
    if (walk_node(n) != VOR_OK || restore_walked_pixels(n, np.walked, nearest) != VOR_OK)
      return VOR_ERROR;
    for (const walked_visit &v : np.walked)
      note_walked_pixel(v.i, v.j);
    node_rings[n] |= NODE_WALKED;
  }
  if (rings_watched(n) >= 2)
    far_nodes.push_back(n);
  return VOR_OK;
}

// Walks the triangle of node n and restores the pixels it visits for which `to_restore`, told
// of each visit, answers TRUE.
template <typename Visit>
static int restore_visited_pixels(int n, Set *nearest, Visit to_restore)
{
  triangle_walk visits;
  if (start_triangle_walk(&visits, n) != VOR_OK)
    return VOR_ERROR;
  start_rings(n);
  node_pixels np;
  long long visited = 0;
  int x, y;
  while (next_triangle_pixel(&visits, &x, &y)) {
    const long long visit = visited++;
    if (to_restore(x, y))
      restore_owned_pixel(x, y, visit, nearest, np);
  }
  return finish_node(n, np, nearest, FALSE);
}

// Restores every pixel that node n owns.
static int restore_node(int n, Set *nearest)
{
  return restore_visited_pixels(n, nearest, [n](int x, int y) {
    return owner_of(x, y) == static_cast<uint32_t>(n);
  });
}

// Restores the pixels listed, from `first` to `end`, which node n owns, without the
// triangle's walk unless a pixel is left to the walk: then the walk tells at which of its
// visits, whose order decides between samples at the same distance.
static int restore_pixels_of(int n, const owned_pixel *first, const owned_pixel *end,
                             Set *nearest)
{
  start_rings(n);
  node_pixels np;
  for (const owned_pixel *p = first; p != end; p++)
    restore_owned_pixel(p->at.i, p->at.j, -1, nearest, np);
  if (!np.walked.empty()) {
    std::vector<walked_visit> visits;
    triangle_walk w;
    if (start_triangle_walk(&w, n) != VOR_OK)
      return VOR_ERROR;
    long long visited = 0;
    int x, y;
    while (next_triangle_pixel(&w, &x, &y)) {
      const long long visit = visited++;
      for (const walked_visit &v : np.walked)
        if (v.i == x && v.j == y) {
          visits.push_back({visit, x, y});
          break;
        }
    }
    np.walked.swap(visits);
  }
  return finish_node(n, np, nearest, TRUE);
}
