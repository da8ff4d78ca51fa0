// The run-time parameters: their built-in defaults, the reader of the parameter file, the
// command-line switches, validation with its memory check, the listing and the help text.
#include "misc.h"
#include "params.h"
#include "vor.h"

#include <cctype>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <strings.h>

double INFINITE = 2500.0;
int SET_SIZE = 100;
int MAX_SAMPLE_POINTS = 4096 + SAMPLE_CAPACITY_MARGIN;
int SAMPLES_DELTA = 1024;
int MAX_VD_SIZE = 10000;
int UPDATE_RATE = 256;
int SAMPLING_APPROACH = 2;
boolean GA_MODE = FALSE;
int ADAPTION_METHOD = 0;
int INTERPULATION_METHOD = 1;
int PREDICTION_METHOD = 1;
int EQUAL_WEIGHT_METHOD = 1;
int RESTORATION_METHOD = 1;
int IPNUM = 1;
int FIDELITY_CRITERIA = 1;
char INPUT_PICTURE[PARAM_STRING_SIZE] = "";
char OUTPUT_DIRECTORY[PARAM_STRING_SIZE] = "";
boolean OUTPUT_SEQUENCE = FALSE;
boolean OUTPUT_SUPPRESS = FALSE;
boolean DB_STORE = FALSE;
boolean STAT_OUTPUT = FALSE;
int PICTURE_NUMBER = 1;
int PICTURE_SIZE_X = 256;
int PICTURE_SIZE_Y = 256;
double PIC_MIN_X = 0.0;
double PIC_MAX_X = 1.0;
double PIC_MIN_Y = 0.0;
double PIC_MAX_Y = 1.0;
double PIC_W = 1.0;
double PIC_H = 1.0;
double WIN_MIN_X = 0.0;
double WIN_MAX_X = 1.0;
double WIN_MIN_Y = 0.0;
double WIN_MAX_Y = 1.0;
double ESP_DISTANCE = 3.0;
boolean INTERACTIVE_MODE = FALSE;

namespace {

// Longest word of the parameter file (keys and flag words).
const size_t MAX_FILE_WORD = 99;
// Longest name that the string parameters hold.
const size_t MAX_NAME = PARAM_STRING_SIZE - 1;

// The ratio of diagram entries to sample entries that the store needs: 2.2 = 11 / 5.
const long long VD_RATIO_NUM = 11;
const long long VD_RATIO_DEN = 5;

// The largest offset of the outside points, in units of the engine's 0.005, that start-up
// takes. Far beyond it the geometry of the diagram is decided by rounding: the largest offset
// that ran on every test picture (the built-in ones, the photographs and the ramps a few
// pixels thick, whose runs fail first, at some 8e7) was some 7e7; and the farther the outside
// points, the farther from a corner a user's initial point comes to be decided by rounding
// (at 1e6 a point 1e-6 from a corner of a 3x1000 picture is), where at this offset points
// 1e-9 from a corner still run.
const double MAX_ESP_DISTANCE = 1e4;

// Bytes of one sample and one diagram entry as the store holds them, and the bytes per unit of
// SET_SIZE (an int in each of the ten work sets and the restoration's set, a double of the
// sort scratch): the store needs at least this much memory.
const double SAMPLE_BYTES = sizeof(Sample);
const double VD_ENTRY_BYTES = sizeof(VorNode);
const double SET_SIZE_BYTES = 11 * sizeof(int) + sizeof(double);

// Reads the parameter file with the look-ahead that numbers need ("1e" followed by no digit
// is the number 1 and a word beginning with "e").
class Prm_Reader {
 public:
  explicit Prm_Reader(FILE *f) : file_(f) {}

  int get() {
    if (!pushed_.empty()) {
      int c = static_cast<unsigned char>(pushed_.back());
      pushed_.pop_back();
      return c;
    }
    return std::fgetc(file_);
  }
  void unget(int c) {
    if (c != EOF) pushed_.push_back(static_cast<char>(c));
  }
  void skip_space() {
    int c;
    do c = get(); while (c != EOF && std::isspace(c));
    unget(c);
  }

