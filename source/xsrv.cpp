// The X drawing layer: the system's only drawing path to the display. It describes the screen
// to the transforms, owns the one graphics context and the grey colour map segment, and draws
// in screen coordinates and colour indices. It keeps a copy of each window that it draws into
// as well, from which an exposed part is put back. In batch mode it makes no X call at all.

#include <X11/Xlib.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <type_traits>

#include "bgs.h"
#include "params.h"

static_assert(std::is_same<Window, unsigned long>::value, "Window is an XID");
static_assert(std::is_same<Drawable, unsigned long>::value, "Drawable is an XID");

Display *display = nullptr;
int screen_num = 0;
int display_depth = 0;
Window WIND[WIND_COUNT] = {0, 0, 0, 0};
Cms *cms = nullptr;
unsigned long pixel[256] = {0};

static GC gc = nullptr;
static Cms grey_segment;

// X requests carry 16-bit coordinates; anything beyond is cut before it is sent.
static const int X_COORD_MIN = -32768;
static const int X_COORD_MAX = 32767;

// Window sizes for cutting long segments, read from the server the first time they are needed.
static int clip_width[WIND_COUNT];
static int clip_height[WIND_COUNT];

// A window's copy: a pixmap of the window's size that receives every drawing request the
// window receives. Every window has one, whatever backing store the server offers: a server
// may drop what it keeps whenever it likes (many keep it only while the window is mapped, so
// an iconified frame would come back white), and only the copy survives that.
struct window_copy {
  Pixmap pixmap;
  unsigned int width, height;
};
static window_copy copies[WIND_COUNT];
static GC copy_gc = nullptr;  // clears the copies white and copies them back, without exposures

// ---- The colour map segment ----

// Grey of entry i on the 0..255 scale: floor(255 i / 256), so entries 0 and 1 are both black.
static unsigned short segment_grey(int i) {
  const int level = (int)(i * 255.0 / 256);
  return (unsigned short)(level * 257);
}

// The cell of the colormap whose colour is closest to the grey; used when the colormap has no
// room left for a grey of its own.
static unsigned long nearest_cell(Colormap cmap, unsigned short grey) {
  static XColor cells[256];
  const int entries = DefaultVisual(display, screen_num)->map_entries;
  const int n = entries < 256 ? entries : 256;
  for (int k = 0; k < n; k++) cells[k].pixel = (unsigned long)k;
  XQueryColors(display, cmap, cells, n);
  unsigned long best = BlackPixel(display, screen_num);
  long best_distance = -1;
  for (int k = 0; k < n; k++) {
    const long d = std::labs((long)cells[k].red - grey) + std::labs((long)cells[k].green - grey) +
                   std::labs((long)cells[k].blue - grey);
    if (best_distance < 0 || d < best_distance) {
      best_distance = d;
      best = cells[k].pixel;
    }
  }
  return best;
}

// Allocates the 256 greys read-only in the screen's default colormap and records their pixel
// values; the segment is not attached to any window.
static void create_grey_segment() {
  const Colormap cmap = DefaultColormap(display, screen_num);
  for (int i = 0; i < CMS_SIZE; i++) {
    XColor color;
    color.red = color.green = color.blue = segment_grey(i);
    color.flags = DoRed | DoGreen | DoBlue;
    if (XAllocColor(display, cmap, &color))
      grey_segment.pixel_of[i] = color.pixel;
    else
      grey_segment.pixel_of[i] = nearest_cell(cmap, segment_grey(i));
  }
  cms = &grey_segment;
}

// ---- Window copies ----

// A copy is cleared as its window is, to the canvases' white background.
static void clear_copy(int win) {
  const window_copy &c = copies[win];
  if (c.pixmap != 0) XFillRectangle(display, c.pixmap, copy_gc, 0, 0, c.width, c.height);
}

// One copy per window, cleared white; a window whose attributes cannot be read gets none.
static void create_window_copies() {
  copy_gc = nullptr;
  for (int w = 0; w < WIND_COUNT; w++) {
    copies[w] = window_copy{0, 0, 0};
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(display, WIND[w], &attributes)) continue;
    if (copy_gc == nullptr) {
      XGCValues values;
      values.graphics_exposures = False;
      values.foreground = WhitePixel(display, screen_num);
      copy_gc = XCreateGC(display, WIND[w], GCGraphicsExposures | GCForeground, &values);
    }
    copies[w] = window_copy{XCreatePixmap(display, WIND[w], (unsigned int)attributes.width,
                                          (unsigned int)attributes.height,
                                          (unsigned int)attributes.depth),
                            (unsigned int)attributes.width, (unsigned int)attributes.height};
    clear_copy(w);
  }
}

