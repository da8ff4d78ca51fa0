// The system's pictures: the input, restored and read-back buffers, the sampled-pixel map and
// the picture's screen rectangle; PGM files in and out; the built-in test pictures; and, for
// the interactive mode, the picture and error displays, the error histogram and the read-back
// of a window into a buffer.

#include "misc.h"
#include "picture.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <strings.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>

#include "bgs.h"
#include "output.h"
#include "params.h"
#include "vor.h"

double *the_picture = nullptr;
double *restored_picture = nullptr;
double *diagram_picture = nullptr;
char *pbuffer = nullptr;
int max_color = 255;
int pic_minsx = 0, pic_maxsx = 0;
int pic_minsy = 0, pic_maxsy = 0;

// ==== Picture buffers and pixel access ====

static size_t buffer_pixels() {
  if (PICTURE_SIZE_X <= 0 || PICTURE_SIZE_Y <= 0) return 0;
  return (size_t)PICTURE_SIZE_X * (size_t)PICTURE_SIZE_Y;
}

static bool in_buffer(int i, int j) {
  return i >= 0 && i < PICTURE_SIZE_X && j >= 0 && j < PICTURE_SIZE_Y;
}

static size_t pixel_index(int i, int j) {
  return (size_t)j * (size_t)PICTURE_SIZE_X + (size_t)i;
}

// Bytes per pixel of the picture buffers and the sampled-pixel map together: three buffers in
// the window program, two in the batch mode.
static double picture_bytes_per_pixel() {
  return (INTERACTIVE_MODE ? 3 : 2) * sizeof(double) + sizeof(char);
}

// A black picture buffer of the configured size, or null when memory runs short. The memory
// is obtained cleared, so that a large buffer costs nothing before it is used.
static double *new_picture_buffer(size_t n) {
  return static_cast<double *>(std::calloc(n, sizeof(double)));
}

// Computes the picture's screen rectangle once, through the transforms, and allocates the
// buffers (the batch mode has no read-back buffer); they start black and the sampled-pixel
// map empty. Buffers that would exceed the memory of the machine are not asked for; buffers
// of an earlier call are released.
int Init_Picture() {
  Free_Picture();
  pic_minsx = X_wtos(PIC_MIN_X);
  pic_maxsx = X_wtos(PIC_MAX_X);
  pic_minsy = Y_wtos(PIC_MIN_Y);
  pic_maxsy = Y_wtos(PIC_MAX_Y);
  std::printf("Image size are (%d,%d) - (%d,%d)\n", pic_minsx, pic_maxsy, pic_maxsx, pic_minsy);
  const size_t n = buffer_pixels();
  if (n == 0) return 1;
  const double memory = machine_memory();
  const bool made =
      !(memory > 0.0 && picture_bytes_per_pixel() * static_cast<double>(n) > memory) &&
      (the_picture = new_picture_buffer(n)) != nullptr &&
      (restored_picture = new_picture_buffer(n)) != nullptr &&
      // Only the window program reads pictures back from its windows.
      (!INTERACTIVE_MODE || (diagram_picture = new_picture_buffer(n)) != nullptr) &&
      (pbuffer = static_cast<char *>(std::malloc(n))) != nullptr;
  if (!made) {
    std::printf("The picture buffers of %d by %d pixels cannot be made: not enough memory.\n",
                PICTURE_SIZE_X, PICTURE_SIZE_Y);
    return 1;
  }
  Reset_PBuffer();
  return 0;
}

void Free_Picture() {
  std::free(the_picture);
  std::free(restored_picture);
  std::free(diagram_picture);
  std::free(pbuffer);
  the_picture = restored_picture = diagram_picture = nullptr;
  pbuffer = nullptr;
}

void Reset_PBuffer() {
  if (pbuffer != nullptr) std::memset(pbuffer, 'n', buffer_pixels());
}

boolean In_Picture(double x, double y) {
  return (PIC_MIN_X <= x && x <= PIC_MAX_X && PIC_MIN_Y <= y && y <= PIC_MAX_Y) ? TRUE : FALSE;
}

