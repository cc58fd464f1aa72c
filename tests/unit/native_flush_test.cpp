// The native calls a run's groups rest on: the flush of a run's own files
// (every file of the list flushed, a file that cannot be is the error
// wherever it stands in the list; the threads that flush them side by side
// take none of the program's signals), and the limit of open files, raised
// toward the hard one for larger groups.
#include <fcntl.h>
#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/resource.h>
#endif
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "host/native/native.h"
#include "tests/unit/scratch_directory.h"

namespace {

struct NativeFlush : ScratchDirectory {
  FileCalls calls = NativeFileCalls();
  std::vector<int> fds;

  void SetUp() override {
    ScratchDirectory::SetUp();
    if (!calls.flush) GTEST_SKIP() << "this system's calls have no flush of their own";
  }
  void TearDown() override {
    for (int fd : fds) ::close(fd);
    ScratchDirectory::TearDown();
  }
  // `count` files, each with a little written to it.
  void MakeFiles(int count) {
    FileOpen how;
    how.access = FileAccess::Write;
    how.create = true;
    for (int i = 1; i <= count; ++i) {
      const std::string name = std::to_string(i) + ".bbs";
      int fd = calls.open(name.c_str(), how);
      ASSERT_GE(fd, 0) << name;
      ASSERT_EQ(calls.write_at(fd, name.data(), name.size(), 0), long(name.size()));
      fds.push_back(fd);
    }
  }
};

struct FlushCase {
  const char* what;
  int files;
  int bad_at;  // the index of a descriptor that is not open, or -1
};

const FlushCase kFlushCases[] = {
    {"the_directory_alone", 0, -1},
    {"one_file", 1, -1},
    {"many_files", 200, -1},
    {"a_bad_file_first", 200, 0},
    {"a_bad_file_among_many", 200, 100},
    {"a_bad_file_last", 200, 199},
};

struct NativeFlushCases : NativeFlush, ::testing::WithParamInterface<FlushCase> {};

TEST_P(NativeFlushCases, FlushesOrSaysWhy) {
  const FlushCase& c = GetParam();
  MakeFiles(c.files);
  ASSERT_EQ(fds.size(), size_t(c.files));
  std::vector<int> list = fds;
  // A number far above any the process has open (one just closed would be
  // taken again by the flush's own open of the directory).
  if (c.bad_at >= 0) list[size_t(c.bad_at)] = 1 << 20;
  errno = 0;
  int r = calls.flush(list);
  if (c.bad_at < 0) {
    EXPECT_EQ(r, 0) << std::strerror(errno);
  } else {
    EXPECT_EQ(r, -1);
    EXPECT_EQ(errno, EBADF);
  }
  // The calls flush list after list, with the same threads.
  EXPECT_EQ(calls.flush(fds), 0);
}

INSTANTIATE_TEST_SUITE_P(Files, NativeFlushCases, ::testing::ValuesIn(kFlushCases),
                         [](const auto& info) { return std::string(info.param.what); });

#ifdef __linux__
// The blocked signals of each thread of the process but the main one.
std::vector<unsigned long long> OtherThreadsBlocked() {
  std::vector<unsigned long long> masks;
  const std::string main_task = std::to_string(::getpid());
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
    if (task.path().filename() == main_task) continue;
    std::ifstream status(task.path() / "status");
    for (std::string line; std::getline(status, line);)
      if (line.rfind("SigBlk:", 0) == 0) masks.push_back(std::stoull(line.substr(7), nullptr, 16));
  }
  return masks;
}

TEST_F(NativeFlush, ItsThreadsTakeNoSignal) {
  MakeFiles(200);
  // Files open only for reading are flushed side by side on every file
  // system (one commit through a written file is for ext4's and XFS's).
  std::vector<int> readers;
  FileOpen how;
  how.access = FileAccess::Read;
  for (int i = 1; i <= 200; ++i) {
    int fd = calls.open((std::to_string(i) + ".bbs").c_str(), how);
    ASSERT_GE(fd, 0);
    readers.push_back(fd);
    fds.push_back(fd);
  }
  ASSERT_EQ(calls.flush(readers), 0);
  std::vector<unsigned long long> masks = OtherThreadsBlocked();
  ASSERT_FALSE(masks.empty()) << "the files were flushed by the calling thread alone";
  // Those the program handles: a thread that took one would leave the main
  // thread's wait for keys or a lock unbroken.
  for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGTSTP, SIGCONT, SIGWINCH, SIGCHLD, SIGPIPE,
                  SIGALRM, SIGUSR1, SIGUSR2})
    for (unsigned long long mask : masks) EXPECT_TRUE(mask >> (sig - 1) & 1) << strsignal(sig);
}
#endif

#ifndef _WIN32
// With the limits `soft` and `hard`: what open_limit gives and what the
// limits are then ("" when they are as they should be).
std::string OpenLimitWith(rlim_t soft, rlim_t hard) {
  rlimit set{soft, hard};
  if (::setrlimit(RLIMIT_NOFILE, &set) != 0) return "cannot set the limits";
  FileCalls calls = NativeFileCalls();
  const long long given = calls.open_limit();
  rlimit now{};
  if (::getrlimit(RLIMIT_NOFILE, &now) != 0) return "cannot read the limits";
  std::string said = "given " + std::to_string(given) + ", soft " + std::to_string(now.rlim_cur) +
                     ", hard " + std::to_string(now.rlim_max);
  const rlim_t raised = std::min<rlim_t>(hard, 16384);
  if (given != static_cast<long long>(raised) || now.rlim_cur != raised || now.rlim_max != hard ||
      calls.open_limit() != given)
    return said;
  return "";
}

// The soft limit raised toward the hard one, up to what the largest groups
// need, and the limit given as it is then. Each case in a process of its
// own: a hard limit once lowered stays so.
TEST(NativeOpenLimit, RaisedTowardTheHardLimit) {
  rlimit kept{};
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &kept), 0);
  if (kept.rlim_max != RLIM_INFINITY && kept.rlim_max < 512)
    GTEST_SKIP() << "a hard limit of " << kept.rlim_max << " leaves nothing to raise";
  struct Case {
    rlim_t soft, hard;
  };
  const Case cases[] = {
      {256, kept.rlim_max},  // raised to the hard limit or what groups need
      {256, 512},            // raised to a hard limit below that
      {300, 300},            // nothing to raise
  };
  // Forked, not run again from its file: under an emulator for another
  // processor the test binary cannot be started again by itself.
  GTEST_FLAG_SET(death_test_style, "fast");
  for (const Case& c : cases) {
    EXPECT_EXIT(
        {
          std::string wrong = OpenLimitWith(c.soft, c.hard);
          std::fprintf(stderr, "%s", wrong.c_str());
          std::_Exit(wrong.empty() ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "^$")
        << c.soft << " " << c.hard;
  }
}
#endif

}  // namespace