  // Notes the first reason to refuse the file, a format of at most one %s for the key;
  // reading stops once there is one.
  void refuse(const char *why, const char *key = "") {
    if (refused_) return;
    std::snprintf(refusal_, sizeof refusal_, why, key);
    refused_ = true;
  }
  const char *refusal() const { return refused_ ? refusal_ : nullptr; }

 private:
  FILE *file_;
  std::string pushed_;
  bool refused_ = false;
  char refusal_[160] = "";
};

enum Word_Status { WORD_OK, WORD_NONE, WORD_TOO_LONG };

// Reads one run of non-white characters after any white space into `word`, at most `limit`.
Word_Status read_word(Prm_Reader &in, std::string &word, size_t limit) {
  word.clear();
  in.skip_space();
  int c;
  while ((c = in.get()) != EOF && !std::isspace(c)) {
    if (word.size() == limit) return WORD_TOO_LONG;
    word.push_back(static_cast<char>(c));
  }
  in.unget(c);
  return word.empty() ? WORD_NONE : WORD_OK;
}

const char WORD_TOO_LONG_TEXT[] = "a word is longer than 99 characters.";

// A number is a word of the file too, so its length is bounded like a word's.
void add_char(Prm_Reader &in, std::string &text, int c) {
  if (text.size() >= MAX_FILE_WORD) in.refuse(WORD_TOO_LONG_TEXT);
  else text.push_back(static_cast<char>(c));
}

void append_digits(Prm_Reader &in, std::string &text) {
  int c;
  while ((c = in.get()) != EOF && std::isdigit(c)) add_char(in, text, c);
  in.unget(c);
}

// Starts `text` afresh with the optional sign of a number, skipping white space before it.
void read_sign(Prm_Reader &in, std::string &text) {
  text.clear();
  in.skip_space();
  int c = in.get();
  if (c == '+' || c == '-') add_char(in, text, c);
  else in.unget(c);
}

// Reads an optionally signed decimal integer; the characters behind it stay unread.
bool read_int_text(Prm_Reader &in, std::string &text) {
  read_sign(in, text);
  size_t sign_length = text.size();
  append_digits(in, text);
  return text.size() > sign_length;
}

// Reads an optionally signed decimal number with optional fraction and exponent.
bool read_double_text(Prm_Reader &in, std::string &text) {
  read_sign(in, text);
  size_t start = text.size();
  append_digits(in, text);
  size_t whole_digits = text.size() - start;
  int c = in.get();
  size_t fraction_digits = 0;
  if (c == '.') {
    add_char(in, text, '.');
    size_t before = text.size();
    append_digits(in, text);
    fraction_digits = text.size() - before;
  } else {
    in.unget(c);
  }
  if (whole_digits + fraction_digits == 0) return false;
  c = in.get();
  if (c != 'e' && c != 'E') {
    in.unget(c);
    return true;
  }
  int sign = in.get();
  bool has_sign = sign == '+' || sign == '-';
  int digit = has_sign ? in.get() : sign;
  if (digit == EOF || !std::isdigit(digit)) {
    // No exponent after all: give the letters back.
    in.unget(digit);
    if (has_sign) in.unget(sign);
    in.unget(c);
    return true;
  }
  add_char(in, text, 'e');
  if (has_sign) add_char(in, text, sign);
  add_char(in, text, digit);
  append_digits(in, text);
  return true;
}

// The decimal integer at the start of the text (white space and a sign allowed before it; 0
// when the text does not begin with one) plus `add`; false when that does not fit an int.
bool int_of_text(const char *text, long long add, int *value) {
  errno = 0;
  long long v = std::strtoll(text, nullptr, 10);
  if (errno == ERANGE || v < INT_MIN || v > INT_MAX) return false;
  v += add;
  if (v < INT_MIN || v > INT_MAX) return false;
  *value = static_cast<int>(v);
  return true;
}

enum Key_Kind { KIND_INT, KIND_DOUBLE, KIND_WORD, KIND_FLAG };

struct File_Key {
  const char *key;
  Key_Kind kind;
  void *target;
  int add;  // added to an int value before it is stored
};

const File_Key FILE_KEYS[] = {
    {"Infinite.Value", KIND_DOUBLE, &INFINITE, 0},
    {"Set.Size", KIND_INT, &SET_SIZE, 0},
    {"Maximum.Samples", KIND_INT, &MAX_SAMPLE_POINTS, SAMPLE_CAPACITY_MARGIN},
    {"Samples.Delta", KIND_INT, &SAMPLES_DELTA, 0},
    {"Maximum.VD.Size", KIND_INT, &MAX_VD_SIZE, 0},
    {"Picture.Size.X", KIND_INT, &PICTURE_SIZE_X, 0},
    {"Picture.Size.Y", KIND_INT, &PICTURE_SIZE_Y, 0},
    {"Update.Rate", KIND_INT, &UPDATE_RATE, 0},
    {"Sampling.Approach", KIND_INT, &SAMPLING_APPROACH, 0},
    {"Picture.Minimum.X", KIND_DOUBLE, &PIC_MIN_X, 0},
    {"Picture.Maximum.X", KIND_DOUBLE, &PIC_MAX_X, 0},
    {"Picture.Minimum.Y", KIND_DOUBLE, &PIC_MIN_Y, 0},
    {"Picture.Maximum.Y", KIND_DOUBLE, &PIC_MAX_Y, 0},
    {"Window.Minimum.X", KIND_DOUBLE, &WIN_MIN_X, 0},
    {"Window.Maximum.X", KIND_DOUBLE, &WIN_MAX_X, 0},
    {"Window.Minimum.Y", KIND_DOUBLE, &WIN_MIN_Y, 0},
    {"Window.Maximum.Y", KIND_DOUBLE, &WIN_MAX_Y, 0},
    {"Adaption.Method", KIND_INT, &ADAPTION_METHOD, 0},
    {"Equal.Weight.Method", KIND_INT, &EQUAL_WEIGHT_METHOD, 0},
    {"Prediction.Method", KIND_INT, &PREDICTION_METHOD, 0},
    {"Restoration.Method", KIND_INT, &RESTORATION_METHOD, 0},
    {"IPNUM", KIND_INT, &IPNUM, 0},
    {"Output.Directory", KIND_WORD, OUTPUT_DIRECTORY, 0},
    {"Output.Sequence", KIND_FLAG, &OUTPUT_SEQUENCE, 0},
    {"Grid.Alignment.Mode", KIND_FLAG, &GA_MODE, 0},
    {"External.Samples.Distance", KIND_DOUBLE, &ESP_DISTANCE, 0},
    {"Interactive.Mode", KIND_FLAG, &INTERACTIVE_MODE, 0},
};

// A word holding a NUL byte is no key, whatever comes before the NUL.
const File_Key *find_file_key(const std::string &word) {
  if (word.find('\0') != std::string::npos) return nullptr;
  for (const File_Key &k : FILE_KEYS)
    if (strcasecmp(k.key, word.c_str()) == 0) return &k;
  return nullptr;
}

// Reads a word value; false when there is none, and, with the reason given to the reader,
// when it is too long or holds a NUL byte, which would cut it.
bool read_word_value(Prm_Reader &in, const File_Key &k, std::string &text, size_t limit,
                     const char *too_long) {
  const Word_Status s = read_word(in, text, limit);
  if (s == WORD_TOO_LONG) in.refuse(too_long);
  else if (s == WORD_OK && text.find('\0') != std::string::npos)
    in.refuse("%s holds a NUL character.", k.key);
  return s == WORD_OK && in.refusal() == nullptr;
}

// Reads and stores the value of one key; false when the value cannot be read, which ends the
// reading, or when it is refused (too long, holding a NUL, beyond what the parameter can
// hold), which the reader then tells.
bool read_file_value(Prm_Reader &in, const File_Key &k) {
  std::string text;
  switch (k.kind) {
    case KIND_INT: {
      if (!read_int_text(in, text) || in.refusal() != nullptr) return false;
      if (!int_of_text(text.c_str(), k.add, static_cast<int *>(k.target))) {
        in.refuse("value of %s is out of range.", k.key);
        return false;
      }
      break;
    }
    case KIND_DOUBLE: {
      if (!read_double_text(in, text) || in.refusal() != nullptr) return false;
      double v = std::strtod(text.c_str(), nullptr);
      if (std::isinf(v)) {
        in.refuse("value of %s is out of range.", k.key);
        return false;
      }
      *static_cast<double *>(k.target) = v;
      break;
    }
    case KIND_WORD: {
      if (!read_word_value(in, k, text, MAX_NAME, "Output.Directory is longer than 255 characters."))
        return false;
      std::memcpy(k.target, text.c_str(), text.size() + 1);
      break;
    }
    case KIND_FLAG: {
      if (!read_word_value(in, k, text, MAX_FILE_WORD, WORD_TOO_LONG_TEXT)) return false;
      *static_cast<boolean *>(k.target) = strcasecmp(text.c_str(), "true") == 0 ? TRUE : FALSE;
      break;
    }
  }
  in.skip_space();
  return true;
}

// Reads the keys and their values until the end of the file, a value that cannot be read,
// the first word that is no key, or a refusal.
void read_parameter_file(Prm_Reader &in) {
  int count = -1;
  std::string word;
  for (;;) {
    Word_Status s = read_word(in, word, MAX_FILE_WORD);
    if (s == WORD_TOO_LONG) in.refuse(WORD_TOO_LONG_TEXT);
    if (s != WORD_OK) return;
    count++;
    const File_Key *k = find_file_key(word);
    if (k == nullptr) {
      std::printf("%d parameters were successfully read from the parameters file.\n", count);
      return;
    }
    if (!read_file_value(in, *k)) return;
  }
}

}  // namespace

