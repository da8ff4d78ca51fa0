// The application shell's interactive interface, built on Motif: the frame with its panels,
// menus and notices, the callbacks behind them, saving and loading, and the two halftones. The
// output names and the reports that the engine calls upward are in shell.cpp.

#include "mmi.h"

// Xt calls its pixel type Pixel, which is also the name of a drawing primitive; the toolkit's
// headers see theirs under another name.
#define Pixel Xt_Pixel
#include <X11/Intrinsic.h>
#include <X11/Shell.h>
#include <X11/cursorfont.h>
#include <Xm/Xm.h>
#include <Xm/BulletinB.h>
#include <Xm/DrawingA.h>
#include <Xm/Label.h>
#include <Xm/MessageB.h>
#include <Xm/MwmUtil.h>
#include <Xm/Protocols.h>
#include <Xm/PushB.h>
#include <Xm/RowColumn.h>
#include <Xm/Scale.h>
#include <Xm/Separator.h>
#include <Xm/TextF.h>
#undef Pixel
#include <strings.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "bgs.h"
#include "misc.h"
#include "output.h"
#include "params.h"
#include "picture.h"
#include "restore.h"
#include "vor.h"

// =============================================================================================
// The interactive interface, built on Motif: the frame, its panels, menus and notices, the
// callbacks behind them, saving, loading and the two halftones.

#include "korvindo_icon.cpp"

Widget base_frame = nullptr;
unsigned long korvindo_icon_image = 0;
unsigned long korvindo_icon = 0;
Widget picture_canvas = nullptr, samples_canvas = nullptr, restore_canvas = nullptr,
       debug_canvas = nullptr;
unsigned long picture_window = 0, samples_window = 0, restore_window = 0, debug_window = 0;
Widget main_panel = nullptr, actions_panel = nullptr, application_panel = nullptr,
       debug_panel = nullptr, quit_panel = nullptr;
Widget input_picture_item = nullptr, sampling_mode_item = nullptr, grid_alignment_item = nullptr,
       samples_num_slider = nullptr, ewm_item = nullptr, adaption_method_item = nullptr,
       prediction_method_item = nullptr, restoration_method_item = nullptr,
       ipnum_slider = nullptr, fidelity_item = nullptr;
Widget applications_msg_item = nullptr, restore_button = nullptr,
       appl_half_tone_button = nullptr, halftone_menu = nullptr;
Widget picture_button = nullptr, digitize_button = nullptr, samples_button = nullptr,
       voronoi_button = nullptr, delaunay_button = nullptr, save_button = nullptr,
       save_menu = nullptr, load_button = nullptr;
Widget diff_button = nullptr, mark_error_button = nullptr, mark_samples_error_button = nullptr,
       error_threshold_slider = nullptr, error_histogram_button = nullptr,
       samples_error_histogram_button = nullptr, prediction_error_histogram_button = nullptr;
Widget quit_button = nullptr;

int sampling_mode = 1;
int samples_number = 5;
int error_threshold_value = 10;

int korvindo_initial_w = 1028, korvindo_initial_h = 662;
int canvases_x_origin = 426, canvases_y_origin = 366;
int actions_panel_w = 120, actions_panel_h = 256;
int debug_panel_w = 306, debug_panel_h = 256;
int application_panel_w = 542, application_panel_h = 30;
int main_panel_w = 0, main_panel_h = 0;

char frame_left_footer[100] = "";
char frame_right_footer[100] = "Adaptive sampling and restoration of grey pictures";

int (*digitization_driver)(int mode, int snum) = nullptr;

static XtAppContext app_context;
static bool mmi_running = false;  // cleared by Quit, which ends the main loop
static Cursor busy_cursor = 0;

// Side of a canvas; the drawing layer uses 256 by 256 pixels of each.
static const int CANVAS_SIZE = 258;

// ---- Toolkit glue: the callbacks keep the window program's argument lists ----

typedef void (*Button_Proc)(Widget item, XEvent *event);
typedef void (*Value_Proc)(Widget item, int value, XEvent *event);
typedef void (*Menu_Proc)(Widget menu, Widget menu_item);

static XtPointer as_client_data(Button_Proc proc) { return reinterpret_cast<XtPointer>(proc); }

static void button_activated(Widget w, XtPointer client, XtPointer call)
{
  reinterpret_cast<Button_Proc>(client)(w, static_cast<XmAnyCallbackStruct *>(call)->event);
}

static std::string text_field_value(Widget item);

// One string of a choice: the choice it belongs to, its index and the choice's procedure.
struct choice_entry {
  Widget choice;
  Value_Proc proc;
  int index;
};
static std::deque<choice_entry> choice_entries;  // addresses stay valid as it grows

static void choice_chosen(Widget, XtPointer client, XtPointer call)
{
  const choice_entry *entry = static_cast<choice_entry *>(client);
  entry->proc(entry->choice, entry->index, static_cast<XmAnyCallbackStruct *>(call)->event);
}

// A command menu and its notify procedure.
struct menu_binding {
  Widget menu;
  Menu_Proc proc;
};
static menu_binding save_menu_binding, halftone_menu_binding;

static void menu_item_chosen(Widget w, XtPointer client, XtPointer)
{
  const menu_binding *binding = static_cast<menu_binding *>(client);
  binding->proc(binding->menu, w);
}

static void text_activated(Widget w, XtPointer, XtPointer call)
{
  Change_Input_Picture_Proc(w, static_cast<XmAnyCallbackStruct *>(call)->event);
}

static void picture_window_event(Widget w, XtPointer, XEvent *event, Boolean *)
{
  Main_Win_Event_Handler(w, event);
}

// Whether a notice is up, waiting for its answer.
static bool notice_up = false;

// Closing the frame from the window manager asks as Quit does. While a notice is up the
// request is dropped: the notice is modal, and a second notice over it would take the keyboard
// from it and, were Quit confirmed there, destroy it and leave it waiting for ever.
static void frame_closed(Widget, XtPointer, XtPointer)
{
  if (!notice_up) Quit_Proc(quit_button, nullptr);
}

// An XmString that frees itself.
struct xm_string {
  XmString s;
  explicit xm_string(const char *text) : s(XmStringCreateLocalized(const_cast<char *>(text))) {}
  ~xm_string() { XmStringFree(s); }
  xm_string(const xm_string &) = delete;
  xm_string &operator=(const xm_string &) = delete;
};

// ---- Canvases ----

// Canvases keep their content when covered, unmapped or iconified: the drawing layer keeps a
// copy of each, from which every exposed part is put back. The windows ask the server for
// backing store as well, which spares most exposes while it is kept.
static void canvas_exposed(Widget, XtPointer client, XtPointer call)
{
  const int win = static_cast<int>(reinterpret_cast<intptr_t>(client));
  const XmDrawingAreaCallbackStruct *cbs = static_cast<XmDrawingAreaCallbackStruct *>(call);
  if (cbs->event == nullptr || cbs->event->type != Expose) return;
  const XExposeEvent &e = cbs->event->xexpose;
  expose_x_window(win, e.x, e.y, e.width, e.height);
}

static void retain_canvas(int win)
{
  XSetWindowAttributes attributes;
  attributes.backing_store = Always;
  XChangeWindowAttributes(display, WIND[win], CWBackingStore, &attributes);
}

static Widget create_canvas(Widget parent, const char *name, int x, int y, int win)
{
  Widget canvas = XtVaCreateManagedWidget(
      name, xmDrawingAreaWidgetClass, parent, XmNx, x, XmNy, y, XmNwidth, CANVAS_SIZE,
      XmNheight, CANVAS_SIZE, XmNmarginWidth, 0, XmNmarginHeight, 0, XmNborderWidth, 0,
      XmNresizePolicy, XmRESIZE_NONE, XmNbackground,
      WhitePixel(XtDisplay(parent), DefaultScreen(XtDisplay(parent))), nullptr);
  XtAddCallback(canvas, XmNexposeCallback, canvas_exposed,
                reinterpret_cast<XtPointer>(static_cast<intptr_t>(win)));
  return canvas;
}

