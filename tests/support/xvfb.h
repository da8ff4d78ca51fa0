// An X server of the test's own.
#ifndef KORVINDO_TEST_XVFB_H
#define KORVINDO_TEST_XVFB_H

#include <string>
#include <sys/types.h>
#include <vector>

// An X server of the test's own: Xvfb on a free display number, stopped by its process id
// when the object goes. `display()` is the name to hand to XOpenDisplay or to DISPLAY=.
// `options` are handed to the server as they are (e.g. "-bs": no backing store).
class Xvfb {
 public:
  explicit Xvfb(int depth = 24, const std::string &screen = "1280x1024",
                const std::vector<std::string> &options = {});
  ~Xvfb();
  Xvfb(const Xvfb &) = delete;
  Xvfb &operator=(const Xvfb &) = delete;
  bool ok() const { return !display_.empty(); }
  const std::string &display() const { return display_; }

 private:
  pid_t pid_ = -1;
  std::string display_;
};

#endif
