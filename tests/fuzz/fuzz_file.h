// What the harnesses share: a folder of their own on /dev/shm for the input file, standard
// output discarded, and the engine's batch screen with its picture buffers.
#ifndef KORVINDO_FUZZ_FILE_H
#define KORVINDO_FUZZ_FILE_H

#include <cstddef>
#include <cstdint>
#include <string>

// Makes the folder (removed at exit), sends standard output to /dev/null and gives the engine
// a batch screen of w by h pixels with its picture buffers. Called once, before the first
// input. The working directory stays, so that the fuzzer's own paths keep their meaning.
void start_fuzzing(int w, int h);

// Writes the input as the file `name` of the folder and returns its path.
std::string write_input(const char *name, const uint8_t *data, size_t size);

// Runs `read` with the folder as the working directory, for readers of a fixed name.
void in_fuzz_folder(void (*read)());

#endif
