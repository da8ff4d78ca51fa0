// Part of restore.cpp, which includes it: the restoration from the last one, which a batch run's
// statistics rows and its final restoration make. It reads only the entries that the store
// logged since the last restoration and computes the pixels that they can have changed.
// Sections: the contract that it keeps; which triangles the insertions since can have changed
// (the far nodes); the triangles that reach a pixel whose owner was replaced; finding the owners
// anew; what the changes since touched (find_changes), and the whole fast restoration
// (restore_all). The driver, restore_picture, is in restore.cpp.

// The fast restoration's contract.
//
// What a restored pixel equals: what the plain restoration (restore_picture_plainly) leaves
// there. That one walks the triangles in ascending VD index; each collects its neighbourhood
// (Find_Closest_Samples into CS) and computes every pixel that its walk visits, from the
// IPNUM + 1 samples of CS nearest the pixel centre in the order that the earlier visits' sorts
// left, and the last visit's value stays. A pixel that no walk reaches takes the value that the
// highest triangle holding its centre gives it, or else the grey of its nearest sample.
// Restore_Picture and restore_picture_again give that picture to the last bit, with the same
// status and message, wherever the memory that they ask for can be had. They walk fewer
// neighbourhoods than the plain restoration, so that where the sets of a walk cannot grow
// they may succeed where it fails; a restoration that fails leaves the plain one's picture
// and message.
//
// The phases. Owners: the owner of a pixel is the highest triangle whose walk reaches it,
// whose visit is the last; an owner word per pixel holds it (0: none). Pixels: each owner
// computes the pixels that it owns (restore_node): those that can be certified from the
// samples of the first rings round its triangle, without its walk (see "Pixels restored from
// the samples round their triangle"), the others from its walk, replaying a tie of distances
// with a second walk over the triangle (restore_walked_pixels). Gaps: the pixels without an
// owner (restore_unreached_pixels). A whole restoration (Restore_Picture, restore_all) does
// all three. A restoration from the last one (restore_picture_again, the batch run's
// statistics rows and its final restoration) keeps the last one's owners, values, visit counts
// and certificates, and reads only the entries that the store logged since (find_changes):
// the triangles replaced since give up their visits and open the pixels they owned
// (lose_replaced_triangles); an open pixel that unchanged triangles still visit awaits those
// visits (await_visits); the certified pixels that a sample placed since lies as near as
// their farthest chosen sample are found from the reach bounds (find_new_neighbours); the
// triangles made since, from the highest index down, claim the pixels they reach and restore
// those whose owner is then known (claim_and_restore); the unchanged triangles that reach a
// pixel still awaiting visits are found round it (settle_awaiting_pixels); the nodes whose
// certified pixels took a ring that changed, or whose walks may now differ, are found by
// their distance from the changes (find_stale_nodes) and restored whole; the other pixels
// that changed owner or came near a new sample are restored by their owner, without its walk
// where they can be certified (restore_pixels_of); then the gaps. Where a count of visits
// does not add up or memory runs short, the owners are found anew by a whole restoration.

// Epochs, generations and marks (vor.h). An epoch of the store ends when what it holds is
// replaced whole or a sample changes in place (Init_DB, Reset_DB, Load_DB, Update_Grays, a
// sample rewritten): nothing of a restoration of an earlier epoch holds, and the restoration
// key, which also holds the settings and the geometry, no longer matches. A generation is the
// time between two restorations; each restoration ends one. In a generation the store marks
// every entry it writes, replaced (its index came to hold another entry) or relinked (a node's
// links changed), in the entry's `changed`; while a restoration may start from the last one the
// store also logs each entry at its first mark, with the creators it had, so that the
// restoration reads only the entries marked. Samples are only added within an epoch.
//
// The rule that everything here rests on: every write to a diagram entry or link (type, place,
// creators, neighbours) goes through the store's marking operations (Init_VD_Entry,
// Copy_VD_Entry, Clear_VD_Entry, Update_Neighbours, or mark_entry_replaced before any other
// write to the entry, mark_entry_relinked at the latest after a write to its links; the links
// to edge points, which no restoration reads, are free), and every change to a sample already
// taken starts an epoch. A write that does not leaves the next
// batch restoration reusing stale pixels, which only the equivalence test would notice.
//
// The restoration's own state, none of it in the store: `last` (owner words, visit counts,
// certificates, the counts of pixels without an owner, the key of the last restoration),
// walk_rings, node_rings and entry_flags by VD index, far_nodes, the gaps of the last
// restoration, the cache of the nodes' stars, and the changed pixels of the restoration in
// hand.

