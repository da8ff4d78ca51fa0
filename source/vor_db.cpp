// The sample and diagram store and the digitization files. Part of vor.cpp, which includes
// it, so that it shares the engine's file-level state.

// ===== Sample and diagram store =====

// Capacities of the arrays as allocated; the additions refuse at these bounds.
static int sp_capacity = 0;
static int vd_capacity = 0;

static const char *const reset_failed_message = "ERROR - store could not be reset";

int vd_epoch = 0;
int vd_generation = 0;
int vd_last_change = 0;

// The change log of the current generation, while it is kept; dropped whole, for the rest of
// the generation, when it would outgrow half the store.
static std::vector<VorChange> change_log;
static boolean change_log_kept = FALSE;

// Out of line, so that marking an entry the log already holds stays a few instructions.
__attribute__((noinline)) static void log_first_change(int n)
{
  if (!change_log_kept)
    return;
  const VorNode &e = VD[n];
  const boolean node = e.type == VD_NODE ? TRUE : FALSE;
  if (change_log.size() < static_cast<size_t>(vd_capacity / 2)) {
    try {
      change_log.push_back({n, {node ? e.cp[1] : 0, node ? e.cp[2] : 0, node ? e.cp[3] : 0}});
      return;
    } catch (const std::bad_alloc &) {
      // Without memory for the log the next restoration is a whole one, as for a long log.
    }
  }
  change_log_kept = FALSE;
  std::vector<VorChange>().swap(change_log);
}

// An entry's mark: twice the generation, plus 1 when its index came to hold another entry.
// The generation's first mark of an entry comes before any write to it but its links.
static inline void mark_entry(int n, int made)
{
  if (n <= 0 || n >= vd_capacity)  // entry 0 stays all zeros
    return;
  const int mark = 2 * vd_generation + made;
  if (VD[n].changed < mark) {
    if (VD[n].changed < 2 * vd_generation)
      log_first_change(n);
    VD[n].changed = mark;
  }
  vd_last_change = vd_generation;
}

void mark_entry_relinked(int n)
{
  mark_entry(n, 0);
}

// The nodes linked to a node whose index comes to hold another entry lose a neighbour.
void mark_entry_replaced(int n)
{
  if (n < NEXT_VD && VD[n].type == VD_NODE)
    for (int i = 1; i <= 3; i++)
      mark_entry_relinked(VD[n].nv[i]);
  mark_entry(n, 1);
}

void start_store_epoch(void)
{
  vd_epoch += 1;
  change_log_kept = FALSE;
  std::vector<VorChange>().swap(change_log);
}

void start_store_generation(boolean keep_log)
{
  vd_generation += 1;
  change_log.clear();
  change_log_kept = keep_log;
  if (!keep_log)
    std::vector<VorChange>().swap(change_log);
}

const VorChange *store_changes(int *count)
{
  *count = static_cast<int>(change_log.size());
  return change_log_kept ? change_log.data() : nullptr;
}

// The ten work sets, in the order of their allocation.
static Set **const work_sets[] = {&DEL, &EPDEL, &NN, &NEP, &CHECKED,
                                  &NEXT, &NODE_CP, &NBR_CP, &NV, &TMP};

// Allocates the store, cleared, and the ten work sets, then builds the start diagram.
int Init_DB(int sp_size, int vd_size, int set_size)
{
  Free_All();
  start_store_epoch();
  if (sp_size < START_SP_ENTRIES || vd_size < START_VD_ENTRIES || set_size < 0)
    return VOR_ERROR;
  EPSILON = 0.005;
  DT = Create_List();
  boolean ok = DT != NULL ? TRUE : FALSE;
  // DT never holds more candidates than VD has entries. Without the room its nodes come in
  // blocks, as they do past it.
  if (ok)
    reserve_nodes(DT, vd_size);
  for (Set **setp : work_sets) {
    *setp = Alloc_Set(set_size);
    if (*setp == NULL)
      ok = FALSE;
  }
  SP = static_cast<Sample *>(alloc_cleared_pages(sp_size, sizeof(Sample)));
  VD = static_cast<VorNode *>(alloc_cleared_pages(vd_size, sizeof(VorNode)));
  sp_capacity = SP != NULL ? sp_size : 0;
  vd_capacity = VD != NULL ? vd_size : 0;
  if (!ok || SP == NULL || VD == NULL) {
    Free_All();
    return VOR_ERROR;
  }
  return Reset_DB();
}