// Only one coordinate needs to lie on a bound; the other is not tested.
boolean On_Picture_Edge(double x, double y) {
  return (x == PIC_MIN_X || x == PIC_MAX_X || y == PIC_MIN_Y || y == PIC_MAX_Y) ? TRUE : FALSE;
}

void Into_Picture(double *px, double *py) {
  if (*px < PIC_MIN_X) *px = PIC_MIN_X;
  if (*px > PIC_MAX_X) *px = PIC_MAX_X;
  if (*py < PIC_MIN_Y) *py = PIC_MIN_Y;
  if (*py > PIC_MAX_Y) *py = PIC_MAX_Y;
}

// Tens digit from x, units digit from y: 1 below the rectangle, 2 within (bounds included),
// 3 above.
int Area_Of(double x, double y) {
  const int zx = x < PIC_MIN_X ? 1 : (x > PIC_MAX_X ? 3 : 2);
  const int zy = y < PIC_MIN_Y ? 1 : (y > PIC_MAX_Y ? 3 : 2);
  return 10 * zx + zy;
}

void Clear_Picture(double *pic) {
  for (int i = 0; i < PICTURE_SIZE_X; i++)
    for (int j = 0; j < PICTURE_SIZE_Y; j++) Set_Pixel_Gray_Level(pic, i, j, 1.0);
}

void Set_Pixel_Gray_Level(double *picture, int i, int j, double gray) {
  if (picture == nullptr || !in_buffer(i, j)) return;
  picture[pixel_index(i, j)] = gray;
}

double Get_Pixel_Gray_Level(double *picture, int i, int j) {
  if (picture == nullptr || !in_buffer(i, j)) return 0.0;
  return picture[pixel_index(i, j)];
}

void Set_PBuffer_Pixel(int i, int j, boolean state) {
  if (pbuffer == nullptr || !in_buffer(i, j)) {
    std::printf("Info : request to set a PBuffer pixel fell outsize bounds (%d,%d)\n", i, j);
    return;
  }
  pbuffer[pixel_index(i, j)] = state == TRUE ? 'y' : 'n';
}

// Pixels outside the buffer count as sampled.
boolean Get_PBuffer_Pixel(int i, int j) {
  if (pbuffer == nullptr || !in_buffer(i, j)) return TRUE;
  return pbuffer[pixel_index(i, j)] == 'y' ? TRUE : FALSE;
}

int Count_Sampled_Around(int i, int j) {
  int count = 0;
  for (int di = -1; di <= 1; di++)
    for (int dj = -1; dj <= 1; dj++)
      if (di != 0 || dj != 0) count += Get_PBuffer_Pixel(i + di, j + dj);
  return count;
}

// The grey of the pixel whose cell holds the point, once moved into the picture rectangle;
// a pixel beyond the buffer (a window wider than the buffers) reads the nearest one inside.
double Gray_Level(double x, double y) {
  if (the_picture == nullptr || buffer_pixels() == 0) return 0.0;
  double px = x, py = y;
  Into_Picture(&px, &py);
  int column = X_wtos(px);
  int row = Y_wtos(py);
  if (column < 0) column = 0;
  if (column >= PICTURE_SIZE_X) column = PICTURE_SIZE_X - 1;
  if (row < 0) row = 0;
  if (row >= PICTURE_SIZE_Y) row = PICTURE_SIZE_Y - 1;
  return the_picture[pixel_index(column, row)];
}

// ==== Picture files and built-in pictures ====

const char *const loadmsg1 = "File does not exists .";
const char *const loadmsg2 = "File format is not supported .";
const char *const savemsg1 = "File can't be open for writing.";
const char *const savemsg2 = "Error while writing picture to the file.";

