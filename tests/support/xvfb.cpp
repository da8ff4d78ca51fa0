// Xvfb started on a free display number that it reports itself, and stopped by its process id.
#include "xvfb.h"

#include "run.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <string>
#include <vector>

Xvfb::Xvfb(int depth, const std::string &screen, const std::vector<std::string> &options) {
  std::string geometry = screen + "x" + std::to_string(depth);
  // The arguments are built before the fork, so the child only duplicates and executes.
  std::vector<const char *> argv = {"Xvfb", "-displayfd", "3", "-screen", "0", geometry.c_str(),
                                    "-nolisten", "tcp", "-noreset"};
  for (const std::string &option : options) argv.push_back(option.c_str());
  argv.push_back(nullptr);
  int fds[2];
  if (pipe(fds) != 0) return;
  pid_ = fork();
  if (pid_ < 0) return;
  if (pid_ == 0) {
    close(fds[0]);
    if (fds[1] != 3) {
      dup2(fds[1], 3);
      close(fds[1]);
    }
    int devnull = open("/dev/null", O_WRONLY);
    if (devnull >= 0) {
      dup2(devnull, 1);
      dup2(devnull, 2);
    }
    execvp("Xvfb", const_cast<char *const *>(argv.data()));
    _exit(127);
  }
  close(fds[1]);
  std::string number;
  struct pollfd p = {fds[0], POLLIN, 0};
  char c;
  while (poll(&p, 1, 20000) > 0 && read(fds[0], &c, 1) == 1 && c != '\n') number += c;
  close(fds[0]);
  if (!number.empty()) display_ = ":" + number;
}

// A server that does not stop within a few seconds of SIGTERM is killed, so that a test never
// waits on it for ever.
Xvfb::~Xvfb() { stop_child(pid_); }