// Builds the start diagram: four external samples beyond the picture corners, the four
// corners, the four nodes at infinity and five pairs of nodes, each pair at the common
// centre of four samples. Only nodes 13 and 14, at the picture centre, become candidates.
int Reset_DB(void)
{
  // A store released by a failed reset (or at the end) stays unusable.
  if (SP == NULL || VD == NULL || DT == NULL) {
    set_errmsg("%s", reset_failed_message);
    return VOR_ERROR;
  }
  start_store_epoch();
  const double d = ESP_DISTANCE * EPSILON;
  NEXT_SP = 1;
  Add_SP_Point(PIC_MIN_X - d, PIC_MAX_Y + d, 0.0);
  Add_SP_Point(PIC_MAX_X + d, PIC_MAX_Y + d, 0.0);
  Add_SP_Point(PIC_MAX_X + d, PIC_MIN_Y - d, 0.0);
  Add_SP_Point(PIC_MIN_X - d, PIC_MIN_Y - d, 0.0);
  Add_SP_Point(PIC_MIN_X, PIC_MAX_Y, 0.0);
  Add_SP_Point(PIC_MAX_X, PIC_MAX_Y, 0.0);
  Add_SP_Point(PIC_MAX_X, PIC_MIN_Y, 0.0);
  Add_SP_Point(PIC_MIN_X, PIC_MIN_Y, 0.0);

  Point M, L, T, R, B;
  M.x = (PIC_MIN_X + PIC_MAX_X) / 2;
  M.y = (PIC_MIN_Y + PIC_MAX_Y) / 2;
  Point s[9];
  for (int i = 1; i <= 8; i++)
    Set_Point(&s[i], SP[i].x, SP[i].y);
  // The four samples of each place are cocircular, so the centres always exist.
  L = T = R = B = M;
  Circumcenter(s[1], s[8], s[4], &L);
  Circumcenter(s[2], s[5], s[1], &T);
  Circumcenter(s[3], s[6], s[2], &R);
  Circumcenter(s[4], s[7], s[3], &B);

  NEXT_VD = 1;
  Add_VD_Node(M.x, INFINITE, 1, 2, 0, 6, 0, 0, 0, 0, 0);
  Add_VD_Node(INFINITE, M.y, 2, 3, 0, 7, 0, 0, 0, 0, 0);
  Add_VD_Node(M.x, -INFINITE, 3, 4, 0, 10, 0, 0, 0, 0, 0);
  Add_VD_Node(-INFINITE, M.y, 4, 1, 0, 11, 0, 0, 0, 0, 0);
  Add_VD_Node(T.x, T.y, 1, 5, 6, 12, 6, 13, 0, 0, 0);
  Add_VD_Node(T.x, T.y, 5, 6, 2, 1, 5, 7, 0, 0, 0);
  Add_VD_Node(R.x, R.y, 2, 6, 7, 6, 2, 8, 0, 0, 0);
  Add_VD_Node(R.x, R.y, 6, 7, 3, 14, 7, 9, 0, 0, 0);
  Add_VD_Node(B.x, B.y, 3, 7, 8, 8, 14, 10, 0, 0, 0);
  Add_VD_Node(B.x, B.y, 7, 8, 4, 9, 3, 11, 0, 0, 0);
  Add_VD_Node(L.x, L.y, 4, 8, 5, 4, 10, 12, 0, 0, 0);
  Add_VD_Node(L.x, L.y, 8, 5, 1, 11, 13, 5, 0, 0, 0);
  Add_VD_Node(M.x, M.y, 5, 6, 8, 12, 14, 5, 0, 0, 0);
  Add_VD_Node(M.x, M.y, 6, 7, 8, 13, 9, 8, 0, 0, 0);

  Clear_List(DT);
  if (Insert_Node_To_DT(13, NULL) != VOR_OK || Insert_Node_To_DT(14, NULL) != VOR_OK) {
    Free_All();
    set_errmsg("%s", reset_failed_message);
    return VOR_ERROR;
  }
  return VOR_OK;
}