namespace {

// Samples wider than one byte are not supported, and a picture may hold at most 2^28 pixels.
const int PGM_MAX_MAXVAL = 255;
const long long PGM_MAX_PIXELS = 1LL << 28;

struct PgmHeader {
  bool raw;  // "P5" rather than "P2"
  int width, height, maxval;
};

struct BuiltIn {
  const char *name;
  int kind;
};
const BuiltIn BUILT_IN_PICTURES[] = {{"demo1", 1}, {"demo2", 2}, {"demo3", 3},
                                     {"grays", 4}, {"black", 5}, {"white", 6}};

}  // namespace

// Why the last picture file that Get_Picture_Dim or Load_Picture refused cannot be used.
static std::string fault;

static bool refuse(const std::string &why) {
  fault = why;
  return false;
}

// The conversion that makes an 8-bit grey PGM of a picture: `convert NAME -colorspace Gray
// -depth 8 BASE.pgm`, BASE being the name without its extension (with "-grey" added when the
// name ends in ".pgm" already).
static std::string conversion_of(const std::string &name) {
  const size_t slash = name.rfind('/');
  const size_t dot = name.rfind('.');
  const bool extension = dot != std::string::npos && (slash == std::string::npos || dot > slash);
  std::string out = (extension ? name.substr(0, dot) : name) + ".pgm";
  if (out == name) out = name.substr(0, dot) + "-grey.pgm";
  return "convert it first, e.g. convert " + name + " -colorspace Gray -depth 8 " + out;
}

// What a file that is no PGM is, where its first bytes (or its netpbm magic number) tell.
static std::string kind_of(const unsigned char *head, size_t n, int c, int d) {
  struct Signature {
    const char *bytes;
    size_t length;
    const char *kind;
  };
  static const Signature SIGNATURES[] = {
      {"\x89PNG", 4, "a PNG picture"},       {"\xFF\xD8\xFF", 3, "a JPEG picture"},
      {"GIF8", 4, "a GIF picture"},          {"II*\0", 4, "a TIFF picture"},
      {"MM\0*", 4, "a TIFF picture"},        {"BM", 2, "a BMP picture"},
  };
  for (const Signature &s : SIGNATURES)
    if (n >= s.length && std::memcmp(head, s.bytes, s.length) == 0) return s.kind;
  if (c == 'P' && (d == '3' || d == '6')) return "a colour PPM picture";
  if (c == 'P' && (d == '1' || d == '4')) return "a PBM bitmap";
  if (c == 'P' && d == '7') return "a PAM picture";
  return "";
}

// A byte as a fault names it: 'x' when it is printable, byte 0x00 otherwise.
static std::string byte_text(int c) {
  char text[16];
  std::snprintf(text, sizeof text, std::isgraph(c) ? "'%c'" : "byte 0x%02X", c);
  return text;
}

// Skips white space and comments ("#" to the end of the line, LF or CR) wherever white space
// may stand in a header or a plain raster, as netpbm reads them.
static void skip_plain_space(FILE *f) {
  int c;
  while ((c = std::getc(f)) != EOF) {
    if (c == '#') {
      while ((c = std::getc(f)) != EOF && c != '\n' && c != '\r') {
      }
      continue;
    }
    if (!std::isspace(c)) {
      std::ungetc(c, f);
      return;
    }
  }
}

// The magic number "P2" or "P5" after any white space, followed by white space or the "#" of
// a comment; a file that is no PGM is refused with what it is, where its first bytes tell.
static bool read_magic(FILE *f, const char *name, bool *raw) {
  unsigned char head[4];
  const size_t n = std::fread(head, 1, sizeof head, f);
  std::rewind(f);
  int c;
  while ((c = std::getc(f)) != EOF && std::isspace(c)) {
  }
  if (c == EOF) return refuse(n == 0 ? "it is empty" : "it holds nothing but white space");
  const int d = std::getc(f);
  if (c != 'P' || (d != '2' && d != '5')) {
    const std::string kind = kind_of(head, n, c, d);
    if (kind.empty()) return refuse("it is not a PGM picture (it does not begin with P2 or P5)");
    return refuse("it is " + kind + ", not a PGM one; " + conversion_of(name));
  }
  const int e = std::getc(f);
  if (e != EOF && e != '#' && !std::isspace(e))
    return refuse(std::string("its magic number P") + static_cast<char>(d) + " is followed by " +
                  byte_text(e) + ", not by white space or a comment");
  if (e != EOF) std::ungetc(e, f);
  *raw = d == '5';
  return true;
}

