#ifndef KORVINDO_PARAMS_H
#define KORVINDO_PARAMS_H

#include "boolean.h"

// The run-time parameters: built-in defaults, then the parameter file "korvindo.prm", then
// the command line. They live for the whole process and every module reads them directly.

// Size of the two string parameters, so they hold at most 255 characters.
#define PARAM_STRING_SIZE 256

// MAX_SAMPLE_POINTS, the capacity of the sample array, is the requested maximum plus this.
constexpr int SAMPLE_CAPACITY_MARGIN = 10;
// The most samples that an interpolation uses: IPNUM's largest value.
constexpr int IPNUM_MAX = 16;
// The start diagram's entries: samples 0 to 8 (entry 0, the four points outside the picture
// and its four corners) and diagram entries 0 to 14.
constexpr int START_SP_ENTRIES = 9;
constexpr int START_VD_ENTRIES = 15;

extern double INFINITE;
extern int SET_SIZE;
extern int MAX_SAMPLE_POINTS;       // requested sample maximum plus SAMPLE_CAPACITY_MARGIN
extern int SAMPLES_DELTA;
extern int MAX_VD_SIZE;
extern int UPDATE_RATE;
extern int SAMPLING_APPROACH;
extern boolean GA_MODE;
extern int ADAPTION_METHOD;
extern int INTERPULATION_METHOD;
extern int PREDICTION_METHOD;
extern int EQUAL_WEIGHT_METHOD;
extern int RESTORATION_METHOD;
extern int IPNUM;
extern int FIDELITY_CRITERIA;
extern char INPUT_PICTURE[PARAM_STRING_SIZE];
extern char OUTPUT_DIRECTORY[PARAM_STRING_SIZE];
extern boolean OUTPUT_SEQUENCE;
extern boolean OUTPUT_SUPPRESS;
extern boolean DB_STORE;
extern boolean STAT_OUTPUT;
extern int PICTURE_NUMBER;
extern int PICTURE_SIZE_X;
extern int PICTURE_SIZE_Y;
extern double PIC_MIN_X;
extern double PIC_MAX_X;
extern double PIC_MIN_Y;
extern double PIC_MAX_Y;
extern double PIC_W;
extern double PIC_H;
extern double WIN_MIN_X;
extern double WIN_MAX_X;
extern double WIN_MIN_Y;
extern double WIN_MAX_Y;
extern double ESP_DISTANCE;
extern boolean INTERACTIVE_MODE;

// Applies the parameter file "korvindo.prm" of the working directory over the current values;
// a refused file ends the process with its reason.
void Init_Parameters();

// Applies a parameter file over the current values. A missing file is silent; the result is
// the reason why the file is refused (no regular file, a word or name too long or holding a
// NUL, a value out of range), or null. A refused file keeps the values read before the fault.
const char *apply_parameter_file(const char *name);

// Applies the command-line switches behind argv[0]. TRUE when accepted, FALSE when a switch
// was refused; "-h" and a word that is no switch end the process.
boolean Parse_CLI_Parameters(int argc, char *argv[]);

// Runs every check, printing one line per failed check; TRUE when all pass.
boolean Parameters_Valid();

// The batch mode's geometry for a w by h picture, set after validation: the picture size, the
// picture and window rectangles at the origin with the picture's aspect, the longer side 1.0,
// and INFINITE 25 times the rectangle's width, or 25 times its height for a picture more than
// 25 times as tall as wide, whose nodes at infinity would otherwise lie inside the window.
void set_batch_geometry(int w, int h);

// Lists 31 parameters on standard output.
void Print_Parameters();

// Prints the list of switches on standard output.
void Print_Help_Message();

#endif