const char *apply_parameter_file(const char *name) {
  static char refusal[PARAM_STRING_SIZE + 160];
  bool not_regular = false;
  file_ptr f = open_regular_file(name, &not_regular);
  if (!f) {
    if (!not_regular) return nullptr;
    std::snprintf(refusal, sizeof refusal, "%s is not a regular file.", name);
    return refusal;
  }
  Prm_Reader in(f.get());
  read_parameter_file(in);
  PIC_W = PIC_MAX_X - PIC_MIN_X;
  PIC_H = PIC_MAX_Y - PIC_MIN_Y;
  if (in.refusal() == nullptr) return nullptr;
  std::snprintf(refusal, sizeof refusal, "%s", in.refusal());
  return refusal;
}

void Init_Parameters() {
  const char *refusal = apply_parameter_file("korvindo.prm");
  if (refusal == nullptr) return;
  std::printf("Parameters file problems ... %s\n", refusal);
  std::exit(-1);
}

namespace {

enum Switch_Kind { SW_HELP, SW_FLAG, SW_NUMBER, SW_NAME };

struct Switch {
  const char *name;
  Switch_Kind kind;
  void *target;
  int value;       // SW_FLAG: the value set; SW_NUMBER: added to the number before it is stored
  bool zero_refused;
};

const Switch SWITCHES[] = {
    {"-h", SW_HELP, nullptr, 0, false},
    {"+I", SW_FLAG, &INTERACTIVE_MODE, TRUE, false},
    {"-I", SW_FLAG, &INTERACTIVE_MODE, FALSE, false},
    {"-setsize", SW_NUMBER, &SET_SIZE, 0, true},
    {"-S", SW_NUMBER, &MAX_SAMPLE_POINTS, SAMPLE_CAPACITY_MARGIN, true},
    {"-SD", SW_NUMBER, &SAMPLES_DELTA, 0, true},
    {"-D", SW_NUMBER, &MAX_VD_SIZE, 0, true},
    {"-u", SW_NUMBER, &UPDATE_RATE, 0, true},
    {"-A", SW_NUMBER, &SAMPLING_APPROACH, 0, true},
    {"-a", SW_NUMBER, &ADAPTION_METHOD, 0, false},
    {"-ewm", SW_NUMBER, &EQUAL_WEIGHT_METHOD, 0, true},
    {"-p", SW_NUMBER, &PREDICTION_METHOD, 0, true},
    {"-r", SW_NUMBER, &RESTORATION_METHOD, 0, true},
    {"-ipnum", SW_NUMBER, &IPNUM, 0, true},
    {"+oseq", SW_FLAG, &OUTPUT_SEQUENCE, TRUE, false},
    {"-ospr", SW_FLAG, &OUTPUT_SUPPRESS, TRUE, false},
    {"+g", SW_FLAG, &GA_MODE, TRUE, false},
    {"-g", SW_FLAG, &GA_MODE, FALSE, false},
    {"-i", SW_NAME, INPUT_PICTURE, 0, false},
    {"-db", SW_FLAG, &DB_STORE, TRUE, false},
    {"-odir", SW_NAME, OUTPUT_DIRECTORY, 0, false},
    {"-stat", SW_FLAG, &STAT_OUTPUT, TRUE, false},
};

const Switch *find_switch(const char *word) {
  for (const Switch &s : SWITCHES)
    if (std::strcmp(s.name, word) == 0) return &s;
  return nullptr;
}

// A whole number as a switch takes it: an optional sign and decimal digits after any white
// space, and nothing behind them (no exponent, no fraction, no letters).
bool is_whole_number(const char *text) {
  while (std::isspace(static_cast<unsigned char>(*text))) text++;
  if (*text == '+' || *text == '-') text++;
  if (!std::isdigit(static_cast<unsigned char>(*text))) return false;
  while (std::isdigit(static_cast<unsigned char>(*text))) text++;
  return *text == '\0';
}

// Applies a switch that takes an argument; false, with a line that names the switch and the
// argument, when it is refused.
bool apply_argument(const Switch &s, const char *arg) {
  if (s.kind == SW_NAME) {
    if (std::strlen(arg) > MAX_NAME) {
      std::printf("Argument of %s is longer than 255 characters.\n", s.name);
      return false;
    }
    std::snprintf(static_cast<char *>(s.target), PARAM_STRING_SIZE, "%s", arg);
    if (s.target == INPUT_PICTURE) std::fprintf(stderr, "Input set to image %s\n", INPUT_PICTURE);
    return true;
  }
  if (!is_whole_number(arg)) {
    std::printf("Argument '%s' of %s is not a whole number.\n", arg, s.name);
    return false;
  }
  int *target = static_cast<int *>(s.target);
  if (!int_of_text(arg, s.value, target)) {
    std::printf("Argument '%s' of %s is out of range.\n", arg, s.name);
    return false;
  }
  if (s.zero_refused && *target == 0) {
    std::printf("Argument '%s' of %s is refused: it may not be %d.\n", arg, s.name, -s.value);
    return false;
  }
  return true;
}

// ceil(11 * n / 5) for any sign of n.
long long vd_size_needed(long long samples) {
  long long p = VD_RATIO_NUM * samples;
  long long q = p / VD_RATIO_DEN;
  return (p % VD_RATIO_DEN > 0) ? q + 1 : q;
}

// Raises MAX_VD_SIZE to the smallest size that the ratio check accepts, when that fits an int.
void raise_vd_size() {
  if (VD_RATIO_DEN * MAX_VD_SIZE >= VD_RATIO_NUM * MAX_SAMPLE_POINTS) return;
  long long needed = vd_size_needed(MAX_SAMPLE_POINTS);
  if (needed <= INT_MAX) MAX_VD_SIZE = static_cast<int>(needed);
}

}  // namespace