// ---- Which triangles the insertions since the last restoration can have changed ----

// Whether a certified pixel of relinked node n that needs its first ring may have lost a
// sample: the node in a slot that gave one was replaced. (A slot that comes to hold another
// node comes to hold one made since.)
static boolean first_ring_lost(int n)
{
  for (int i = 1; i <= 3; i++)
    if ((node_rings[n] & NODE_SLOT(i)) && replaced_since(VD[n].nv[i]))
      return TRUE;
  return FALSE;
}

// Whether node w is one of the far nodes that the last restoration left.
static boolean settled_far_node(int w)
{
  const auto end = far_nodes.begin() + static_cast<std::ptrdiff_t>(far_settled);
  return std::binary_search(far_nodes.begin(), end, w) ? TRUE : FALSE;
}

// About how many nodes the rings round a node hold up to `rings`: the h-th ring of a walk over
// the links of a triangulation meets some 3h nodes.
static size_t nodes_within(int rings)
{
  return 1 + static_cast<size_t>(3 * rings * (rings + 1) / 2);
}

// Whether node w did not change and has a marked node within the rings it needs, counted as a
// walk from it reads the rings.
static boolean stale_round_itself(int w, int vdsize)
{
  return is_node(w, vdsize) && !replaced_since(w) && change_within(w, rings_watched(w), vdsize)
             ? TRUE
             : FALSE;
}

// The far nodes of the last restoration that need up to FAR_RINGS_SOUGHT rings, did not change
// and have a marked node within those rings, found from the marked nodes out: a replaced one
// at its own distance, a relinked one a link farther, as far as far_rings. The links run both
// ways, so that the rings round a marked node reach the nodes whose rings reach it, and each
// node is met once, at its least distance from a change.
static void find_stale_from_changes(const VorChange *log, int count, int vdsize,
                                    std::vector<int> &stale)
{
  entries_met.start(static_cast<size_t>(NEXT_VD));
  std::vector<int> relinked;
  within_ring.clear();
  for (int k = 0; k < count && far_rings > 0; k++) {
    const int n = log[k].entry;
    if (!is_node(n, vdsize) || !marked_since(n) || entries_met.holds(n))
      continue;
    entries_met.add(n);
    (replaced_since(n) ? within_ring : relinked).push_back(n);
  }
  for (int h = 0; h <= far_rings; h++) {
    if (h == 1)
      within_ring.insert(within_ring.end(), relinked.begin(), relinked.end());
    if (within_ring.empty())
      break;
    for (int n : within_ring)
      if (h <= rings_watched(n) && rings_watched(n) <= FAR_RINGS_SOUGHT && !replaced_since(n) &&
          settled_far_node(n))
        stale.push_back(n);
    if (h == far_rings)
      break;
    take_next_ring(vdsize);
  }
}

// The far nodes that did not change and have a marked node within the rings they need. Those
// that need up to FAR_RINGS_SOUGHT rings are found from the marked nodes out, unless their
// rings hold fewer nodes than the log: then each of them looks round itself, which finds the
// same nodes. The wider ones are looked at alone.
static void find_stale_far_nodes(const VorChange *log, int count, int vdsize,
                                 std::vector<int> &stale)
{
  size_t round_far_nodes = 0;
  for (size_t k = 0; k < far_settled; k++)
    round_far_nodes += nodes_within(rings_watched(far_nodes[k]));
  if (round_far_nodes < static_cast<size_t>(count)) {
    for (size_t k = 0; k < far_settled; k++) {
      const int w = far_nodes[k];
      if (rings_watched(w) <= FAR_RINGS_SOUGHT && stale_round_itself(w, vdsize))
        stale.push_back(w);
    }
  } else {
    find_stale_from_changes(log, count, vdsize, stale);
  }
  for (int w : far_wide)
    if (stale_round_itself(w, vdsize))
      stale.push_back(w);
}