// Releases whatever was allocated; the emptied counts keep every walk over the entries
// from reaching the released arrays.
void Free_All(void)
{
  free_cleared_pages(VD, vd_capacity, sizeof(VorNode));
  VD = NULL;
  free_cleared_pages(SP, sp_capacity, sizeof(Sample));
  SP = NULL;
  for (Set **setp : work_sets) {
    if (*setp != NULL)
      Free_Set(*setp);
    *setp = NULL;
  }
  if (DT != NULL)
    Delete_List(DT);
  DT = NULL;
  sp_capacity = 0;
  vd_capacity = 0;
  NEXT_SP = 1;
  NEXT_VD = 1;
}

// An entry already taken that is written again may change what every restoration gave.
void Set_SP_Entry(int num, double x, double y, double gray, double prediction, int delta)
{
  if (num < NEXT_SP)
    start_store_epoch();
  Sample &s = SP[num];
  s.x = x;
  s.y = y;
  s.gray = gray;
  s.prediction = prediction;
  s.delta = delta;
}

// Appends a sample with the grey of the input picture at its place and its prediction error.
int Add_SP_Point(double x, double y, double prediction)
{
  if (NEXT_SP >= sp_capacity)
    return VOR_ERROR;
  double gray = Gray_Level(x, y);
  int delta = C_wtos(gray) - C_wtos(prediction);
  Set_SP_Entry(NEXT_SP, x, y, gray, prediction, delta);
  NEXT_SP += 1;
  vd_last_change = vd_generation;
  return VOR_OK;
}

// The prediction error of the newest sample.
int Last_SP_Delta(void)
{
  if (SP == NULL)
    return 0;
  return SP[NEXT_SP - 1].delta;
}

// Frees an entry; its prediction is left as it was.
void Clear_VD_Entry(int num)
{
  mark_entry_replaced(num);
  VorNode &e = VD[num];
  e.type = VD_UNUSED;
  e.x = 0.0;
  e.y = 0.0;
  for (int i = 0; i < 4; i++) {
    e.cp[i] = 0;
    e.nv[i] = 0;
    e.ep[i] = 0;
  }
  e.d2 = 0.0;
  e.weight = 0.0;
  e.pf = FALSE;
  e.dt_node = 0;
}

// Both copies carry the mark of the move.
void Copy_VD_Entry(int source, int dest)
{
  mark_entry_replaced(dest);
  mark_entry_replaced(source);
  VD[dest] = VD[source];
}

// Writes every field of an entry; d2 is the squared distance to the first creator, except
// for the nodes at infinity, which hold INFINITE itself.
void Init_VD_Entry(int num, int type, double x, double y, int cp1, int cp2, int cp3, int nv1,
                   int nv2, int nv3, int ep1, int ep2, int ep3)
{
  mark_entry_replaced(num);
  VorNode &e = VD[num];
  e.type = type;
  e.x = x;
  e.y = y;
  const int cp[4] = {0, cp1, cp2, cp3};
  const int nv[4] = {0, nv1, nv2, nv3};
  const int ep[4] = {0, ep1, ep2, ep3};
  for (int i = 0; i < 4; i++) {
    e.cp[i] = cp[i];
    e.nv[i] = nv[i];
    e.ep[i] = ep[i];
  }
  if (num <= 4) {
    e.d2 = INFINITE;
  } else {
    double dx = x - SP[cp1].x;
    double dy = y - SP[cp1].y;
    e.d2 = dx * dx + dy * dy;
  }
  e.weight = e.d2;
  e.prediction = 0.0;
  e.pf = FALSE;
  e.dt_node = 0;
}

int Add_VD_Node(double x, double y, int cp1, int cp2, int cp3, int nv1, int nv2, int nv3,
                int ep1, int ep2, int ep3)
{
  if (NEXT_VD >= vd_capacity)
    return VOR_ERROR;
  Init_VD_Entry(NEXT_VD, VD_NODE, x, y, cp1, cp2, cp3, nv1, nv2, nv3, ep1, ep2, ep3);
  NEXT_VD += 1;
  return VOR_OK;
}

