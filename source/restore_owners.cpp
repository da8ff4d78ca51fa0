// Part of restore.cpp, which includes it: the owners of the pixels and what a restoration leaves
// for the next one. Sections: the pixel owners, with the record of the last restoration (owner
// words, visit counts, the certificates' reach bounds) and the marks of the restoration in hand;
// the entries of the restoration in hand; the nodes within rings of a change; the pixels that
// no triangle reaches (the gap fill, which the plain restoration shares); the owners found
// whole; the room that the owners and the certificates take.

// Side, in pixels, of the square blocks in which the pixels that no triangle reached are
// looked up.
constexpr int GAP_BLOCK = 16;

// ---- Pixel owners ----
// A pixel keeps the value of the last triangle whose walk visits it, the one of highest VD
// index: its owner. The owner word of a pixel holds that index, 0 when no triangle reaches
// it: two bytes when the store holds fewer than 65,535 entries, three otherwise.
constexpr size_t OWNER_BYTES_SMALL = 2, OWNER_BYTES_LARGE = 3;

static size_t owner_bytes_for_store(void)
{
  return MAX_VD_SIZE < 0xffff ? OWNER_BYTES_SMALL : OWNER_BYTES_LARGE;
}

// A pixel's visits by the triangles' walks are counted up to VISITS_MANY, which stands for
// that many or more.
constexpr uint8_t VISITS_MANY = 0xff;

// Side, in pixels, of the blocks and of the areas over which the squared distances of the
// certified pixels' farthest chosen samples are bounded, for the search of the pixels that a
// new sample comes near.
constexpr int REACH_BLOCK = 8;
constexpr int REACH_AREA = 64;

// What a restoration leaves for the next one, kept for the life of the process: every pixel's
// owner, and what the restoration was made of. Another restoration that starts from it need
// only compute the pixels that the insertions since can have changed.
struct restoration_key {
  int epoch, method, ipnum, set_size, size_x, size_y;
  int minsx, maxsx, minsy, maxsy;
  double infinite;
  bool operator==(const restoration_key &o) const
  {
    return epoch == o.epoch && method == o.method && ipnum == o.ipnum &&
           set_size == o.set_size && size_x == o.size_x && size_y == o.size_y &&
           minsx == o.minsx && maxsx == o.maxsx && minsy == o.minsy && maxsy == o.maxsy &&
           infinite == o.infinite;
  }
};

static struct {
  std::unique_ptr<unsigned char[]> owners;  // an owner word per pixel of the buffers
  size_t pixels = 0;
  size_t owner_bytes = 0;
  // The pixels of the restored range that no triangle reaches (owner 0), block by block.
  std::unique_ptr<uint32_t[]> unreached;
  // The certificates, made only once a restoration from the last one is to follow: per pixel
  // the triangles' visits and the squared distance of its farthest chosen
  // sample to the nearest float (0 for none), with the largest bound of those of each block
  // and of each area (reach_code), and a count of the visits still awaited while the owners
  // are found anew.
  std::unique_ptr<uint8_t[]> visits, awaited;
  std::unique_ptr<float[]> reach;
  std::unique_ptr<uint16_t[]> block_reach, area_reach;
  std::unique_ptr<uint8_t[]> loose_blocks, loose_areas;  // bounds that may stand too high
  size_t certificate_pixels = 0;  // the pixels they were made for, 0 when there are none
  boolean done = FALSE;           // key, generation, status and message describe the last one
  boolean owners_kept = FALSE;    // its owners, visits, certificates and walk_rings are kept
  restoration_key key;
  int generation = 0;
  int samples = 0;                // NEXT_SP at its end
  int entries = 0;                // the entries of its diagram, NEXT_VD - 1 at its end
  int status = VOR_OK;
  char message[VOR_ERRMSG_SIZE] = "";
} last;

static restoration_key current_key(void)
{
  return {vd_epoch, RESTORATION_METHOD, IPNUM, SET_SIZE, PICTURE_SIZE_X, PICTURE_SIZE_Y,
          pic_minsx, pic_maxsx, pic_minsy, pic_maxsy, INFINITE};
}

// The restoration's own record of each diagram entry, by VD index: the rings that the entry's
// last nearest-sample walk took; what the pixels it owns need (node_rings): the most rings
// that its certified pixels need, the neighbour slots whose nodes gave a certified pixel a
// sample of the first ring (NODE_SLOT(i)), and NODE_WALKED when it owns a pixel restored
// from its walk; and flags of the restoration in hand, all clear between restorations (the
// entries flagged are listed in `flagged`).
constexpr uint8_t NODE_RINGS = 0x0f;
constexpr uint8_t NODE_WALKED = 0x80;
constexpr uint8_t NODE_SLOT(int i)
{
  return static_cast<uint8_t>(0x08 << i);
}
static std::vector<uint8_t> walk_rings;
static std::vector<uint8_t> node_rings;
static std::vector<uint8_t> entry_flags;
static std::vector<int> flagged;

