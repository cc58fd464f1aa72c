// The undo journal: its entries survive being read back and a torn one is
// never taken for one; a file is judged whole, old, half written or not the
// run's to mend from its bytes; and recovery on real files puts back only
// what a cut run left half written, leaves a live run's journal alone and
// removes the journal once its files are on the disk.
#include "files/undo_journal.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "files/files.h"
#include "files/staged_writes.h"
#include "pc/dos_files.h"
#include "tests/unit/scratch_directory.h"
#include "tests/unit/screen_snapshot.h"

namespace fs = std::filesystem;

namespace {

const std::string kRecord = std::string(77, '-') + "\r\n01-02-2027\r\nThe board moves.\r\n";

UndoEntry Appended(const std::string& old_tail = "") {
  UndoEntry e;
  e.name = "7.bbs";
  e.device = 5;
  e.inode = 99;
  e.position = 40;
  e.old_bytes = old_tail;
  e.old_length = e.position + static_cast<long long>(old_tail.size());
  e.record = std::make_shared<const std::string>(kRecord);
  return e;
}

TEST(UndoEntries, ReadBackAsWrittenAndStopAtATornOne) {
  UndoEntry cut = Appended("old whole contents");
  cut.position = 0;
  cut.old_length = static_cast<long long>(cut.old_bytes.size());
  cut.cut = true;
  const std::string journal = EncodeUndoEntry(Appended("\x1A tail")) + EncodeUndoEntry(cut);
  std::vector<UndoEntry> back = DecodeUndoEntries(journal);
  ASSERT_EQ(back.size(), 2u);
  EXPECT_EQ(back[0].name, "7.bbs");
  EXPECT_EQ(back[0].inode, 99u);
  EXPECT_EQ(back[0].old_bytes, "\x1A tail");
  EXPECT_EQ(*back[0].record, kRecord);
  EXPECT_FALSE(back[0].cut);
  EXPECT_TRUE(back[1].cut);
  EXPECT_EQ(back[1].old_bytes, "old whole contents");

  // A record that entries share is written once.
  std::string shared;
  const std::string* last = nullptr;
  const UndoEntry one = Appended("\x1A");
  for (int i = 0; i < 3; ++i) AddUndoEntry(shared, last, one);
  EXPECT_LT(shared.size(), EncodeUndoEntry(Appended("\x1A")).size() + 2 * 100);
  std::vector<UndoEntry> three = DecodeUndoEntries(shared);
  ASSERT_EQ(three.size(), 3u);
  EXPECT_EQ(*three[2].record, kRecord);

  const size_t first = EncodeUndoEntry(Appended("\x1A tail")).size();
  struct Torn {
    const char* what;
    std::string bytes;
    size_t entries;
  };
  std::string flipped = journal;
  flipped[first + 30] ^= 0x01;
  std::string zeros = journal;
  std::fill(zeros.begin() + long(first) + 20, zeros.begin() + long(first) + 60, '\0');
  for (const Torn& t : std::vector<Torn>{
           {"cut inside the second", journal.substr(0, journal.size() - 3), 1},
           {"cut inside the first's header", journal.substr(0, 7), 0},
           {"a byte changed in the second", flipped, 1},
           {"zeros where the disk had not written", zeros, 1},
           {"nothing", "", 0},
           {"something else", std::string(100, 'x'), 0},
       })
    EXPECT_EQ(DecodeUndoEntries(t.bytes).size(), t.entries) << t.what;
}

TEST(UndoJudgement, FromTheBytesAtThePosition) {
  const UndoEntry plain = Appended();
  const UndoEntry mark = Appended("\x1A\x1A");
  UndoEntry cut = Appended(
      "an old file that was longer than the record, written over it in place"
      " and cut to the record's length; it may also be shorter");
  cut.position = 0;
  cut.old_length = static_cast<long long>(cut.old_bytes.size());
  cut.cut = true;
  auto size_of = [](const UndoEntry& e, const std::string& from) {
    return e.position + static_cast<long long>(from.size());
  };
  std::string half = kRecord.substr(0, 50) + std::string(kRecord.size() - 50, '\0');
  std::string cut_half = kRecord + cut.old_bytes.substr(kRecord.size());
  struct Case {
    const char* what;
    const UndoEntry& entry;
    std::string from;
    UndoJudgement judged;
  };
  for (const Case& k : std::vector<Case>{
           {"the whole record", plain, kRecord, UndoJudgement::Whole},
           {"the whole record and a board's line behind it", plain, kRecord + "board\r\n",
            UndoJudgement::Whole},
           {"nothing written", plain, "", UndoJudgement::Old},
           {"the size grown, zeros in it", plain, std::string(kRecord.size(), '\0'),
            UndoJudgement::HalfWritten},
           {"a part, then zeros", plain, half, UndoJudgement::HalfWritten},
           {"a part", plain, kRecord.substr(0, 10), UndoJudgement::HalfWritten},
           {"a board's line where the record would be", plain, "board line\r\n",
            UndoJudgement::NotOurs},
           {"over a mark: the mark still there", mark, "\x1A\x1A", UndoJudgement::Old},
           {"over a mark: the record's first bytes over it", mark, kRecord.substr(0, 2),
            UndoJudgement::HalfWritten},
           {"over a mark: whole", mark, kRecord, UndoJudgement::Whole},
           {"in place: the old file", cut, cut.old_bytes, UndoJudgement::Old},
           {"in place: the record over it, not yet cut", cut, cut_half, UndoJudgement::HalfWritten},
           {"in place: cut, the record not there", cut, std::string(kRecord.size(), '\0'),
            UndoJudgement::HalfWritten},
           {"in place: whole", cut, kRecord, UndoJudgement::Whole},
           {"in place: the SysOp's own new text", cut, "a new text of the SysOp\r\n",
            UndoJudgement::NotOurs},
       }) {
    EXPECT_EQ(JudgeFile(k.entry, size_of(k.entry, k.from), k.from), k.judged) << k.what;
  }
  // Shorter than the old file, where nothing cuts it: another program's.
  EXPECT_EQ(JudgeFile(mark, mark.position + 1, "\x1A"), UndoJudgement::NotOurs);
}

TEST(JournalNames, OnlyTheProgramsOwn) {
  EXPECT_TRUE(IsJournalName(JournalName(0)));
  EXPECT_TRUE(IsJournalName(JournalName(~0ULL)));
  for (const char* name : {"quorvex-undo-", "quorvex-undo-abc", "quorvex-undo-ABCDEFGHIJKL",
                           "quorvex-undo-abcdefghijkl.txt", "xquorvex-undo-abcdefghijkl", "1.bbs"})
    EXPECT_FALSE(IsJournalName(name)) << name;
}

// ----- recovery on real files ------------------------------------------------

struct Recovery : ScratchDirectory {
  Machine m;