// ---- Set-up ----

// Describes the screen to the transforms and prepares drawing. Batch mode: the picture is the
// screen, 256 colour indices, and no display is touched.
boolean get_x_window_attr(int *maxxp, int *maxyp, int *maxcp) {
  if (INTERACTIVE_MODE != TRUE) {
    for (int i = 0; i < 256; i++) pixel[i] = (unsigned long)i;
    *maxcp = 255;
    *maxxp = PICTURE_SIZE_X - 1;
    *maxyp = PICTURE_SIZE_Y - 1;
    return TRUE;
  }
  *maxxp = 255;
  *maxyp = 255;
  XGCValues values;
  gc = XCreateGC(display, WIND[0], 0, &values);
  XSetBackground(display, gc, WhitePixel(display, screen_num));
  XSetForeground(display, gc, BlackPixel(display, screen_num));
  for (int w = 0; w < WIND_COUNT; w++) clip_width[w] = clip_height[w] = 0;
  create_window_copies();
  if (display_depth == 1) {
    std::printf("Display  had depth 1. Using black and white colors only...\n");
    *maxcp = 1;
    pixel[0] = BlackPixel(display, screen_num);
    pixel[1] = WhitePixel(display, screen_num);
    for (int i = 2; i < 256; i++) pixel[i] = 0;
    return TRUE;
  }
  create_grey_segment();
  for (int i = 0; i < CMS_SIZE; i++) pixel[i] = cms->pixel_of[i];
  std::printf("Allocated %d colors\n", CMS_SIZE);
  *maxcp = 255;
  return TRUE;
}

// ---- Guards shared by the drawing operations ----

// Drawing needs the display and one of the four windows.
static bool drawable(int win) {
  return display != nullptr && gc != nullptr && win >= 0 && win < WIND_COUNT;
}

static void set_color(int color) {
  if (color < 0) color = 0;
  if (color > 255) color = 255;
  XSetForeground(display, gc, pixel[color]);
}

static bool in_x_range(int v) {
  return v >= X_COORD_MIN && v <= X_COORD_MAX;
}

// The window's last column and row, asked of the server once.
static void window_bounds(int win, double *xmax, double *ymax) {
  if (clip_width[win] == 0) {
    Window root;
    int x, y;
    unsigned int width = 256, height = 256, border, depth;
    if (!XGetGeometry(display, WIND[win], &root, &x, &y, &width, &height, &border, &depth)) {
      width = 256;
      height = 256;
    }
    clip_width[win] = (int)width;
    clip_height[win] = (int)height;
  }
  *xmax = clip_width[win] - 1;
  *ymax = clip_height[win] - 1;
}

// Cuts the segment to its part inside 0..xmax by 0..ymax (Liang-Barsky); false when no part of
// it lies inside. The start point stays exact when it lies inside.
static bool clip_segment(double xmax, double ymax, double *x1, double *y1, double *x2,
                         double *y2) {
  const double dx = *x2 - *x1;
  const double dy = *y2 - *y1;
  const double p[4] = {-dx, dx, -dy, dy};
  const double q[4] = {*x1, xmax - *x1, *y1, ymax - *y1};
  double t0 = 0.0, t1 = 1.0;
  for (int k = 0; k < 4; k++) {
    if (p[k] == 0.0) {
      if (q[k] < 0.0) return false;
      continue;
    }
    const double r = q[k] / p[k];
    if (p[k] < 0.0) {
      if (r > t1) return false;
      if (r > t0) t0 = r;
    } else {
      if (r < t0) return false;
      if (r < t1) t1 = r;
    }
  }
  const double sx = *x1, sy = *y1;
  *x1 = sx + t0 * dx;
  *y1 = sy + t0 * dy;
  *x2 = sx + t1 * dx;
  *y2 = sy + t1 * dy;
  return true;
}

