// The output files: the checked close, and files that replace the earlier one of their name
// only when whole.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <filesystem>
#include <string>
#include <vector>

#include "output.h"
#include "run.h"

namespace {

TEST(Output, CloseOutputTellsWhetherEverythingWasWritten) {
  TempDir dir;
  file_ptr good(std::fopen(dir.file("out").c_str(), "w"));
  ASSERT_TRUE(good);
  std::fputs("kept\n", good.get());
  EXPECT_TRUE(close_output(good));
  EXPECT_FALSE(good);
  EXPECT_EQ(dir.read("out"), "kept\n");

  // The write fails only when the close flushes it.
  file_ptr full(std::fopen("/dev/full", "w"));
  ASSERT_TRUE(full);
  EXPECT_GE(std::fputs("lost\n", full.get()), 0);
  EXPECT_FALSE(close_output(full));

  // A write that failed on the way, though the close itself succeeds.
  file_ptr read_only(std::fopen(dir.file("out").c_str(), "r"));
  ASSERT_TRUE(read_only);
  EXPECT_EQ(std::fputc('x', read_only.get()), EOF);
  EXPECT_FALSE(close_output(read_only));

  file_ptr none;
  EXPECT_FALSE(close_output(none));
}

// The names in a directory, sorted.
std::vector<std::string> names_in(const TempDir &dir) {
  std::vector<std::string> names;
  for (const auto &e : std::filesystem::directory_iterator(dir.path()))
    names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

mode_t mode_of(const std::string &path) {
  struct stat st;
  EXPECT_EQ(stat(path.c_str(), &st), 0) << path;
  return st.st_mode & 07777;
}

// Opens an output file of that path and writes the text into it.
void start_output(output_file &out, const std::string &path, const char *text) {
  ASSERT_TRUE(open_output(out, path.c_str())) << path;
  std::fputs(text, out.stream.get());
}

// Until it is committed an output file is a temporary file beside the earlier file, which
// keeps its content; the commit puts the whole new file in its place.
TEST(Output, OutputFileReplacesTheEarlierFileOnlyWhenCommitted) {
  TempDir dir;
  dir.write("out", "earlier\n");
  output_file out;
  start_output(out, dir.file("out"), "new content\n");
  std::fflush(out.stream.get());
  EXPECT_EQ(dir.read("out"), "earlier\n");
  const std::vector<std::string> during = names_in(dir);
  ASSERT_EQ(during.size(), 2u);
  EXPECT_EQ(during[0], "out");
  EXPECT_EQ(during[1].rfind("out.tmp-", 0), 0u) << during[1];
  EXPECT_EQ(read_file(dir.file(during[1])), "new content\n");
  EXPECT_TRUE(commit_output(out));
  EXPECT_FALSE(out.stream);
  EXPECT_EQ(dir.read("out"), "new content\n");
  EXPECT_EQ(names_in(dir), std::vector<std::string>{"out"});

  // A new name, and one whose stream went out of use without a commit.
  start_output(out, dir.file("fresh"), "x");
  EXPECT_TRUE(commit_output(out));
  EXPECT_EQ(dir.read("fresh"), "x");
  {
    output_file dropped;
    start_output(dropped, dir.file("out"), "never whole");
  }
  EXPECT_EQ(dir.read("out"), "new content\n");
  EXPECT_EQ(names_in(dir), (std::vector<std::string>{"fresh", "out"}));
}

// A write that fails leaves the earlier file and no temporary file; so does a commit of a
// stream in error and a discarded file. Names that cannot be written as files fail at once.
TEST(Output, FailedOutputLeavesTheEarlierFileAndNoTemporaryFile) {
  TempDir dir;
  dir.write("out", "earlier\n");
  output_file out;
  start_output(out, dir.file("out"), "half");
  EXPECT_EQ(std::fgetc(out.stream.get()), EOF);  // a stream for writing cannot be read
  EXPECT_FALSE(commit_output(out));
  start_output(out, dir.file("out"), "half");
  discard_output(out);
  EXPECT_FALSE(out.stream);
  EXPECT_EQ(dir.read("out"), "earlier\n");
  EXPECT_EQ(names_in(dir), std::vector<std::string>{"out"});

  std::filesystem::create_directory(dir.file("folder"));
  EXPECT_FALSE(open_output(out, dir.file("folder").c_str()));
  EXPECT_FALSE(open_output(out, dir.file("no/such/dir/out").c_str()));
  EXPECT_FALSE(commit_output(out));
  EXPECT_EQ(names_in(dir), (std::vector<std::string>{"folder", "out"}));

  // A device is written in place; a full one fails at the close.
  start_output(out, "/dev/full", "lost");
  EXPECT_FALSE(commit_output(out));
  ASSERT_TRUE(open_output(out, "/dev/null"));
  EXPECT_TRUE(commit_output(out));
}

// A new file gets the permissions that the umask leaves of 0666, as fopen gives; a file that
// replaces another keeps that one's permission bits, as writing over it would; a link keeps
// pointing at the new file.
TEST(Output, OutputFileKeepsPermissionsAndLinks) {
  TempDir dir;
  const mode_t saved = umask(027);
  output_file out;
  ASSERT_TRUE(open_output(out, dir.file("new").c_str()));
  EXPECT_TRUE(commit_output(out));
  EXPECT_EQ(mode_of(dir.file("new")), 0640u);
  umask(saved);

  for (mode_t mode : {0600u, 0664u, 0750u}) {
    dir.write("old", "earlier");
    ASSERT_EQ(chmod(dir.file("old").c_str(), mode), 0);
    start_output(out, dir.file("old"), "new");
    EXPECT_TRUE(commit_output(out));
    EXPECT_EQ(mode_of(dir.file("old")), mode);
    EXPECT_EQ(dir.read("old"), "new");
  }

  std::filesystem::create_symlink("old", dir.file("link"));
  start_output(out, dir.file("link"), "through the link");
  EXPECT_TRUE(commit_output(out));
  EXPECT_TRUE(std::filesystem::is_symlink(dir.file("link")));
  EXPECT_EQ(dir.read("old"), "through the link");
}

// The temporary name of the longest name a directory takes is cut to fit beside it.
TEST(Output, OutputFileOfTheLongestName) {
  TempDir dir;
  const std::string name(255, 'n');
  dir.write(name, "earlier");
  output_file out;
  start_output(out, dir.file(name), "new");
  EXPECT_TRUE(commit_output(out));
  EXPECT_EQ(dir.read(name), "new");
  EXPECT_EQ(names_in(dir), std::vector<std::string>{name});
}

// A file that replaces one of another owner keeps its owner and group, besides its mode. Only
// a process of root may give a file away.
TEST(Output, OutputFileKeepsOwnerAndGroup) {
  if (geteuid() != 0) GTEST_SKIP() << "not root: no file can be given to another owner here";
  TempDir dir;
  dir.write("theirs", "earlier");
  ASSERT_EQ(chown(dir.file("theirs").c_str(), 1234, 2345), 0);
  ASSERT_EQ(chmod(dir.file("theirs").c_str(), 0600), 0);
  output_file out;
  start_output(out, dir.file("theirs"), "new");
  EXPECT_TRUE(commit_output(out));
  struct stat st;
  ASSERT_EQ(stat(dir.file("theirs").c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, 1234u);
  EXPECT_EQ(st.st_gid, 2345u);
  EXPECT_EQ(st.st_mode & 07777, 0600u);
  EXPECT_EQ(dir.read("theirs"), "new");
}

// Runs `body` in a forked child and gives its wait status.
int wait_status_of(const std::function<void()> &body) {
  std::fflush(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    body();
    _exit(0);
  }
  int status = 0;
  EXPECT_EQ(waitpid(pid, &status, 0), pid);
  return status;
}

// A process that may not give a file away replaces it all the same, as its own.
TEST(Output, OutputFileOfAnotherOwnerIsReplacedWhereItCannotBeGivenBack) {
  if (geteuid() != 0) GTEST_SKIP() << "not root: no process of another user can be made here";
  TempDir dir;
  ASSERT_EQ(chmod(dir.path().c_str(), 0777), 0);
  dir.write("theirs", "earlier");
  ASSERT_EQ(chown(dir.file("theirs").c_str(), 4321, 4321), 0);
  ASSERT_EQ(chmod(dir.file("theirs").c_str(), 0666), 0);
  const int status = wait_status_of([&] {
    if (setgid(1234) != 0 || setuid(1234) != 0) _exit(2);
    output_file out;
    if (!open_output(out, dir.file("theirs").c_str())) _exit(3);
    std::fputs("new", out.stream.get());
    _exit(commit_output(out) ? 0 : 1);
  });
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  struct stat st;
  ASSERT_EQ(stat(dir.file("theirs").c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, 1234u);
  EXPECT_EQ(st.st_mode & 07777, 0666u);
  EXPECT_EQ(dir.read("theirs"), "new");
}

// A stop signal that comes while files are being written removes their temporary files and
// ends the process by that signal; the earlier file of a name keeps what it held.
TEST(Output, StopSignalsRemoveTheTemporaryFiles) {
  for (int sig : {SIGTERM, SIGHUP, SIGINT}) {
    SCOPED_TRACE(sig);
    TempDir dir;
    dir.write("old", "earlier");
    const int status = wait_status_of([&] {
      remove_temporaries_on_stop();
      output_file old_one, new_one, done;
      start_output(old_one, dir.file("old"), "half");
      start_output(new_one, dir.file("new"), "half");
      start_output(done, dir.file("done"), "whole");
      commit_output(done);
      raise(sig);
    });
    EXPECT_EQ(WIFSIGNALED(status) ? WTERMSIG(status) : 0, sig) << status;
    EXPECT_EQ(names_in(dir), (std::vector<std::string>{"done", "old"}));
    EXPECT_EQ(dir.read("old"), "earlier");
    EXPECT_EQ(dir.read("done"), "whole");
  }
}

// A job in the background starts with SIGINT ignored: it stays ignored and the files are
// written to their end.
TEST(Output, AnIgnoredInterruptStaysIgnored) {
  TempDir dir;
  const int status = wait_status_of([&] {
    signal(SIGINT, SIG_IGN);
    remove_temporaries_on_stop();
    output_file out;
    start_output(out, dir.file("out"), "whole");
    raise(SIGINT);
    _exit(commit_output(out) ? 0 : 1);
  });
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_EQ(names_in(dir), std::vector<std::string>{"out"});
  EXPECT_EQ(dir.read("out"), "whole");
}

}  // namespace