int Add_VD_Edge_Point(double x, double y, int cp1, int cp2, int nv1, int nv2)
{
  if (NEXT_VD >= vd_capacity)
    return VOR_ERROR;
  Init_VD_Entry(NEXT_VD, VD_EDGE_POINT, x, y, cp1, cp2, 0, nv1, nv2, 0, 0, 0, 0);
  NEXT_VD += 1;
  return VOR_OK;
}

// Stores the weight only; the entry's place in DT is not touched.
void Update_Node_Weight(int node, double weight)
{
  VD[node].weight = weight;
}

// Re-reads the grey of the picture corners and of every placed sample from the input
// picture; the external points keep theirs.
void Update_Grays(void)
{
  start_store_epoch();
  for (int i = FIRST_INNER_SP; i < NEXT_SP; i++)
    SP[i].gray = Gray_Level(SP[i].x, SP[i].y);
}

void Get_Node_Coordintes(int node, double *xp, double *yp)
{
  *xp = VD[node].x;
  *yp = VD[node].y;
}

// Files an entry in DT under its weight unless the weight is negative (minus zero is filed);
// message is the text for a DT that cannot take it. The entry keeps the handle of its node,
// so that deleting and renaming it need no search of DT.
static int file_candidate(int entry, const char *message)
{
  if (VD[entry].weight < 0.0)
    return VOR_OK;
  if (insert_element_handle(DT, VD[entry].weight, entry, &VD[entry].dt_node) != 1) {
    set_errmsg("%s", message);
    return VOR_ERROR;
  }
  return VOR_OK;
}

// Files a node as a candidate when it lies in the picture, bounds included.
int Insert_Node_To_DT(int node, void *data_p)
{
  (void)data_p;
  if (!In_Picture(VD[node].x, VD[node].y))
    return VOR_OK;
  return file_candidate(node, "ERROR - no place in DT (while inserting voronoi node)");
}

// Files an edge point; it lies on the border, so no picture test.
int Insert_Edge_Point_To_DT(int ep, void *data_p)
{
  (void)data_p;
  return file_candidate(ep, "ERROR - no place in DT (while inserting edge point)");
}

// The highest SP and VD indices in use.
void Vor_DB_Details(int *spsize, int *vdsize)
{
  *spsize = NEXT_SP - 1;
  *vdsize = NEXT_VD - 1;
}

// ===== End of sample and diagram store =====

// ===== Digitization database, transfer file and lists =====

// The last bytes of every database file.
static const unsigned char signature[5] = {'Z', 'e', 'l', 'k', '\0'};

// Initial points that each sampling approach places, indexed by SAMPLING_APPROACH.
static const int number[10] = {0, 0, 1, 1, 10, 11, 20, 1, 0, 0};

int initial_points_of(int approach)
{
  return approach >= 0 && approach < 10 ? number[approach] : 0;
}

// Byte sizes of the database layout: little-endian, no padding.
static const long long DB_HEADER_BYTES = 12;
static const long long DB_NODE_BYTES = 96;
static const long long DB_SAMPLE_BYTES = 36;
static const long long DB_SIGNATURE_BYTES = 5;

namespace {
// Appends and reads fields in the file's byte order, whatever the host's.
struct db_writer {
  std::vector<unsigned char> bytes;
  void put_int(int value)
  {
    const uint32_t bits = static_cast<uint32_t>(value);
    for (int i = 0; i < 4; i++)
      bytes.push_back(static_cast<unsigned char>(bits >> (8 * i)));
  }
  void put_double(double value)
  {
    uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    for (int i = 0; i < 8; i++)
      bytes.push_back(static_cast<unsigned char>(bits >> (8 * i)));
  }
};

struct db_reader {
  const unsigned char *at;
  int get_int()
  {
    uint32_t bits = 0;
    for (int i = 0; i < 4; i++)
      bits |= static_cast<uint32_t>(at[i]) << (8 * i);
    at += 4;
    return static_cast<int>(bits);
  }
  double get_double()
  {
    uint64_t bits = 0;
    for (int i = 0; i < 8; i++)
      bits |= static_cast<uint64_t>(at[i]) << (8 * i);
    at += 8;
    double value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
  }
};
}  // namespace