// ---- Panel layout ----

// Places the items of a panel in creation order, as the window program's panels do: an item
// follows the previous one on its row, unless it asks for a new row or column or no longer
// fits the panel's width.
enum item_placement { FOLLOWS, NEW_ROW, NEW_COLUMN };

struct panel_layout {
  int width;       // the panel's width
  int x, y;        // where the next following item goes
  int row_height;  // tallest item of the current row
  int right;       // right edge of the widest item so far
};

static const int PANEL_MARGIN = 4;
static const int ITEM_GAP = 8;
static const int DEFAULT_ROW_GAP = 4;

static panel_layout start_layout(int width)
{
  return panel_layout{width, PANEL_MARGIN, PANEL_MARGIN, 0, PANEL_MARGIN};
}

// The size the widget asks for.
static void widget_size(Widget w, int *width, int *height)
{
  XtWidgetGeometry preferred = {};
  XtQueryGeometry(w, nullptr, &preferred);
  *width = preferred.width;
  *height = preferred.height;
}

static void start_row(panel_layout &l, int gap)
{
  l.y += l.row_height + (gap == -1 ? DEFAULT_ROW_GAP : (gap > 0 ? gap : 0));
  l.x = PANEL_MARGIN;
  l.row_height = 0;
}

// Places one widget; `gap` is the requested row gap of a new row (-1 for the default).
static void place_widget(panel_layout &l, Widget w, item_placement placement, int gap = -1)
{
  int width, height;
  widget_size(w, &width, &height);
  if (placement == NEW_ROW) {
    start_row(l, gap);
  } else if (placement == NEW_COLUMN) {
    l.x = l.right + ITEM_GAP;
    l.y = PANEL_MARGIN;
  } else if (l.x > PANEL_MARGIN && l.x + width > l.width - PANEL_MARGIN) {
    start_row(l, -1);
  }
  XtVaSetValues(w, XmNx, l.x, XmNy, l.y, nullptr);
  l.x += width + ITEM_GAP;
  if (height > l.row_height) l.row_height = height;
  if (l.x - ITEM_GAP > l.right) l.right = l.x - ITEM_GAP;
}

// Centres a label vertically on the widget that follows it on the same row.
static void align_label(Widget label, Widget item)
{
  Position ly = 0, iy = 0;
  Dimension lh = 0, ih = 0;
  XtVaGetValues(label, XmNy, &ly, XmNheight, &lh, nullptr);
  XtVaGetValues(item, XmNy, &iy, XmNheight, &ih, nullptr);
  if (ih > lh) XtVaSetValues(label, XmNy, (Position)(iy + (ih - lh) / 2), nullptr);
}

// ---- Item construction ----

static Widget create_panel(Widget parent, const char *name, int x, int y, int w, int h)
{
  return XtVaCreateManagedWidget(name, xmBulletinBoardWidgetClass, parent, XmNx, x, XmNy, y,
                                 XmNwidth, w, XmNheight, h, XmNmarginWidth, 0, XmNmarginHeight,
                                 0, XmNresizePolicy, XmRESIZE_NONE, XmNnoResize, True, nullptr);
}

static Widget create_label(Widget panel, const char *name, const char *text)
{
  xm_string label(text);
  return XtVaCreateManagedWidget(name, xmLabelWidgetClass, panel, XmNlabelString, label.s,
                                 nullptr);
}

static Widget create_button(Widget panel, panel_layout &l, item_placement placement, int gap,
                            const char *name, const char *text, Button_Proc proc)
{
  xm_string label(text);
  Widget button = XtVaCreateManagedWidget(name, xmPushButtonWidgetClass, panel, XmNlabelString,
                                          label.s, nullptr);
  if (proc != nullptr) XtAddCallback(button, XmNactivateCallback, button_activated,
                                     as_client_data(proc));
  place_widget(l, button, placement, gap);
  return button;
}

// A choice stack: an option menu showing the chosen string. A value outside the strings is
// handed over as it is; the menu then shows its first string.
static Widget create_choice(Widget panel, panel_layout &l, item_placement placement,
                            const char *name, const char *text,
                            std::initializer_list<const char *> strings, int value,
                            Value_Proc proc)
{
  char menu_name[64];
  std::snprintf(menu_name, sizeof menu_name, "%s_strings", name);
  Widget pulldown = XmCreatePulldownMenu(panel, menu_name, nullptr, 0);
  Widget chosen = nullptr;
  std::vector<choice_entry *> entries;
  int index = 0;
  for (const char *s : strings) {
    xm_string label(s);
    char button_name[24];
    std::snprintf(button_name, sizeof button_name, "string%d", index);
    Widget b = XtVaCreateManagedWidget(button_name, xmPushButtonWidgetClass, pulldown,
                                       XmNlabelString, label.s, nullptr);
    choice_entries.push_back(choice_entry{nullptr, proc, index});
    entries.push_back(&choice_entries.back());
    XtAddCallback(b, XmNactivateCallback, choice_chosen, entries.back());
    if (index == value) chosen = b;
    index++;
  }
  xm_string label(text);
  Arg args[3];
  int n = 0;
  XtSetArg(args[n], XmNsubMenuId, pulldown); n++;
  XtSetArg(args[n], XmNlabelString, label.s); n++;
  if (chosen != nullptr) { XtSetArg(args[n], XmNmenuHistory, chosen); n++; }
  Widget choice = XmCreateOptionMenu(panel, const_cast<char *>(name), args, n);
  XtManageChild(choice);
  for (choice_entry *e : entries) e->choice = choice;
  place_widget(l, choice, placement);
  return choice;
}

// A slider: its label, the field that shows its value, then the scale. A number typed in the
// field sets the slider as moving it does, on Return and when the field loses the keyboard
// focus, so that the field never shows a value other than the slider's.
struct slider_binding {
  Widget scale;
  Widget field;
  Value_Proc proc;
};
static std::deque<slider_binding> slider_bindings;  // addresses stay valid as it grows

static void show_in_field(const slider_binding &slider, int value)
{
  char text[16];
  const int length = std::snprintf(text, sizeof text, "%d", value);
  XmTextFieldSetString(slider.field, text);
  XmTextFieldSetInsertionPosition(slider.field, length);
}

// Moves the scale to `value`, which lies in its range, and shows it in the field.
static void set_slider(const slider_binding &slider, int value)
{
  XmScaleSetValue(slider.scale, value);
  show_in_field(slider, value);
}

static void scale_range(Widget scale, int *min, int *max)
{
  XtVaGetValues(scale, XmNminimum, min, XmNmaximum, max, nullptr);
}

// Dragging shows each value in the field; the slider's procedure runs once it has settled.
static void scale_changed(Widget w, XtPointer client, XtPointer call)
{
  const slider_binding *slider = static_cast<slider_binding *>(client);
  const XmScaleCallbackStruct *cbs = static_cast<XmScaleCallbackStruct *>(call);
  show_in_field(*slider, cbs->value);
  if (cbs->reason == XmCR_VALUE_CHANGED) slider->proc(w, cbs->value, cbs->event);
}

// The slider value that `text` asks for, limited to min..max; false when the text, blanks
// around it aside, is no decimal integer.
static bool slider_value_of_text(const std::string &text, int min, int max, int *value)
{
  const char *start = text.c_str();
  char *end = nullptr;
  const long long number = std::strtoll(start, &end, 10);  // out of range: the nearest end
  if (end == start) return false;
  while (*end == ' ' || *end == '\t') end++;
  if (*end != '\0') return false;
  *value = static_cast<int>(std::clamp<long long>(number, min, max));
  return true;
}

