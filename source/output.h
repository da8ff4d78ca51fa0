#ifndef KORVINDO_OUTPUT_H
#define KORVINDO_OUTPUT_H

#include <string>

#include "boolean.h"
#include "misc.h"

// The output files that every writer uses: the limit of their names, a checked close, and a
// file that replaces the earlier one of its name only when whole.

// Size of every file-name buffer: 255 characters and the terminator.
const int FILE_NAME_SIZE = 256;

// TRUE when `name` can be opened as it stands; an empty name (the mark of a composed name
// that did not fit) or one longer than FILE_NAME_SIZE - 1 characters prints one line and is
// refused.
boolean file_name_fits(const char *name);

// Closes an output stream; true only when every byte written to it reached the file. A write
// that failed on the way leaves the stream's error mark, and the close flushes what is left
// in the buffer, which fails on a full disk.
bool close_output(file_ptr &f);

// An output file that shows under its name only once it is whole. It is written under a
// temporary name beside the file it replaces and renamed onto it after the checked close, so
// that a save that fails, or a process killed while saving, leaves an earlier file of that
// name as it was. A temporary file not committed is removed when its owner goes, and by a stop
// signal once remove_temporaries_on_stop has run (SIGKILL leaves it). A name that is neither
// a regular file nor missing (a device) is written in place, as there is no file to keep.
struct output_file;

// Creates the file of `name` for writing: a new temporary file with the permissions that a
// new file of that name would get, or the permissions, and the owner and group as far as the
// process may give them, of the existing file it is to replace. Refused, as opening the name
// for writing would be, when the name is a directory or a file that may not be written.
bool open_output(output_file &out, const char *name);

// Closes the file (see close_output) and puts it in place under its name; false, and the
// temporary file removed, when a write, the close or the rename failed.
bool commit_output(output_file &out);

// Closes the file and removes its temporary file; the name keeps what it held.
void discard_output(output_file &out);

// Whether a new file can be made in the directory: one is created under a temporary name and
// removed again. False, with errno telling why, when none can be made.
bool directory_takes_files(const std::string &dir);

// Makes SIGTERM, SIGHUP and SIGINT remove the temporary files being written and then end the
// process by the same signal. A signal that was ignored when the process started (SIGINT and
// SIGHUP of a job in the background or under nohup) stays ignored.
void remove_temporaries_on_stop(void);

struct output_file {
  file_ptr stream;        // null while none is open
  std::string target;     // the file that the temporary file replaces
  std::string temporary;  // empty when the name is written in place
  output_file() = default;
  output_file(const output_file &) = delete;
  output_file &operator=(const output_file &) = delete;
  ~output_file() { discard_output(*this); }
};

#endif