// The nodes that did not change whose pixels may have. A change can reach a pixel only within
// the rings that it needs: its owner itself when no ring round the triangle is needed, never
// when it did not change; the first ring when the owner was relinked and a node that gave a
// sample is another; the farther rings and the walks, node by node. FALSE when the links of a
// changed node do not run both ways, which the rings take for granted.
static boolean find_stale_nodes(const VorChange *log, int count, int vdsize,
                                std::vector<int> &nodes)
{
  for (int k = 0; k < count; k++) {
    const int n = log[k].entry;
    if (!is_node(n, vdsize))
      continue;
    if (!linked_back(n, vdsize))
      return FALSE;
    if (n >= FIRST_INNER_VD && !replaced_since(n) && first_ring_lost(n))
      to_restore(n, nodes);
  }
  std::vector<int> stale;
  find_stale_far_nodes(log, count, vdsize, stale);
  std::sort(stale.begin(), stale.end());
  for (int w : stale)
    to_restore(w, nodes);
  return TRUE;
}

// Keeps in far_nodes the nodes whose pixels need two rings or more.
static void settle_far_nodes(int vdsize)
{
  std::sort(far_nodes.begin(), far_nodes.end());
  far_nodes.erase(std::unique(far_nodes.begin(), far_nodes.end()), far_nodes.end());
  far_nodes.erase(std::remove_if(far_nodes.begin(), far_nodes.end(),
                                 [vdsize](int n) {
                                   return !is_node(n, vdsize) || rings_watched(n) < 2;
                                 }),
                  far_nodes.end());
  far_settled = far_nodes.size();
  far_rings = 0;
  far_wide.clear();
  for (int n : far_nodes) {
    const int rings = rings_watched(n);
    if (rings > FAR_RINGS_SOUGHT)
      far_wide.push_back(n);
    else
      far_rings = std::max(far_rings, rings);
  }
}

// ---- The triangles that reach a pixel whose owner was replaced ----

// The screen box of the triangle of three samples, FALSE when one is missing.
static boolean corner_box(int cp1, int cp2, int cp3, pixel_range *box)
{
  if (cp1 == 0 || cp2 == 0 || cp3 == 0)
    return FALSE;
  const Sample &a = SP[cp1], &b = SP[cp2], &c = SP[cp3];
  box->first_col = X_wtos(std::min({a.x, b.x, c.x}));
  box->last_col = X_wtos(std::max({a.x, b.x, c.x}));
  box->top_row = Y_wtos(std::max({a.y, b.y, c.y}));  // rows grow downward
  box->bottom_row = Y_wtos(std::min({a.y, b.y, c.y}));
  return TRUE;
}

// The pixels of the range within `margin` columns and rows of a box; FALSE when there are none.
static boolean grown_box(const pixel_range &box, int margin, const pixel_range &r,
                         pixel_range *grown)
{
  grown->first_col = std::max(box.first_col - margin, r.first_col);
  grown->last_col = std::min(box.last_col + margin, r.last_col);
  grown->top_row = std::max(box.top_row - margin, r.top_row);
  grown->bottom_row = std::min(box.bottom_row + margin, r.bottom_row);
  return grown->first_col <= grown->last_col && grown->top_row <= grown->bottom_row ? TRUE
                                                                                   : FALSE;
}

// Whether a triangle's box, grown by `margin` columns and rows, holds a pixel of `bits`.
static boolean near_pixel_of(const pixel_bits &bits, const pixel_range &box, int margin,
                             const pixel_range &r)
{
  pixel_range g;
  if (!grown_box(box, margin, r, &g))
    return FALSE;
  for (int i = g.first_col; i <= g.last_col; i++)
    if (bits.holds_any(pixel_index(i, g.top_row), pixel_index(i, g.bottom_row)))
      return TRUE;
  return FALSE;
}

// The margin of the search for the triangles that reach a pixel whose owner was replaced: a
// pixel that a walk reaches lies within a pixel and an eighth of its triangle, and within a
// pixel and a half in the bottom row, which the rows of a triangle up to a pixel below the
// picture are clamped to; the triangles between two within that distance of a pixel lie within
// it too, so within two columns and rows of their boxes.
constexpr int REACH_MARGIN = 2;