// The owners of the restoration in hand, null outside one; whether it keeps certificates.
static unsigned char *owners = nullptr;
static size_t owner_bytes = OWNER_BYTES_LARGE;
static boolean certifying = FALSE;

static size_t pixel_count(void)
{
  return (size_t)PICTURE_SIZE_X * (size_t)PICTURE_SIZE_Y;
}

// The blocks of `side` pixels that cover a side of the buffers; counted without adding to the
// side, which may be as large as an int holds.
static int blocks_across(int pixels, int side = GAP_BLOCK)
{
  return (pixels - 1) / side + 1;
}

static int blocks_per_row(void)
{
  return blocks_across(PICTURE_SIZE_X);
}

static size_t block_count(void)
{
  return (size_t)blocks_per_row() * (size_t)blocks_across(PICTURE_SIZE_Y);
}

// Pixels column by column, as the triangle walks go.
static inline size_t pixel_index(int i, int j)
{
  return (size_t)i * (size_t)PICTURE_SIZE_Y + (size_t)j;
}

static inline uint32_t owner_of(int i, int j)
{
  const unsigned char *at = owners + owner_bytes * pixel_index(i, j);
  uint32_t v = uint32_t(at[0]) | uint32_t(at[1]) << 8;
  return owner_bytes == OWNER_BYTES_LARGE ? v | uint32_t(at[2]) << 16 : v;
}

static inline void set_owner(int i, int j, uint32_t v)
{
  unsigned char *at = owners + owner_bytes * pixel_index(i, j);
  at[0] = static_cast<unsigned char>(v);
  at[1] = static_cast<unsigned char>(v >> 8);
  if (owner_bytes == OWNER_BYTES_LARGE)
    at[2] = static_cast<unsigned char>(v >> 16);
}

// The largest owner word, which no index reaches.
static uint32_t owner_limit(void)
{
  return owner_bytes == OWNER_BYTES_LARGE ? 0xffffff : 0xffff;
}

static inline uint32_t &unreached_in_block(int i, int j)
{
  return last.unreached[(size_t)(j / GAP_BLOCK) * (size_t)blocks_per_row() + (size_t)(i / GAP_BLOCK)];
}

// Gives a pixel of the restored range another owner, its block's count of unreached pixels
// kept.
static inline void change_owner(int i, int j, uint32_t v)
{
  const uint32_t o = owner_of(i, j);
  if (o == 0 && v != 0)
    unreached_in_block(i, j) -= 1;
  else if (o != 0 && v == 0)
    unreached_in_block(i, j) += 1;
  set_owner(i, j, v);
}

// One visit more, or one fewer, to a pixel by a triangle's walk. A count that reached
// VISITS_MANY stays there; FALSE when a visit is taken from a pixel that has none left, which
// the counts of a whole restoration and of the insertions since never give.
static inline void add_visit(int i, int j)
{
  uint8_t &v = last.visits[pixel_index(i, j)];
  if (v != VISITS_MANY)
    v++;
}

static inline boolean take_visit(int i, int j)
{
  uint8_t &v = last.visits[pixel_index(i, j)];
  if (v == 0)
    return FALSE;
  if (v != VISITS_MANY)
    v--;
  return TRUE;
}

// The next float above a positive finite one: its bits are the next integer's.
static float float_above(float f)
{
  uint32_t bits;
  std::memcpy(&bits, &f, sizeof bits);
  bits++;
  std::memcpy(&f, &bits, sizeof f);
  return f;
}

// A squared distance as the upper half of a float, rounded up, so that the code of a distance
// never stands for less; codes compare as the distances do, and 0 stands for none.
static uint16_t reach_code(double d)
{
  float f = static_cast<float>(d);
  if (static_cast<double>(f) < d)
    f = float_above(f);
  uint32_t bits;
  std::memcpy(&bits, &f, sizeof bits);
  uint32_t code = bits >> 16;
  if ((bits & 0xffff) != 0)
    code++;
  return static_cast<uint16_t>(code);
}

// A bound of the squared distance that a pixel's reach was rounded from.
static double reach_bound(float reach)
{
  return static_cast<double>(float_above(reach));
}