// Text that is no number is refused with a beep, and the slider's value is shown again.
static void slider_field_activated(Widget field, XtPointer client, XtPointer call)
{
  const slider_binding *slider = static_cast<slider_binding *>(client);
  int min = 0, max = 0, value = 0;
  scale_range(slider->scale, &min, &max);
  if (!slider_value_of_text(text_field_value(field), min, max, &value)) {
    XBell(XtDisplay(field), 0);
    XmScaleGetValue(slider->scale, &value);
    show_in_field(*slider, value);
    return;
  }
  set_slider(*slider, value);
  slider->proc(slider->scale, value, static_cast<XmAnyCallbackStruct *>(call)->event);
}

// A field left with the text it showed changes nothing; one left with other text takes it as
// on Return.
static void slider_field_left(Widget field, XtPointer client, XtPointer call)
{
  const slider_binding *slider = static_cast<slider_binding *>(client);
  int value = 0;
  XmScaleGetValue(slider->scale, &value);
  if (text_field_value(field) != std::to_string(value))
    slider_field_activated(field, client, call);
}

// Sets the value a slider shows, limited to its range, without calling its procedure.
static void show_slider_value(Widget scale, int value)
{
  int min = 0, max = 0;
  scale_range(scale, &min, &max);
  for (const slider_binding &slider : slider_bindings)
    if (slider.scale == scale) set_slider(slider, std::clamp(value, min, max));
}

static Widget create_slider(Widget panel, panel_layout &l, item_placement placement,
                            const char *name, const char *text, int min, int max, int value,
                            Value_Proc proc)
{
  char part_name[64];
  std::snprintf(part_name, sizeof part_name, "%s_label", name);
  Widget label = create_label(panel, part_name, text);
  place_widget(l, label, placement);
  if (max < min) max = min;
  value = std::clamp(value, min, max);
  // Room for the widest value of the range.
  char widest[16];
  const int columns = std::max(std::snprintf(widest, sizeof widest, "%d", max),
                               std::snprintf(widest, sizeof widest, "%d", min));
  std::snprintf(part_name, sizeof part_name, "%s_value", name);
  Widget field = XtVaCreateManagedWidget(part_name, xmTextFieldWidgetClass, panel, XmNcolumns,
                                         columns, nullptr);
  place_widget(l, field, FOLLOWS);
  Widget scale = XtVaCreateManagedWidget(
      name, xmScaleWidgetClass, panel, XmNorientation, XmHORIZONTAL, XmNminimum, min,
      XmNmaximum, max, XmNvalue, value, XmNshowValue, False, XmNscaleWidth, 120, XmNscaleHeight,
      14, XmNprocessingDirection, XmMAX_ON_RIGHT, nullptr);
  slider_bindings.push_back(slider_binding{scale, field, proc});
  slider_binding *slider = &slider_bindings.back();
  show_in_field(*slider, value);
  XtAddCallback(scale, XmNvalueChangedCallback, scale_changed, slider);
  XtAddCallback(scale, XmNdragCallback, scale_changed, slider);
  XtAddCallback(field, XmNactivateCallback, slider_field_activated, slider);
  XtAddCallback(field, XmNlosingFocusCallback, slider_field_left, slider);
  place_widget(l, scale, FOLLOWS);
  align_label(label, field);
  align_label(scale, field);
  return scale;
}

// A command menu posted from its button: a title, then one item per string.
static Widget create_menu(Widget panel, const char *name, const char *title,
                          std::initializer_list<const char *> strings, menu_binding *binding,
                          Menu_Proc proc)
{
  Arg args[1];
  XtSetArg(args[0], XmNpopupEnabled, XmPOPUP_DISABLED);
  Widget menu = XmCreatePopupMenu(panel, const_cast<char *>(name), args, 1);
  create_label(menu, "title", title);
  XtVaCreateManagedWidget("separator", xmSeparatorWidgetClass, menu, nullptr);
  binding->menu = menu;
  binding->proc = proc;
  int index = 0;
  for (const char *s : strings) {
    xm_string label(s);
    char item_name[24];
    std::snprintf(item_name, sizeof item_name, "item%d", ++index);
    Widget item = XtVaCreateManagedWidget(item_name, xmPushButtonWidgetClass, menu,
                                          XmNlabelString, label.s, XmNuserData, s, nullptr);
    XtAddCallback(item, XmNactivateCallback, menu_item_chosen, binding);
  }
  return menu;
}

// Posts a command menu just below its button.
static void post_menu(Widget button, XtPointer client, XtPointer)
{
  Widget menu = static_cast<Widget>(client);
  Dimension height = 0;
  XtVaGetValues(button, XmNheight, &height, nullptr);
  Position x = 0, y = 0;
  XtTranslateCoords(button, 0, (Position)height, &x, &y);
  XButtonPressedEvent where = {};
  where.type = ButtonPress;
  where.x_root = x;
  where.y_root = y;
  XmMenuPosition(menu, &where);
  XtManageChild(menu);
}

static Widget create_menu_button(Widget panel, panel_layout &l, item_placement placement,
                                 int gap, const char *name, const char *text, Widget menu)
{
  Widget button = create_button(panel, l, placement, gap, name, text, nullptr);
  XtAddCallback(button, XmNactivateCallback, post_menu, menu);
  return button;
}

// The menu string that an item carries.
static const char *menu_item_string(Widget menu_item)
{
  XtPointer s = nullptr;
  XtVaGetValues(menu_item, XmNuserData, &s, nullptr);
  return s != nullptr ? static_cast<const char *>(s) : "";
}

// ---- Notices ----

// Answers of a notice: the action's word (or "O.K.") and "Cancel".
static const int NOTICE_GO_ON = 0;
static const int NOTICE_CANCEL = 1;

static void notice_answered(Widget, XtPointer client, XtPointer call)
{
  const XmAnyCallbackStruct *cbs = static_cast<XmAnyCallbackStruct *>(call);
  *static_cast<int *>(client) = cbs->reason == XmCR_OK ? NOTICE_GO_ON : NOTICE_CANCEL;
}

// A notice closed by the window manager counts as cancelled.
static void notice_unmapped(Widget, XtPointer client, XtPointer)
{
  int *answer = static_cast<int *>(client);
  if (*answer < 0) *answer = NOTICE_CANCEL;
}

// The root position of an event, or the centre of `owner` for an event without one.
static void event_position(Widget owner, XEvent *event, int *x, int *y)
{
  if (event != nullptr && (event->type == ButtonPress || event->type == ButtonRelease)) {
    *x = event->xbutton.x_root;
    *y = event->xbutton.y_root;
    return;
  }
  if (event != nullptr && (event->type == KeyPress || event->type == KeyRelease)) {
    *x = event->xkey.x_root;
    *y = event->xkey.y_root;
    return;
  }
  Dimension w = 0, h = 0;
  XtVaGetValues(owner, XmNwidth, &w, XmNheight, &h, nullptr);
  Position rx = 0, ry = 0;
  XtTranslateCoords(owner, (Position)(w / 2), (Position)(h / 2), &rx, &ry);
  *x = rx;
  *y = ry;
}

static bool window_viewable(Window w)
{
  XWindowAttributes attributes;
  return XGetWindowAttributes(display, w, &attributes) != 0 &&
         attributes.map_state == IsViewable;
}

// A notice takes the keyboard focus as soon as it can be seen. False while it is not yet
// shown.
static bool take_focus(Widget shell)
{
  if (!XtIsRealized(shell) || !window_viewable(XtWindow(shell))) return false;
  XSetInputFocus(display, XtWindow(shell), RevertToPointerRoot, CurrentTime);
  return true;
}