boolean Parse_CLI_Parameters(int argc, char *argv[]) {
  for (int i = 1; i < argc; i++) {
    const Switch *s = find_switch(argv[i]);
    if (s == nullptr) {
      std::printf("Unknown switch '%s'.\nRun 'korvindo -h' for help.\n", argv[i]);
      std::exit(-1);
    }
    switch (s->kind) {
      case SW_HELP:
        Print_Help_Message();
        std::exit(1);
      case SW_FLAG:
        *static_cast<boolean *>(s->target) = s->value;
        break;
      case SW_NUMBER:
      case SW_NAME:
        if (i + 1 >= argc) {
          std::printf("Switch %s has no value.\n", argv[i]);
          return FALSE;
        }
        if (!apply_argument(*s, argv[++i])) return FALSE;
        break;
    }
  }
  if (INTERACTIVE_MODE) INPUT_PICTURE[0] = '\0';
  raise_vd_size();
  return TRUE;
}

namespace {

// Bytes that the store needs at the least for the current capacities.
double store_bytes() {
  return SAMPLE_BYTES * MAX_SAMPLE_POINTS + VD_ENTRY_BYTES * MAX_VD_SIZE +
         SET_SIZE_BYTES * SET_SIZE;
}

// Prints the line when the check fails; the result is TRUE when it passes.
boolean check(bool fails, const char *format, int value = 0) {
  if (!fails) return TRUE;
  std::printf(format, value);
  return FALSE;
}

}  // namespace

