// The photographs of the tests: python3-skimage's CC0 pictures, converted to grey PGM pictures
// when a test sets up (none is kept with the sources).
#ifndef KORVINDO_TEST_PHOTOGRAPHS_H
#define KORVINDO_TEST_PHOTOGRAPHS_H

#include <string>
#include <vector>

// Writes python3-skimage's photographs `names` ("camera", "coins", "moon", ...) in grey as the
// P5 pictures NAME.pgm in directory `dir`, keeping every `step`-th row and column from the
// first and raising every grey below `lowest` to it. "" when every picture is written, else
// why not.
std::string write_photographs(const std::string &dir, const std::vector<std::string> &names,
                              int lowest = 0, int step = 1);

#endif