// A notice is modal: while it is up it holds the keyboard, so that Return and Escape reach
// it wherever the pointer is, also where a window manager moves the focus with the pointer.
// The grab is taken once the notice can be seen (a grab needs a viewable window) and tried
// again at the next event while another program holds the keyboard; it is released when the
// guard goes, on every way out of the notice. The server drops it by itself when the notice
// is unmapped first.
class keyboard_grab {
 public:
  keyboard_grab() = default;
  ~keyboard_grab()
  {
    if (held_) XUngrabKeyboard(display, CurrentTime);
  }
  keyboard_grab(const keyboard_grab &) = delete;
  keyboard_grab &operator=(const keyboard_grab &) = delete;

  void take(Widget shell)
  {
    if (held_ || !XtIsRealized(shell) || !window_viewable(XtWindow(shell))) return;
    held_ = XGrabKeyboard(display, XtWindow(shell), False, GrabModeAsync, GrabModeAsync,
                          CurrentTime) == GrabSuccess;
  }

 private:
  bool held_ = false;
};

// Gives the focus back to where it was before the notice: the pointer, or a window of the
// frame still shown. A window of another program is left to the window manager, which may
// have closed it meanwhile.
static void give_focus_back(Window focus, int revert_to)
{
  if (focus == PointerRoot || focus == None ||
      (XtWindowToWidget(display, focus) != nullptr && window_viewable(focus)))
    XSetInputFocus(display, focus, revert_to, CurrentTime);
}

// Shows a modal notice owned by `owner`, centred on the root position (x, y), one line per
// string, and waits for its answer. A confirmation (`action` not null) has the buttons
// `action` and "Cancel"; an error notice has the single button "O.K.".
static int notice_prompt(Widget owner, int x, int y, const char *action,
                         std::initializer_list<const char *> lines)
{
  std::string text;
  size_t count = 0;
  for (const char *line : lines) {
    if (count++ > 0) text += '\n';
    text += line;
  }
  xm_string message(text.c_str());
  xm_string title("Korvindo");
  xm_string yes(action != nullptr ? action : "O.K.");
  xm_string cancel("Cancel");
  Arg args[6];
  int n = 0;
  XtSetArg(args[n], XmNmessageString, message.s); n++;
  XtSetArg(args[n], XmNdialogTitle, title.s); n++;
  XtSetArg(args[n], XmNokLabelString, yes.s); n++;
  XtSetArg(args[n], XmNcancelLabelString, cancel.s); n++;
  XtSetArg(args[n], XmNdialogStyle, XmDIALOG_FULL_APPLICATION_MODAL); n++;
  XtSetArg(args[n], XmNdefaultPosition, False); n++;
  Widget dialog = action != nullptr ? XmCreateQuestionDialog(owner, const_cast<char *>("notice"), args, n)
                                    : XmCreateErrorDialog(owner, const_cast<char *>("notice"), args, n);
  XtUnmanageChild(XmMessageBoxGetChild(dialog, XmDIALOG_HELP_BUTTON));
  if (action == nullptr) XtUnmanageChild(XmMessageBoxGetChild(dialog, XmDIALOG_CANCEL_BUTTON));
  int answer = -1;
  XtAddCallback(dialog, XmNokCallback, notice_answered, &answer);
  XtAddCallback(dialog, XmNcancelCallback, notice_answered, &answer);
  XtAddCallback(dialog, XmNunmapCallback, notice_unmapped, &answer);
  int w = 0, h = 0;
  widget_size(dialog, &w, &h);
  const int left = x - w / 2, top = y - h / 2;
  XtVaSetValues(dialog, XmNx, left > 0 ? left : 0, XmNy, top > 0 ? top : 0, nullptr);
  Window focus_before = None;
  int revert_before = RevertToPointerRoot;
  XGetInputFocus(display, &focus_before, &revert_before);
  XtManageChild(dialog);
  std::fflush(stdout);
  bool focused = false;
  notice_up = true;
  {
    keyboard_grab keyboard;
    while (answer < 0) {
      if (!focused) focused = take_focus(XtParent(dialog));
      keyboard.take(XtParent(dialog));
      XtAppProcessEvent(app_context, XtIMAll);
    }
  }
  notice_up = false;
  XtDestroyWidget(XtParent(dialog));
  give_focus_back(focus_before, revert_before);
  XFlush(display);
  return answer;
}

static int confirm_notice(Widget owner, int x, int y, const char *action,
                          std::initializer_list<const char *> lines)
{
  return notice_prompt(owner, x, y, action, lines);
}

static void error_notice(Widget owner, int x, int y, std::initializer_list<const char *> lines)
{
  notice_prompt(owner, x, y, nullptr, lines);
}

// The notices of the Save menu are centred on the Save button.
static void save_notice_position(int *x, int *y)
{
  Position bx = 0, by = 0;
  Dimension bw = 0, bh = 0;
  XtVaGetValues(save_button, XmNx, &bx, XmNy, &by, XmNwidth, &bw, XmNheight, &bh, nullptr);
  Position rx = 0, ry = 0;
  XtTranslateCoords(actions_panel, (Position)(bx + bw / 2), (Position)(by + bh / 2), &rx, &ry);
  *x = rx;
  *y = ry;
}

// ---- The frame ----

// The icon's words hold the leftmost pixel in the most significant bit; an X bitmap holds
// it in the least significant bit of the first byte.
static Pixmap create_icon_bitmap(Display *d)
{
  static char bits[sizeof korvindo_icon_bits];
  for (size_t k = 0; k < sizeof korvindo_icon_bits / sizeof korvindo_icon_bits[0]; k++) {
    const unsigned short word = korvindo_icon_bits[k];
    for (int half = 0; half < 2; half++) {
      const unsigned char msb_first = (unsigned char)(half == 0 ? word >> 8 : word & 0xFF);
      unsigned char lsb_first = 0;
      for (int b = 0; b < 8; b++)
        if (msb_first & (0x80 >> b)) lsb_first |= (unsigned char)(1 << b);
      bits[2 * k + half] = (char)lsb_first;
    }
  }
  return XCreateBitmapFromData(d, DefaultRootWindow(d), bits, 64, 64);
}

static void build_main_panel()
{
  panel_layout l = start_layout(main_panel_w);
  Widget label = create_label(main_panel, "input_picture_label", "Input Picture Name :");
  place_widget(l, label, FOLLOWS);
  input_picture_item = XtVaCreateManagedWidget("input_picture_item", xmTextFieldWidgetClass,
                                               main_panel, XmNcolumns, 20, XmNmaxLength, 99,
                                               XmNvalue, "", nullptr);
  XtAddCallback(input_picture_item, XmNactivateCallback, text_activated, nullptr);
  place_widget(l, input_picture_item, FOLLOWS);
  align_label(label, input_picture_item);

  sampling_mode_item = create_choice(main_panel, l, NEW_ROW, "sampling_mode_item",
                                     "Sampling Mode :",
                                     {"Calculations Only", "Samples Only", "Voronoi Diagram"}, 1,
                                     Change_Sampling_Mode_Proc);
  grid_alignment_item = create_choice(main_panel, l, FOLLOWS, "grid_alignment_item",
                                      "Grid Alignment Mode :", {"Off", "On"}, GA_MODE ? 1 : 0,
                                      Change_Grid_Alignment_Proc);
  samples_num_slider = create_slider(main_panel, l, NEW_ROW, "samples_num_slider",
                                     "Number Of Samples :", 5, MAX_SAMPLE_POINTS - SAMPLE_CAPACITY_MARGIN, 5,
                                     Change_Samples_Number_Proc);
  ewm_item = create_choice(main_panel, l, FOLLOWS, "ewm_item",
                           "Equal Weight Nodes retrieving Method :",
                           {"FIFO", "LIFO", "RANDOM", "X/Y"}, EQUAL_WEIGHT_METHOD - 1,
                           Change_EQM_Proc);
  adaption_method_item = create_choice(
      main_panel, l, FOLLOWS, "adaption_method_item", "Adaption Method :",
      {"None", "By Variance Estimation", "By Deriative Estimation", "By Gray Level Estimation"},
      ADAPTION_METHOD, Change_Adaption_Method_Proc);
  const std::initializer_list<const char *> methods = {
      "Mean",           "Distance Weighted Mean", "Contonouse Weighted Mean",
      "H3 Weighted Mean", "Back Diffusion",       "Median",
      "Weighted Median", "Directional Weighted Mean", "MSE Plane"};
  prediction_method_item = create_choice(main_panel, l, FOLLOWS, "prediction_method_item",
                                         "Gray Level Prediction Method :", methods,
                                         PREDICTION_METHOD - 1, Change_Prediction_Method_Proc);
  restoration_method_item = create_choice(main_panel, l, FOLLOWS, "restoration_method_item",
                                          "Restoration Method :", methods,
                                          RESTORATION_METHOD - 1,
                                          Change_Restoration_Method_Proc);
  ipnum_slider = create_slider(main_panel, l, NEW_ROW, "ipnum_slider", "IPNUM :", 1, IPNUM_MAX, IPNUM,
                               Change_Ipnum_Proc);
  fidelity_item = create_choice(main_panel, l, FOLLOWS, "fidelity_item", "Fidelity Criteria:",
                                {"MSE", "RMS", "MED", "SNR"}, FIDELITY_CRITERIA - 1,
                                Change_Fidelity_Proc);
}

