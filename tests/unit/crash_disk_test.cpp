// The disk in memory that the protocol's crash test cuts
// (tests/unit/crash_disk.h): what a cut can leave of a write, of a length
// change and of a rename, on a journaling file system and on FAT; what a
// flush and a sync make durable; the locks of one process; the numbers a
// new mount shows.
#include "tests/unit/crash_disk.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <set>
#include <string>
#include <vector>

using namespace crash_disk;

namespace {

using Contents = std::set<std::string>;

FileOpen ReadWrite() {
  FileOpen how;
  how.access = FileAccess::ReadWrite;
  return how;
}

FileOpen NewFile() {
  FileOpen how;
  how.access = FileAccess::Write;
  how.create = true;
  how.exclusive = true;
  return how;
}

// The bytes of `name` in each state a cut after call `call` leaves
// ("(none)" where the name is not there).
Contents StatesOf(const CrashDisk& disk, const DiskImage& before, int call, const std::string& name,
                  bool fat = false) {
  Contents contents;
  CutOptions options;
  options.fat_names = fat;
  options.first_call = call;
  ForEachCutState(disk.recording(), before, options, [&](const CutState& s) {
    if (s.name.find("after call " + std::to_string(call) + " ") == std::string::npos) return true;
    auto at = s.image.names.find(name);
    contents.insert(at == s.image.names.end() ? "(none)" : s.image.contents.at(at->second));
    return true;
  });
  return contents;
}

std::string Zeros(size_t n) { return std::string(n, '\0'); }

// A write of two sectors into a short file: each sector may reach the disk
// or not, and the length the old one or the new one, zeros where the data
// did not come; closing changes nothing of that, flushing the file makes
// it all durable.
TEST(CrashDisk, AWriteReachesTheDiskInSectorsUntilItsFileIsFlushed) {
  CrashDisk disk({});
  disk.put("f", "old");
  const DiskImage before = disk.image();
  FileCalls calls = disk.calls();
  int fd = calls.open("f", ReadWrite());
  const std::string bytes(1000, 'n');
  ASSERT_EQ(calls.write_at(fd, bytes.data(), bytes.size(), 0), 1000);  // call 2
  ASSERT_EQ(calls.close(fd), 0);                                       // call 3
  const Contents after_write = {
      "old",                                       // nothing
      "nnn",                                       // the first sector, the old length
      "old" + Zeros(997),                          // the length alone
      std::string(512, 'n') + Zeros(488),          // the first sector and the length
      "old" + Zeros(509) + std::string(488, 'n'),  // the second sector and the length
      bytes,                                       // all of it
  };
  EXPECT_EQ(StatesOf(disk, before, 2, "f"), after_write);
  EXPECT_TRUE(disk.recording()[2].text.find("close") == 0);
  EXPECT_FALSE(disk.recording()[2].changed);  // no cut point of its own

  fd = calls.open("f", ReadWrite());
  ASSERT_EQ(calls.flush({fd}), 0);  // call 5
  EXPECT_EQ(StatesOf(disk, before, 5, "f"), Contents{bytes});
}

// A file cut shorter after a write over its start: the old length may stay,
// with the old bytes behind the new ones.
TEST(CrashDisk, ACutLengthMayNotReachTheDisk) {
  CrashDisk disk({});
  const std::string old(990, 'o');
  disk.put("f", old);
  const DiskImage before = disk.image();
  FileCalls calls = disk.calls();
  int fd = calls.open("f", ReadWrite());
  const std::string bytes(600, 'n');
  calls.write_at(fd, bytes.data(), bytes.size(), 0);  // call 2
  calls.truncate(fd, 600);                            // call 3
  const Contents states = StatesOf(disk, before, 3, "f");
  EXPECT_TRUE(states.count(old));
  EXPECT_TRUE(states.count(bytes));
  EXPECT_TRUE(states.count(bytes + old.substr(600)));                      // the cut lost
  EXPECT_TRUE(states.count(old.substr(0, 512) + std::string(88, 'n')));    // cut, one sector
  EXPECT_TRUE(states.count(std::string(512, 'n') + old.substr(512, 88)));  // one sector, cut
  for (const std::string& s : states) EXPECT_TRUE(s.size() == 990 || s.size() == 600) << s.size();
  calls.close(fd);
}

// A new file flushed, then renamed over a name, not flushed again: on a
// journaling file system the name has the old file or the new one; on FAT
// the rename's two halves persist apart, and the name may have none.
TEST(CrashDisk, ARenameIsOneStepOnAJournalingDiskAndTwoOnFat) {
  for (const char* file_system : {"ext4", "vfat"}) {
    DiskOptions options;
    options.file_system = file_system;
    CrashDisk disk(options);
    disk.put("1.bbs", "old");
    const DiskImage before = disk.image();
    FileCalls calls = disk.calls();
    int fd = calls.open("1.bbs.new", NewFile());
    calls.write_at(fd, "new", 3, 0);
    calls.flush({fd});                   // call 3
    calls.close(fd);                     // call 4
    calls.rename("1.bbs.new", "1.bbs");  // call 5
    const bool fat = KeepsNamesTheFatWay(file_system);
    Contents expected = {"old", "new"};
    if (fat) expected.insert("(none)");
    EXPECT_EQ(StatesOf(disk, before, 5, "1.bbs", fat), expected) << file_system;
    EXPECT_EQ(StatesOf(disk, before, 3, "1.bbs.new", fat), Contents{"new"}) << file_system;
    calls.sync(".");  // call 6
    EXPECT_EQ(StatesOf(disk, before, 6, "1.bbs", fat), Contents{"new"}) << file_system;
  }
}

// A flush of one file makes every name durable, and no other file's data.
TEST(CrashDisk, AFlushTakesItsFilesAndAllNames) {
  CrashDisk disk({});
  const DiskImage before = disk.image();
  FileCalls calls = disk.calls();
  int a = calls.open("a", NewFile());
  int b = calls.open("b", NewFile());
  calls.write_at(a, "aaa", 3, 0);
  calls.write_at(b, "bbb", 3, 0);
  calls.flush({a});  // call 5
  EXPECT_EQ(StatesOf(disk, before, 5, "a"), Contents{"aaa"});
  EXPECT_EQ(StatesOf(disk, before, 5, "b"), (Contents{"", "bbb", std::string(3, '\0')}));
}

// Locks belong to the open file: another one of the same file is refused
// until the first is closed; where the disk keeps no locks every lock
// call says so (ENOLCK), and none excludes another.
TEST(CrashDisk, LocksAreThoseOfOneProcess) {
  for (bool locks : {true, false}) {
    DiskOptions options;
    options.locks = locks;
    CrashDisk disk(options);
    disk.put("1.bbs", "old");
    FileCalls calls = disk.calls();
    int first = calls.open("1.bbs", ReadWrite());
    int second = calls.open("1.bbs", ReadWrite());
    const int granted = locks ? 0 : -1;
    EXPECT_EQ(calls.lock(first), granted);
    errno = 0;
    EXPECT_EQ(calls.lock(second), -1);
    EXPECT_EQ(errno, locks ? EAGAIN : ENOLCK);
    calls.close(first);
    EXPECT_EQ(calls.lock(second), granted);
    calls.close(second);
    EXPECT_EQ(disk.open_count(), 0);
  }
}

// A mount of a cut state shows the numbers it is given; FAT has no hard
// links.
TEST(CrashDisk, AMountShowsItsOwnNumbers) {
  CrashDisk disk({});
  disk.put("1.bbs", "old");
  disk.link("1.bbs", "1.lnk");
  FileStatus status;
  disk.calls().status("1.bbs", &status);
  EXPECT_EQ(status.links, 2);
  DiskOptions other;
  other.device = 77;
  other.inode_offset = 5000;
  CrashDisk mounted(other, Everything(disk.image()));
  FileStatus again;
  mounted.calls().status("1.lnk", &again);
  EXPECT_EQ(again.device, 77u);
  EXPECT_NE(again.inode, status.inode);
  EXPECT_EQ(mounted.files(), disk.files());

  DiskOptions fat;
  fat.file_system = "exfat";
  CrashDisk stick(fat);
  stick.put("1.bbs", "old");
  stick.link("1.bbs", "1.lnk");
  EXPECT_EQ(stick.file_of("1.lnk"), -1);
  EXPECT_EQ(stick.calls().file_system(), "exfat");
}

}  // namespace
