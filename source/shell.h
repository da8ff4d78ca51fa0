#ifndef KORVINDO_SHELL_H
#define KORVINDO_SHELL_H

#include <string>

// The shell's operations that the engine calls upward, its only calls into the shell besides
// the initial-point generator: the output file names (Create_File_Names) and the progress
// report (Set_Monitor); and the fidelity report, which the shell's Restore prints.

// Fills each non-null slot with its output file name, composed from the picture name, the
// output directory and the current settings. A name that would not fit in FILE_NAME_SIZE - 1
// characters (output.h) is never cut: its slot receives the empty string, which the opener
// refuses.
void Create_File_Names(const char *input_pic, char *output_pic, char *diagram_pic,
                       char *samples_pic, char *samples_list, char *pixels_list,
                       char *coded_format, char *db_name, char *stat_name);

// The slots of Create_File_Names, in the order of its arguments.
enum File_Name_Slot {
  NAME_RESTORED_PICTURE,
  NAME_DIAGRAM_PICTURE,
  NAME_SAMPLES_PICTURE,
  NAME_SAMPLES_LIST,
  NAME_PIXELS_LIST,
  NAME_TRANSFER_FILE,
  NAME_DATABASE,
  NAME_STATISTICS
};

// The name that Create_File_Names gives the slot, whatever its length.
std::string composed_file_name(const char *input_pic, File_Name_Slot slot);

// Prints the progress of a sampling run as a percentage and flushes the display.
void Set_Monitor(int value);

// Prints the fidelity of the restored picture under the current criterion.
void Set_Fidelity();

#endif