boolean Parameters_Valid() {
  boolean ok = TRUE;
  ok &= check(INFINITE < WIN_MAX_X || INFINITE < WIN_MAX_Y,
              "ERROR :INFINITE value is less than WIN_MAX_X\n");
  ok &= check(WIN_MAX_X < PIC_MAX_X || WIN_MIN_X > PIC_MIN_X || WIN_MAX_Y < PIC_MAX_Y ||
                  WIN_MIN_Y > PIC_MIN_Y,
              "picture size overflows window size\n");
  ok &= check(PIC_MIN_X >= PIC_MAX_X || PIC_MIN_Y >= PIC_MAX_Y, "ERROR :Picture size illegal\n");
  ok &= check(ESP_DISTANCE < 1.0, "ERROR :External samples points too close to picture\n");
  if (ESP_DISTANCE > MAX_ESP_DISTANCE) {
    std::printf("ERROR :External.Samples.Distance of korvindo.prm is %g, outside its range of 1 "
                "to %.0f\n",
                ESP_DISTANCE, MAX_ESP_DISTANCE);
    ok = FALSE;
  }
  ok &= check(VD_RATIO_DEN * MAX_VD_SIZE < VD_RATIO_NUM * MAX_SAMPLE_POINTS,
              "ERROR :VD_SIZE of %d is too small. use -D switch to increase it.\n", MAX_VD_SIZE);
  if (MAX_SAMPLE_POINTS < SAMPLES_DELTA)
    std::printf("ERROR :SAMPLES_DELTA of %d is too big for %d samples: use -SD switch with at "
                "most %d.\n",
                SAMPLES_DELTA, MAX_SAMPLE_POINTS - SAMPLE_CAPACITY_MARGIN,
                MAX_SAMPLE_POINTS);
  ok &= check(MAX_SAMPLE_POINTS < SAMPLES_DELTA,
              "ERROR : SAMPLES_DELTA nust be less than MAX_SAMPLE_POINTS (%d)\n",
              MAX_SAMPLE_POINTS - SAMPLE_CAPACITY_MARGIN);
  ok &= check(SAMPLING_APPROACH > 7, "ERROR :Illegal sampling approach (maximum = %d)\n", 7);
  ok &= check(ADAPTION_METHOD > 3, "ERROR :Illegal adaption method (maximum = %d)\n", 3);
  ok &= check(PREDICTION_METHOD > 9, "ERROR :Illegal prediction method (maximum = %d)\n", 9);
  ok &= check(RESTORATION_METHOD > 9, "ERROR :Illegal restoration method (maximum = %d)\n", 9);
  ok &= check(IPNUM > IPNUM_MAX, "ERROR :IPNUM too big (maximum = %d\n", IPNUM_MAX);
  // The sampling run divides by the two intervals, and the start diagram needs its entries.
  ok &= check(UPDATE_RATE < 1, "ERROR :UPDATE_RATE too small (minimum = %d)\n", 1);
  ok &= check(SAMPLES_DELTA < 1, "ERROR :SAMPLES_DELTA too small (minimum = %d)\n", 1);
  ok &= check(IPNUM < 1, "ERROR :IPNUM too small (minimum = %d)\n", 1);
  ok &= check(SET_SIZE < 1, "ERROR :SET_SIZE too small (minimum = %d)\n", 1);
  ok &= check(MAX_SAMPLE_POINTS < START_SP_ENTRIES,
              "ERROR :MAX_SAMPLE_POINTS too small (minimum = %d)\n", START_SP_ENTRIES);
  ok &= check(MAX_VD_SIZE < START_VD_ENTRIES, "ERROR :MAX_VD_SIZE too small (minimum = %d)\n",
              START_VD_ENTRIES);
  ok &= check(vd_size_needed(MAX_SAMPLE_POINTS) > INT_MAX,
              "ERROR :Maximum samples of %d is too big. use -S switch to decrease it.\n",
              MAX_SAMPLE_POINTS - SAMPLE_CAPACITY_MARGIN);
  double memory = machine_memory();
  ok &= check(memory > 0.0 && store_bytes() > memory,
              "ERROR :Data base sizes exceed the memory of this machine. use -S, -D or "
              "-setsize switch to decrease them.\n");
  return ok;
}