static double reach_of_code(uint16_t code)
{
  const uint32_t bits = uint32_t(code) << 16;
  float f;
  std::memcpy(&f, &bits, sizeof f);
  return static_cast<double>(f);
}

static size_t reach_blocks(void)
{
  return (size_t)blocks_across(PICTURE_SIZE_X, REACH_BLOCK) *
         (size_t)blocks_across(PICTURE_SIZE_Y, REACH_BLOCK);
}

static size_t reach_areas(void)
{
  return (size_t)blocks_across(PICTURE_SIZE_X, REACH_AREA) *
         (size_t)blocks_across(PICTURE_SIZE_Y, REACH_AREA);
}

// The index of block (bi, bj), and of area (ai, aj), column by column.
static size_t reach_block_at(int bi, int bj)
{
  return (size_t)bi * (size_t)blocks_across(PICTURE_SIZE_Y, REACH_BLOCK) + (size_t)bj;
}

static size_t reach_area_at(int ai, int aj)
{
  return (size_t)ai * (size_t)blocks_across(PICTURE_SIZE_Y, REACH_AREA) + (size_t)aj;
}

// The block, and the area, of pixel (i, j).
static size_t reach_block_index(int i, int j)
{
  return reach_block_at(i / REACH_BLOCK, j / REACH_BLOCK);
}

static size_t reach_area_index(int i, int j)
{
  return reach_area_at(i / REACH_AREA, j / REACH_AREA);
}

// The bounds of the block and of the area of pixel (i, j) may stand above what their pixels
// need.
static void loosen_bounds(int i, int j)
{
  last.loose_blocks[reach_block_index(i, j)] = 1;
  last.loose_areas[reach_area_index(i, j)] = 1;
}

// Notes that a pixel restored by the restoration in hand has no certificate: it was restored
// from its owner's walk, or is a gap.
static void note_walked_pixel(int i, int j)
{
  if (!certifying)
    return;
  const size_t k = pixel_index(i, j);
  if (last.reach[k] != 0.0f)
    loosen_bounds(i, j);
  last.reach[k] = 0.0f;
}

// Notes that a pixel restored by the restoration in hand is certified, its farthest chosen
// sample at squared distance `reach`.
static void note_pixel(int i, int j, double reach)
{
  if (!certifying)
    return;
  const size_t k = pixel_index(i, j);
  const float before = last.reach[k];
  last.reach[k] = static_cast<float>(reach);
  if (before != 0.0f && last.reach[k] < before)
    loosen_bounds(i, j);
  const uint16_t code = reach_code(reach_bound(last.reach[k]));
  uint16_t &block = last.block_reach[reach_block_index(i, j)];
  block = std::max(block, code);
  uint16_t &area = last.area_reach[reach_area_index(i, j)];
  area = std::max(area, code);
}