// The visits of a triangle that did not change to the pixels whose owner was replaced and
// that await visits: it may own them, and their visits awaited are fewer. The walk keeps
// within a column and a row of the box of its corners, so only the pixels there are asked.
static void meet_open_pixels(int n, const pixel_range &r)
{
  pixel_range corners, box;
  triangle_walk w;
  flag_entry(n, ENTRY_WALKED);
  if (!corner_box(VD[n].cp[1], VD[n].cp[2], VD[n].cp[3], &corners) ||
      !grown_box(corners, 1, r, &box) || !near_pixel_of(changes.awaiting, box, 0, r) ||
      start_triangle_walk(&w, n) != VOR_OK)
    return;
  for (int x = box.first_col; x <= box.last_col; x++) {
    if (!changes.awaiting.holds_any(pixel_index(x, box.top_row), pixel_index(x, box.bottom_row)))
      continue;
    for (int y = box.top_row; y <= box.bottom_row; y++) {
      if (!changes.awaiting.holds(x, y))
        continue;
      const int visits = walk_visits(&w, x, y);
      if (visits == 0)
        continue;
      if (owner_of(x, y) < static_cast<uint32_t>(n))
        change_owner(x, y, static_cast<uint32_t>(n));
      uint8_t &awaited = last.awaited[pixel_index(x, y)];
      if (awaited == VISITS_MANY)
        continue;
      awaited = static_cast<uint8_t>(awaited - visits);
      if (awaited == 0) {
        changes.awaiting.remove(x, y);
        changes.awaited--;
      }
    }
  }
}

// Goes out over the links from the nodes listed, through the triangles near a pixel awaiting
// visits (by `margin` of their boxes), meeting those that did not change, as long as visits
// are awaited or, with `all_near`, as long as triangles near are left. A node goes out once
// for each `seen` flag.
static void meet_near_triangles(std::vector<int> &near, uint8_t seen, int margin, int vdsize,
                                boolean all_near, const pixel_range &r)
{
  for (size_t k = 0; k < near.size() && (changes.awaited > 0 || all_near); k++) {
    const int n = near[k];
    pixel_range box;
    if (!corner_box(VD[n].cp[1], VD[n].cp[2], VD[n].cp[3], &box) ||
        !near_pixel_of(changes.awaiting, box, margin, r))
      continue;
    if (!replaced_since(n) && !(entry_flags[n] & ENTRY_WALKED))
      meet_open_pixels(n, r);
    for (int i = 1; i <= 3; i++) {
      const int m = VD[n].nv[i];
      if (m >= FIRST_INNER_VD && is_node(m, vdsize) && !(entry_flags[m] & seen)) {
        flag_entry(m, seen);
        near.push_back(m);
      }
    }
  }
}

// The margin of the search that starts from the owners of the pixels round a pixel awaiting
// visits: such an owner reaches a pixel next to it, so lies within a pixel and a half of that
// one, and the triangles between it and one that reaches the pixel lie within three pixels of
// the pixel; four columns and rows round their boxes hold it.
constexpr int AROUND_MARGIN = 4;

// Whether a pixel awaits visits whose count ran over: as many as there are.
static boolean awaits_uncounted_visits(void)
{
  for (size_t k = 0; k < changes.opened_by.size(); k++) {
    const pixel_at &p = changes.list[k];
    if (changes.awaiting.holds(p.i, p.j) && last.awaited[pixel_index(p.i, p.j)] == VISITS_MANY)
      return TRUE;
  }
  return FALSE;
}