void set_batch_geometry(int w, int h) {
  PICTURE_SIZE_X = w;
  PICTURE_SIZE_Y = h;
  const int m = w > h ? w : h;
  PIC_MIN_X = WIN_MIN_X = 0.0;
  PIC_MIN_Y = WIN_MIN_Y = 0.0;
  PIC_MAX_X = WIN_MAX_X = static_cast<double>(w) / m;
  PIC_MAX_Y = WIN_MAX_Y = static_cast<double>(h) / m;
  PIC_W = PIC_MAX_X - PIC_MIN_X;
  PIC_H = PIC_MAX_Y - PIC_MIN_Y;
  INFINITE = PIC_MAX_X * 25.0;
  if (INFINITE < WIN_MAX_Y) INFINITE = PIC_MAX_Y * 25.0;
}

namespace {

void list_double(const char *name, double value) {
  std::printf("value of %s is %lf\n", name, value);
}
void list_int(const char *name, int value) { std::printf("value of %s is %d \n", name, value); }
void list_text(const char *name, const char *value) {
  std::printf("value of %s is %s \n", name, value);
}
void list_boolean(const char *name, boolean value) { list_text(name, value ? "true" : "false"); }

}  // namespace

void Print_Parameters() {
  list_double("INFINITE", INFINITE);
  list_int("SET_SIZE", SET_SIZE);
  list_int("MAX_SAMPLE_POINTS ", MAX_SAMPLE_POINTS);
  list_int("SAMPLES_DELTA ", SAMPLES_DELTA);
  list_int("MAX_VD_SIZE ", MAX_VD_SIZE);
  list_text("INPUT_PICTURE", INPUT_PICTURE);
  list_text("OUTPUT_DIRECTORY", OUTPUT_DIRECTORY);
  list_boolean("OUTPUT_SEQUENCE", OUTPUT_SEQUENCE);
  list_boolean("OUTPUT_SUPPRESS", OUTPUT_SUPPRESS);
  list_boolean("DB_STORE", DB_STORE);
  list_boolean("STAT_OUTPUT", STAT_OUTPUT);
  list_int("PICTURE_SIZE_X", PICTURE_SIZE_X);
  list_int("PICTURE_SIZE_Y", PICTURE_SIZE_Y);
  list_int("UPDATE_RATE", UPDATE_RATE);
  list_double("PIC_MIN_X ", PIC_MIN_X);
  list_double("PIC_MAX_X ", PIC_MAX_X);
  list_double("PIC_MIN_Y ", PIC_MIN_Y);
  list_double("PIC_MAX_Y ", PIC_MAX_Y);
  list_double("PIC_W ", PIC_W);
  list_double("PIC_H ", PIC_H);
  list_double("WIN_MIN_X ", WIN_MIN_X);
  list_double("WIN_MAX_X ", WIN_MAX_X);
  list_double("WIN_MIN_Y ", WIN_MIN_Y);
  list_double("WIN_MAX_Y ", WIN_MAX_Y);
  list_int("ADAPTION_METHOD", ADAPTION_METHOD);
  list_int("PREDICTION_METHOD", PREDICTION_METHOD);
  list_int("RESTORATION_METHOD", RESTORATION_METHOD);
  list_int("IPNUM", IPNUM);
  list_boolean("GA_MODE", GA_MODE);
  list_double("ESP_DISTANCE ", ESP_DISTANCE);
  list_boolean("INTERACTIVE_MODE", INTERACTIVE_MODE);
}