// Every file of the store appears under its name only when whole.
static bool open_file(output_file &out, const char *file_name)
{
  return file_name_fits(file_name) && open_output(out, file_name);
}

static void put_node(db_writer &w, const VorNode &n)
{
  w.put_int(n.type);
  w.put_double(n.x);
  w.put_double(n.y);
  for (int i = 0; i < 4; i++)
    w.put_int(n.cp[i]);
  for (int i = 0; i < 4; i++)
    w.put_int(n.nv[i]);
  for (int i = 0; i < 4; i++)
    w.put_int(n.ep[i]);
  w.put_double(n.d2);
  w.put_double(n.weight);
  w.put_double(n.prediction);
  w.put_int(n.pf);
}

static void put_sample(db_writer &w, const Sample &s)
{
  w.put_double(s.x);
  w.put_double(s.y);
  w.put_double(s.gray);
  w.put_double(s.prediction);
  w.put_int(s.delta);
}

// A loaded entry holds no node of DT.
static VorNode get_node(db_reader &r)
{
  VorNode n = {};
  n.type = r.get_int();
  n.x = r.get_double();
  n.y = r.get_double();
  for (int i = 0; i < 4; i++)
    n.cp[i] = r.get_int();
  for (int i = 0; i < 4; i++)
    n.nv[i] = r.get_int();
  for (int i = 0; i < 4; i++)
    n.ep[i] = r.get_int();
  n.d2 = r.get_double();
  n.weight = r.get_double();
  n.prediction = r.get_double();
  n.pf = r.get_int();
  return n;
}

static Sample get_sample(db_reader &r)
{
  Sample s;
  s.x = r.get_double();
  s.y = r.get_double();
  s.gray = r.get_double();
  s.prediction = r.get_double();
  s.delta = r.get_int();
  return s;
}

int Save_DB(const char *file_name)
{
  if (SP == NULL || VD == NULL)  // released by a failed reset
    return 0;
  db_writer w;
  // The whole file is built in memory before the file is opened; room for it is taken at
  // once, so that no growth can fail half-way and a file of that name is left as it was.
  try {
    w.bytes.reserve(DB_HEADER_BYTES + DB_NODE_BYTES * NEXT_VD + DB_SAMPLE_BYTES * NEXT_SP +
                    DB_SIGNATURE_BYTES);
  } catch (const std::bad_alloc &) {
    note_memory_shortage();
    return 0;
  }
  w.put_int(MAX_SAMPLE_POINTS);
  w.put_int(NEXT_SP);
  w.put_int(NEXT_VD);
  for (int i = 0; i < NEXT_VD; i++)
    put_node(w, VD[i]);
  for (int i = 0; i < NEXT_SP; i++)
    put_sample(w, SP[i]);
  w.bytes.insert(w.bytes.end(), signature, signature + DB_SIGNATURE_BYTES);
  output_file out;
  if (!open_file(out, file_name))
    return 0;
  std::fwrite(w.bytes.data(), 1, w.bytes.size(), out.stream.get());
  return commit_output(out) ? 1 : 0;
}

static boolean all_zero(const void *p, size_t n)
{
  const unsigned char *b = static_cast<const unsigned char *>(p);
  for (size_t i = 0; i < n; i++)
    if (b[i] != 0)
      return FALSE;
  return TRUE;
}

static boolean indices_below(const int slots[4], int limit)
{
  for (int i = 0; i < 4; i++)
    if (slots[i] < 0 || slots[i] >= limit)
      return FALSE;
  return TRUE;
}