// A header field: a positive decimal number without a sign that fits an int, after any white
// space and comments.
static bool read_header_number(FILE *f, const char *field, int *value) {
  skip_plain_space(f);
  const int c = std::getc(f);
  if (c == EOF) return refuse(std::string("its header ends before its ") + field);
  std::ungetc(c, f);
  if (!std::isdigit(c))
    return refuse(std::string("its ") + field + " is not a whole number (it begins with " +
                  byte_text(c) + ")");
  if (!read_decimal_int(f, value)) return refuse(std::string("its ") + field + " is too large");
  if (*value == 0) return refuse(std::string("its ") + field + " is 0");
  return true;
}

// The magic "P2" or "P5", then width, height and maximum, checked before anything is used:
// positive, a maximum of at most one byte, a pixel count within bounds.
static bool read_pgm_header(FILE *f, const char *name, PgmHeader *header) {
  PgmHeader h;
  if (!read_magic(f, name, &h.raw) || !read_header_number(f, "width", &h.width) ||
      !read_header_number(f, "height", &h.height) ||
      !read_header_number(f, "maximum grey value", &h.maxval))
    return false;
  if (h.maxval > PGM_MAX_MAXVAL)
    return refuse("it has more than 255 grey levels (its maximum is " + std::to_string(h.maxval) +
                  "); " + conversion_of(name));
  if ((long long)h.width * h.height > PGM_MAX_PIXELS)
    return refuse("it is " + std::to_string(h.width) + " by " + std::to_string(h.height) +
                  " pixels, more than " + std::to_string(PGM_MAX_PIXELS) + " pixels");
  *header = h;
  return true;
}

// Consumes the one white-space character that ends a raw header after the maximum. A comment
// straight after the maximum runs to its line end, "\n" or "\r", which is then that
// character, as netpbm reads it; false when the file ends first.
static bool skip_raw_header_end(FILE *f) {
  int c = std::getc(f);
  if (c == '#')
    while ((c = std::getc(f)) != EOF && c != '\n' && c != '\r') {
    }
  return c != EOF;
}

// Whether the rest of the file can hold the raster that the header declares, looked at
// before anything is read or allocated for it: a raw sample is one byte, plain samples take
// at least one digit each with white space between them. A raw header's end after the
// maximum is consumed first.
static bool raster_fits(FILE *f, const PgmHeader &h) {
  const long long pixels = (long long)h.width * h.height;
  const long long least = h.raw ? pixels : 2 * pixels - 1;
  const bool ended = h.raw && !skip_raw_header_end(f);
  const long long length = file_length(f);
  const long position = std::ftell(f);
  if (length < 0 || position < 0) return refuse("its length cannot be found");
  const long long found = ended ? 0 : length - position;
  if (found >= least) return true;
  if (h.raw)
    return refuse("its raster is cut short: " + std::to_string(least) + " bytes expected, " +
                  std::to_string(found) + " found");
  return refuse("its raster is cut short: " + std::to_string(pixels) + " samples need at least " +
                std::to_string(least) + " bytes, " + std::to_string(found) + " found");
}

// A header and a raster that the file can hold, or the fault.
static bool read_usable_header(FILE *f, const char *name, PgmHeader *h) {
  return read_pgm_header(f, name, h) && raster_fits(f, *h);
}

static bool refuse_sample(long long index, const std::string &why) {
  return refuse("sample " + std::to_string(index + 1) + " of its raster " + why);
}

