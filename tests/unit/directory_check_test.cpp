// What --check says of a directory: each thing it finds out a line, a line
// marked '!' for a promise that does not hold there, and the probe file it
// makes gone again.
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include "files/directory_facts.h"
#include "tests/unit/scratch_directory.h"
#include "tests/unit/screen_snapshot.h"

namespace fs = std::filesystem;

namespace {

// The first line that holds the words decides, and later lines with the same words are not looked
// at. Where no line holds them the answer is false, whichever mark was asked for.
bool Says(const DirectoryCheck& c, const std::string& words, bool marked) {
  for (const std::string& line : c.lines)
    if (line.find(words) != std::string::npos) return (line[0] == '!') == marked;
  return false;
}

// One disk as the faked calls describe it, and what the check must answer. The tmpfs row keeps
// locks but may not hold, and its line "in memory only" must start with '!'.
struct CheckCase {
  const char* name;
  const char* file_system;
  const char* mount_options;
  bool locks;  // the lock calls find locks kept
  bool holds;
  const char* words;  // a line it says
  bool marked;        // ... marked '!'
};

// GoogleTest prints a failing parameter through this, so the message shows the case's name and not
// the raw bytes of the struct.
std::ostream& operator<<(std::ostream& os, const CheckCase& k) { return os << k.name; }

struct DirectoryCheckTest : ScratchDirectory, ::testing::WithParamInterface<CheckCase> {};

TEST_P(DirectoryCheckTest, SaysWhatTheDiskKeeps) {
  const CheckCase& k = GetParam();
  Machine m;
  FileCalls& calls = m.host.file_calls;
  const std::string kind = k.file_system, options = k.mount_options;
  // The lambdas own copies of the strings. They must be in place before CheckDirectory runs,
  // because it learns the kind of disk through them.
  calls.file_system = [kind] { return kind; };
  calls.mount_options = [options] { return options; };
  // Fails as a system call does: errno is set first, then -1 is the value of the comma expression.
  if (!k.locks) calls.lock = [](int) { return errno = ENOLCK, -1; };
  DirectoryCheck c = CheckDirectory(m.pc);
  EXPECT_EQ(c.holds, k.holds);
  EXPECT_TRUE(Says(c, k.words, k.marked)) << k.words;
  EXPECT_NE(c.lines.front().find(kind), std::string::npos) << c.lines.front();
  EXPECT_EQ(c.lines.back(), k.holds ? "every promise for the message files holds here"
                                    : "not every promise for the message files holds here "
                                      "(lines with !)");
  EXPECT_TRUE(fs::is_empty(".")) << "the probe file stays";
  EXPECT_EQ(m.pc.open_files, 0);
}

// The names become part of the test names, so they must differ from one another and keep to
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Disks, DirectoryCheckTest,
    ::testing::Values(
        CheckCase{"ext4", "ext4", "rw,relatime", true, true, "locks: kept", false},
        CheckCase{"tmpfs", "tmpfs", "rw", true, false, "in memory only", true},
        CheckCase{"exfat", "exfat", "rw", true, true, "new at every mount", false},
        CheckCase{"nfs", "nfs", "rw,vers=3", true, true, "must lock with fcntl or lockf", false},
        CheckCase{"nfs_nolock", "nfs", "rw,nolock", false, false, "(mounted with nolock)", true},
        CheckCase{"smb", "cifs", "rw,vers=3.1.1", true, true, "byte-range locks", false},
        CheckCase{"smb_replace", "smb3", "rw", true, true, "its name missing for a moment", false},
        CheckCase{"smb_nobrl", "cifs", "rw,nobrl", true, false, "nobrl", true}),
    [](const auto& info) { return info.param.name; });

}  // namespace