static void build_application_panel()
{
  panel_layout l = start_layout(application_panel_w);
  applications_msg_item = create_label(application_panel, "applications_msg_item",
                                       "Applications :");
  place_widget(l, applications_msg_item, FOLLOWS);
  restore_button = create_button(application_panel, l, NEW_COLUMN, -1, "restore_button",
                                 "Restore", Restore_Proc);
  halftone_menu = create_menu(application_panel, "halftone_menu", "Choose Method :",
                              {"1) Voronoi Halftone", "2) Dithered Halftone"},
                              &halftone_menu_binding, Half_Tone_Menu_Proc);
  appl_half_tone_button = create_menu_button(application_panel, l, NEW_COLUMN, -1,
                                             "appl_half_tone_button", "Half Toning",
                                             halftone_menu);
  align_label(applications_msg_item, restore_button);
}

static void build_actions_panel()
{
  panel_layout l = start_layout(actions_panel_w);
  picture_button = create_button(actions_panel, l, FOLLOWS, -1, "picture_button", "picture",
                                 Picture_Proc);
  digitize_button = create_button(actions_panel, l, NEW_ROW, -2, "digitize_button", "Digitize",
                                  Digitize_Proc);
  samples_button = create_button(actions_panel, l, FOLLOWS, -1, "samples_button", "Samples",
                                 Samples_Proc);
  voronoi_button = create_button(actions_panel, l, FOLLOWS, -1, "voronoi_button", "Voronoi",
                                 Voronoi_Proc);
  delaunay_button = create_button(actions_panel, l, FOLLOWS, -1, "delaunay_button", "Delaunay",
                                  Delaunay_Proc);
  save_menu = create_menu(actions_panel, "save_menu", "Choose item to save :",
                          {"1) Restored Picture", "2) Digitization DataBase ",
                           "3) Samples Picture", "4) Diagram Picture", "5) Transmited File",
                           "6) Samples List ", "7) Pixels List "},
                          &save_menu_binding, Save_Menu_Proc);
  save_button = create_menu_button(actions_panel, l, NEW_ROW, -1, "save_button", "Save",
                                   save_menu);
  load_button = create_button(actions_panel, l, NEW_ROW, -1, "load_button", "Load Dgtz",
                              Load_Proc);
}

static void build_debug_panel()
{
  panel_layout l = start_layout(debug_panel_w);
  diff_button = create_button(debug_panel, l, FOLLOWS, -1, "diff_button", "Error Picture",
                              Diff_Proc);
  mark_error_button = create_button(debug_panel, l, NEW_ROW, -1, "mark_error_button",
                                    "Mark Error", Mark_Error_Proc);
  mark_samples_error_button = create_button(debug_panel, l, FOLLOWS, -1,
                                            "mark_samples_error_button", "Samples Error",
                                            Mark_Samples_Error_Proc);
  error_threshold_slider = create_slider(debug_panel, l, NEW_ROW, "error_threshold_slider",
                                         "Threshold:", 1, 255, 10, Change_Error_Thrashold_Proc);
  error_histogram_button = create_button(debug_panel, l, NEW_ROW, -1, "error_histogram_button",
                                         "Error Histogram", Error_Histogram_Proc);
  samples_error_histogram_button = create_button(
      debug_panel, l, NEW_ROW, -1, "samples_error_histogram_button", "Samples Error Histogram",
      Samples_Error_Histogram_Proc);
  prediction_error_histogram_button = create_button(
      debug_panel, l, NEW_ROW, -1, "prediction_error_histogram_button",
      "Prediction Error Histogram", Prediction_Error_Histogram_Proc);
}

// The footers stand in the free strip at the frame's lower right corner.
static void build_footers(Widget background)
{
  const int footer_y = korvindo_initial_h - 22;
  Widget left = create_label(background, "frame_left_footer", frame_left_footer);
  XtVaSetValues(left, XmNx, canvases_x_origin + 286, XmNy, footer_y, nullptr);
  Widget right = create_label(background, "frame_right_footer", frame_right_footer);
  int w = 0, h = 0;
  widget_size(right, &w, &h);
  XtVaSetValues(right, XmNx, korvindo_initial_w - 8 - w, XmNy, footer_y, nullptr);
}

// Starts the toolkit and opens the display named by DISPLAY. A display that cannot be opened
// ends the start-up as its other failures do, with one line that names it and status -1,
// before the toolkit's own handling would end the process with a message of its own.
static Display *open_display(int *toolkit_argc, char **argv)
{
  static String fallback_resources[] = {const_cast<char *>("*highlightThickness: 1"), nullptr};
  XtToolkitInitialize();
  app_context = XtCreateApplicationContext();
  XtAppSetFallbackResources(app_context, fallback_resources);
  Display *connection = XtOpenDisplay(app_context, nullptr, nullptr, "Korvindo", nullptr, 0,
                                      toolkit_argc, argv);
  if (connection != nullptr) return connection;
  const char *name = XDisplayName(nullptr);
  if (name == nullptr || name[0] == '\0')
    std::printf("Display initialization problems ... DISPLAY is not set ... exiting\n");
  else
    std::printf("Display initialization problems ... cannot open display '%s' ... exiting\n",
                name);
  std::exit(-1);
}