// One sample of the raster, from 0 to the maximum; `index` counts the samples from 0.
static bool read_sample(FILE *f, const PgmHeader &h, long long index, int *sample) {
  if (!h.raw) skip_plain_space(f);
  const int c = std::getc(f);
  if (c == EOF)
    return refuse("its raster ends after " + std::to_string(index) + " of " +
                  std::to_string((long long)h.width * h.height) + " samples");
  *sample = c;
  if (!h.raw) {
    std::ungetc(c, f);
    if (!read_decimal_int(f, sample)) return refuse_sample(index, "is not a whole number");
  }
  if (*sample < 0 || *sample > h.maxval)
    return refuse_sample(index, "is " + std::to_string(*sample) + ", outside 0 to its maximum " +
                                    std::to_string(h.maxval));
  return true;
}

// The samples of a raster that fall into the buffer, kept as read: `columns` by `rows` of them.
struct kept_raster {
  std::unique_ptr<unsigned char[]> samples;
  int columns, rows;
};

// Reads the whole raster, every sample checked, and keeps the part that fits the buffer;
// false when the raster ends early, a plain sample is not a number or a sample lies outside
// 0 to the maximum. Nothing is stored in the picture here.
static bool read_raster(FILE *f, const PgmHeader &h, kept_raster *kept) {
  for (int r = 0; r < h.height; r++)
    for (int k = 0; k < h.width; k++) {
      int sample;
      if (!read_sample(f, h, (long long)r * h.width + k, &sample)) return false;
      if (k < kept->columns && r < kept->rows)
        kept->samples[(size_t)r * kept->columns + k] = (unsigned char)sample;
    }
  return true;
}

// Stores a raster read whole into the_picture, fitted to the buffer: columns and rows beyond
// it were dropped, a narrower row is continued with its last sample, missing rows are black.
static void store_raster(const kept_raster &kept, int maxval) {
  for (int r = 0; r < PICTURE_SIZE_Y; r++)
    for (int k = 0; k < PICTURE_SIZE_X; k++) {
      double grey = 0.0;
      if (r < kept.rows) {
        const int column = k < kept.columns ? k : kept.columns - 1;
        grey = (double)kept.samples[(size_t)r * kept.columns + column] / maxval;
      }
      Set_Pixel_Gray_Level(the_picture, k, r, grey);
    }
}

static const char MISSING[] = "it does not exist";

// Opens a picture file only when it is a regular file (a named pipe or a device could block or
// never end); the fault tells a missing file from one that is no regular file.
static file_ptr open_picture(const char *pic_name) {
  bool not_regular = false;
  file_ptr f = open_regular_file(pic_name, &not_regular);
  if (f) return f;
  const int error = errno;
  struct stat st;
  if (not_regular)
    refuse(stat(pic_name, &st) == 0 && S_ISDIR(st.st_mode) ? "it is a directory"
                                                           : "it is not a regular file");
  else if (error == ENOENT)
    refuse(MISSING);
  else
    refuse(std::string("it cannot be opened (") + std::strerror(error) + ")");
  return f;
}

const char *picture_fault() { return fault.c_str(); }

// The raster is read whole and checked before the picture is touched, so a refused file
// changes nothing.
static boolean load_pgm_file(const char *pic_name, const char **message) {
  file_ptr f = open_picture(pic_name);
  if (!f) {
    *message = loadmsg1;
    return FALSE;
  }
  PgmHeader h;
  if (!read_usable_header(f.get(), pic_name, &h)) {
    *message = loadmsg2;
    return FALSE;
  }
  kept_raster kept;
  kept.columns = std::min(h.width, PICTURE_SIZE_X);
  kept.rows = std::min(h.height, PICTURE_SIZE_Y);
  if (kept.columns > 0 && kept.rows > 0) {
    kept.samples.reset(new (std::nothrow) unsigned char[(size_t)kept.columns * kept.rows]);
    if (!kept.samples) {
      // The line says why; no fault is kept, so that the batch mode does not say it twice.
      std::printf("Picture %s not loaded: not enough memory to read it\n", pic_name);
      *message = loadmsg2;
      return FALSE;
    }
  }
  if (!read_raster(f.get(), h, &kept)) {
    *message = loadmsg2;
    return FALSE;
  }
  store_raster(kept, h.maxval);
  max_color = h.maxval;
  return TRUE;
}

