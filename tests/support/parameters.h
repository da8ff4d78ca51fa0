// The run-time parameters of a test at one moment, to be put back when the test is done.
#ifndef KORVINDO_TEST_PARAMETERS_H
#define KORVINDO_TEST_PARAMETERS_H

#include <string>

// Every parameter global of params.h as it stands when the snapshot is taken; restore() puts
// them all back. A snapshot at namespace scope is taken at the start-up of the test program,
// when the parameters hold their built-in defaults (they are constant-initialized).
class ParameterSnapshot {
 public:
  ParameterSnapshot();
  void restore() const;

 private:
  std::string bytes_;
};

#endif