// Builds the whole interface and fills the display handles of the drawing layer. Every word
// of the command line has been accepted by the parameter parser already, so the toolkit is
// handed the program's name alone.
void Init_Mmi(int *argc, char **argv)
{
  (void)argc;
  std::printf("\nbuilding MMI ....\n");
  main_panel_w = canvases_x_origin - 20;
  main_panel_h = canvases_y_origin - 20;

  int toolkit_argc = 1;
  Display *connection = open_display(&toolkit_argc, argv);
  base_frame = XtVaAppCreateShell(
      nullptr, "Korvindo", applicationShellWidgetClass, connection, XmNargc, (XtArgVal)toolkit_argc,
      XmNargv, argv, XmNtitle, "Korvindo - The Korvindo Utility", XmNiconName,
      "Korvindo", XmNx, 100, XmNy, 100, XmNwidth, korvindo_initial_w, XmNheight,
      korvindo_initial_h, XmNminWidth, korvindo_initial_w, XmNmaxWidth, korvindo_initial_w,
      XmNminHeight, korvindo_initial_h, XmNmaxHeight, korvindo_initial_h, XmNmwmDecorations,
      MWM_DECOR_BORDER | MWM_DECOR_TITLE | MWM_DECOR_MENU | MWM_DECOR_MINIMIZE,
      XmNmwmFunctions, MWM_FUNC_MOVE | MWM_FUNC_MINIMIZE | MWM_FUNC_CLOSE, nullptr);

  // Closing the frame from the window manager asks as Quit does.
  XtVaSetValues(base_frame, XmNdeleteResponse, XmDO_NOTHING, nullptr);
  XmAddWMProtocolCallback(base_frame, XmInternAtom(XtDisplay(base_frame),
                                                   const_cast<char *>("WM_DELETE_WINDOW"), False),
                          frame_closed, nullptr);

  korvindo_icon_image = create_icon_bitmap(XtDisplay(base_frame));
  korvindo_icon = korvindo_icon_image;
  XtVaSetValues(base_frame, XmNiconPixmap, korvindo_icon, nullptr);

  display = XtDisplay(base_frame);
  screen_num = DefaultScreen(display);
  display_depth = DefaultDepth(display, screen_num);
  busy_cursor = XCreateFontCursor(display, XC_watch);

  Widget background = create_panel(base_frame, "background_panel", 0, 0, korvindo_initial_w,
                                   korvindo_initial_h);
  picture_canvas = create_canvas(background, "picture_canvas", canvases_x_origin, 80,
                                 WIND_PICTURE);
  XtAddEventHandler(picture_canvas, ButtonPressMask | ButtonReleaseMask, False,
                    picture_window_event, nullptr);
  samples_canvas = create_canvas(background, "samples_canvas", canvases_x_origin,
                                 canvases_y_origin, WIND_SAMPLES);
  restore_canvas = create_canvas(background, "restore_canvas", 140, canvases_y_origin,
                                 WIND_RESTORE);
  debug_canvas = create_canvas(background, "debug_canvas", canvases_x_origin + 286, 80,
                               WIND_DEBUG);

  main_panel = create_panel(background, "main_panel", 10, 10, main_panel_w, main_panel_h);
  actions_panel = create_panel(background, "actions_panel", 10, canvases_y_origin,
                               actions_panel_w, actions_panel_h);
  application_panel = create_panel(background, "application_panel", 140,
                                   korvindo_initial_h - application_panel_h,
                                   application_panel_w, application_panel_h);
  debug_panel = create_panel(background, "debug_panel", canvases_x_origin + 286,
                             canvases_y_origin, debug_panel_w, debug_panel_h);
  quit_panel = create_panel(background, "quit_panel", 10,
                            korvindo_initial_h - application_panel_h - 5, 125,
                            application_panel_h);

  build_main_panel();
  build_application_panel();
  build_actions_panel();
  build_debug_panel();
  panel_layout quit_layout = start_layout(125);
  quit_button = create_button(quit_panel, quit_layout, FOLLOWS, -1, "quit_button", "Quit",
                              Quit_Proc);
  build_footers(background);

  XtRealizeWidget(base_frame);
  picture_window = XtWindow(picture_canvas);
  samples_window = XtWindow(samples_canvas);
  restore_window = XtWindow(restore_canvas);
  debug_window = XtWindow(debug_canvas);
  WIND[WIND_PICTURE] = picture_window;
  WIND[WIND_SAMPLES] = samples_window;
  WIND[WIND_RESTORE] = restore_window;
  WIND[WIND_DEBUG] = debug_window;
  for (int win = 0; win < WIND_COUNT; win++) retain_canvas(win);
}

// Runs the toolkit's main loop until Quit has destroyed the frame. After every event the
// server is made to finish the action's drawing, then standard output is flushed: when an
// action's last line appears, its windows already show what it drew.
void Activate_Mmi()
{
  std::printf("MMI ACTIVATED...\n");
  std::fflush(stdout);
  mmi_running = true;
  while (mmi_running) {
    XEvent event;
    XtAppNextEvent(app_context, &event);
    XtDispatchEvent(&event);
    XSync(display, False);
    std::fflush(stdout);
  }
  XFlush(display);
}

// The busy frame shows a watch cursor; the display is flushed so that it shows at once.
void Set_Frame_Busy_State(int state)
{
  if (state)
    XDefineCursor(display, XtWindow(base_frame), busy_cursor);
  else
    XUndefineCursor(display, XtWindow(base_frame));
  XFlush(display);
}

void Set_Rect(Rect *rect, int x, int y, int w, int h)
{
  if (x != -1) rect->r_left = (short)x;
  if (y != -1) rect->r_top = (short)y;
  if (w != -1) rect->r_width = (short)w;
  if (h != -1) rect->r_height = (short)h;
}

void Change_Frame_Geometry(int x, int y, int w, int h)
{
  Position fx = 0, fy = 0;
  Dimension fw = 0, fh = 0;
  XtVaGetValues(base_frame, XmNx, &fx, XmNy, &fy, XmNwidth, &fw, XmNheight, &fh, nullptr);
  Rect rect = {(short)fx, (short)fy, (short)fw, (short)fh};
  Set_Rect(&rect, x, y, w, h);
  XtVaSetValues(base_frame, XmNx, rect.r_left, XmNy, rect.r_top, XmNwidth, rect.r_width,
                XmNheight, rect.r_height, nullptr);
}

// ---- Interface actions ----

// Runs one drawing of an action with the frame marked busy.
static void busy_display(void (*display_proc)())
{
  Set_Frame_Busy_State(TRUE);
  display_proc();
  Set_Frame_Busy_State(FALSE);
}

void Picture_Proc(Widget, XEvent *)
{
  busy_display([] {
    Clear_Window(WIND_PICTURE);
    Draw_Picture(WIND_PICTURE);
  });
}

// The slider counts the four picture corners, which every digitization starts with. A failed
// run has printed its own lines; the compaction line follows all the same.
void Digitize_Proc(Widget, XEvent *)
{
  Set_Frame_Busy_State(TRUE);
  Clear_Window(WIND_SAMPLES);
  if (digitization_driver != nullptr) digitization_driver(sampling_mode, samples_number - 4);
  Set_Frame_Busy_State(FALSE);
  std::printf("Compaction Rate (bpp) : %1.8lf\n", Calculate_Compaction());
  Update_Display();
}

void Samples_Proc(Widget, XEvent *)
{
  Clear_Window(WIND_SAMPLES);
  Draw_All_Sample_Points();
}

void Voronoi_Proc(Widget, XEvent *)
{
  Clear_Window(WIND_SAMPLES);
  Draw_Voronoi();
}

void Delaunay_Proc(Widget, XEvent *)
{
  Clear_Window(WIND_SAMPLES);
  Draw_Delaunay_Triangulation(WIND_SAMPLES, 0.0, 1, 1);
}

// The fidelity line follows every restoration, successful or not.
void Restore_Proc(Widget, XEvent *)
{
  Set_Frame_Busy_State(TRUE);
  Clear_Window(WIND_RESTORE);
  if (Restore_Picture() != VOR_OK) {
    std::printf("Error in restoration...\n");
    std::printf("MESSAGE - '%s'\n", Last_Vor_Errmsg());
  }
  Set_Frame_Busy_State(FALSE);
  Set_Fidelity();
}

void Diff_Proc(Widget, XEvent *) { busy_display(Draw_Diff_Picture); }

void Mark_Error_Proc(Widget, XEvent *)
{
  busy_display([] { Draw_Error(error_threshold_value); });
}

void Mark_Samples_Error_Proc(Widget, XEvent *)
{
  busy_display([] { Draw_Samples_Error(error_threshold_value); });
}

void Error_Histogram_Proc(Widget, XEvent *) { busy_display(Draw_Error_Histogram); }

void Samples_Error_Histogram_Proc(Widget, XEvent *)
{
  busy_display(Draw_Samples_Error_Histogram);
}

void Prediction_Error_Histogram_Proc(Widget, XEvent *)
{
  busy_display(Draw_Prediction_Error_Histogram);
}