// "!" and a grey: that grey, unchanged, in every pixel; max_color keeps its value.
static boolean load_constant_picture(const char *pic_name, const char **message) {
  const char *number = pic_name + 1;
  char *end = nullptr;
  const double gray = std::strtod(number, &end);
  if (end == number || !std::isfinite(gray)) {
    *message = loadmsg2;
    return FALSE;
  }
  for (int j = 0; j < PICTURE_SIZE_Y; j++)
    for (int i = 0; i < PICTURE_SIZE_X; i++) Set_Pixel_Gray_Level(the_picture, i, j, gray);
  return TRUE;
}

static int built_in_kind(const char *pic_name) {
  for (const BuiltIn &b : BUILT_IN_PICTURES)
    if (strcasecmp(pic_name, b.name) == 0) return b.kind;
  return 0;
}

// Fills the_picture from a built-in picture, a constant grey or a PGM file, fitted to the
// buffer size. On failure the_picture is unchanged and *message names the reason.
boolean Load_Picture(const char *pic_name, const char **message) {
  fault.clear();
  const int kind = built_in_kind(pic_name);
  if (kind != 0) {
    max_color = 255;
    for (int j = 0; j < PICTURE_SIZE_Y; j++)
      for (int i = 0; i < PICTURE_SIZE_X; i++)
        Set_Pixel_Gray_Level(the_picture, i, j, Demo_Picture(kind, i, j));
    return TRUE;
  }
  if (pic_name[0] == '!') return load_constant_picture(pic_name, message);
  return load_pgm_file(pic_name, message);
}

// The byte of a grey: limited to 0.0..1.0 (an overshooting restoration saves as white, an
// undershooting one, or one that is no number, as black), then scaled by the maximum and
// truncated. Without branches, so that a row's bytes are made several at a time.
static unsigned char saved_byte(double gray, int maximum) {
  gray = gray > 0.0 ? gray : 0.0;
  gray = gray > 1.0 ? 1.0 : gray;
  return static_cast<unsigned char>(static_cast<int>(gray * maximum) & 0xFF);
}

// Writes the picture's screen rectangle of a buffer as a raw PGM file; the file appears
// under its name only when whole.
boolean Save_Picture(const char *pic_name, double *pic_addr, const char **message) {
  output_file out;
  if (!open_output(out, pic_name)) {
    *message = savemsg1;
    return FALSE;
  }
  FILE *f = out.stream.get();
  if (std::fprintf(f, "P5\n%d %d\n%d\n", pic_maxsx - pic_minsx + 1, pic_minsy - pic_maxsy + 1,
                   max_color) < 0) {
    *message = savemsg2;
    return FALSE;
  }
  // Written a block at a time, each row's pixels as many at once as the block takes: a batch
  // run with a sequence saves a picture at every row of its statistics.
  const int maximum = max_color;
  unsigned char block[4096];
  size_t held = 0;
  const auto write_held = [&]() {
    const boolean ok = std::fwrite(block, 1, held, f) == held ? TRUE : FALSE;
    held = 0;
    return ok;
  };
  for (int j = pic_maxsy; j <= pic_minsy; j++) {
    const bool in_row = pic_addr != nullptr && in_buffer(pic_minsx, j) && in_buffer(pic_maxsx, j);
    for (int i = pic_minsx; i <= pic_maxsx;) {
      const int n = std::min(pic_maxsx - i + 1, static_cast<int>(sizeof block - held));
      unsigned char *to = block + held;
      if (in_row) {
        const double *from = pic_addr + pixel_index(i, j);
        for (int k = 0; k < n; k++)
          to[k] = saved_byte(from[k], maximum);
      } else {
        for (int k = 0; k < n; k++)
          to[k] = saved_byte(Get_Pixel_Gray_Level(pic_addr, i + k, j), maximum);
      }
      held += static_cast<size_t>(n);
      i += n;
      if (held == sizeof block && !write_held()) {
        *message = savemsg2;
        return FALSE;
      }
    }
  }
  if (!write_held()) {
    *message = savemsg2;
    return FALSE;
  }
  if (!commit_output(out)) {
    *message = savemsg2;
    return FALSE;
  }
  return TRUE;
}