namespace {
// The pixels that a restoration fills: the picture's screen rectangle, within the buffers.
struct pixel_range {
  int first_col, last_col, top_row, bottom_row;
};

struct pixel_at {
  int i, j;
};

// Marks of a walk over entries, by index: a slot counts only when it holds the current tag,
// so that clearing is taking a new tag.
struct index_marks {
  std::vector<uint32_t> tags;
  uint32_t tag = 0;
  // A fresh mark for up to `size` indices.
  void start(size_t size)
  {
    if (tags.size() < size)
      tags.resize(size, 0);
    if (++tag == 0) {
      std::fill(tags.begin(), tags.end(), 0);
      tag = 1;
    }
  }
  bool holds(int i) const { return tags[static_cast<size_t>(i)] == tag; }
  void add(int i) { tags[static_cast<size_t>(i)] = tag; }
};

// A bit for each pixel of the buffers, column by column.
struct pixel_bits {
  std::unique_ptr<uint64_t[]> words;
  size_t size = 0;
  // Room for the buffers' pixels, all clear; FALSE when it cannot be had.
  boolean allocate(void)
  {
    const size_t wanted = pixel_count() / 64 + 1;
    if (words && size == wanted)
      return TRUE;
    words.reset(new (std::nothrow) uint64_t[wanted]());
    size = words ? wanted : 0;
    return words ? TRUE : FALSE;
  }
  boolean holds(int i, int j) const
  {
    const size_t k = pixel_index(i, j);
    return (words[k / 64] >> (k % 64)) & 1 ? TRUE : FALSE;
  }
  void add(int i, int j)
  {
    const size_t k = pixel_index(i, j);
    words[k / 64] |= uint64_t(1) << (k % 64);
  }
  void remove(int i, int j)
  {
    const size_t k = pixel_index(i, j);
    words[k / 64] &= ~(uint64_t(1) << (k % 64));
  }
  // Whether a bit from k0 to k1 (both included) is set.
  boolean holds_any(size_t k0, size_t k1) const
  {
    for (size_t w = k0 / 64; w <= k1 / 64; w++) {
      const size_t lo = w == k0 / 64 ? k0 % 64 : 0, hi = w == k1 / 64 ? k1 % 64 : 63;
      const uint64_t mask = (hi == 63 ? ~uint64_t(0) : (uint64_t(1) << (hi + 1)) - 1) &
                            ~((uint64_t(1) << lo) - 1);
      if (words[w] & mask)
        return TRUE;
    }
    return FALSE;
  }
};

// The pixels whose owners a restoration that starts from the last one finds anew (with a bit
// each in `held`, and listed): those whose owner was replaced (`open`), those of them that
// triangles which did not change still reach (`waiting`, for their owner to be known), and of
// those the ones whose visits are still awaited (`awaiting`); the certified pixels that a
// sample placed since lies near (`near`, listed apart); and all of them (`touched`).
struct changed_pixels {
  pixel_bits held, open, awaiting, waiting, near, touched;
  std::vector<pixel_at> list, near_list;
  std::vector<uint32_t> opened_by;  // the owner replaced of each open pixel, which the list starts with
  size_t awaited = 0;  // the pixels awaiting a count of visits
  boolean allocate(void)
  {
    return held.allocate() && open.allocate() && awaiting.allocate() && waiting.allocate() &&
                   near.allocate() && touched.allocate()
               ? TRUE
               : FALSE;
  }
  void add_near(int i, int j)
  {
    if (near.holds(i, j))
      return;
    near_list.push_back({i, j});
    near.add(i, j);
    touched.add(i, j);
  }
  void add(int i, int j)
  {
    if (held.holds(i, j))
      return;
    list.push_back({i, j});
    held.add(i, j);
    touched.add(i, j);
  }
  // Clears the bits and gives back the list's room, which a restoration after many changes
  // can have made large.
  void clear(void)
  {
    for (const pixel_at &p : list) {
      held.remove(p.i, p.j);
      open.remove(p.i, p.j);
      awaiting.remove(p.i, p.j);
      waiting.remove(p.i, p.j);
      touched.remove(p.i, p.j);
    }
    std::vector<pixel_at>().swap(list);
    std::vector<uint32_t>().swap(opened_by);
    for (const pixel_at &p : near_list) {
      near.remove(p.i, p.j);
      touched.remove(p.i, p.j);
    }
    std::vector<pixel_at>().swap(near_list);
    awaited = 0;
  }
};

changed_pixels changes;

// Clears the restoration's marks of entries and pixels.
void forget_marks(void)
{
  for (int n : flagged)
    entry_flags[n] = 0;
  std::vector<int>().swap(flagged);
  changes.clear();
}

// What one restoration allocates, released on every way out of it; its marks cleared.
struct restoration_guard {
  Set *nearest = nullptr;
  ~restoration_guard()
  {
    Free_Set(CS);
    CS = nullptr;
    Free_Set(nearest);
    owners = nullptr;
    certifying = FALSE;
    forget_marks();
  }
};
}  // namespace

static pixel_range restored_range(void)
{
  return {std::max(pic_minsx, 0), std::min(pic_maxsx, PICTURE_SIZE_X - 1), std::max(pic_maxsy, 0),
          std::min(pic_minsy, PICTURE_SIZE_Y - 1)};
}

static boolean in_buffers(int x, int y)
{
  return x >= 0 && x < PICTURE_SIZE_X && y >= 0 && y < PICTURE_SIZE_Y ? TRUE : FALSE;
}

// ---- The entries of the restoration in hand ----

// Flags of the diagram entries during a restoration: a byte each.
constexpr uint8_t ENTRY_TESTED = 0x10;  // the search for the triangles that reach open pixels met it
constexpr uint8_t ENTRY_WALKED = 0x20;  // that search walked its triangle
constexpr uint8_t ENTRY_RESTORE = 0x40; // its pixels are to be restored
constexpr uint8_t ENTRY_SEEN = 0x80;    // that search met it first from the pixels' neighbours

// The nodes whose pixels a change two links away or more can change: those owning certified
// pixels that need more than the first ring round the triangle, and those owning pixels
// restored from a walk. The last restoration left the first far_settled of them in ascending
// order, and far_rings, the most rings up to FAR_RINGS_SOUGHT that one of those needs; the
// nodes restored since follow them. Those that need more, far_wide, are looked at one by one.
static std::vector<int> far_nodes;
static size_t far_settled = 0;
static int far_rings = 0;
static std::vector<int> far_wide;
constexpr int FAR_RINGS_SOUGHT = 4;