// Finds the triangles that did not change and reach a pixel awaiting their visits. Such a
// triangle, and the owner of a pixel next to it, lie near the pixel, and so do the triangles
// crossed by a line between them, which are linked one to the next: so the search goes out from
// the owners round each such pixel over the links, through the triangles near such a pixel.
// Should visits still be awaited or a pixel have no owner round it, it goes out from all the
// nodes of the change log: a triangle made since lies within a pixel and a half of every such
// pixel (its area covers that of the pixel's owner of before), and the triangles between it
// and one that reaches the pixel lie as near. It stops when every visit has been met or no
// triangle is left near; a pixel whose count ran over awaits visits until none is left near,
// so that the search then goes out from the nodes of the log alone, to every triangle near.
static void find_awaited_visits(const VorChange *log, int count, int vdsize,
                                const pixel_range &r)
{
  // Whether the search goes out from all the nodes of the change log, to every triangle near.
  boolean everywhere = awaits_uncounted_visits();
  std::vector<int> near;
  // First from the pixels' own owners, triangles made since that reach them.
  for (size_t k = 0; k < changes.opened_by.size(); k++) {
    const pixel_at &p = changes.list[k];
    const int o = static_cast<int>(owner_of(p.i, p.j));
    if (changes.awaiting.holds(p.i, p.j) && o >= FIRST_INNER_VD && !(entry_flags[o] & ENTRY_TESTED)) {
      flag_entry(o, ENTRY_TESTED);
      near.push_back(o);
    }
  }
  meet_near_triangles(near, ENTRY_TESTED, REACH_MARGIN, vdsize, everywhere, r);
  near.clear();
  for (size_t k = 0; k < changes.opened_by.size() && changes.awaited > 0 && !everywhere; k++) {
    const pixel_at &p = changes.list[k];
    if (!changes.awaiting.holds(p.i, p.j))
      continue;
    boolean owned_round = FALSE;
    for (int i = std::max(p.i - 1, r.first_col); i <= std::min(p.i + 1, r.last_col); i++)
      for (int j = std::max(p.j - 1, r.top_row); j <= std::min(p.j + 1, r.bottom_row); j++) {
        const int o = static_cast<int>(owner_of(i, j));
        if (o < FIRST_INNER_VD || !is_node(o, vdsize))
          continue;
        owned_round = TRUE;
        if (!(entry_flags[o] & ENTRY_SEEN)) {
          flag_entry(o, ENTRY_SEEN);
          near.push_back(o);
        }
      }
    if (!owned_round)
      everywhere = TRUE;
  }
  meet_near_triangles(near, ENTRY_SEEN, AROUND_MARGIN, vdsize, FALSE, r);
  if (changes.awaited == 0 && !everywhere)
    return;
  near.clear();
  for (int k = 0; k < count; k++) {
    const int n = log[k].entry;
    if (n >= FIRST_INNER_VD && is_node(n, vdsize) && !(entry_flags[n] & ENTRY_TESTED)) {
      flag_entry(n, ENTRY_TESTED);
      near.push_back(n);
    }
  }
  meet_near_triangles(near, ENTRY_TESTED, REACH_MARGIN, vdsize, everywhere, r);
}

// ---- Finding the owners anew ----

// The triangles replaced since the last restoration no longer visit their pixels, and the
// pixels they owned are open: listed first in changes.list, with their owners of then. FALSE
// when a count does not add up: the owners are then found anew whole.
static boolean lose_replaced_triangles(const VorChange *log, int count)
{
  for (int k = 0; k < count; k++) {
    const VorChange &c = log[k];
    triangle_walk w;
    // An entry past the last diagram's end may still hold a copy of what was moved from it.
    if (c.entry > last.entries || !replaced_since(c.entry) ||
        start_corners_walk(&w, c.cp[0], c.cp[1], c.cp[2]) != VOR_OK)
      continue;
    int x, y;
    while (next_triangle_pixel(&w, &x, &y)) {
      if (!take_visit(x, y))
        return FALSE;
      if (owner_of(x, y) == static_cast<uint32_t>(c.entry)) {
        changes.add(x, y);
        changes.opened_by.push_back(static_cast<uint32_t>(c.entry));
        changes.open.add(x, y);
        change_owner(x, y, 0);
      }
    }
  }
  return TRUE;
}

// An open pixel that triangles which did not change still visit awaits those visits: the
// highest of those triangles may own it. Its value waits for its owner to be known.
static void await_visits(void)
{
  for (size_t k = 0; k < changes.opened_by.size(); k++) {
    const pixel_at &p = changes.list[k];
    const size_t i = pixel_index(p.i, p.j);
    if (last.visits[i] == 0)
      continue;
    last.awaited[i] = last.visits[i];
    changes.awaiting.add(p.i, p.j);
    changes.waiting.add(p.i, p.j);
    if (last.visits[i] != VISITS_MANY)
      changes.awaited++;
  }
}

