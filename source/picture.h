#ifndef KORVINDO_PICTURE_H
#define KORVINDO_PICTURE_H

// The picture buffers, the sampled-pixel map, picture files and built-in pictures, and the
// picture displays over them.

#include "boolean.h"

// ---- Buffers: PICTURE_SIZE_X x PICTURE_SIZE_Y, pixel (i, j) at j * PICTURE_SIZE_X + i ----
extern double *the_picture;       // the input picture
extern double *restored_picture;  // the restored picture
extern double *diagram_picture;   // a picture read back from the samples window
extern char *pbuffer;             // 'y' for a sampled pixel, 'n' for one not sampled
extern int max_color;             // maximum grey value of the current picture
extern int pic_minsx, pic_maxsx;  // screen columns of the picture's left and right edges
extern int pic_minsy, pic_maxsy;  // screen rows of its lower (largest row) and upper edges

int Init_Picture();
void Free_Picture();
void Reset_PBuffer();
boolean In_Picture(double x, double y);
boolean On_Picture_Edge(double x, double y);
void Into_Picture(double *px, double *py);
int Area_Of(double x, double y);
void Clear_Picture(double *pic);
void Set_Pixel_Gray_Level(double *picture, int i, int j, double gray);
double Get_Pixel_Gray_Level(double *picture, int i, int j);
void Set_PBuffer_Pixel(int i, int j, boolean state);
boolean Get_PBuffer_Pixel(int i, int j);
int Count_Sampled_Around(int i, int j);
double Gray_Level(double x, double y);

// ---- Picture files and built-in pictures ----
extern const char *const loadmsg1;  // "File does not exists ."
extern const char *const loadmsg2;  // "File format is not supported ."
extern const char *const savemsg1;  // "File can't be open for writing."
extern const char *const savemsg2;  // "Error while writing picture to the file."

boolean Load_Picture(const char *pic_name, const char **message);
boolean Save_Picture(const char *pic_name, double *pic_addr, const char **message);
void Get_Picture_Dim(const char *pic, int *w, int *h, int *c);
// Why the last picture file that Get_Picture_Dim or Load_Picture refused cannot be used, in
// words that follow its name ("it does not exist"); empty after one that they accepted, and
// after a load that ran out of memory, which prints its own line.
const char *picture_fault();
double Demo_Picture(int pic, int i, int j);

// ---- Picture displays and window read-back (interactive mode) ----
void Draw_Picture(int win);
void Draw_Diff_Picture();
void Draw_Error(int th);
void Draw_Error_Histogram();
boolean copy_BW_window_to_picture_buffer(int win, double *pic);
void Copy_Original_To_Restored();

#endif