// Width, height and maximum of a picture for the batch start-up; width and height 0 when the
// picture cannot be used, a file too short for its raster included, and picture_fault says
// why. No raster is read.
void Get_Picture_Dim(const char *pic, int *w, int *h, int *c) {
  *w = 0;
  *h = 0;
  fault.clear();
  const int kind = built_in_kind(pic);
  if (kind >= 1 && kind <= 3) {  // only the three demo pictures; the others are files here
    *w = *h = *c = 256;
    return;
  }
  file_ptr f = open_picture(pic);
  if (!f) {
    if (fault == MISSING && (kind != 0 || pic[0] == '!'))
      fault += " (the batch mode's built-in pictures are demo1, demo2 and demo3)";
    return;
  }
  PgmHeader header;
  if (!read_usable_header(f.get(), pic, &header)) return;
  *w = header.width;
  *h = header.height;
  *c = header.maxval;
}

// The grey of built-in picture `pic` at the centre of pixel (i, j).
double Demo_Picture(int pic, int i, int j) {
  max_color = 255;
  const double x = X_stow(i);
  const double y = Y_stow(j);
  const double mx = (PIC_MIN_X + PIC_MAX_X) / 2;
  const double my = (PIC_MIN_Y + PIC_MAX_Y) / 2;
  const double d = std::sqrt((x - mx) * (x - mx) + (y - my) * (y - my));
  double grey;
  switch (pic) {
    case 1:  // a disc on a lighter ground, a square up and right of the centre inverted
      grey = d < 0.25 ? 0.6 : 0.8;
      if (mx < x && x < mx + PIC_W / 3 && my < y && y < my + PIC_H / 3) grey = 1 - grey;
      return grey;
    case 2:  // black at the centre, growing to white at distance 0.5
      grey = 2 * d;
      return grey > 1.0 ? 1.0 : grey;
    case 3:  // four quadrants, split at half of the upper bounds
      grey = x <= PIC_MAX_X / 2 ? 1.0 : 0.0;
      if (y <= PIC_MAX_Y / 2) grey = 1 - grey;
      return grey;
    case 4:  // 4 by 4 grey squares, bands 64 pixels wide starting at pixel 1
      return (4 * ((j - 1) / 64) + ((i - 1) / 64)) / 15.0;
    case 5:
      return 0.0;
    case 6:
      return 1.0;
    default:
      return 1.0;
  }
}

// ---------------------------------------------------------------------------------------------
// Picture displays and window read-back (interactive mode). Errors are counted in colour
// indices: C_wtos of the input grey minus C_wtos of the restored grey.

// The smallest scale of the whole-picture error histogram.
static const int ERROR_HISTOGRAM_MIN_SCALE = 1000;
// Side of the part of a drawing window that the drawing layer uses.
static const int WINDOW_SIDE = 256;

// The picture's screen rectangle, computed from the picture rectangle at the time of the call.
struct screen_area {
  int min_col, max_col, min_row, max_row;
};

static screen_area picture_area() {
  return screen_area{X_wtos(PIC_MIN_X), X_wtos(PIC_MAX_X), Y_wtos(PIC_MAX_Y), Y_wtos(PIC_MIN_Y)};
}

static int pixel_error(int i, int j) {
  return C_wtos(Get_Pixel_Gray_Level(the_picture, i, j)) -
         C_wtos(Get_Pixel_Gray_Level(restored_picture, i, j));
}

void Draw_Picture(int win) {
  const screen_area a = picture_area();
  for (int i = a.min_col; i <= a.max_col; i++)
    for (int j = a.min_row; j <= a.max_row; j++)
      Pixel(win, i, j, Get_Pixel_Gray_Level(the_picture, i, j));
  Update_Display();
}