  UndoEntry EntryFor(const std::string& name, const std::string& old, long long position) {
    FileStatus status;
    EXPECT_TRUE(dos_status(m.pc, name.c_str(), status).ok());
    UndoEntry e;
    e.name = name;
    e.device = status.device;
    e.inode = status.inode;
    e.position = position;
    e.old_bytes = old.substr(size_t(position));
    e.old_length = static_cast<long long>(old.size());
    e.record = std::make_shared<const std::string>(kRecord);
    return e;
  }
};

TEST_F(Recovery, PutsBackOnlyWhatACutLeftHalfWritten) {
  const std::string old = "old news\r\n\x1A";
  const long long mark = static_cast<long long>(old.size()) - 1;
  WriteBytes("1.bbs", old);  // cut: the record's start over the mark, zeros after
  WriteBytes("2.bbs", old);  // whole
  WriteBytes("3.bbs", old);  // changed by a board since the run
  WriteBytes("4.bbs", old);  // never reached
  std::string journal;
  for (const char* name : {"1.bbs", "2.bbs", "3.bbs", "4.bbs"})
    journal += EncodeUndoEntry(EntryFor(name, old, mark));
  WriteBytes("1.bbs", old.substr(0, size_t(mark)) + kRecord.substr(0, 30) + std::string(20, '\0'));
  WriteBytes("2.bbs", old.substr(0, size_t(mark)) + kRecord);
  WriteBytes("3.bbs", old.substr(0, size_t(mark)) + "the board's own line\r\n");
  WriteBytes(JournalName(12345), journal);
  WriteBytes("quorvex-undo-notours", "kept");

  EXPECT_EQ(RecoverInterruptedRuns(m.pc), 1);
  EXPECT_EQ(ReadBytes("1.bbs"), old);
  EXPECT_EQ(ReadBytes("2.bbs"), old.substr(0, size_t(mark)) + kRecord);
  EXPECT_EQ(ReadBytes("3.bbs"), old.substr(0, size_t(mark)) + "the board's own line\r\n");
  EXPECT_EQ(ReadBytes("4.bbs"), old);
  EXPECT_FALSE(fs::exists(JournalName(12345)));
  EXPECT_EQ(ReadBytes("quorvex-undo-notours"), "kept");
  EXPECT_EQ(m.pc.open_files, 0);
}

TEST_F(Recovery, AnotherFileOfTheSameNameIsLeftAlone) {
  const std::string old = "old\r\n";
  WriteBytes("5.bbs", old);
  UndoEntry e = EntryFor("5.bbs", old, 5);
  fs::rename("5.bbs", "kept-5");  // kept, so that the new file is another
  WriteBytes("5.bbs", old + std::string(30, '\0'));
  WriteBytes(JournalName(7), EncodeUndoEntry(e));
  EXPECT_EQ(RecoverInterruptedRuns(m.pc), 0);
  EXPECT_EQ(ReadBytes("5.bbs"), old + std::string(30, '\0'));
  EXPECT_FALSE(fs::exists(JournalName(7)));
}

TEST_F(Recovery, ALiveRunsJournalIsNotRead) {
  const std::string old = "old\r\n";
  WriteBytes("1.bbs", old);
  const std::string name = JournalName(99);
  WriteBytes(name, EncodeUndoEntry(EntryFor("1.bbs", old, 5)));
  WriteBytes("1.bbs", old + kRecord.substr(0, 9));
  // The live run: its journal open and locked.
  DosResult held = dos_open_any(m.pc, name.c_str(), DosAccess::ReadWrite);
  ASSERT_TRUE(held.ok());
  ASSERT_TRUE(dos_lock(m.pc, int(held.value)).ok());
  Machine other;
  EXPECT_EQ(RecoverInterruptedRuns(other.pc), 0);
  EXPECT_EQ(ReadBytes("1.bbs"), old + kRecord.substr(0, 9));
  EXPECT_TRUE(fs::exists(name));
  dos_close(m.pc, int(held.value));
  EXPECT_EQ(RecoverInterruptedRuns(other.pc), 1);
  EXPECT_EQ(ReadBytes("1.bbs"), old);
}

// A run that ends, however, leaves no journal behind; one that is killed
// leaves one whose files are whole, which the next run removes unchanged.
TEST_F(Recovery, ARunLeavesNoJournalAndAKilledOnesIsHarmless) {
  const std::string old = "old news\r\n";
  WriteBytes("1.bbs", old);
  {
    StagedWrites staged;
    StageAppend(m.pc, staged, "1.bbs", kRecord, 1);
    CommitStagedWrites(m.pc, staged);
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator("."))
      names.push_back(entry.path().filename().string());
    ASSERT_EQ(names.size(), 2u) << "the journal stays while the run goes on";
    // As a kill would leave it: the journal's lock goes, the journal stays.
    fs::copy_file(staged.journal_name, "kept-journal");
  }
  EXPECT_EQ(ReadBytes("1.bbs"), old + kRecord);
  std::vector<std::string> left;
  for (const auto& entry : fs::directory_iterator("."))
    left.push_back(entry.path().filename().string());
  EXPECT_EQ(left.size(), 2u) << "1.bbs and the copy only";
  fs::rename("kept-journal", JournalName(1));
  EXPECT_EQ(RecoverInterruptedRuns(m.pc), 0);
  EXPECT_EQ(ReadBytes("1.bbs"), old + kRecord);
  EXPECT_FALSE(fs::exists(JournalName(1)));
}

}  // namespace
