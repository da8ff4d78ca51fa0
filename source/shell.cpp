// The shell's operations that the engine calls upward: the output file names
// (Create_File_Names), and the progress report (Set_Monitor) with the fidelity report beside
// it. No toolkit here: the batch mode and the engine's tests use them without a display.
#include "shell.h"

#include <strings.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "bgs.h"
#include "output.h"
#include "params.h"
#include "restore.h"

// ---- Output file names ----

// The picture name's last path component without a ".pgm" ending of any case.
static std::string picture_base_name(const char *input_pic)
{
  std::string name(input_pic);
  if (name.size() > 3 && strcasecmp(name.c_str() + name.size() - 4, ".pgm") == 0)
    name.erase(name.size() - 4);
  const std::string::size_type slash = name.rfind('/');
  if (slash != std::string::npos)
    name.erase(0, slash + 1);
  return name;
}

// Writes the name into slot, or the empty string when it would exceed the buffer; a null
// slot is left alone.
static void fill_slot(char *slot, const std::string &name)
{
  if (slot == nullptr)
    return;
  if (name.size() >= static_cast<std::string::size_type>(FILE_NAME_SIZE)) {
    slot[0] = '\0';
    return;
  }
  std::memcpy(slot, name.c_str(), name.size() + 1);
}

// An empty output directory names files in the working directory, without a directory part.
std::string composed_file_name(const char *input_pic, File_Name_Slot slot)
{
  std::string semi_base_name;
  if (OUTPUT_DIRECTORY[0] != '\0')
    semi_base_name = std::string(OUTPUT_DIRECTORY) + "/";
  semi_base_name += picture_base_name(input_pic) + "_A" + std::to_string(SAMPLING_APPROACH) +
                    "_A" + std::to_string(ADAPTION_METHOD);
  const std::string full_base_name = semi_base_name + "_P" + std::to_string(PREDICTION_METHOD) +
                                     "_R" + std::to_string(RESTORATION_METHOD) + "_N" +
                                     std::to_string(IPNUM);
  switch (slot) {
  case NAME_RESTORED_PICTURE:
    return full_base_name + ".pgm";
  case NAME_DIAGRAM_PICTURE:
    return semi_base_name + "-diagram.pgm";
  case NAME_SAMPLES_PICTURE:
    return semi_base_name + "-samples.pgm";
  case NAME_SAMPLES_LIST:
    return semi_base_name + "-samples.lst";
  case NAME_PIXELS_LIST:
    return semi_base_name + "-pixels.lst";
  case NAME_TRANSFER_FILE:
    return full_base_name + "-coded.dat";
  case NAME_DATABASE:
    return semi_base_name + "_SPZ" + std::to_string(MAX_SAMPLE_POINTS - SAMPLE_CAPACITY_MARGIN) + ".dgtz";
  case NAME_STATISTICS:
    return full_base_name + ".stat";
  }
  return std::string();  // no such slot
}

void Create_File_Names(const char *input_pic, char *output_pic, char *diagram_pic,
                       char *samples_pic, char *samples_list, char *pixels_list,
                       char *coded_format, char *db_name, char *stat_name)
{
  char *const slots[] = {output_pic,   diagram_pic,  samples_pic, samples_list,
                         pixels_list,  coded_format, db_name,     stat_name};
  for (int slot = NAME_RESTORED_PICTURE; slot <= NAME_STATISTICS; slot++)
    fill_slot(slots[slot], composed_file_name(input_pic, static_cast<File_Name_Slot>(slot)));
}

// ---- Progress and result reports ----

// The carriage return lets each report overwrite the previous one on a terminal.
void Set_Monitor(int value)
{
  std::printf("Work Done is ~%d%%    \r", value);
  std::fflush(stdout);
  flush_x_request_buffer();
}

void Set_Fidelity()
{
  std::printf("Fidelity  :  %1.8lf\n", Calculate_Fidelity());
}