// Issues one drawing request to the window and, where it has one, to its copy.
template <typename Request>
static void draw_both(int win, Request request) {
  request(WIND[win]);
  if (copies[win].pixmap != 0) request(copies[win].pixmap);
}

// ---- Drawing ----

void clear_x_window(int win) {
  if (display == nullptr || win < 0 || win >= WIND_COUNT) return;
  XClearWindow(display, WIND[win]);
  clear_copy(win);
}

void expose_x_window(int win, int x, int y, int width, int height) {
  if (display == nullptr || win < 0 || win >= WIND_COUNT || copies[win].pixmap == 0) return;
  if (width <= 0 || height <= 0) return;
  XCopyArea(display, copies[win].pixmap, WIND[win], copy_gc, x, y, (unsigned int)width,
            (unsigned int)height, x, y);
}

Drawable x_window_content(int win) {
  if (win < 0 || win >= WIND_COUNT) return 0;
  return copies[win].pixmap != 0 ? copies[win].pixmap : WIND[win];
}

void flush_x_request_buffer() {
  if (display == nullptr) return;
  XFlush(display);
}

// A point beyond X's coordinates cannot lie in a window and is not drawn.
void draw_x_point(int win, int x, int y, int color) {
  if (!drawable(win)) return;
  set_color(color);
  if (!in_x_range(x) || !in_x_range(y)) return;
  draw_both(win, [&](Drawable d) { XDrawPoint(display, d, gc, x, y); });
}

// A segment with an end beyond X's coordinates (an edge towards a node at infinity) is cut to
// the window first, so that it keeps its direction.
void draw_x_line(int win, int x1, int y1, int x2, int y2, int color) {
  if (!drawable(win)) return;
  set_color(color);
  if (in_x_range(x1) && in_x_range(y1) && in_x_range(x2) && in_x_range(y2)) {
    draw_both(win, [&](Drawable d) { XDrawLine(display, d, gc, x1, y1, x2, y2); });
    return;
  }
  double xmax, ymax;
  window_bounds(win, &xmax, &ymax);
  double ax = x1, ay = y1, bx = x2, by = y2;
  if (!clip_segment(xmax, ymax, &ax, &ay, &bx, &by)) return;
  const int cx1 = (int)std::lround(ax), cy1 = (int)std::lround(ay);
  const int cx2 = (int)std::lround(bx), cy2 = (int)std::lround(by);
  draw_both(win, [&](Drawable d) { XDrawLine(display, d, gc, cx1, cy1, cx2, cy2); });
}

// An outline from (x1, y1) to (x2, y2); one beyond X's coordinates is drawn side by side.
void draw_x_rectangle(int win, int x1, int y1, int x2, int y2, int color) {
  if (!drawable(win)) return;
  if (in_x_range(x1) && in_x_range(y1) && in_x_range(x2) && in_x_range(y2) && x1 <= x2 &&
      y1 <= y2) {
    set_color(color);
    draw_both(win, [&](Drawable d) {
      XDrawRectangle(display, d, gc, x1, y1, (unsigned int)(x2 - x1), (unsigned int)(y2 - y1));
    });
    return;
  }
  draw_x_line(win, x1, y1, x2, y1, color);
  draw_x_line(win, x2, y1, x2, y2, color);
  draw_x_line(win, x2, y2, x1, y2, color);
  draw_x_line(win, x1, y2, x1, y1, color);
}

// The whole circle in the square box of side 2r + 1 centred on (x, y); a box that X's
// coordinates cannot carry is not drawn.
void draw_x_circle(int win, int x, int y, int r, int color) {
  if (!drawable(win)) return;
  set_color(color);
  if (r < 0 || r > 32767 || !in_x_range(x - r) || !in_x_range(y - r)) return;
  const unsigned int side = 2 * (unsigned int)r + 1;
  draw_both(win,
            [&](Drawable d) { XDrawArc(display, d, gc, x - r, y - r, side, side, 0, 23040); });
}

// The text's baseline starts at (x, y).
void draw_x_string(int win, int x, int y, const char *str, int color) {
  if (!drawable(win)) return;
  set_color(color);
  if (!in_x_range(x) || !in_x_range(y)) return;
  const int length = (int)std::strlen(str);
  draw_both(win, [&](Drawable d) { XDrawString(display, d, gc, x, y, str, length); });
}