// Ends the engine before the frame goes, so no action can run after it.
void Quit_Proc(Widget, XEvent *event)
{
  int x, y;
  event_position(quit_panel, event, &x, &y);
  if (confirm_notice(quit_panel, x, y, "Quit", {"Do you really want to quit ?"}) ==
      NOTICE_CANCEL)
    return;
  End_Voronoi();
  XtDestroyWidget(base_frame);
  mmi_running = false;
}

void Change_Sampling_Mode_Proc(Widget, int value, XEvent *)
{
  sampling_mode = (value >= MODE_CALCULATIONS_ONLY && value <= MODE_VORONOI_DIAGRAM)
                      ? value
                      : MODE_SAMPLES_ONLY;
}

void Change_Grid_Alignment_Proc(Widget, int value, XEvent *) { GA_MODE = value == 1 ? TRUE : FALSE; }

void Change_Samples_Number_Proc(Widget, int value, XEvent *) { samples_number = value; }

void Change_EQM_Proc(Widget, int value, XEvent *) { EQUAL_WEIGHT_METHOD = value + 1; }

void Change_Adaption_Method_Proc(Widget, int value, XEvent *)
{
  ADAPTION_METHOD = (value >= 0 && value <= 3) ? value : 0;
}

void Change_Prediction_Method_Proc(Widget, int value, XEvent *) { PREDICTION_METHOD = value + 1; }

void Change_Restoration_Method_Proc(Widget, int value, XEvent *)
{
  RESTORATION_METHOD = value + 1;
}

void Change_Ipnum_Proc(Widget, int value, XEvent *) { IPNUM = value; }

// A new criterion reprints the fidelity of the current restoration.
void Change_Fidelity_Proc(Widget, int value, XEvent *)
{
  FIDELITY_CRITERIA = (value >= 0 && value <= 3) ? value + 1 : 1;
  Set_Fidelity();
}

void Change_Error_Thrashold_Proc(Widget, int value, XEvent *) { error_threshold_value = value; }

// The field's text as a string of the system's own.
static std::string text_field_value(Widget item)
{
  char *value = XmTextFieldGetString(item);
  std::string text = value != nullptr ? value : "";
  XtFree(value);
  return text;
}

// With the frame busy, loads INPUT_PICTURE, shows it in window 0 (not cleared first) and
// gives the samples their greys; a failed load changes nothing and hands back its message.
static bool load_named_picture(const char **message)
{
  Set_Frame_Busy_State(TRUE);
  const bool loaded = Load_Picture(INPUT_PICTURE, message);
  if (loaded) {
    Draw_Picture(WIND_PICTURE);
    Update_Grays();
  }
  Set_Frame_Busy_State(FALSE);
  return loaded;
}

// Loads the named picture; a name that fails leaves the field and the picture name as they
// were, after a notice that shows the failed name.
Panel_setting Change_Input_Picture_Proc(Widget item, XEvent *event)
{
  const std::string value = text_field_value(item);
  if (value == INPUT_PICTURE) return PANEL_NONE;
  char old_name[PARAM_STRING_SIZE];
  std::snprintf(old_name, sizeof old_name, "%s", INPUT_PICTURE);
  std::snprintf(INPUT_PICTURE, PARAM_STRING_SIZE, "%s", value.c_str());
  std::printf("input picture name is '%s'\n", INPUT_PICTURE);

  const char *message = "";
  if (load_named_picture(&message)) return PANEL_NEXT;
  char quoted[PARAM_STRING_SIZE + 2];
  std::snprintf(quoted, sizeof quoted, "'%s'", INPUT_PICTURE);
  int x, y;
  event_position(main_panel, event, &x, &y);
  error_notice(main_panel, x, y, {"Problems with the requested picture file :", quoted, message});
  XmTextFieldSetString(item, old_name);
  std::snprintf(INPUT_PICTURE, PARAM_STRING_SIZE, "%s", old_name);
  return PANEL_NONE;
}

// Only the picture window's first event acts: it loads the named picture, if a name has been
// entered by then, without a notice on failure.
void Main_Win_Event_Handler(Widget, XEvent *)
{
  static boolean big_bang = TRUE;
  if (big_bang == FALSE) return;
  std::fprintf(stderr, "Big bang\n");
  big_bang = FALSE;
  if (INPUT_PICTURE[0] == '\0') return;
  std::fprintf(stderr, "XXXXXXXXXX\n");
  XmTextFieldSetString(input_picture_item, INPUT_PICTURE);
  std::fprintf(stderr, "XXXXXXXXXX\n");
  const char *message = "";
  load_named_picture(&message);
  std::fprintf(stderr, "Image %s loaded\n", INPUT_PICTURE);
}

// ---- Saving and loading ----

// TRUE when a file of that name can be opened for reading; asked without opening it, which
// would wait for a writer on a named pipe.
static bool file_exists(const char *name)
{
  return access(name, R_OK) == 0;
}

// An existing file is replaced only after a second confirmation; TRUE to go on.
static bool overwrite_confirmed(int x, int y, const char *name)
{
  return !file_exists(name) ||
         confirm_notice(actions_panel, x, y, "Save",
                        {"Target file with name", name, "EXISTS !!!",
                         "Do you really want to save ?"}) != NOTICE_CANCEL;
}

// A command menu's choice, with the frame busy: prints the chosen item's string and runs
// `action` with the item's leading digit.
static void run_menu_item(Widget menu_item, void (*action)(int))
{
  Set_Frame_Busy_State(TRUE);
  char item_string[100];
  std::snprintf(item_string, sizeof item_string, "%s", menu_item_string(menu_item));
  std::printf("Selected %s\n", item_string);
  action(item_string[0] - '0');
  Set_Frame_Busy_State(FALSE);
}

void Save_Menu_Proc(Widget, Widget menu_item)
{
  run_menu_item(menu_item, Save_Proc);
}

// A composed name that did not fit arrives empty: the save is refused at once, with the line
// of file_name_fits and the failure notice `lines`.
static bool save_name_refused(const char *name, std::initializer_list<const char *> lines)
{
  if (file_name_fits(name)) return false;
  int x, y;
  save_notice_position(&x, &y);
  error_notice(actions_panel, x, y, lines);
  return true;
}

// The database and the lists are written without asking; a name refused or a file that could
// not be written shows the failure notice.
static void save_unasked(const char *name, int (*save)(const char *))
{
  if (save_name_refused(name, {"Saving failed !!!"}) || save(name) != 0) return;
  int x, y;
  save_notice_position(&x, &y);
  error_notice(actions_panel, x, y, {"Saving failed !!!"});
}

// Redraws the samples window with `draw` and reads it back into diagram_picture; when the
// window cannot be read, the buffer keeps what it held and is saved so.
static void redraw_and_read_back(void (*draw)())
{
  Clear_Window(WIND_SAMPLES);
  draw();
  copy_BW_window_to_picture_buffer(WIND_SAMPLES, diagram_picture);
}

// Every name follows the field's text and the settings at the moment of the request.
void Save_Proc(int what)
{
  const std::string field = text_field_value(input_picture_item);
  char output_pic[FILE_NAME_SIZE], diagram_pic[FILE_NAME_SIZE], samples_pic[FILE_NAME_SIZE],
      samples_list[FILE_NAME_SIZE], pixels_list[FILE_NAME_SIZE], coded_format[FILE_NAME_SIZE],
      db_name[FILE_NAME_SIZE];
  Create_File_Names(field.c_str(), output_pic, diagram_pic, samples_pic, samples_list,
                    pixels_list, coded_format, db_name, nullptr);
  switch (what) {
    case SAVE_ITEM_RESTORED_PICTURE:
      Activate_Save("Saving restored picture under the", output_pic, restored_picture);
      break;
    case SAVE_ITEM_DATABASE:
      save_unasked(db_name, Save_DB);
      break;
    case SAVE_ITEM_SAMPLES_PICTURE:
      redraw_and_read_back(Draw_All_Sample_Points);
      Activate_Save("Saving samples image under the", samples_pic, diagram_picture);
      break;
    case SAVE_ITEM_DIAGRAM_PICTURE:
      redraw_and_read_back(Draw_Voronoi);
      Activate_Save("Saving diagram image under the", diagram_pic, diagram_picture);
      break;
    case SAVE_ITEM_TRANSFER_FILE:
      Save_Coded_Image(coded_format, TRUE);
      break;
    case SAVE_ITEM_SAMPLES_LIST:
      save_unasked(samples_list, Save_Samples_List);
      break;
    case SAVE_ITEM_PIXELS_LIST:
      save_unasked(pixels_list, Save_Pixels_List);
      break;
    default:
      break;
  }
}