// Checks a loaded diagram against the loaded counts; NULL when it is sound, else the reason.
static const char *db_records_fault(const VorNode *vd, int next_sp, int next_vd)
{
  const VorNode &n0 = vd[0];
  if (n0.type != 0 || n0.x != 0.0 || n0.y != 0.0 || !all_zero(n0.cp, sizeof n0.cp) ||
      !all_zero(n0.nv, sizeof n0.nv) || !all_zero(n0.ep, sizeof n0.ep) || n0.d2 != 0.0 ||
      n0.weight != 0.0 || n0.prediction != 0.0 || n0.pf != 0)
    return "entry 0 of VD is not empty";
  for (int i = 0; i < next_vd; i++) {
    const VorNode &n = vd[i];
    if (n.type != VD_UNUSED && n.type != VD_NODE && n.type != VD_EDGE_POINT)
      return "a VD entry has an unknown type";
    if (!indices_below(n.cp, next_sp))
      return "a creator index lies outside SP";
    if (!indices_below(n.nv, next_vd) || !indices_below(n.ep, next_vd))
      return "a neighbour or edge point index lies outside VD";
    // The nodes at infinity hold INFINITE in d2 and weight; a weight may be negative (grid
    // alignment gives minus the sampled neighbour pixels).
    if (!std::isfinite(n.x) || !std::isfinite(n.y))
      return "a VD entry has a coordinate that is not a finite number";
    if (!std::isfinite(n.d2) || n.d2 < 0.0)
      return "a VD entry has a distance that is not a finite number of at least 0";
    if (!std::isfinite(n.weight))
      return "a VD entry has a weight that is not a finite number";
  }
  return nullptr;
}

// Whether a corner or placed sample lies in the picture. Points computed on the border may
// fall outside it by a rounding error, but never as far as the four external points, which
// the start diagram puts beyond the corners.
static boolean in_sampled_area(const Sample &s)
{
  const double d = ESP_DISTANCE * EPSILON;
  return PIC_MIN_X - d < s.x && s.x < PIC_MAX_X + d && PIC_MIN_Y - d < s.y &&
                 s.y < PIC_MAX_Y + d
             ? TRUE
             : FALSE;
}

// Checks loaded samples; NULL when they are sound, else the reason. A prediction error is a
// difference of two colour levels, and the compaction counts it in a bin of its own.
static const char *db_samples_fault(const Sample *sp, int next_sp)
{
  const Sample &s0 = sp[0];
  if (s0.x != 0.0 || s0.y != 0.0 || s0.gray != 0.0 || s0.prediction != 0.0 || s0.delta != 0)
    return "entry 0 of SP is not empty";
  for (int i = 0; i < next_sp; i++) {
    if (sp[i].delta < -255 || sp[i].delta > 255)
      return "a prediction error lies outside -255..255";
    // Greys beyond 0..1 are the store's own: a constant picture keeps any grey it is given.
    if (!std::isfinite(sp[i].x) || !std::isfinite(sp[i].y) || !std::isfinite(sp[i].gray))
      return "a sample has a coordinate or grey that is not a finite number";
    if (i >= FIRST_INNER_SP && !in_sampled_area(sp[i]))
      return "a sample lies outside the picture";
  }
  return nullptr;
}