// The triangle of node n, made since the last restoration, visits its pixels and owns those
// where it is the highest so far: the triangles made since come from the highest index down,
// so that it is the highest of them, and a pixel whose owner did not change keeps it unless
// a higher triangle made since reaches it. The pixels it owns whose owner is known, those that
// await no visits, it restores at once.
static int claim_and_restore(int n, Set *nearest)
{
  return restore_visited_pixels(n, nearest, [n](int x, int y) {
    add_visit(x, y);
    if (owner_of(x, y) < static_cast<uint32_t>(n)) {
      change_owner(x, y, static_cast<uint32_t>(n));
      changes.add(x, y);
    }
    return owner_of(x, y) == static_cast<uint32_t>(n) && !changes.waiting.holds(x, y);
  });
}

// The owners of the pixels awaiting visits: the triangles that did not change and reach an
// open pixel all have a lower index than its owner of before, the highest then, so that a
// triangle made since of a higher index owns it; else the triangles that reach it are found
// (find_awaited_visits). FALSE when an open pixel's visits are not all met: the owners are
// then found anew whole.
static boolean settle_awaiting_pixels(const VorChange *log, int count, int vdsize,
                                      const pixel_range &r)
{
  for (size_t k = 0; k < changes.opened_by.size(); k++) {
    const pixel_at &p = changes.list[k];
    if (!changes.awaiting.holds(p.i, p.j) || owner_of(p.i, p.j) < changes.opened_by[k])
      continue;
    changes.awaiting.remove(p.i, p.j);
    if (last.awaited[pixel_index(p.i, p.j)] != VISITS_MANY)
      changes.awaited--;
  }
  find_awaited_visits(log, count, vdsize, r);
  return changes.awaited == 0 ? TRUE : FALSE;
}

// The pixels still to be restored besides those of the nodes to restore whole, by owner: of
// the owners that did not change, the pixels whose owner changed or that a sample placed
// since lies near; of those made since, the pixels that waited for their owner.
static void find_pixels_to_restore(std::vector<owned_pixel> &pixels)
{
  for (const std::vector<pixel_at> *list : {&changes.list, &changes.near_list})
    for (const pixel_at &p : *list) {
      const int o = static_cast<int>(owner_of(p.i, p.j));
      if (o == 0 || !changes.touched.holds(p.i, p.j) ||
          (replaced_since(o) && !changes.waiting.holds(p.i, p.j)))
        continue;
      changes.touched.remove(p.i, p.j);  // listed once
      pixels.push_back({o, p});
    }
  std::stable_sort(pixels.begin(), pixels.end(),
                   [](const owned_pixel &a, const owned_pixel &b) { return a.owner < b.owner; });
}

// ---- What the changes since touched, and the whole fast restoration ----

// How a restoration from the last one finds what the changes since touched.
enum class changes_found { yes, not_so, failed };

// Finds what the changes since the last restoration touched and restores the pixels of the
// nodes made since: the owners anew, the nodes whose pixels are still to be restored whole
// (`nodes`), the other pixels still to be restored (`pixels`), and the nodes made since, from
// the highest index down (`made`). not_so when that cannot be found so (the owners are then
// left for a whole restoration to find), failed when a walk failed.
static changes_found find_changes(int vdsize, const pixel_range &r, Set *nearest,
                                  std::vector<int> &made, std::vector<int> &nodes,
                                  std::vector<owned_pixel> &pixels)
{
  int count = 0;
  const VorChange *log = store_changes(&count);
  if (log == nullptr)
    return changes_found::not_so;
  try {
    if (!lose_replaced_triangles(log, count))
      return changes_found::not_so;
    await_visits();
    find_new_neighbours(last.samples, r);
    for (int k = 0; k < count; k++)
      if (made_since(log[k].entry, vdsize))
        made.push_back(log[k].entry);
    std::sort(made.begin(), made.end(), [](int a, int b) { return a > b; });
    for (int n : made) {
      flag_entry(n, ENTRY_RESTORE);
      if (claim_and_restore(n, nearest) != VOR_OK)
        return changes_found::failed;
    }
    if (!settle_awaiting_pixels(log, count, vdsize, r) ||
        !find_stale_nodes(log, count, vdsize, nodes))
      return changes_found::not_so;
    find_pixels_to_restore(pixels);
  } catch (const std::bad_alloc &) {
    return changes_found::not_so;
  }
  return changes_found::yes;
}

// The tiles of TILE_SIDE pixels by which the nodes to restore whole are taken, column by
// column of tiles.
constexpr int TILE_SIDE = 16;

