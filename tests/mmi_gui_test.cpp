// The interactive mode as a person meets it: each test starts an X server of its own, runs
// "korvindo +I" in a fresh directory and works it with the pointer and the keyboard
// (xdotool), then reads back what the four picture windows show and what the program printed
// and wrote.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "photographs.h"
#include "run.h"
#include "x_windows.h"
#include "xvfb.h"

// Xlib's macros (None, Bool, Status) would collide with the test framework's names.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace {

using Clock = std::chrono::steady_clock;

const int WAIT_SECONDS = 40;
const int SIDE = 256;  // the part of each picture window that the program draws in

const char *const FRAME_TITLE = "Korvindo - The Korvindo Utility";
const char *const NOTICE_TITLE = "Korvindo";

void pause_ms(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// Polls `ready` until it holds or the wait runs out.
bool eventually(const std::function<bool()> &ready, int seconds = WAIT_SECONDS)
{
  const auto deadline = Clock::now() + std::chrono::seconds(seconds);
  while (Clock::now() < deadline) {
    if (ready()) return true;
    pause_ms(50);
  }
  return ready();
}

// ---- The program under test ----

// korvindo +I running in `work`, its standard output and error kept in files of `logs`.
class Korvindo {
 public:
  Korvindo(const std::string &work, const std::string &logs, const std::string &display_name)
      : out_path_(logs + "/stdout.txt"), err_path_(logs + "/stderr.txt")
  {
    pid_ = fork();
    if (pid_ != 0) return;
    if (chdir(work.c_str()) != 0) _exit(126);
    int out = open(out_path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    int err = open(err_path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    int in = open("/dev/null", O_RDONLY);
    if (out < 0 || err < 0 || in < 0) _exit(126);
    dup2(in, 0);
    dup2(out, 1);
    dup2(err, 2);
    setenv("DISPLAY", display_name.c_str(), 1);
    execl(KORVINDO_BIN, KORVINDO_BIN, "+I", (char *)nullptr);
    _exit(127);
  }
  ~Korvindo()
  {
    if (pid_ > 0 && !exited_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }
  Korvindo(const Korvindo &) = delete;
  Korvindo &operator=(const Korvindo &) = delete;

  std::string out() const { return read_file(out_path_); }
  std::string err() const { return read_file(err_path_); }

  // Waits until standard output shows `text` after everything awaited before.
  bool expect(const std::string &text)
  {
    size_t at = std::string::npos;
    const bool found = eventually([&] {
      at = out().find(text, cursor_);
      return at != std::string::npos || !running();
    });
    if (!found || at == std::string::npos) return false;
    cursor_ = at + text.size();
    return true;
  }

  // What standard output holds behind the last awaited text.
  std::string rest() const { return out().substr(std::min(cursor_, out().size())); }

  bool running()
  {
    if (exited_) return false;
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
      exited_ = true;
      status_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    return !exited_;
  }

  // The exit status, or -2 when the program is still running after the wait.
  int wait_exit()
  {
    eventually([&] { return !running(); });
    return exited_ ? status_ : -2;
  }

 private:
  std::string out_path_, err_path_;
  pid_t pid_ = -1;
  bool exited_ = false;
  int status_ = -1;
  size_t cursor_ = 0;
};

// ---- The screen as the test sees it ----

struct Box {
  int x, y, w, h;  // root coordinates
};

// Windows of the program come and go while the test looks at them: a request about a window
// that has gone fails, and the test reads that as the window being gone.
int ignore_x_error(Display *, XErrorEvent *) { return 0; }

class Screen {
 public:
  explicit Screen(const std::string &name) : name_(name), d_(XOpenDisplay(name.c_str()))
  {
    XSetErrorHandler(ignore_x_error);
  }
  ~Screen()
  {
    if (d_ != nullptr) XCloseDisplay(d_);
  }
  Screen(const Screen &) = delete;
  Screen &operator=(const Screen &) = delete;
  bool ok() const { return d_ != nullptr; }

  // Children in the server's stacking order, bottom first.
  std::vector<Window> children(Window w) const
  {
    Window root, parent, *list = nullptr;
    unsigned int n = 0;
    std::vector<Window> result;
    if (XQueryTree(d_, w, &root, &parent, &list, &n) != 0) result.assign(list, list + n);
    if (list != nullptr) XFree(list);
    return result;
  }

  bool viewable(Window w) const
  {
    XWindowAttributes a;
    return XGetWindowAttributes(d_, w, &a) != 0 && a.map_state == IsViewable;
  }

  Box box(Window w) const
  {
    XWindowAttributes a;
    XGetWindowAttributes(d_, w, &a);
    int x = 0, y = 0;
    Window child;
    XTranslateCoordinates(d_, w, DefaultRootWindow(d_), 0, 0, &x, &y, &child);
    return Box{x, y, a.width, a.height};
  }

  // Box relative to the parent, as the program placed the window.
  Box local_box(Window w) const
  {
    XWindowAttributes a;
    XGetWindowAttributes(d_, w, &a);
    return Box{a.x, a.y, a.width, a.height};
  }

  // The viewable top-level window of this title, 0 when there is none: a child of the root,
  // or of a window manager's frame there.
  Window top_level(const std::string &title) const
  {
    for (Window w : children(DefaultRootWindow(d_))) {
      if (titled(w, title)) return w;
      for (Window client : children(w))
        if (titled(client, title)) return client;
    }
    return 0;
  }

  bool titled(Window w, const std::string &title) const
  {
    char *name = nullptr;
    bool match = false;
    if (XFetchName(d_, w, &name) != 0 && name != nullptr) match = title == name;
    if (name != nullptr) XFree(name);
    return match && viewable(w);
  }

  Window parent(Window w) const
  {
    Window root, up = 0, *list = nullptr;
    unsigned int n = 0;
    if (XQueryTree(d_, w, &root, &up, &list, &n) == 0) return 0;
    if (list != nullptr) XFree(list);
    return up;
  }

  Window root() const { return DefaultRootWindow(d_); }

  // Whether a window manager has taken over the placing of the root's children.
  bool managed() const
  {
    XWindowAttributes a;
    return XGetWindowAttributes(d_, DefaultRootWindow(d_), &a) != 0 &&
           (a.all_event_masks & SubstructureRedirectMask) != 0;
  }

  Window wait_top_level(const std::string &title) const
  {
    Window w = 0;
    eventually([&] { return (w = top_level(title)) != 0; });
    return w;
  }

  // The items of the menu now posted, from the top; none when no menu is posted. Besides
  // menus, the toolkit keeps one small override-redirect window of its own, without items.
  std::vector<Window> menu_items() const
  {
    std::vector<Window> items;
    for (Window w : children(DefaultRootWindow(d_))) {
      XWindowAttributes a;
      if (XGetWindowAttributes(d_, w, &a) == 0 || a.map_state != IsViewable ||
          !a.override_redirect)
        continue;
      for (Window pane : children(w))
        if (items.empty()) items = children(pane);
    }
    std::sort(items.begin(), items.end(),
              [&](Window a, Window b) { return local_box(a).y < local_box(b).y; });
    return items;
  }

  std::vector<Window> posted_menu_items() const
  {
    std::vector<Window> items;
    eventually([&] { return !(items = menu_items()).empty(); });
    return items;
  }

  bool menu_posted() const { return !menu_items().empty(); }

  // The window that has the keyboard focus; PointerRoot when the keyboard follows the pointer.
  Window focus() const
  {
    Window w = 0;
    int revert = 0;
    XGetInputFocus(d_, &w, &revert);
    return w;
  }

  void set_focus(Window w) const
  {
    XSetInputFocus(d_, w, RevertToPointerRoot, CurrentTime);
    XSync(d_, False);
  }

  // Asks the program of a top-level window to close it, as a window manager's close does.
  void close(Window w) const
  {
    XEvent e = {};
    e.xclient.type = ClientMessage;
    e.xclient.window = w;
    e.xclient.message_type = XInternAtom(d_, "WM_PROTOCOLS", False);
    e.xclient.format = 32;
    e.xclient.data.l[0] = (long)XInternAtom(d_, "WM_DELETE_WINDOW", False);
    e.xclient.data.l[1] = CurrentTime;
    XSendEvent(d_, w, False, NoEventMask, &e);
    XSync(d_, False);
  }

  // The text that the owner of the primary selection holds, or "" when none comes.
  std::string primary_selection() const
  {
    const Window requestor = XCreateSimpleWindow(d_, DefaultRootWindow(d_), 0, 0, 1, 1, 0, 0, 0);
    const Atom property = XInternAtom(d_, "KORVINDO_TEST_SELECTION", False);
    XConvertSelection(d_, XA_PRIMARY, XA_STRING, property, requestor, CurrentTime);
    XFlush(d_);
    XEvent e;
    const auto answered = [&] {
      return XCheckTypedWindowEvent(d_, requestor, SelectionNotify, &e) == True;
    };
    std::string text;
    if (eventually(answered, 5) && e.xselection.property != None) {
      Atom type;
      int format;
      unsigned long count, after;
      unsigned char *data = nullptr;
      if (XGetWindowProperty(d_, requestor, property, 0, 1024, True, AnyPropertyType, &type,
                             &format, &count, &after, &data) == Success &&
          data != nullptr)
        text.assign(reinterpret_cast<char *>(data), count);
      if (data != nullptr) XFree(data);
    }
    XDestroyWindow(d_, requestor);
    return text;
  }

  void xdotool(std::vector<std::string> args) const
  {
    args.insert(args.begin(), "/usr/bin/xdotool");
    run_program(args, "", "", {"DISPLAY=" + name_}, 30);
  }

  // Moves the pointer; "--sync" would wait in vain for a move to where the pointer is.
  void move_to(int x, int y) const
  {
    Window root, child;
    int px = -1, py = -1, wx, wy;
    unsigned int mask;
    XQueryPointer(d_, DefaultRootWindow(d_), &root, &child, &px, &py, &wx, &wy, &mask);
    if (px != x || py != y) xdotool({"mousemove", "--sync", std::to_string(x), std::to_string(y)});
  }

  void click_at(int x, int y) const
  {
    move_to(x, y);
    pause_ms(50);
    xdotool({"click", "1"});
    pause_ms(100);
  }

  void click(Window w) const
  {
    const Box b = box(w);
    click_at(b.x + b.w / 2, b.y + b.h / 2);
  }

  void keys(const std::vector<std::string> &names) const
  {
    std::vector<std::string> args{"key", "--delay", "30"};
    args.insert(args.end(), names.begin(), names.end());
    xdotool(args);
    pause_ms(100);
  }

  void type(const std::string &text) const
  {
    xdotool({"type", "--delay", "30", "--", text});  // a text may begin with "-"
    pause_ms(100);
  }

  // The red channel of the window's 256 by 256 drawing area, row by row: on a 24-bit screen
  // the greys of the program's colour map have equal channels.
  std::vector<int> greys(Window w) const
  {
    std::vector<int> result;
    for (unsigned long value : read_back(d_, w, 0, 0, SIDE, SIDE))
      result.push_back((int)((value >> 16) & 0xFF));
    return result;
  }

  // The window's pixels inside its focus frame, for comparing two looks of one item.
  std::vector<unsigned long> pixels(Window w) const
  {
    const Box b = box(w);
    const int inset = 2;
    return read_back(d_, w, inset, inset, b.w - 2 * inset, b.h - 2 * inset);
  }

  const std::string &name() const { return name_; }

  // The set pixels of a window's icon bitmap, as (row, column).
  std::vector<std::pair<int, int>> icon_pixels(Window w) const
  {
    std::vector<std::pair<int, int>> set;
    XWMHints *hints = XGetWMHints(d_, w);
    if (hints == nullptr) return set;
    if ((hints->flags & IconPixmapHint) != 0) {
      Window root;
      int x, y;
      unsigned int width = 0, height = 0, border, depth;
      XGetGeometry(d_, hints->icon_pixmap, &root, &x, &y, &width, &height, &border, &depth);
      XImage *image = XGetImage(d_, hints->icon_pixmap, 0, 0, width, height, 1, XYPixmap);
      if (image != nullptr) {
        for (int j = 0; j < (int)height; j++)
          for (int i = 0; i < (int)width; i++)
            if (XGetPixel(image, i, j) != 0) set.emplace_back(j, i);
        XDestroyImage(image);
      }
    }
    XFree(hints);
    return set;
  }

 private:
  std::string name_;
  Display *d_;
};

// The grey that the program shows for a picture byte of maximum 255: its colour index, then
// the index's entry of the grey map, floor(255 i / 256).
int shown_grey(int byte)
{
  int index = (int)((byte / 255.0) * 256);
  if (index > 255) index = 255;
  return (int)(index * 255.0 / 256);
}

const int SHOWN_WHITE = 254;  // colour index 255
const int SHOWN_BLACK = 0;
const int CLEARED = 255;      // a cleared window shows the screen's white

int count_of(const std::vector<int> &g, const std::function<bool(int)> &p)
{
  return (int)std::count_if(g.begin(), g.end(), p);
}

// ---- The frame's items, found from the layout the program gives them ----

struct Frame {
  Window frame = 0;
  Window picture = 0, samples = 0, restore = 0, debug = 0;  // the canvases
  std::vector<Window> main_items, action_items, application_items, debug_items, quit_items;

  // main panel
  Window name_field() const { return main_items.at(1); }
  Window sampling_mode() const { return main_items.at(2); }
  Window samples_field() const { return main_items.at(5); }
  Window samples_slider() const { return main_items.at(6); }
  Window adaption_method() const { return main_items.at(8); }
  Window prediction_method() const { return main_items.at(9); }
  Window restoration_method() const { return main_items.at(10); }
  Window ipnum_field() const { return main_items.at(12); }
  Window ipnum_slider() const { return main_items.at(13); }
  Window fidelity() const { return main_items.at(14); }
  // actions panel
  Window picture_button() const { return action_items.at(0); }
  Window digitize() const { return action_items.at(1); }
  Window samples_button() const { return action_items.at(2); }
  Window voronoi() const { return action_items.at(3); }
  Window delaunay() const { return action_items.at(4); }
  Window save() const { return action_items.at(5); }
  Window load() const { return action_items.at(6); }
  // application panel
  Window restore_button() const { return application_items.at(1); }
  Window half_toning() const { return application_items.at(2); }
  // debug panel
  Window error_picture() const { return debug_items.at(0); }
  Window mark_error() const { return debug_items.at(1); }
  Window samples_error() const { return debug_items.at(2); }
  Window threshold_field() const { return debug_items.at(4); }
  Window threshold_slider() const { return debug_items.at(5); }
  Window error_histogram() const { return debug_items.at(6); }
  Window samples_error_histogram() const { return debug_items.at(7); }
  Window prediction_error_histogram() const { return debug_items.at(8); }
  Window quit() const { return quit_items.at(0); }
};

// twm on the session's server, with a configuration that the test writes: windows go where
// their program asks, or anywhere, without a click; the keyboard follows the pointer. Its
// messages go to a file of `dir`. Stopped by its process id.
class Twm {
 public:
  static constexpr const char *PROGRAM = "/usr/bin/twm";
  static bool installed() { return access(PROGRAM, X_OK) == 0; }

  Twm(const std::string &display_name, const std::string &dir)
  {
    const std::string config = dir + "/twmrc";
    const std::string log = dir + "/twm.txt";
    write_text(config,
               "RandomPlacement\n"
               "UsePPosition \"on\"\n"
               "NoGrabServer\n"
               "TitleFont \"fixed\"\n"
               "ResizeFont \"fixed\"\n"
               "MenuFont \"fixed\"\n"
               "IconFont \"fixed\"\n"
               "IconManagerFont \"fixed\"\n");
    pid_ = fork();
    if (pid_ != 0) return;
    int out = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    int in = open("/dev/null", O_RDONLY);
    if (out < 0 || in < 0) _exit(126);
    dup2(in, 0);
    dup2(out, 1);
    dup2(out, 2);
    setenv("DISPLAY", display_name.c_str(), 1);
    execl(PROGRAM, PROGRAM, "-f", config.c_str(), (char *)nullptr);
    _exit(127);
  }
  ~Twm() { stop_child(pid_); }
  Twm(const Twm &) = delete;
  Twm &operator=(const Twm &) = delete;

 private:
  static void write_text(const std::string &path, const std::string &text)
  {
    FILE *f = std::fopen(path.c_str(), "w");
    if (f == nullptr) return;
    std::fputs(text.c_str(), f);
    std::fclose(f);
  }

  pid_t pid_ = -1;
};

// A working session: the server, the program, its directory, and the frame once it is up.
class MmiGui : public ::testing::Test {
 protected:
  // `server_options` start the session's server otherwise, e.g. without backing store.
  explicit MmiGui(const std::vector<std::string> &server_options = {})
      : server_(24, "1280x1024", server_options)
  {
  }

  void SetUp() override
  {
    ASSERT_TRUE(server_.ok()) << "Xvfb did not start";
    screen_ = std::make_unique<Screen>(server_.display());
    ASSERT_TRUE(screen_->ok());
  }

  void start()
  {
    app_ = std::make_unique<Korvindo>(work_.path(), logs_.path(), server_.display());
    ASSERT_TRUE(app_->expect("MMI ACTIVATED...\n")) << app_->out() << app_->err();
    f_.frame = screen_->wait_top_level(FRAME_TITLE);
    ASSERT_NE(f_.frame, 0u);
    // Without a window manager the keyboard follows the pointer: let it enter the frame after
    // the frame has settled.
    pause_ms(500);
    screen_->move_to(5, 5);
    screen_->move_to(600, 50);
    const std::vector<Window> top = screen_->children(f_.frame);
    ASSERT_EQ(top.size(), 1u);
    // Xt makes the windows of a widget's children from the last to the first, so the items of
    // a panel stack in the reverse of their creation order.
    auto items = [&](Window panel) {
      std::vector<Window> list = screen_->children(panel);
      std::reverse(list.begin(), list.end());
      return list;
    };
    for (Window w : screen_->children(top[0])) {
      const Box b = screen_->local_box(w);
      auto at = [&](int x, int y, int wd, int ht) {
        return b.x == x && b.y == y && b.w == wd && b.h == ht;
      };
      if (at(426, 80, 258, 258)) f_.picture = w;
      if (at(426, 366, 258, 258)) f_.samples = w;
      if (at(140, 366, 258, 258)) f_.restore = w;
      if (at(712, 80, 258, 258)) f_.debug = w;
      if (at(10, 10, 406, 346)) f_.main_items = items(w);
      if (at(10, 366, 120, 256)) f_.action_items = items(w);
      if (at(140, 632, 542, 30)) f_.application_items = items(w);
      if (at(712, 366, 306, 256)) f_.debug_items = items(w);
      if (at(10, 627, 125, 30)) f_.quit_items = items(w);
    }
    ASSERT_NE(f_.picture, 0u);
    ASSERT_NE(f_.samples, 0u);
    ASSERT_NE(f_.restore, 0u);
    ASSERT_NE(f_.debug, 0u);
    // Labels, fields, choices, sliders and buttons, one window each; each slider has a field
    // for its value.
    ASSERT_EQ(f_.main_items.size(), 15u);
    ASSERT_EQ(f_.action_items.size(), 7u);
    ASSERT_EQ(f_.application_items.size(), 3u);
    ASSERT_EQ(f_.debug_items.size(), 9u);
    ASSERT_EQ(f_.quit_items.size(), 1u);
  }

  // Types `text` into a field, replacing what it held, and leaves the field holding the focus.
  void type_text(Window field, const std::string &text)
  {
    screen_->click(field);
    screen_->keys({"End", "shift+Home", "BackSpace"});
    if (!text.empty()) screen_->type(text);
  }

  // Types `text` into a field, replacing what it held, and completes it with Return.
  void enter_text(Window field, const std::string &text)
  {
    type_text(field, text);
    screen_->keys({"Return"});
  }

  void enter_picture_name(const std::string &name) { enter_text(f_.name_field(), name); }

  // Whether a field comes to show `text`: the test selects all it shows and reads the
  // selection.
  bool field_shows(Window field, const std::string &text)
  {
    screen_->click(field);
    screen_->keys({"End", "shift+Home"});
    return eventually([&] { return screen_->primary_selection() == text; }, 10);
  }

  // Chooses string `index` of a choice stack from its menu.
  void choose(Window choice, int index)
  {
    const Box b = screen_->box(choice);
    screen_->click_at(b.x + b.w - 12, b.y + b.h / 2);
    const std::vector<Window> items = screen_->posted_menu_items();
    ASSERT_GT(items.size(), (size_t)index);
    screen_->click(items[index]);
    ASSERT_TRUE(eventually([&] { return !screen_->menu_posted(); }));
  }

  // Chooses item `number` (from 1) of a command menu posted from its button; the menu's title
  // and separator come first.
  void menu_item(Window button, int number)
  {
    screen_->click(button);
    const std::vector<Window> items = screen_->posted_menu_items();
    ASSERT_GT(items.size(), (size_t)(number + 1));
    screen_->click(items[number + 1]);
    ASSERT_TRUE(eventually([&] { return !screen_->menu_posted(); }));
  }

  // Sets a slider from the keyboard: to its upper end, then `pages` pages down; or, with
  // `from_low`, to its lower end and `pages` pages up.
  void set_slider(Window slider, bool from_low, int pages)
  {
    const std::vector<Window> parts = screen_->children(slider);
    ASSERT_FALSE(parts.empty());
    const Box b = screen_->box(parts.back());
    screen_->click_at(b.x + b.w - 4, b.y + b.h / 2);
    screen_->keys({from_low ? "Home" : "End"});
    std::vector<std::string> steps(pages, from_low ? "ctrl+Right" : "ctrl+Left");
    if (pages > 0) screen_->keys(steps);
  }

  // Answers the notice now shown: with the action's word or "O.K." (Return), or "Cancel"
  // (Escape). The pointer rests outside every window meanwhile, so that the key reaches the
  // notice only through the keyboard that it has taken. Without a window manager the notice
  // holds the focus as well; a window manager moves the focus with the pointer.
  void answer_notice(bool go_on, int line = __builtin_LINE())
  {
    SCOPED_TRACE("notice answered at line " + std::to_string(line));
    const Window notice = screen_->wait_top_level(NOTICE_TITLE);
    ASSERT_NE(notice, 0u) << "no notice came";
    screen_->move_to(1270, 1015);
    if (wm_ == nullptr) {
      ASSERT_TRUE(eventually([&] { return screen_->focus() == notice; }));
    }
    screen_->keys({go_on ? "Return" : "Escape"});
    ASSERT_TRUE(eventually([&] { return !screen_->viewable(notice); }));
  }

  // Starts twm on the session's server and waits until it has taken the frame, if it is up.
  void start_window_manager()
  {
    wm_ = std::make_unique<Twm>(server_.display(), logs_.path());
    ASSERT_TRUE(eventually([&] { return screen_->managed(); })) << logs_.read("twm.txt");
    if (f_.frame == 0) return;
    ASSERT_TRUE(eventually([&] {
      const Window up = screen_->parent(f_.frame);
      return up != 0 && up != screen_->root() && screen_->viewable(f_.frame);
    }));
  }

  // Saves the transfer file, "5) Transmited File" of the Save menu; whether it comes under
  // `name` of the working directory.
  bool transfer_file_saved_as(const std::string &name)
  {
    menu_item(f_.save(), 5);
    answer_notice(true);
    return eventually([&] { return work_.exists(name); });
  }

  // Marks the restored pixels off by more than the threshold in effect; whether it marked none.
  bool marks_no_pixel()
  {
    screen_->click(f_.mark_error());
    EXPECT_TRUE(app_->expect("% marked pixels = "));
    EXPECT_TRUE(eventually([&] { return app_->rest().find('\n') != std::string::npos; }));
    return app_->rest().substr(0, 7) == " 0.000\n";
  }

  // Digitizes 414 samples (the slider's lower end, then one page of 409 up) and restores.
  void digitize_and_restore_414()
  {
    set_slider(f_.samples_slider(), true, 1);
    screen_->click(f_.digitize());
    ASSERT_TRUE(app_->expect("Total of 418 samples used "));
    ASSERT_TRUE(app_->expect("Compaction Rate (bpp) : "));
    screen_->click(f_.restore_button());
    ASSERT_TRUE(app_->expect("Fidelity  :  "));
  }

  void quit()
  {
    screen_->click(f_.quit());
    answer_notice(true);
    EXPECT_EQ(app_->wait_exit(), 0);
  }

  Xvfb server_;
  TempDir work_, logs_;
  std::unique_ptr<Screen> screen_;
  std::unique_ptr<Twm> wm_;  // stopped after the program, before the server
  std::unique_ptr<Korvindo> app_;
  Frame f_;
};

// The picture of the test: python3-skimage's camera photograph, halved to 256 by 256.
std::string write_camera_pgm(const TempDir &dir)
{
  return write_photographs(dir.path(), {"camera"}, 0, 2);
}

std::vector<int> pgm_raster(const std::string &content)
{
  std::vector<int> bytes;
  const std::string header = "P5\n256 256\n255\n";
  if (content.compare(0, header.size(), header) != 0) return bytes;
  for (size_t k = header.size(); k < content.size(); k++) bytes.push_back((unsigned char)content[k]);
  return bytes;
}

// A histogram shows its axis (0.05 above the bottom) and its centre line, both black.
bool shows_histogram_axes(const std::vector<int> &g)
{
  if (g.size() != (size_t)(SIDE * SIDE)) return false;
  for (int i = 0; i < SIDE; i++)
    if (g[243 * SIDE + i] != SHOWN_BLACK) return false;
  for (int j = 0; j < SIDE; j++)
    if (g[j * SIDE + 127] != SHOWN_BLACK) return false;
  return true;
}

// The value of the last fidelity line.
double last_fidelity(const std::string &out)
{
  const size_t at = out.rfind("Fidelity  :  ");
  return at == std::string::npos ? -1.0 : std::atof(out.c_str() + at + 13);
}

double mean_abs_difference(const std::vector<int> &a, const std::vector<int> &b)
{
  double sum = 0;
  for (size_t k = 0; k < a.size(); k++) sum += std::abs(a[k] - b[k]);
  return sum / (double)a.size();
}

TEST_F(MmiGui, FrameOpensWithEveryItemAndQuitAsksFirst)
{
  start();
  const Box frame = screen_->box(f_.frame);
  EXPECT_EQ(frame.x, 100);
  EXPECT_EQ(frame.y, 100);
  EXPECT_EQ(frame.w, 1028);
  EXPECT_EQ(frame.h, 662);
  // The icon shows two pixels in row 37, at columns 8 and 11.
  EXPECT_EQ(screen_->icon_pixels(f_.frame),
            (std::vector<std::pair<int, int>>{{37, 8}, {37, 11}}));
  const std::string out = app_->out();
  EXPECT_NE(out.find("\nbuilding MMI ....\n"), std::string::npos);
  EXPECT_NE(out.find("=============================================================\n"
                     "=        KORVINDO  :  Monitor Screen                        =\n"
                     "=============================================================\n\n\n"
                     "MMI ACTIVATED...\n"),
            std::string::npos);

  // The picture window acts on its first event only; no name has been entered yet.
  screen_->click(f_.picture);
  screen_->click(f_.picture);
  ASSERT_TRUE(eventually([&] { return app_->err() == "Big bang\n"; })) << app_->err();

  // Return in the empty field changes nothing.
  screen_->click(f_.name_field());
  screen_->keys({"Return"});

  screen_->click(f_.quit());
  answer_notice(false);
  pause_ms(300);
  EXPECT_TRUE(app_->running());
  EXPECT_EQ(app_->rest(), "");
  quit();
  EXPECT_EQ(app_->err(), "Big bang\n");
}

// Each slider shows its value in a field: a number typed there and Return move the slider
// and act as moving it does, limited to its range; text that is no number is refused.
TEST_F(MmiGui, SliderFieldsSetTheSlidersAsMovingThemDoes)
{
  start();
  enter_picture_name("demo1");
  ASSERT_TRUE(app_->expect("input picture name is 'demo1'\n"));
  EXPECT_TRUE(field_shows(f_.samples_field(), "5"));
  // Moved from the keyboard, the lower end and one page up, the slider shows 414 in its field.
  set_slider(f_.samples_slider(), true, 1);
  EXPECT_TRUE(field_shows(f_.samples_field(), "414"));
  const std::vector<unsigned long> slider_at_414 = screen_->pixels(f_.samples_slider());

  struct TypedCase {
    const char *text;   // typed into the field
    const char *shown;  // what the field then shows
    int samples;        // the slider's value that the next Digitize uses
  };
  const TypedCase cases[] = {
      {"1000", "1000", 1000}, {"12x", "1000", 1000}, {"", "1000", 1000},
      {"-7", "5", 5},         {" 414 ", "414", 414}, {"99999999999999999999", "4096", 4096},
  };
  for (const TypedCase &c : cases) {
    SCOPED_TRACE(std::string("typed '") + c.text + "'");
    enter_text(f_.samples_field(), c.text);
    EXPECT_TRUE(field_shows(f_.samples_field(), c.shown));
    screen_->click(f_.digitize());
    // The count includes the four points outside the picture.
    ASSERT_TRUE(app_->expect("Total of " + std::to_string(c.samples + 4) + " samples used "));
    ASSERT_TRUE(app_->expect("Compaction Rate (bpp) : "));
    EXPECT_EQ(screen_->pixels(f_.samples_slider()) == slider_at_414, c.samples == 414);
  }

  // IPNUM names the transfer file; 40 is beyond its range of 1 to 16.
  enter_text(f_.ipnum_field(), "40");
  EXPECT_TRUE(field_shows(f_.ipnum_field(), "16"));
  EXPECT_TRUE(transfer_file_saved_as("demo1_A2_A0_P1_R1_N16-coded.dat"));

  // The threshold of the error marks: no restored pixel is 255 colour levels off.
  screen_->click(f_.restore_button());
  ASSERT_TRUE(app_->expect("Fidelity  :  "));
  enter_text(f_.threshold_field(), "300");
  EXPECT_TRUE(field_shows(f_.threshold_field(), "255"));
  EXPECT_TRUE(marks_no_pixel());
  enter_text(f_.threshold_field(), "1");
  EXPECT_FALSE(marks_no_pixel());

  quit();
}

// A number typed into a slider field takes effect when the field loses the keyboard focus, to
// a button clicked or by Tab, as on Return: the field never shows a number other than the one
// in effect. Text that is no number is refused then too.
TEST_F(MmiGui, SliderFieldsTakeATypedValueWhenTheyLoseTheFocus)
{
  start();
  enter_picture_name("demo1");
  ASSERT_TRUE(app_->expect("input picture name is 'demo1'\n"));

  // The samples taken: the field left by a click on Digitize.
  for (const char *typed : {"300", "12x"}) {
    SCOPED_TRACE(std::string("typed '") + typed + "'");
    type_text(f_.samples_field(), typed);
    screen_->click(f_.digitize());
    ASSERT_TRUE(app_->expect("Total of 304 samples used "));
    ASSERT_TRUE(app_->expect("Compaction Rate (bpp) : "));
    EXPECT_TRUE(field_shows(f_.samples_field(), "300"));
  }

  // The name that a save proposes: IPNUM left by Tab.
  type_text(f_.ipnum_field(), "7");
  screen_->keys({"Tab"});
  EXPECT_TRUE(field_shows(f_.ipnum_field(), "7"));
  EXPECT_TRUE(transfer_file_saved_as("demo1_A2_A0_P1_R1_N7-coded.dat"));

  // The pixels marked: the threshold left by a click on Mark Error.
  screen_->click(f_.restore_button());
  ASSERT_TRUE(app_->expect("Fidelity  :  "));
  type_text(f_.threshold_field(), "255");
  EXPECT_TRUE(marks_no_pixel());
  type_text(f_.threshold_field(), "1");
  EXPECT_FALSE(marks_no_pixel());
  EXPECT_TRUE(field_shows(f_.threshold_field(), "1"));

  quit();
}

// A notice takes the keyboard focus, so that Return and Escape reach it without a window
// manager, and gives the focus back to where it was when it closes.
TEST_F(MmiGui, NoticesTakeTheKeyboardFocusAndGiveItBack)
{
  start();
  for (const Window before : {Window(PointerRoot), f_.frame}) {
    SCOPED_TRACE("focus before the notice: " + std::to_string(before));
    screen_->set_focus(before);
    screen_->click(f_.quit());
    answer_notice(false);  // Escape: "Cancel"
    EXPECT_TRUE(eventually([&] { return screen_->focus() == before; }));
    EXPECT_TRUE(app_->running());
  }
  quit();
}

TEST_F(MmiGui, PhotographIsDigitizedRestoredAndExamined)
{
  ASSERT_EQ(write_camera_pgm(work_), "");
  const std::vector<int> camera = pgm_raster(work_.read("camera.pgm"));
  ASSERT_EQ(camera.size(), (size_t)(SIDE * SIDE));
  start();

  enter_picture_name("camera.pgm");
  ASSERT_TRUE(app_->expect("input picture name is 'camera.pgm'\n"));
  std::vector<int> expected(SIDE * SIDE);
  for (int k = 0; k < SIDE * SIDE; k++) expected[k] = shown_grey(camera[k]);
  EXPECT_TRUE(eventually([&] { return screen_->greys(f_.picture) == expected; }));

  // 4096 at the upper end, five pages of 409 down: 2051 samples, the corners counted.
  set_slider(f_.samples_slider(), false, 5);
  const int mode_black_pixels_limit[3] = {0, 2051, SIDE * SIDE};
  int diagram_black = 0, samples_black = 0;
  for (int mode = 0; mode < 3; mode++) {
    SCOPED_TRACE("sampling mode " + std::to_string(mode));
    choose(f_.sampling_mode(), mode);
    screen_->click(f_.digitize());
    ASSERT_TRUE(app_->expect("\nDigitization started ...\n"));
    ASSERT_TRUE(app_->expect("Work Done is ~100%    \r"));
    ASSERT_TRUE(app_->expect("Total of 2055 samples used "));
    ASSERT_TRUE(app_->expect("Compaction Rate (bpp) : "));
    const std::vector<int> w1 = screen_->greys(f_.samples);
    const int black = count_of(w1, [](int v) { return v == SHOWN_BLACK; });
    EXPECT_LE(black, mode_black_pixels_limit[mode]);
    // The diagram's run erases edges in white as it goes.
    EXPECT_EQ(count_of(w1, [](int v) {
                return v != SHOWN_BLACK && v != CLEARED && v != SHOWN_WHITE;
              }),
              0);
    if (mode == 1) samples_black = black;
    if (mode == 2) diagram_black = black;
  }
  EXPECT_GT(samples_black, 1900);  // one pixel per sample; a few share a pixel
  EXPECT_GT(diagram_black, 4 * samples_black);

  screen_->click(f_.restore_button());
  ASSERT_TRUE(app_->expect("Fidelity  :  "));
  ASSERT_TRUE(app_->expect("\n"));
  // The server has finished an action's drawing when its last line appears.
  const std::vector<int> restored = screen_->greys(f_.restore);
  EXPECT_LT(mean_abs_difference(restored, expected), 16.0);

  // Another criterion reprints the fidelity of the same restoration: RMS is the root of MSE.
  const double mse = last_fidelity(app_->out());
  choose(f_.fidelity(), 1);
  ASSERT_TRUE(app_->expect("Fidelity  :  "));
  ASSERT_TRUE(app_->expect("\n"));
  EXPECT_NEAR(last_fidelity(app_->out()), std::sqrt(mse), 1e-7);

  // A picture of the whole frame for a person to look at.
  const std::string artefact =
      (std::filesystem::path(KORVINDO_BIN).parent_path() / "mmi_gui_frame.png").string();
  run_program({"/usr/bin/import", "-display", server_.display(), "-window",
               std::to_string(f_.frame), artefact},
              "", "", {}, 60);
  EXPECT_TRUE(std::filesystem::exists(artefact)) << artefact;

  // The difference picture: black where the pictures agree, |error| as the grey.
  screen_->click(f_.error_picture());
  EXPECT_TRUE(eventually([&] {
    const std::vector<int> g = screen_->greys(f_.debug);
    return count_of(g, [](int v) { return v < 64; }) > SIDE * SIDE * 9 / 10 &&
           count_of(g, [](int v) { return v == SHOWN_BLACK; }) > SIDE * SIDE / 20;
  }));

  // The error map: white where |error| >= 10, and the share printed matches it.
  screen_->click(f_.mark_error());
  ASSERT_TRUE(app_->expect("% marked pixels = "));
  ASSERT_TRUE(app_->expect("\n"));
  {
    const std::vector<int> g = screen_->greys(f_.debug);
    EXPECT_EQ(count_of(g, [](int v) { return v != SHOWN_BLACK && v != SHOWN_WHITE; }), 0);
    const int white = count_of(g, [](int v) { return v == SHOWN_WHITE; });
    char share[32];
    std::snprintf(share, sizeof share, "%6.3lf\n", white * 100.0 / (SIDE * SIDE));
    const std::string out = app_->out();
    const size_t line = out.rfind("% marked pixels = ");
    EXPECT_EQ(out.substr(line + 18, std::strlen(share)), share);
  }

  // The lowest threshold marks every pixel whose colour differs at all.
  const std::vector<int> marked_at_10 = screen_->greys(f_.debug);
  set_slider(f_.threshold_slider(), true, 0);
  screen_->click(f_.mark_error());
  ASSERT_TRUE(app_->expect("% marked pixels = "));
  ASSERT_TRUE(app_->expect("\n"));
  {
    const std::vector<int> g = screen_->greys(f_.debug);
    int wrong = 0;
    for (int k = 0; k < SIDE * SIDE; k++) {
      // Colour indices 0 and 1 both show black; their difference cannot be seen.
      if (shown_grey(camera[k]) == 0 || restored[k] == 0) continue;
      const bool differs = shown_grey(camera[k]) != restored[k];
      wrong += (g[k] == SHOWN_WHITE) != differs || (marked_at_10[k] == SHOWN_WHITE && !differs);
    }
    EXPECT_EQ(wrong, 0);
  }

  screen_->click(f_.samples_error());
  ASSERT_TRUE(app_->expect("Number of samples with error is : "));
  ASSERT_TRUE(app_->expect("%)\n"));
  {
    const std::vector<int> g = screen_->greys(f_.debug);
    const int ground = shown_grey(153);  // grey 0.6
    EXPECT_EQ(count_of(g, [&](int v) { return v != ground && v != SHOWN_BLACK && v != SHOWN_WHITE; }), 0);
    EXPECT_GT(count_of(g, [&](int v) { return v == ground; }), SIDE * SIDE - 2100);
  }

  // Each histogram replaces what the debug window showed.
  for (Window histogram : {f_.error_histogram(), f_.samples_error_histogram(),
                           f_.prediction_error_histogram()}) {
    const std::vector<int> before = screen_->greys(f_.debug);
    screen_->click(histogram);
    EXPECT_TRUE(eventually([&] {
      const std::vector<int> g = screen_->greys(f_.debug);
      return g != before && shows_histogram_axes(g);
    }));
  }

  // The samples alone, the diagram and the triangulation, each on a cleared window.
  auto black_of = [&](const std::vector<int> &g) {
    return count_of(g, [](int v) { return v == SHOWN_BLACK; });
  };
  screen_->click(f_.samples_button());
  EXPECT_TRUE(eventually([&] { return black_of(screen_->greys(f_.samples)) == samples_black; }));
  std::vector<int> diagram;
  screen_->click(f_.voronoi());
  EXPECT_TRUE(eventually([&] {
    diagram = screen_->greys(f_.samples);
    return black_of(diagram) > 4 * samples_black &&
           count_of(diagram, [](int v) { return v != SHOWN_BLACK && v != CLEARED; }) == 0;
  }));
  screen_->click(f_.delaunay());
  EXPECT_TRUE(eventually([&] {
    const std::vector<int> g = screen_->greys(f_.samples);
    return g != diagram && black_of(g) > 4 * samples_black;
  }));

  quit();
}

TEST_F(MmiGui, SavesLoadsHalftonesAndRefusesABadPictureName)
{
  start();
  enter_picture_name("demo1");
  ASSERT_TRUE(app_->expect("input picture name is 'demo1'\n"));
  ASSERT_NO_FATAL_FAILURE(digitize_and_restore_414());
  const std::vector<unsigned long> slider_at_414 = screen_->pixels(f_.samples_slider());

  // 1) The restored picture: asked, saved; asked again, the file exists, cancelled.
  const std::string restored = "demo1_A2_A0_P1_R1_N1.pgm";
  menu_item(f_.save(), 1);
  ASSERT_TRUE(app_->expect("Selected 1) Restored Picture\n"));
  answer_notice(true);
  ASSERT_TRUE(eventually([&] { return work_.read(restored).size() == 15 + 65536; }));
  EXPECT_EQ(pgm_raster(work_.read(restored)).size(), 65536u);
  work_.write(restored, "kept");
  menu_item(f_.save(), 1);
  answer_notice(true);
  answer_notice(false);  // "EXISTS !!!"
  menu_item(f_.save(), 1);
  answer_notice(false);  // cancelled at the first notice: no second one
  pause_ms(500);
  EXPECT_EQ(screen_->top_level(NOTICE_TITLE), 0u);
  EXPECT_EQ(work_.read(restored), "kept");
  menu_item(f_.save(), 1);
  answer_notice(true);
  answer_notice(true);
  ASSERT_TRUE(eventually([&] { return work_.read(restored).size() == 15 + 65536; }));

  // A picture that cannot be written: asked twice, then the failure notice.
  std::filesystem::remove(work_.file(restored));
  std::filesystem::create_directory(work_.file(restored));
  menu_item(f_.save(), 1);
  answer_notice(true);
  answer_notice(true);  // "EXISTS !!!"
  answer_notice(true);  // "Saving failed !!!", "O.K."
  EXPECT_TRUE(std::filesystem::is_directory(work_.file(restored)));

  // 2) The database, without a notice.
  const std::string database = "demo1_A2_A0_SPZ4096.dgtz";
  menu_item(f_.save(), 2);
  ASSERT_TRUE(app_->expect("Selected 2) Digitization DataBase \n"));
  ASSERT_TRUE(eventually([&] { return work_.exists(database); }));
  pause_ms(200);
  const std::string db = work_.read(database);
  ASSERT_GT(db.size(), 17u);
  EXPECT_EQ(db.substr(db.size() - 5), std::string("Zelk", 5));

  // 3) and 4) The samples and the diagram, read back from window 1: drawn black is white.
  menu_item(f_.save(), 3);
  answer_notice(true);
  ASSERT_TRUE(eventually([&] { return work_.read("demo1_A2_A0-samples.pgm").size() == 15 + 65536; }));
  {
    const std::vector<int> bytes = pgm_raster(work_.read("demo1_A2_A0-samples.pgm"));
    int white = 0;
    for (int j = 0; j < 254; j++)
      for (int i = 0; i < 254; i++) white += bytes[j * SIDE + i] == 255;
    EXPECT_GT(white, 380);
    EXPECT_LE(white, 418);
  }
  menu_item(f_.save(), 4);
  answer_notice(true);
  ASSERT_TRUE(eventually([&] { return work_.read("demo1_A2_A0-diagram.pgm").size() == 15 + 65536; }));

  // 5) The transfer file, 6) and 7) the lists.
  menu_item(f_.save(), 5);
  answer_notice(true);
  ASSERT_TRUE(eventually([&] { return work_.exists("demo1_A2_A0_P1_R1_N1-coded.dat"); }));
  menu_item(f_.save(), 6);
  menu_item(f_.save(), 7);
  ASSERT_TRUE(eventually([&] {
    return !work_.read("demo1_A2_A0-samples.lst").empty() &&
           !work_.read("demo1_A2_A0-pixels.lst").empty();
  }));

  // The methods and IPNUM name the transfer file, but not the database, which still loads.
  choose(f_.prediction_method(), 1);
  choose(f_.restoration_method(), 8);
  set_slider(f_.ipnum_slider(), false, 0);
  menu_item(f_.save(), 5);
  answer_notice(true);
  EXPECT_TRUE(eventually([&] { return work_.exists("demo1_A2_A0_P2_R9_N16-coded.dat"); }));

  // Load Dgtz: the slider goes back to the loaded count.
  set_slider(f_.samples_slider(), true, 0);
  EXPECT_NE(screen_->pixels(f_.samples_slider()), slider_at_414);
  screen_->click(f_.load());
  EXPECT_TRUE(eventually([&] { return screen_->pixels(f_.samples_slider()) == slider_at_414; }));
  // Under another adaption method the database has another name and is not found.
  choose(f_.adaption_method(), 1);
  screen_->click(f_.load());
  answer_notice(true);
  choose(f_.adaption_method(), 0);

  // The Voronoi halftone: one dot per counted sample; the slider moved last counts 5.
  menu_item(f_.half_toning(), 1);
  ASSERT_TRUE(app_->expect("in Half_Tone_Menu_Proc\nSelected 1) Voronoi Halftone\n"
                           "Halftone started\nvoronoi HT finished\n"));
  pause_ms(200);
  {
    const std::vector<int> g = screen_->greys(f_.restore);
    EXPECT_EQ(count_of(g, [](int v) { return v != CLEARED && v != SHOWN_WHITE && v != SHOWN_BLACK; }), 0);
    const int dots = count_of(g, [](int v) { return v != CLEARED; });
    EXPECT_GE(dots, 1);
    EXPECT_LE(dots, 5);
  }

  // The dithered halftone against the default matrix, a matrix of the file, a bad file.
  const std::vector<int> w0 = screen_->greys(f_.picture);
  struct DitherCase {
    const char *file;         // content of the matrix file, or null for none
    const char *echo;         // what the loading prints
    int size, max, thresholds[4];
  };
  const DitherCase cases[] = {
      {nullptr, "Setting default values\nThreshold matrix loaded. matrix size is 8\n", 1, 255,
       {128}},
      {"2 10\n3 5\n7 9\n", "Size is 2\n3 5 \n7 9 \nThreshold matrix loaded. matrix size is 2\n", 2,
       10, {3, 5, 7, 9}},
      {"17 255\n1\n",
       "Threshold matrix file is not valid - default values are used\n"
       "Threshold matrix loaded. matrix size is 8\n",
       1, 255, {128}},
  };
  for (const DitherCase &c : cases) {
    SCOPED_TRACE(c.file != nullptr ? c.file : "no file");
    if (c.file != nullptr) work_.write("korvindo.dither_threshold_matrix", c.file);
    menu_item(f_.half_toning(), 2);
    ASSERT_TRUE(app_->expect("Selected 2) Dithered Halftone\nHalftone started\n"));
    ASSERT_TRUE(app_->expect(std::string(c.echo) + "ordered dither HT finished\n"));
    pause_ms(200);
    const std::vector<int> g = screen_->greys(f_.debug);
    // demo1's greys 0.2, 0.4, 0.6 and 0.8 show as 50, 101, 152 and 203.
    int wrong = 0;
    for (int j = 0; j < SIDE; j++)
      for (int i = 0; i < SIDE; i++) {
        const int shown = w0[j * SIDE + i];
        const double grey = shown == 50 ? 0.2 : shown == 101 ? 0.4 : shown == 152 ? 0.6 : 0.8;
        const int threshold = c.thresholds[(j % c.size) * c.size + i % c.size];
        const bool white = std::trunc(grey * c.max) >= threshold;
        wrong += g[j * SIDE + i] != (white ? SHOWN_WHITE : SHOWN_BLACK);
      }
    EXPECT_EQ(wrong, 0);
  }

  // A picture file cut in its raster is refused with the notice, and the picture stays.
  work_.write("cut.pgm", "P5\n256 256\n255\n" + std::string(128 * 256, '\x40'));
  enter_picture_name("cut.pgm");
  ASSERT_TRUE(app_->expect("input picture name is 'cut.pgm'\n"));
  answer_notice(true);
  EXPECT_EQ(w0, screen_->greys(f_.picture));

  // A name that cannot be loaded: a notice, and the field keeps the old name, as the next
  // file name shows.
  enter_picture_name("missing.pgm");
  ASSERT_TRUE(app_->expect("input picture name is 'missing.pgm'\n"));
  answer_notice(true);
  std::filesystem::remove(work_.file("demo1_A2_A0-samples.lst"));
  menu_item(f_.save(), 6);
  EXPECT_TRUE(eventually([&] { return work_.exists("demo1_A2_A0-samples.lst"); }));
  EXPECT_FALSE(work_.exists("missing_A2_A0-samples.lst"));
  EXPECT_EQ(w0, screen_->greys(f_.picture));

  quit();
}

// Names longer than 255 characters: every save, the database and the lists included, is
// refused at once with its one line and the failure notice, before any confirmation.
TEST_F(MmiGui, SavesUnderOverlongNamesAreRefusedWithTheFailureNotice)
{
  const std::string directory(240, 'd');
  work_.write("korvindo.prm", "Output.Directory " + directory + "\n");
  start();
  enter_picture_name("demo1");
  ASSERT_TRUE(app_->expect("input picture name is 'demo1'\n"));
  for (int item = 1; item <= 7; item++) {
    SCOPED_TRACE("Save item " + std::to_string(item));
    menu_item(f_.save(), item);
    ASSERT_TRUE(app_->expect("ERROR - file name longer than 255 characters refused\n"));
    answer_notice(true);  // "Saving failed !!!", "O.K."
    pause_ms(300);
    EXPECT_EQ(screen_->top_level(NOTICE_TITLE), 0u);
  }
  EXPECT_FALSE(work_.exists(directory));
  quit();
}

// Files on a full disk: the database and the lists, written unasked, show the failure notice at
// once; the transfer file shows it after its two questions.
TEST_F(MmiGui, SavesOnAFullDiskShowTheFailureNotice)
{
  for (const char *name : {"demo1_A2_A0_SPZ4096.dgtz", "demo1_A2_A0-samples.lst",
                           "demo1_A2_A0-pixels.lst", "demo1_A2_A0_P1_R1_N1-coded.dat"})
    std::filesystem::create_symlink("/dev/full", work_.file(name));
  start();
  enter_picture_name("demo1");
  ASSERT_TRUE(app_->expect("input picture name is 'demo1'\n"));
  for (int item : {2, 6, 7}) {
    SCOPED_TRACE("Save item " + std::to_string(item));
    menu_item(f_.save(), item);
    answer_notice(true);  // "Saving failed !!!", "O.K."
    pause_ms(300);
    EXPECT_EQ(screen_->top_level(NOTICE_TITLE), 0u);
  }
  menu_item(f_.save(), 5);
  answer_notice(true);  // the confirmation
  answer_notice(true);  // "EXISTS !!!"
  answer_notice(true);  // "Saving failed !!!", "O.K."
  pause_ms(300);
  EXPECT_EQ(screen_->top_level(NOTICE_TITLE), 0u);
  quit();
}

// A server that keeps no backing store: what the program draws while a window is covered is
// shown again when the window is uncovered, and the save reads back what was drawn.
class MmiGuiWithoutBackingStore : public MmiGui {
 protected:
  MmiGuiWithoutBackingStore() : MmiGui({"-bs"}) {}
};

TEST_F(MmiGuiWithoutBackingStore, SamplesDrawnUnderACoverAreSavedAndShownAgain)
{
  start();
  enter_picture_name("demo1");
  ASSERT_TRUE(app_->expect("input picture name is 'demo1'\n"));
  set_slider(f_.samples_slider(), true, 1);

  // A black window of the test's own over the samples window.
  Display *d = XOpenDisplay(server_.display().c_str());
  ASSERT_NE(d, nullptr);
  const Box b = screen_->box(f_.samples);
  XSetWindowAttributes attributes;
  attributes.override_redirect = True;
  attributes.background_pixel = BlackPixel(d, DefaultScreen(d));
  const Window cover = XCreateWindow(d, DefaultRootWindow(d), b.x, b.y, (unsigned)b.w,
                                     (unsigned)b.h, 0, CopyFromParent, InputOutput,
                                     CopyFromParent, CWOverrideRedirect | CWBackPixel, &attributes);
  XMapRaised(d, cover);
  XSync(d, False);

  screen_->click(f_.digitize());
  ASSERT_TRUE(app_->expect("Total of 418 samples used "));
  ASSERT_TRUE(app_->expect("Compaction Rate (bpp) : "));
  menu_item(f_.save(), 3);
  answer_notice(true);
  const std::string saved = "demo1_A2_A0-samples.pgm";
  ASSERT_TRUE(eventually([&] { return work_.read(saved).size() == 15 + 65536; }));
  XDestroyWindow(d, cover);
  XCloseDisplay(d);

  // The samples, drawn black, are white in the saved picture.
  const std::vector<int> bytes = pgm_raster(work_.read(saved));
  ASSERT_EQ(bytes.size(), 65536u);
  int white = 0;
  for (int j = 0; j < 254; j++)
    for (int i = 0; i < 254; i++) white += bytes[j * SIDE + i] == 255;
  EXPECT_GT(white, 380);
  EXPECT_LE(white, 418);
  // Uncovered, the window shows them again, black exactly where the saved picture is white.
  auto matches_saved = [&] {
    const std::vector<int> g = screen_->greys(f_.samples);
    if (g.size() != (size_t)(SIDE * SIDE)) return false;
    for (int j = 0; j < 254; j++)
      for (int i = 0; i < 254; i++)
        if ((g[j * SIDE + i] == SHOWN_BLACK) != (bytes[j * SIDE + i] == 255)) return false;
    return true;
  };
  EXPECT_TRUE(eventually(matches_saved, 10));
  quit();
}

// Every way of taking the frame off the screen and putting it back shows the four pictures
// again as they were: an unmap and a map, and, under twm, being taken into the window
// manager's frame, iconified and deiconified. The server's default backing store keeps a
// window's content only while it is mapped and "+bs" keeps it always; the program relies on
// neither.
struct ServerCase {
  const char *name;
  std::vector<std::string> options;
};

void PrintTo(const ServerCase &c, std::ostream *os) { *os << c.name; }

class MmiGuiMappedAgain : public MmiGui, public testing::WithParamInterface<ServerCase> {
 protected:
  MmiGuiMappedAgain() : MmiGui(GetParam().options) {}
};

TEST_P(MmiGuiMappedAgain, FourPicturesSurviveUnmapAndIconify)
{
  ASSERT_EQ(write_camera_pgm(work_), "");
  start();
  enter_picture_name("camera.pgm");
  ASSERT_TRUE(app_->expect("input picture name is 'camera.pgm'\n"));
  ASSERT_NO_FATAL_FAILURE(digitize_and_restore_414());
  screen_->click(f_.mark_error());
  ASSERT_TRUE(app_->expect("% marked pixels = "));
  ASSERT_TRUE(app_->expect("\n"));

  const Window areas[] = {f_.picture, f_.samples, f_.restore, f_.debug};
  std::vector<std::vector<int>> drawn;
  for (Window w : areas) {
    drawn.push_back(screen_->greys(w));
    ASSERT_EQ(drawn.back().size(), (size_t)(SIDE * SIDE));
    EXPECT_GT(count_of(drawn.back(), [](int v) { return v != CLEARED; }), 300);
  }
  // Pixels of area k that differ from what was drawn; all of them while it cannot be read.
  auto changed = [&](size_t k) {
    const std::vector<int> g = screen_->greys(areas[k]);
    if (g.size() != drawn[k].size()) return SIDE * SIDE;
    int n = 0;
    for (size_t p = 0; p < g.size(); p++) n += g[p] != drawn[k][p];
    return n;
  };
  auto expect_unchanged = [&](const char *what) {
    SCOPED_TRACE(what);
    eventually([&] {
      for (size_t k = 0; k < drawn.size(); k++)
        if (changed(k) != 0) return false;
      return true;
    }, 10);
    for (size_t k = 0; k < drawn.size(); k++) EXPECT_EQ(changed(k), 0) << "area " << k;
  };
  const std::string frame = std::to_string(f_.frame);

  screen_->xdotool({"windowunmap", "--sync", frame});
  ASSERT_FALSE(screen_->viewable(f_.frame));
  screen_->xdotool({"windowmap", "--sync", frame});
  expect_unchanged("unmapped and mapped");

  if (!Twm::installed()) GTEST_SKIP() << "twm is not installed: unmapped and mapped only";
  start_window_manager();
  expect_unchanged("taken into twm's frame");
  screen_->xdotool({"windowminimize", "--sync", frame});
  ASSERT_TRUE(eventually([&] { return !screen_->viewable(f_.frame); }));
  screen_->xdotool({"windowmap", "--sync", frame});
  ASSERT_TRUE(eventually([&] { return screen_->viewable(f_.frame); }));
  expect_unchanged("iconified and deiconified");
  quit();
}

INSTANTIATE_TEST_SUITE_P(MmiGui, MmiGuiMappedAgain,
                         testing::Values(ServerCase{"DefaultBackingStore", {}},
                                         ServerCase{"AlwaysBackingStore", {"+bs"}}),
                         [](const testing::TestParamInfo<ServerCase> &param_info) {
                           return std::string(param_info.param.name);
                         });

// Under a window manager whose keyboard follows the pointer, a notice keeps the keyboard for
// as long as it is up: wherever the pointer goes, onto the main frame (which the window
// manager then gives the focus) or onto the root window, Return and Escape answer it.
TEST_F(MmiGui, NoticesKeepTheKeysUnderAWindowManagerWhoseFocusFollowsThePointer)
{
  if (!Twm::installed()) GTEST_SKIP() << "twm is not installed";
  start_window_manager();
  start();
  const Box picture = screen_->box(f_.picture);
  // twm gives the focus to the window under the pointer, and to none (the pointer) on the
  // root window.
  auto onto_frame = [&] {
    screen_->move_to(picture.x + picture.w / 2, picture.y + picture.h / 2);
    ASSERT_TRUE(eventually([&] { return screen_->focus() == f_.frame; }));
  };
  auto onto_root = [&] {
    screen_->move_to(1270, 1015);
    ASSERT_TRUE(eventually([&] { return screen_->focus() == Window(PointerRoot); }));
  };
  // Raises a notice with `raise`, takes the pointer onto the frame and onto the root window,
  // ending on the frame when `end_on_frame` is set, and answers with `key` from there.
  auto answer_away = [&](const std::function<void()> &raise, bool end_on_frame,
                         const char *key) {
    SCOPED_TRACE(std::string(key) + (end_on_frame ? " on the frame" : " on the root window"));
    raise();
    const Window notice = screen_->wait_top_level(NOTICE_TITLE);
    ASSERT_NE(notice, 0u) << "no notice came";
    if (end_on_frame) {
      onto_root();
      onto_frame();
    } else {
      onto_frame();
      onto_root();
    }
    screen_->keys({key});
    ASSERT_TRUE(eventually([&] { return !screen_->viewable(notice); }, 10));
  };
  const auto quit_button = [&] { screen_->click(f_.quit()); };
  ASSERT_NO_FATAL_FAILURE(answer_away(quit_button, true, "Escape"));  // "Cancel"
  EXPECT_TRUE(app_->running());
  ASSERT_NO_FATAL_FAILURE(answer_away([&] { enter_picture_name("missing.pgm"); }, false,
                                      "Return"));  // "O.K."
  ASSERT_TRUE(app_->expect("input picture name is 'missing.pgm'\n"));
  ASSERT_NO_FATAL_FAILURE(answer_away(quit_button, false, "Escape"));
  EXPECT_TRUE(app_->running());
  ASSERT_NO_FATAL_FAILURE(answer_away(quit_button, true, "Return"));  // "Quit"
  EXPECT_EQ(app_->wait_exit(), 0);
}

// Closing the frame from the window manager asks as Quit does; while a notice is up it does
// nothing, as the notice is modal: no second notice comes, and the notice still answers. The
// close reaches the program before the key that answers the notice.
TEST_F(MmiGui, ClosingTheFrameAsksAsQuitDoesExceptWhileANoticeIsUp)
{
  start();
  screen_->click(f_.quit());
  ASSERT_NE(screen_->wait_top_level(NOTICE_TITLE), 0u) << "no notice came";
  screen_->close(f_.frame);
  answer_notice(false);
  EXPECT_EQ(screen_->top_level(NOTICE_TITLE), 0u) << "the close raised a notice of its own";
  EXPECT_TRUE(app_->running());
  screen_->close(f_.frame);
  answer_notice(true);  // "Quit"
  EXPECT_EQ(app_->wait_exit(), 0);
}

}  // namespace