void Print_Help_Message() {
  static const char *const HELP[] = {
      "Korvindo can be used with the following optional switches :\n\n",
      "+I                 - Set interactive mode.\n",
      "-I                 - Set non-interactive mode (default).\n",
      "-i <picname>       - Set input picture's file name\n",
      "-odir <dir-path>   - Set directory for output operations\n",
      "+oseq              - Set output sequence flag\n",
      "-ospr              - Set picture output suppression flag\n",
      "-db                - Set digitization database output flag\n",
      "-stat              - Set statistical collection of performance\n",
      "-S <#samples>      - Set requested number of samples\n",
      "-SD <#interval>    - Set samples delta interval for statistics\n",
      "-A <approach>      - Set sampling approach\n",
      "-u <update rate>   - set the sampling update rate\n",
      "+g                 - set grid alignment mode in sampling\n",
      "-g                 - reset grid alignment mode in sampling\n",
      "-ewm <ewm method>  - set the method for retreiving the next sample when\n",
      "                     there are some equal weighted candidates\n",
      "                       1 - FIFO   based retreiving\n",
      "                       2 - LIFO   based retreiving\n",
      "                       3 - RANDOM based retreiving\n",
      "                       4 - XY     based retreiving\n",
      "-a <adaption>      - set adaption method for sampling\n",
      "                       0 - for no adaption\n",
      "                       1 - for variance based adaption\n",
      "                       2 - for deriative based adaption\n",
      "                       3 - for prediction based adaption\n",
      "-p <prediction>    - set prediction method\n",
      "                       1 - for mean prediction \n",
      "                       2 - for distance weighted mean prediction \n",
      "                       3 - for continouse weighted mean prediction \n",
      "                       4 - for H3 weighted mean prediction \n",
      "                       5 - for back diffusion prediction \n",
      "                       6 - for median prediction \n",
      "                       7 - for weighted median prediction \n",
      "                       8 - for directional model (#1a) prediction \n",
      "-r <restoration>   - set restoration method\n",
      "                       1 - for mean restoration\n",
      "                       2 - for distance weighted mean restoration\n",
      "                       3 - for continouse weighted mean restoration\n",
      "                       4 - for H3 weighted mean restoration\n",
      "                       5 - for back diffusion restoration\n",
      "                       6 - for median restoration\n",
      "                       7 - for weighted median restoration\n",
      "                       8 - for directional model (#1a) restoration\n",
      "-ipnum <ipnum>     - set number of interpulation points\n",
      "\n",
      "In addition, the following are less common switches\n",
      "that should be used only when instructed by KORVINDO :\n\n",
      "-setsize <setsize> - Set the size of internal sets\n",
      "-D <dbsize>        - Set size of internal database\n",
      "\n",
  };
  for (const char *line : HELP) std::fputs(line, stdout);
}