// Puts the nodes in the order of the tiles that hold their places, so that the nodes restored
// one after the other lie near one another and share the entries and samples that their rings
// read; which pixels each computes, and how, does not depend on the order.
static void order_by_place(std::vector<int> &nodes)
{
  std::vector<std::pair<int64_t, int>> keyed;
  keyed.reserve(nodes.size());
  const int64_t tiles_down = PICTURE_SIZE_Y / TILE_SIDE + 1;
  for (int n : nodes) {
    const int64_t i = std::clamp(X_wtos(VD[n].x), 0, PICTURE_SIZE_X - 1) / TILE_SIDE;
    const int64_t j = std::clamp(Y_wtos(VD[n].y), 0, PICTURE_SIZE_Y - 1) / TILE_SIDE;
    keyed.push_back({i * tiles_down + j, n});
  }
  std::sort(keyed.begin(), keyed.end());
  for (size_t k = 0; k < nodes.size(); k++)
    nodes[k] = keyed[k].second;
}

// Restores the pixels of the nodes to restore whole, then the other pixels listed, owner by
// owner (the nodes made since restored theirs but those that waited).
static int restore_nodes(std::vector<int> &nodes, const std::vector<owned_pixel> &pixels,
                         int vdsize, Set *nearest)
{
  order_by_place(nodes);
  for (int n : nodes)
    if (is_node(n, vdsize) && restore_node(n, nearest) != VOR_OK)
      return VOR_ERROR;
  for (size_t k = 0; k < pixels.size();) {
    const int n = pixels[k].owner;
    size_t end = k;
    while (end < pixels.size() && pixels[end].owner == n)
      end++;
    const boolean whole = (entry_flags[n] & ENTRY_RESTORE) && !replaced_since(n) ? TRUE : FALSE;
    if (!whole && restore_pixels_of(n, pixels.data() + k, pixels.data() + end, nearest) != VOR_OK)
      return VOR_ERROR;
    k = end;
  }
  return VOR_OK;
}

// The pixels of the range that node n owns, column by column: its walk keeps within a column
// and a row of the box of its corners, so only the pixels there are asked.
static void owned_pixels(int n, const pixel_range &r, std::vector<owned_pixel> &pixels)
{
  pixels.clear();
  pixel_range corners, box;
  if (!corner_box(VD[n].cp[1], VD[n].cp[2], VD[n].cp[3], &corners) ||
      !grown_box(corners, 1, r, &box))
    return;
  for (int i = box.first_col; i <= box.last_col; i++)
    for (int j = box.top_row; j <= box.bottom_row; j++)
      if (owner_of(i, j) == static_cast<uint32_t>(n))
        pixels.push_back({n, {i, j}});
}

// Restores every triangle's pixels: the owners in the order of their pixels, so that the
// triangles restored one after the other lie side by side and share the samples and the
// neighbourhoods that they look at; which pixels each computes does not depend on the order.
// An owner's pixels are found round its corners, without a second walk over its triangle,
// which only a pixel left to the walk needs.
static int restore_all(int vdsize, const pixel_range &r, Set *nearest)
{
  claim_all_pixels(vdsize, r);
  if (certifying)
    clear_certificates();
  far_nodes.clear();
  far_settled = 0;
  far_rings = 0;
  far_wide.clear();
  std::fill(node_rings.begin(), node_rings.end(), 0);
  std::vector<int> nodes;
  std::vector<owned_pixel> pixels;
  for (int i = r.first_col; i <= r.last_col; i++)
    for (int j = r.top_row; j <= r.bottom_row; j++) {
      const uint32_t o = owner_of(i, j);
      if (o != 0 && !(entry_flags[o] & ENTRY_RESTORE)) {
        const int n = static_cast<int>(o);
        to_restore(n, nodes);
        owned_pixels(n, r, pixels);
        if (restore_pixels_of(n, pixels.data(), pixels.data() + pixels.size(), nearest) !=
            VOR_OK)
          return VOR_ERROR;
      }
    }
  return VOR_OK;
}

// Whether every link between nodes runs both ways, which a restoration that starts from this
// one takes for granted between the nodes that do not change.
static boolean links_symmetric(int vdsize)
{
  for (int n = 1; n <= vdsize; n++)
    if (VD[n].type == VD_NODE && !linked_back(n, vdsize))
      return FALSE;
  return TRUE;
}