// Reads the whole file into scratch and checks it before the store is touched; any fault
// leaves the store as it was. The counts of the header are held against the file's length
// before anything is allocated for them. A wrong signature alone is only a warning.
int Load_DB(const char *file_name)
{
  if (!file_name_fits(file_name))
    return 0;
  bool not_regular = false;
  file_ptr fp = open_regular_file(file_name, &not_regular);
  if (!fp) {
    if (not_regular)
      std::printf("DB file %s refused: not a regular file\n", file_name);
    return 0;
  }
  if (INTERACTIVE_MODE)
    std::printf("DB file to load : %s\n", file_name);

  // A file of another capacity is refused without a word, as one that cannot be opened.
  unsigned char header[DB_HEADER_BYTES] = {0};
  const size_t header_read = std::fread(header, 1, sizeof header, fp.get());
  db_reader hr = {header};
  const int capacity = hr.get_int();
  const int next_sp = hr.get_int();
  const int next_vd = hr.get_int();
  if (header_read >= 4 && capacity != MAX_SAMPLE_POINTS)
    return 0;
  if (header_read != sizeof header) {
    std::printf("DB file %s refused: shorter than its header\n", file_name);
    return 0;
  }
  if (next_sp < START_SP_ENTRIES || next_sp > sp_capacity || next_vd < START_VD_ENTRIES ||
      next_vd > vd_capacity) {
    std::printf("DB file %s refused: counts %d samples and %d VD entries do not fit\n",
                file_name, next_sp, next_vd);
    return 0;
  }

  const long long body =
      DB_NODE_BYTES * static_cast<long long>(next_vd) +
      DB_SAMPLE_BYTES * static_cast<long long>(next_sp) + DB_SIGNATURE_BYTES;
  if (file_length(fp.get()) != DB_HEADER_BYTES + body) {
    std::printf("DB file %s refused: its length does not match its counts\n", file_name);
    return 0;
  }
  std::unique_ptr<unsigned char[]> bytes(new (std::nothrow) unsigned char[body]);
  std::unique_ptr<VorNode[]> vd(new (std::nothrow) VorNode[next_vd]);
  std::unique_ptr<Sample[]> sp(new (std::nothrow) Sample[next_sp]);
  if (!bytes || !vd || !sp) {
    std::printf("DB file %s not loaded: not enough memory to read it\n", file_name);
    return 0;
  }
  // The file may have changed since its length was taken.
  if (static_cast<long long>(std::fread(bytes.get(), 1, body, fp.get())) != body) {
    std::printf("DB file %s refused: its length does not match its counts\n", file_name);
    return 0;
  }

  db_reader r = {bytes.get()};
  for (int i = 0; i < next_vd; i++)
    vd[i] = get_node(r);
  for (int i = 0; i < next_sp; i++)
    sp[i] = get_sample(r);
  const char *fault = db_records_fault(vd.get(), next_sp, next_vd);
  if (fault == nullptr)
    fault = db_samples_fault(sp.get(), next_sp);
  if (fault != nullptr) {
    std::printf("DB file %s refused: %s\n", file_name, fault);
    return 0;
  }
  if (std::memcmp(r.at, signature, DB_SIGNATURE_BYTES) != 0)
    std::printf("Singature error. DB might be incorrect !!!\n");

  if (Reset_DB() != VOR_OK) {
    std::printf("DB file %s not loaded: the store could not be reset\n", file_name);
    return 0;
  }
  std::copy(vd.get(), vd.get() + next_vd, VD);
  std::copy(sp.get(), sp.get() + next_sp, SP);
  NEXT_SP = next_sp;
  NEXT_VD = next_vd;
  start_store_epoch();
  if (INTERACTIVE_MODE)
    std::printf("Loading DB file succedded\n");
  return NEXT_SP;
}

// Lists the initial points actually placed, which a short run may leave fewer than its
// approach places; an approach outside 1 to 7 places none.
boolean Save_Transfer_File(const char *file_name)
{
  output_file out;
  if (!open_file(out, file_name))
    return FALSE;
  FILE *f = out.stream.get();
  int n = initial_points_of(SAMPLING_APPROACH);
  const int placed = NEXT_SP - 9;
  if (n > placed)
    n = placed > 0 ? placed : 0;
  std::fprintf(f, "Number of sample points\n%d\n", NEXT_SP - 1);
  std::fprintf(f, "Number of Initial points\n%d\n", n);
  std::fprintf(f, "Initial points list :\n");
  for (int i = 9; i < n + 9; i++)
    std::fprintf(f, "%lf,%lf\n", SP[i].x, SP[i].y);
  std::fprintf(f, "-------------------------\n");
  std::fprintf(f, "-      Delta list       -\n");
  std::fprintf(f, "-------------------------\n");
  for (int i = 9; i < NEXT_SP; i++)
    std::fprintf(f, "%03d\n", SP[i].delta);
  return commit_output(out) ? TRUE : FALSE;
}

int Save_Samples_List(const char *file_name)
{
  output_file out;
  if (!open_file(out, file_name))
    return 0;
  for (int i = FIRST_INNER_SP; i < NEXT_SP; i++)
    std::fprintf(out.stream.get(), "Sample %5d  (entry %5d in VD) is at :  (%8.6lf,%8.6lf)\n",
                 i - 4, i, SP[i].x, SP[i].y);
  return commit_output(out) ? 1 : 0;
}

int Save_Pixels_List(const char *file_name)
{
  output_file out;
  if (!open_file(out, file_name))
    return 0;
  for (int i = FIRST_INNER_SP; i < NEXT_SP; i++)
    std::fprintf(out.stream.get(), "%5d %3d %3d\n", i - 4, X_wtos(SP[i].x), Y_wtos(SP[i].y));
  return commit_output(out) ? 1 : 0;
}

// ===== End of digitization database, transfer file and lists =====