// The rings that every walk of a restoration takes: the depth its first walk starts with, as
// find_closest_samples starts.
static int rings_every_walk_takes(void)
{
  return (IPNUM + 1 + 2) / 3 + 1;
}

// The rings that the certificates take at most: as many as every walk takes, and as the node
// records can count.
static int rings_counted(void)
{
  return std::max(0, std::min(rings_every_walk_takes(), int(NODE_RINGS)));
}

static void flag_entry(int n, uint8_t flag)
{
  if (entry_flags[n] == 0)
    flagged.push_back(n);
  entry_flags[n] |= flag;
}

static boolean is_node(int n, int vdsize)
{
  return n >= 1 && n <= vdsize && VD[n].type == VD_NODE ? TRUE : FALSE;
}

// A node whose links changed must be linked back by each of its neighbours.
static boolean linked_back(int n, int vdsize)
{
  for (int i = 1; i <= 3; i++) {
    const int m = VD[n].nv[i];
    if (m == 0)
      continue;
    if (!is_node(m, vdsize) || Find_Index_In_Neighbour(m, n) == 0)
      return FALSE;
  }
  return TRUE;
}

// Whether entry n was marked since the last restoration, and whether as replaced.
static boolean marked_since(int n)
{
  return VD[n].changed > 2 * last.generation + 1 ? TRUE : FALSE;
}

static boolean replaced_since(int n)
{
  return marked_since(n) && (VD[n].changed & 1) ? TRUE : FALSE;
}

// A node of index 5 or more replaced since the last restoration: a triangle that it did not
// have, or had at another index.
static boolean made_since(int n, int vdsize)
{
  return n >= FIRST_INNER_VD && is_node(n, vdsize) && replaced_since(n) ? TRUE : FALSE;
}

// Marks node n to have its pixels restored, listing it once.
static void to_restore(int n, std::vector<int> &nodes)
{
  if (entry_flags[n] & ENTRY_RESTORE)
    return;
  flag_entry(n, ENTRY_RESTORE);
  nodes.push_back(n);
}

// The rings within which a change can change a pixel of node n: those its certified pixels
// need, and those of its walk when it owns a pixel restored from it.
static int rings_watched(int n)
{
  const int certified = node_rings[n] & NODE_RINGS;
  return (node_rings[n] & NODE_WALKED) ? std::max(certified, int(walk_rings[n])) : certified;
}

// ---- The nodes within rings of a change ----

// The entries met by a walk over the links of the restoration in hand: the rings round a
// triangle (start_rings, take_ring) or those that change_within looks at, never both at once.
static index_marks entries_met;

// The rings of change_within.
static std::vector<int> within_ring, within_next;

// Moves within_ring out by a link: the nodes linked to it that were not met yet.
static void take_next_ring(int vdsize)
{
  within_next.clear();
  for (int n : within_ring)
    for (int i = 1; i <= 3; i++) {
      const int m = VD[n].nv[i];
      if (is_node(m, vdsize) && !entries_met.holds(m)) {
        entries_met.add(m);
        within_next.push_back(m);
      }
    }
  within_ring.swap(within_next);
}

// Whether a marked node lies within `rings` of node w, counted as a walk reads them: a
// replaced node at its own distance (its place and creators), a relinked one a link farther
// (its links). When none does, a walk from w of `rings` rings goes as it went, ring for ring,
// and collects the same samples in the same order. The links run both ways between the
// nodes near a change, so the rings around w are those that reach w.
static boolean change_within(int w, int rings, int vdsize)
{
  entries_met.start(static_cast<size_t>(NEXT_VD));
  entries_met.add(w);
  within_ring.assign(1, w);
  for (int h = 0; h <= rings && !within_ring.empty(); h++) {
    for (int n : within_ring)
      if (marked_since(n) && h + (replaced_since(n) ? 0 : 1) <= rings)
        return TRUE;
    take_next_ring(vdsize);
  }
  return FALSE;
}

// ---- Pixels that no triangle reaches ----

// Counts the pixels not reached, block by block.
static void count_unreached_pixels(const pixel_range &r)
{
  std::fill(last.unreached.get(), last.unreached.get() + block_count(), 0);
  for (int i = r.first_col; i <= r.last_col; i++)
    for (int j = r.top_row; j <= r.bottom_row; j++)
      if (!owner_of(i, j))
        unreached_in_block(i, j) += 1;
}

