#ifndef KORVINDO_MMI_H
#define KORVINDO_MMI_H

#include <string>

#include "boolean.h"
#include "shell.h"

// ---------------------------------------------------------------------------------------------
// The interactive interface: one base frame with four picture windows and five panels,
// built on Motif; every object keeps the name of its place in the window program.

// Toolkit handle types, declared the way Xt and Xlib declare them so that callers need not
// see the toolkit's headers.
struct _WidgetRec;
typedef struct _WidgetRec *Widget;
union _XEvent;
typedef union _XEvent XEvent;

// What the picture-name field's notify procedure asks of the panel.
enum Panel_setting { PANEL_NONE, PANEL_NEXT };

// A frame rectangle; a field given as -1 to Set_Rect stays as it is.
struct Rect {
  short r_left, r_top, r_width, r_height;
};

// Items of the Save menu and of the Half Toning menu, by their leading digit.
#define SAVE_ITEM_RESTORED_PICTURE 1
#define SAVE_ITEM_DATABASE 2
#define SAVE_ITEM_SAMPLES_PICTURE 3
#define SAVE_ITEM_DIAGRAM_PICTURE 4
#define SAVE_ITEM_TRANSFER_FILE 5
#define SAVE_ITEM_SAMPLES_LIST 6
#define SAVE_ITEM_PIXELS_LIST 7
#define HALFTONE_VORONOI 1
#define HALFTONE_DITHERED 2

// Size of the dither threshold matrix.
#define THRESHOLD_MATRIX_SIZE 16

// ---- Handles, set by Init_Mmi ----
extern Widget base_frame;
extern unsigned long korvindo_icon_image;  // the icon's bitmap
extern unsigned long korvindo_icon;        // the bitmap the frame shows as its icon
extern Widget picture_canvas, samples_canvas, restore_canvas, debug_canvas;
extern unsigned long picture_window, samples_window, restore_window, debug_window;
extern Widget main_panel, actions_panel, application_panel, debug_panel, quit_panel;
extern Widget input_picture_item, sampling_mode_item, grid_alignment_item, samples_num_slider,
    ewm_item, adaption_method_item, prediction_method_item, restoration_method_item, ipnum_slider,
    fidelity_item;
extern Widget applications_msg_item, restore_button, appl_half_tone_button, halftone_menu;
extern Widget picture_button, digitize_button, samples_button, voronoi_button, delaunay_button,
    save_button, save_menu, load_button;
extern Widget diff_button, mark_error_button, mark_samples_error_button, error_threshold_slider,
    error_histogram_button, samples_error_histogram_button, prediction_error_histogram_button;
extern Widget quit_button;

// ---- Interface state read by the callbacks ----
extern int sampling_mode;          // drawing mode of the next digitization
extern int samples_number;         // sample count of the next digitization, corners included
extern int error_threshold_value;  // threshold of the error marks

// ---- Layout, in pixels ----
extern int korvindo_initial_w, korvindo_initial_h;
extern int canvases_x_origin, canvases_y_origin;
extern int actions_panel_w, actions_panel_h;
extern int debug_panel_w, debug_panel_h;
extern int application_panel_w, application_panel_h;
extern int main_panel_w, main_panel_h;

extern char frame_left_footer[100];
extern char frame_right_footer[100];

// ---- The frame ----
void Init_Mmi(int *argc, char **argv);
void Activate_Mmi();
void Set_Frame_Busy_State(int state);
void Change_Frame_Geometry(int x, int y, int w, int h);
void Set_Rect(Rect *rect, int x, int y, int w, int h);

// ---- Interface actions (toolkit callbacks) ----
void Picture_Proc(Widget item, XEvent *event);
void Digitize_Proc(Widget item, XEvent *event);
void Samples_Proc(Widget item, XEvent *event);
void Voronoi_Proc(Widget item, XEvent *event);
void Delaunay_Proc(Widget item, XEvent *event);
void Restore_Proc(Widget item, XEvent *event);
void Diff_Proc(Widget item, XEvent *event);
void Mark_Error_Proc(Widget item, XEvent *event);
void Mark_Samples_Error_Proc(Widget item, XEvent *event);
void Error_Histogram_Proc(Widget item, XEvent *event);
void Samples_Error_Histogram_Proc(Widget item, XEvent *event);
void Prediction_Error_Histogram_Proc(Widget item, XEvent *event);
void Quit_Proc(Widget item, XEvent *event);
void Change_Sampling_Mode_Proc(Widget item, int value, XEvent *event);
void Change_Grid_Alignment_Proc(Widget item, int value, XEvent *event);
void Change_Samples_Number_Proc(Widget item, int value, XEvent *event);
void Change_EQM_Proc(Widget item, int value, XEvent *event);
void Change_Adaption_Method_Proc(Widget item, int value, XEvent *event);
void Change_Prediction_Method_Proc(Widget item, int value, XEvent *event);
void Change_Restoration_Method_Proc(Widget item, int value, XEvent *event);
void Change_Ipnum_Proc(Widget item, int value, XEvent *event);
void Change_Fidelity_Proc(Widget item, int value, XEvent *event);
void Change_Error_Thrashold_Proc(Widget item, int value, XEvent *event);
Panel_setting Change_Input_Picture_Proc(Widget item, XEvent *event);
void Main_Win_Event_Handler(Widget window, XEvent *event);

// The sampling driver that Digitize runs. It lives in the entry module, which hands it over
// before the main loop starts; the library itself never names it.
extern int (*digitization_driver)(int mode, int snum);

// ---- Saving and loading ----
void Save_Menu_Proc(Widget menu, Widget menu_item);
void Save_Proc(int what);
void Activate_Save(const char *verify_msg, const char *pic_name, double *pic_addr);
void Save_Coded_Image(const char *file, boolean verify);
void Load_Proc(Widget item, XEvent *event);

// ---- Halftoning ----
void Half_Tone_Menu_Proc(Widget menu, Widget menu_item);
void Half_Tone_Appl_Proc(int what);
void Load_Threshold_Matrix(int *size, int *gray_max,
                           int mat[THRESHOLD_MATRIX_SIZE][THRESHOLD_MATRIX_SIZE]);

// ---- The digitization driver, the initial-point generators and the batch run ----
// (defined in the entry module, main.cpp)

// Sampling approaches, the values of SAMPLING_APPROACH.
const int APPROACH_NO_INITIAL_POINT = 1;
const int APPROACH_FIXED_POINT = 2;
const int APPROACH_RANDOM_POINT = 3;
const int APPROACH_RANDOM_POINTS = 4;
const int APPROACH_DIAGONAL_POINTS = 5;
const int APPROACH_CIRCLE_POINTS = 6;
const int APPROACH_SELECTED_POINT = 7;

// One complete sampling of the loaded picture, `snum` samples beyond the start diagram, in
// drawing mode `mode`; 1 when the run succeeded, 0 after its error lines.
int Do_Digitization(int mode, int snum);

// Initial-point generators: each call writes the next world point.
void fixed_point(double *px, double *py);
void random_point(double *px, double *py);
void diagonal_point(double *px, double *py);
void circle_point(double *px, double *py);
void selected_point(double *px, double *py);

// The whole batch job; the process's exit status: 0 when it reached its end with every
// restoration made and every output written, 1 when it stopped early, when a restoration (a
// statistics row's or the final one) failed, or when an output file was not written.
int Activate_Batch(void);

#endif
