// The photographs of the tests: python3-skimage's CC0 pictures, converted to grey PGM pictures
// when a test sets up (none is kept with the sources).
#ifndef KORVINDO_TEST_PHOTOGRAPHS_H
#define KORVINDO_TEST_PHOTOGRAPHS_H

#include <string>

// Writes python3-skimage's photograph `name` ("camera", "coins", "moon", ...) in grey as the
// P5 picture `path`, keeping every `step`-th row and column from the first and raising every
// grey below `lowest` to it. "" when the picture is written, else why not, from the name on.
std::string write_photograph(const std::string &name, const std::string &path, int lowest = 0,
                             int step = 1);

#endif