// A name too long for the naming rules is refused like a file that cannot be written.
void Activate_Save(const char *verify_msg, const char *pic_name, double *pic_addr)
{
  if (save_name_refused(pic_name, {"Saving failed !!!", savemsg1})) return;
  int x, y;
  save_notice_position(&x, &y);
  if (verify_msg[0] != '\0' &&
      confirm_notice(actions_panel, x, y, "Save", {verify_msg, "file name :", pic_name}) ==
          NOTICE_CANCEL)
    return;
  if (!overwrite_confirmed(x, y, pic_name)) return;
  const char *message = savemsg1;
  if (!Save_Picture(pic_name, pic_addr, &message))
    error_notice(actions_panel, x, y, {"Saving failed !!!", message});
}

// Notices need the display, so outside the interactive mode the file is written unasked.
void Save_Coded_Image(const char *file, boolean verify)
{
  int x = 0, y = 0;
  if (INTERACTIVE_MODE) save_notice_position(&x, &y);
  if (INTERACTIVE_MODE && save_name_refused(file, {"Saving failed !!!"})) return;
  if (verify && INTERACTIVE_MODE &&
      confirm_notice(actions_panel, x, y, "Save",
                     {"Saving restored image in a 'predictive code' in file  :", file}) ==
          NOTICE_CANCEL)
    return;
  if (INTERACTIVE_MODE && !overwrite_confirmed(x, y, file)) return;
  if (!Save_Transfer_File(file) && INTERACTIVE_MODE)
    error_notice(actions_panel, x, y, {"Saving failed !!!"});
}

// The slider is set without its notify procedure: the next Digitize still uses the count
// chosen last on it.
void Load_Proc(Widget, XEvent *event)
{
  Set_Frame_Busy_State(TRUE);
  const std::string field = text_field_value(input_picture_item);
  char db_name[FILE_NAME_SIZE];
  Create_File_Names(field.c_str(), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, db_name,
                    nullptr);
  const int loaded = Load_DB(db_name);  // a name that did not fit is refused there
  if (loaded == 0) {
    int x, y;
    event_position(actions_panel, event, &x, &y);
    error_notice(actions_panel, x, y,
                 {"Cant find appropriate DB file :", db_name, "Loading DataBase Failed !!!"});
  } else {
    Clear_Window(WIND_SAMPLES);
    Draw_All_Sample_Points();
    show_slider_value(samples_num_slider, loaded - 5);
  }
  Set_Frame_Busy_State(FALSE);
}

// ---- Halftoning ----

// Consecutive samples that share one threshold in the Voronoi halftone.
static const int group_size = 257;
// Side of the window that the dithered halftone covers.
static const int DITHER_AREA = 256;

static const char *const THRESHOLD_MATRIX_FILE = "korvindo.dither_threshold_matrix";

void Half_Tone_Menu_Proc(Widget, Widget menu_item)
{
  std::printf("in Half_Tone_Menu_Proc\n");
  run_menu_item(menu_item, Half_Tone_Appl_Proc);
}

// One dot per sample, corners included, for as many samples as the slider counts: white when
// the sample's grey level reaches its group's threshold, which rises by one every
// group_size samples.
static void voronoi_halftone()
{
  Clear_Window(WIND_RESTORE);
  int last_sample = 0, last_node = 0;
  Vor_DB_Details(&last_sample, &last_node);
  for (int i = FIRST_INNER_SP; i <= samples_number + 4 && i <= last_sample; i++) {
    const int gray_group = 1 + (i - FIRST_INNER_SP) / group_size;
    const double gray_level = std::trunc(SP[i].gray * 255.0);
    Dot(WIND_RESTORE, SP[i].x, SP[i].y, gray_level >= gray_group ? 1.0 : 0.0, 1);
  }
  Update_Display();
  std::printf("voronoi HT finished\n");
}

// Ordered dither of the input picture against the threshold matrix, block by block.
static void dithered_halftone()
{
  static int mat[THRESHOLD_MATRIX_SIZE][THRESHOLD_MATRIX_SIZE];
  Clear_Window(WIND_DEBUG);
  int size = 0, gray_max = 0;
  Load_Threshold_Matrix(&size, &gray_max, mat);
  std::printf("Threshold matrix loaded. matrix size is %d\n", size);
  const int blocks_num = DITHER_AREA / size;
  for (int yblock = 0; yblock < blocks_num; yblock++)
    for (int xblock = 0; xblock < blocks_num; xblock++)
      for (int bx = 0; bx < size; bx++)
        for (int by = 0; by < size; by++) {
          const int column = xblock * size + bx, row = yblock * size + by;
          const double value =
              std::trunc(Get_Pixel_Gray_Level(the_picture, column, row) * gray_max);
          Pixel(WIND_DEBUG, column, row, value < mat[by][bx] ? 0.0 : 1.0);
        }
  Update_Display();
  std::printf("ordered dither HT finished\n");
}

void Half_Tone_Appl_Proc(int what)
{
  std::printf("Halftone started\n");
  if (what == HALFTONE_VORONOI)
    voronoi_halftone();
  else if (what == HALFTONE_DITHERED)
    dithered_halftone();
}

static void default_threshold_matrix(int *size, int *gray_max,
                                     int mat[THRESHOLD_MATRIX_SIZE][THRESHOLD_MATRIX_SIZE])
{
  *size = 8;
  *gray_max = 255;
  for (int i = 0; i < THRESHOLD_MATRIX_SIZE; i++)
    for (int j = 0; j < THRESHOLD_MATRIX_SIZE; j++) mat[i][j] = 128;
}

// Reads the whole matrix into locals first: a file that is no regular file, that announces a
// size outside 1 to 16 or a grey maximum below 1, that holds a number beyond an int or fewer
// thresholds than it announces changes nothing and gives the default matrix.
void Load_Threshold_Matrix(int *size, int *gray_max,
                           int mat[THRESHOLD_MATRIX_SIZE][THRESHOLD_MATRIX_SIZE])
{
  bool not_regular = false;
  file_ptr f = open_regular_file(THRESHOLD_MATRIX_FILE, &not_regular);
  if (!f && !not_regular) {
    std::printf("Setting default values\n");
    default_threshold_matrix(size, gray_max, mat);
    return;
  }
  int file_size = 0, file_max = 0;
  int values[THRESHOLD_MATRIX_SIZE][THRESHOLD_MATRIX_SIZE] = {};
  bool valid = f && scan_int(f.get(), &file_size) && scan_int(f.get(), &file_max) &&
               file_size >= 1 && file_size <= THRESHOLD_MATRIX_SIZE && file_max >= 1;
  for (int i = 0; valid && i < file_size; i++)
    for (int j = 0; valid && j < file_size; j++)
      valid = scan_int(f.get(), &values[i][j]);
  if (!valid) {
    std::printf("Threshold matrix file is not valid - default values are used\n");
    default_threshold_matrix(size, gray_max, mat);
    return;
  }
  std::printf("Size is %d\n", file_size);
  *size = file_size;
  *gray_max = file_max;
  for (int i = 0; i < file_size; i++) {
    for (int j = 0; j < file_size; j++) {
      mat[i][j] = values[i][j];
      std::printf("%d ", mat[i][j]);
    }
    std::printf("\n");
  }
}