// Black where the two pictures agree, lighter for larger errors: |error| is the colour index.
void Draw_Diff_Picture() {
  const screen_area a = picture_area();
  for (int i = a.min_col; i <= a.max_col; i++)
    for (int j = a.min_row; j <= a.max_row; j++)
      draw_x_point(WIND_DEBUG, i, j, std::abs(pixel_error(i, j)));
  Update_Display();
}

// White where |error| reaches the threshold, black elsewhere, and the share of white pixels.
void Draw_Error(int th) {
  const screen_area a = picture_area();
  int marked = 0, total = 0;
  for (int i = a.min_col; i <= a.max_col; i++)
    for (int j = a.min_row; j <= a.max_row; j++) {
      total++;
      if (std::abs(pixel_error(i, j)) >= th) {
        marked++;
        Pixel(WIND_DEBUG, i, j, 1.0);
      } else {
        Pixel(WIND_DEBUG, i, j, 0.0);
      }
    }
  Update_Display();
  std::printf("%% marked pixels = %6.3lf\n", total > 0 ? marked * 100.0 / total : 0.0);
}

// The scale is the largest count of a nonzero-error bin before its last increment, at least
// ERROR_HISTOGRAM_MIN_SCALE; the bin of error 0 never sets it.
void Draw_Error_Histogram() {
  int counts[HISTOGRAM_BINS] = {};
  int scale = 0;
  const screen_area a = picture_area();
  for (int i = a.min_col; i <= a.max_col; i++)
    for (int j = a.min_row; j <= a.max_row; j++) {
      const int e = pixel_error(i, j);
      const int before = counts[HISTOGRAM_ZERO_BIN + e]++;
      if (e != 0 && before > scale) scale = before;
    }
  if (scale < ERROR_HISTOGRAM_MIN_SCALE) scale = ERROR_HISTOGRAM_MIN_SCALE;
  Histogram(scale, counts);
}

// X errors of one request, noted instead of ending the process.
static bool x_request_failed = false;

static int note_x_error(Display *, XErrorEvent *) {
  x_request_failed = true;
  return 0;
}

// What was drawn black becomes white (1.0) in the picture and everything else black. The
// drawable read holds what was drawn even while a notice covers the window. The request
// never reaches beyond the part of the window that the drawing layer uses; the last two
// columns and rows of the picture keep what they held.
boolean copy_BW_window_to_picture_buffer(int win, double *pic) {
  const unsigned long black = pixel[C_wtos(0.0)];
  const int columns = std::min(PICTURE_SIZE_X - 2, WINDOW_SIDE);
  const int rows = std::min(PICTURE_SIZE_Y - 2, WINDOW_SIDE);
  if (display == nullptr || win < 0 || win >= WIND_COUNT || columns <= 0 || rows <= 0)
    return FALSE;
  XSync(display, False);
  x_request_failed = false;
  XErrorHandler previous = XSetErrorHandler(note_x_error);
  XImage *image = XGetImage(display, x_window_content(win), 0, 0, (unsigned)columns,
                            (unsigned)rows, AllPlanes, XYPixmap);
  XSync(display, False);
  XSetErrorHandler(previous);
  if (image == nullptr || x_request_failed) {
    if (image != nullptr) XDestroyImage(image);
    return FALSE;
  }
  for (int i = 0; i < columns; i++)
    for (int j = 0; j < rows; j++)
      Set_Pixel_Gray_Level(pic, i, j, XGetPixel(image, i, j) == black ? 1.0 : 0.0);
  XDestroyImage(image);
  return TRUE;
}

void Copy_Original_To_Restored() {
  const size_t n = static_cast<size_t>(PICTURE_SIZE_X) * static_cast<size_t>(PICTURE_SIZE_Y);
  std::copy(the_picture, the_picture + n, restored_picture);
  Draw_Picture(WIND_RESTORE);
}