// The screen indices from first to last (first <= last) of one axis whose pixel centres may
// lie in the world interval [lo, hi], one index wider on each side for the rounding of the
// transforms; FALSE when none can (also for an interval that is not a number).
static boolean centre_indices(double lo, double hi, int first, int last_index,
                              int (*to_screen)(double), double (*to_world)(int), int *from, int *to)
{
  const double w1 = to_world(first), w2 = to_world(last_index);
  const double wlo = std::min(w1, w2), whi = std::max(w1, w2);
  if (!(hi >= wlo && lo <= whi))
    return FALSE;
  const int a = to_screen(std::max(lo, wlo)), b = to_screen(std::min(hi, whi));
  *from = std::max(std::min(a, b) - 1, first);
  *to = std::min(std::max(a, b) + 1, last_index);
  return TRUE;
}

namespace {
// A pixel that no triangle reaches, and the triangle whose neighbourhood restores it: the one
// of highest index that holds its centre, 0 for none. `known` is that triangle among those
// that did not change since the last restoration (-1: not known); `rings`, those that the
// walk which restored the pixel took.
struct gap_pixel {
  int i, j;
  int known;
  int filler;
  boolean decided;
  int rings;
};
}  // namespace

// The pixels without an owner that the last restoration with its owners kept left, with their
// triangles, by pixel index.
static std::vector<gap_pixel> last_gaps;

static bool before(const gap_pixel &g, size_t k)
{
  return pixel_index(g.i, g.j) < k;
}

static gap_pixel *gap_at(std::vector<gap_pixel> &gaps, int i, int j)
{
  const size_t k = pixel_index(i, j);
  auto at = std::lower_bound(gaps.begin(), gaps.end(), k, before);
  return at != gaps.end() && pixel_index(at->i, at->j) == k ? &*at : nullptr;
}

// The pixels of the range without an owner, found in the blocks that count one, by index.
static void collect_gaps(const pixel_range &r, std::vector<gap_pixel> &gaps)
{
  for (int bi = r.first_col - r.first_col % GAP_BLOCK; bi <= r.last_col; bi += GAP_BLOCK)
    for (int bj = r.top_row - r.top_row % GAP_BLOCK; bj <= r.bottom_row; bj += GAP_BLOCK) {
      if (!unreached_in_block(bi, bj))
        continue;
      for (int i = std::max(bi, r.first_col); i <= std::min(bi + GAP_BLOCK - 1, r.last_col); i++)
        for (int j = std::max(bj, r.top_row); j <= std::min(bj + GAP_BLOCK - 1, r.bottom_row);
             j++)
          if (!owner_of(i, j))
            gaps.push_back({i, j, -1, 0, FALSE, 0});
    }
  std::sort(gaps.begin(), gaps.end(), [](const gap_pixel &a, const gap_pixel &b) {
    return pixel_index(a.i, a.j) < pixel_index(b.i, b.j);
  });
}

// Decides the triangle of the gap pixels not decided whose centres lie in the closed triangle
// of node n, among those whose triangle of before is known (with `known` TRUE: the higher of
// the two) or not; returns how many it decided.
static size_t decide_in_triangle(int n, const pixel_range &r, std::vector<gap_pixel> &gaps,
                                 boolean known)
{
  const VorNode &v = VD[n];
  if (v.type != VD_NODE || v.cp[1] == 0 || v.cp[2] == 0 || v.cp[3] == 0)
    return 0;
  Point c1, c2, c3;
  Set_Point(&c1, SP[v.cp[1]].x, SP[v.cp[1]].y);
  Set_Point(&c2, SP[v.cp[2]].x, SP[v.cp[2]].y);
  Set_Point(&c3, SP[v.cp[3]].x, SP[v.cp[3]].y);
  const double minx = std::min({c1.x, c2.x, c3.x}), maxx = std::max({c1.x, c2.x, c3.x});
  const double miny = std::min({c1.y, c2.y, c3.y}), maxy = std::max({c1.y, c2.y, c3.y});
  int col0, col1, row0, row1;
  if (!centre_indices(minx, maxx, r.first_col, r.last_col, X_wtos, X_stow, &col0, &col1) ||
      !centre_indices(miny, maxy, r.top_row, r.bottom_row, Y_wtos, Y_stow, &row0, &row1))
    return 0;
  size_t decided = 0;
  for (int bj = row0 - row0 % GAP_BLOCK; bj <= row1; bj += GAP_BLOCK)
    for (int bi = col0 - col0 % GAP_BLOCK; bi <= col1; bi += GAP_BLOCK) {
      if (!unreached_in_block(bi, bj))
        continue;
      for (int j = std::max(bj, row0); j <= std::min(bj + GAP_BLOCK - 1, row1); j++)
        for (int i = std::max(bi, col0); i <= std::min(bi + GAP_BLOCK - 1, col1); i++) {
          if (owner_of(i, j))
            continue;
          gap_pixel *g = gap_at(gaps, i, j);
          if (g == nullptr || g->decided || (g->known >= 0) != (known == TRUE))
            continue;
          Point p;
          Set_Point(&p, X_stow(i), Y_stow(j));
          if (p.x < minx || p.x > maxx || p.y < miny || p.y > maxy || !In_Triangle(p, c1, c2, c3))
            continue;
          g->filler = known && g->known > n ? g->known : n;
          g->decided = TRUE;
          decided++;
        }
    }
  return decided;
}

// The grey of the sample nearest to the centre of pixel (i, j), the lowest index among equally
// near ones.
static void restore_from_nearest_sample(int i, int j)
{
  Point p;
  Set_Point(&p, X_stow(i), Y_stow(j));
  int nearest = 0;
  double best = 0.0;
  for (int s = FIRST_INNER_SP; s < NEXT_SP; s++) {
    const double d = Distance(s, &p);
    if (nearest == 0 || d < best) {
      nearest = s;
      best = d;
    }
  }
  if (nearest != 0)
    put_restored_gray(i, j, SP[nearest].gray);
}

// What the gap pixels of the last restoration tell of the triangles of before: the triangle of
// a pixel that was a gap then is still the highest one that did not change and holds its
// centre, when it did not change itself (also when there was none).
static void recall_gaps(std::vector<gap_pixel> &gaps, int vdsize)
{
  for (gap_pixel &g : gaps) {
    const gap_pixel *was = gap_at(last_gaps, g.i, g.j);
    if (was != nullptr &&
        (was->filler == 0 || (is_node(was->filler, vdsize) && !replaced_since(was->filler))))
      g.known = was->filler;
  }
}

// The traversal leaves pixels out: where a part's first or last column is taken at its
// corner's x, and where a part lies within one border column. Each such pixel is restored as
// the triangle holding its centre restores, the one of highest index among several; one that
// rounding keeps out of every triangle takes the grey of its nearest sample. The gaps are few
// and lie in few blocks, counted as the owners change, so each triangle looks only into the
// blocks it overlaps that hold one. After a restoration whose gaps are known (`made`, the
// nodes made since it, from the highest index down; null for none), the triangle of a gap
// that was one then is the higher of its triangle then and those made since that hold it, and
// its value is kept when that triangle and its walk stay the same; only the gaps new or
// whose triangle was replaced are looked up among all triangles.
static int restore_unreached_pixels(int vdsize, const std::vector<int> *made)
{
  const pixel_range r = restored_range();
  std::vector<gap_pixel> gaps;
  collect_gaps(r, gaps);
  if (made != nullptr)
    recall_gaps(gaps, vdsize);
  size_t unknown = 0;
  for (const gap_pixel &g : gaps)
    unknown += g.known < 0;
  if (made != nullptr)
    for (int n : *made)
      decide_in_triangle(n, r, gaps, TRUE);
  for (int n = vdsize; n >= FIRST_INNER_VD && unknown > 0; n--)
    unknown -= decide_in_triangle(n, r, gaps, FALSE);
  for (gap_pixel &g : gaps) {
    note_walked_pixel(g.i, g.j);  // a gap keeps no certificate
    if (!g.decided)
      g.filler = g.known > 0 ? g.known : 0;
    const gap_pixel *was = made != nullptr ? gap_at(last_gaps, g.i, g.j) : nullptr;
    if (was != nullptr && g.known > 0 && g.filler == g.known && was->filler == g.filler &&
        !change_within(g.filler, was->rings, vdsize)) {
      g.rings = was->rings;
      continue;  // the same triangle, whose walk collects what it collected
    }
    if (g.filler == 0) {
      restore_from_nearest_sample(g.i, g.j);
      continue;
    }
    if (find_closest_samples(g.filler, IPNUM + 1, CS, &g.rings) != VOR_OK)
      return VOR_ERROR;
    double gray;
    Restore_Pixel(g.i, g.j, TRUE, CS, &gray);
  }
  last_gaps.swap(gaps);
  return VOR_OK;
}

// ---- Finding the owners ----

// No pixel of the range has an owner.
static void clear_owners(const pixel_range &r)
{
  for (int i = r.first_col; i <= r.last_col; i++)
    for (int j = r.top_row; j <= r.bottom_row; j++)
      set_owner(i, j, 0);
}

// Finds every pixel's owner: each triangle in ascending order takes the pixels its walk
// reaches, so that the last one keeps them; 0 for the pixels that none reaches. With the
// certificates it counts the visits too.
static void claim_all_pixels(int vdsize, const pixel_range &r)
{
  clear_owners(r);
  if (certifying)
    std::fill(last.visits.get(), last.visits.get() + pixel_count(), 0);
  for (int n = FIRST_INNER_VD; n <= vdsize; n++) {
    triangle_walk w;
    if (VD[n].type != VD_NODE || start_triangle_walk(&w, n) != VOR_OK)
      continue;
    int x, y;
    while (next_triangle_pixel(&w, &x, &y)) {
      set_owner(x, y, static_cast<uint32_t>(n));
      if (certifying)
        add_visit(x, y);
    }
  }
  count_unreached_pixels(r);
}

// ---- The room for the owners and the certificates ----

// The owners and the counts of unreached pixels for the buffers, and the restoration's
// records of vdsize entries; FALSE when they cannot be had.
static boolean allocate_owners(int vdsize)
{
  const size_t entries = (size_t)vdsize + 1;
  if (walk_rings.size() < entries || entry_flags.size() < entries || node_rings.size() < entries) {
    try {
      walk_rings.resize(entries);
      node_rings.resize(entries);
      entry_flags.resize(entries);
    } catch (const std::bad_alloc &) {
      return FALSE;
    }
  }
  if (last.owners && last.pixels == pixel_count() && last.owner_bytes == owner_bytes_for_store())
    return TRUE;
  last.owners_kept = FALSE;
  last.owner_bytes = owner_bytes_for_store();
  last.owners.reset(new (std::nothrow) unsigned char[last.owner_bytes * pixel_count()]());
  last.unreached.reset(new (std::nothrow) uint32_t[block_count()]());
  last.pixels = last.owners && last.unreached ? pixel_count() : 0;
  if (last.pixels == 0) {
    last.owners.reset();
    last.unreached.reset();
  }
  return last.pixels != 0 ? TRUE : FALSE;
}

// The certificates for the buffers, all clear; FALSE, with none, when they cannot be had.
static boolean allocate_certificates(void)
{
  if (last.certificate_pixels == pixel_count())
    return TRUE;
  const size_t pixels = pixel_count(), blocks = reach_blocks(), areas = reach_areas();
  last.owners_kept = FALSE;
  last.visits.reset(new (std::nothrow) uint8_t[pixels]());
  last.awaited.reset(new (std::nothrow) uint8_t[pixels]());
  last.reach.reset(new (std::nothrow) float[pixels]());
  last.block_reach.reset(new (std::nothrow) uint16_t[blocks]());
  last.area_reach.reset(new (std::nothrow) uint16_t[areas]());
  last.loose_blocks.reset(new (std::nothrow) uint8_t[blocks]());
  last.loose_areas.reset(new (std::nothrow) uint8_t[areas]());
  if (last.visits && last.awaited && last.reach && last.block_reach &&
      last.area_reach && last.loose_blocks && last.loose_areas) {
    last.certificate_pixels = pixels;
    return TRUE;
  }
  last.visits.reset();
  last.awaited.reset();
  last.reach.reset();
  last.block_reach.reset();
  last.area_reach.reset();
  last.loose_blocks.reset();
  last.loose_areas.reset();
  last.certificate_pixels = 0;
  return FALSE;
}

// No certified pixel: the bounds of a restoration that restores every pixel start afresh.
static void clear_certificates(void)
{
  const size_t pixels = pixel_count(), blocks = reach_blocks(), areas = reach_areas();
  std::fill(last.reach.get(), last.reach.get() + pixels, 0.0f);
  std::fill(last.block_reach.get(), last.block_reach.get() + blocks, 0);
  std::fill(last.area_reach.get(), last.area_reach.get() + areas, 0);
  std::fill(last.loose_blocks.get(), last.loose_blocks.get() + blocks, 0);
  std::fill(last.loose_areas.get(), last.loose_areas.get() + areas, 0);
}

// Whether the owners can be kept for this picture's rectangle and this diagram.
static boolean owners_fit(int vdsize)
{
  return pic_minsx >= 0 && pic_maxsx < PICTURE_SIZE_X && pic_maxsy >= 0 &&
                 pic_minsy < PICTURE_SIZE_Y && (uint32_t)vdsize < owner_limit()
             ? TRUE
             : FALSE;
}
