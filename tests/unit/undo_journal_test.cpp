// The journal: its entries survive being read back and a torn or foreign
// block is never taken for one; a file is judged whole, old, half written
// or not the run's to mend from its bytes; and recovery on real files puts
// back only what a cut left half written, of the last two groups only,
// finishes a rename left halfway, leaves a live run's journal and what is
// not a journal alone, and removes the journal once its files are on the
// disk.
#include "files/undo_journal.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "files/files.h"
#include "files/message_file.h"
#include "files/message_file_run.h"
#include "files/recovery.h"
#include "pc/dos_files.h"
#include "tests/unit/scratch_directory.h"
#include "tests/unit/screen_snapshot.h"

namespace fs = std::filesystem;

namespace {

const std::string kRecord = std::string(77, '-') + "\r\n01-02-2027\r\nThe board moves.\r\n";
const auto kShared = std::make_shared<const std::string>(kRecord);

JournalHead Head(unsigned long long run = 42) {
  JournalHead h;
  h.run = run;
  h.owner = "host=nowhere boot=none pid=1 start=1";
  h.file_system = "ext4";
  return h;
}

UndoEntry Appended(const std::string& old_tail = "", long long behind = 0) {
  UndoEntry e;
  e.name = "7.bbs";
  e.inode = 99;
  e.position = 40;
  e.old_size = static_cast<long long>(old_tail.size());
  e.old_length = e.position + e.old_size;
  e.behind = behind;
  e.record = kShared;
  return e;
}

UndoEntry Renamed(const std::string& name, const std::string& replacement) {
  UndoEntry e;
  e.kind = UndoEntry::Kind::Renamed;
  e.name = name;
  e.replacement = replacement;
  e.record = kShared;
  return e;
}

ByteReader Over(const std::string& bytes, long long from = 0) {
  return [bytes, from](long long offset, size_t count) {
    offset -= from;
    if (offset < 0 || offset >= static_cast<long long>(bytes.size())) return std::string();
    return bytes.substr(size_t(offset), count);
  };
}

TEST(JournalBlocks, ReadBackAsWrittenAndStopAtATornOrForeignOne) {
  UndoEntry cut = Appended("old whole contents");
  cut.position = 0;
  cut.old_length = cut.old_size;
  cut.cut = true;
  const std::string journal = EncodeJournal(Head(), 3,
                                            {{Appended("\x1A tail", 5), "\x1A tail"},
                                             {cut, "old whole contents"},
                                             {Renamed("9.bbs", "9.bbs.quorvex-abc"), ""}},
                                            2);
  JournalRead back = ReadJournalBytes(journal);
  ASSERT_TRUE(back.ours);
  EXPECT_EQ(back.head.run, 42u);
  EXPECT_EQ(back.head.file_system, "ext4");
  EXPECT_EQ(back.last_group, 3u);
  EXPECT_EQ(back.done, 2u);
  ASSERT_EQ(back.entries.size(), 3u);
  EXPECT_EQ(back.entries[0].name, "7.bbs");
  EXPECT_EQ(back.entries[0].inode, 99u);
  EXPECT_EQ(back.entries[0].behind, 5);
  EXPECT_EQ(journal.substr(size_t(back.entries[0].old_at), 6), "\x1A tail");
  EXPECT_EQ(*back.entries[0].record, kRecord);
  EXPECT_TRUE(back.entries[1].cut);
  EXPECT_EQ(journal.substr(size_t(back.entries[1].old_at), size_t(back.entries[1].old_size)),
            "old whole contents");
  EXPECT_EQ(back.entries[2].kind, UndoEntry::Kind::Renamed);
  EXPECT_EQ(back.entries[2].replacement, "9.bbs.quorvex-abc");
  EXPECT_EQ(back.entries[2].group, 3u);

  // A record that entries share is written once.
  const std::string one = EncodeJournal(Head(), 1, {{Appended("\x1A"), "\x1A"}});
  const std::string three = EncodeJournal(
      Head(), 1,
      {{Appended("\x1A"), "\x1A"}, {Appended("\x1A"), "\x1A"}, {Appended("\x1A"), "\x1A"}});
  EXPECT_LT(three.size(), one.size() + 2 * 120);

  const size_t head_size = EncodeJournal(Head(), 3, {}).size();
  std::string flipped = journal;
  flipped[journal.size() - 40] ^= 0x01;
  std::string zeros = journal;
  std::fill(zeros.begin() + long(head_size) + 20, zeros.begin() + long(head_size) + 60, '\0');
  // An earlier group's blocks behind a later group's are no part of it.
  const std::string stale =
      EncodeJournal(Head(), 4, {{Appended(), ""}}) + journal.substr(head_size);
  // Another run's blocks behind this one's head.
  const std::string foreign = EncodeJournal(Head(), 3, {}) +
                              EncodeJournal(Head(7), 3, {{Appended(), ""}}).substr(head_size);
  struct Torn {
    const char* what;
    std::string bytes;
    bool ours;
    size_t entries;
  };
  for (const Torn& t : std::vector<Torn>{
           {"cut inside the last", journal.substr(0, journal.size() - 3), true, 3},
           {"cut inside the head", journal.substr(0, 7), false, 0},
           {"a byte changed near the end", flipped, true, 2},
           {"zeros where the disk had not written", zeros, true, 0},
           {"an earlier group behind", stale, true, 1},
           {"another run's blocks behind", foreign, true, 0},
           {"nothing", "", false, 0},
           {"plain text", "notes of the SysOp for January\n", false, 0},
           {"no head first", journal.substr(head_size), false, 0},
       }) {
    JournalRead r = ReadJournalBytes(t.bytes);
    EXPECT_EQ(r.ours, t.ours) << t.what;
    EXPECT_EQ(r.entries.size(), t.entries) << t.what;
  }
}

TEST(UndoJudgement, FromTheBytesAtThePosition) {
  const UndoEntry plain = Appended();
  const std::string padding = "\x1A\x1A";
  const UndoEntry mark = Appended(padding);
  const std::string board =
      "\x1A"
      "board line\r\n";
  const UndoEntry line_behind = Appended(board, static_cast<long long>(board.size()) - 1);
  const std::string old_file =
      "an old file that was longer than the record, written over it in place"
      " and cut to the record's length; it may also be shorter, a good deal shorter";
  UndoEntry cut = Appended(old_file);
  cut.position = 0;
  cut.old_length = cut.old_size;
  cut.cut = true;
  std::string half = kRecord.substr(0, 50) + std::string(kRecord.size() - 50, '\0');
  std::string cut_half = kRecord + old_file.substr(kRecord.size());
  struct Case {
    const char* what;
    const UndoEntry& entry;
    const std::string& old;
    std::string from;  // the file's bytes from the position on
    UndoJudgement judged;
  };
  const std::string none;
  for (const Case& k : std::vector<Case>{
           {"the whole record", plain, none, kRecord, UndoJudgement::Whole},
           {"the whole record and a board's line behind it", plain, none, kRecord + "board\r\n",
            UndoJudgement::Whole},
           {"nothing written", plain, none, "", UndoJudgement::Old},
           {"the size grown, zeros in it", plain, none, std::string(kRecord.size(), '\0'),
            UndoJudgement::HalfWritten},
           {"a part, then zeros", plain, none, half, UndoJudgement::HalfWritten},
           {"a part", plain, none, kRecord.substr(0, 10), UndoJudgement::HalfWritten},
           {"a board's line where the record would be", plain, none, "board line\r\n",
            UndoJudgement::NotOurs},
           {"over a mark: the mark still there", mark, padding, padding, UndoJudgement::Old},
           {"over a mark: the record's first bytes over it", mark, padding, kRecord.substr(0, 2),
            UndoJudgement::HalfWritten},
           {"over a mark: whole", mark, padding, kRecord, UndoJudgement::Whole},
           {"over a mark: shorter than the old file", mark, padding, "\x1A",
            UndoJudgement::NotOurs},
           {"a board's line behind the mark: whole, the line behind the record", line_behind, board,
            kRecord + board.substr(1), UndoJudgement::Whole},
           {"a board's line behind the mark: not yet written", line_behind, board, board,
            UndoJudgement::Old},
           {"a board's line behind the mark: the record's start over it", line_behind, board,
            kRecord.substr(0, 5) + board.substr(5), UndoJudgement::HalfWritten},
           {"in place: the old file", cut, old_file, old_file, UndoJudgement::Old},
           {"in place: the record over it, not yet cut", cut, old_file, cut_half,
            UndoJudgement::HalfWritten},
           {"in place: cut, the record not there", cut, old_file, std::string(kRecord.size(), '\0'),
            UndoJudgement::HalfWritten},
           {"in place: whole", cut, old_file, kRecord, UndoJudgement::Whole},
           {"in place: emptied since (a cut never leaves it shorter than the record)", cut,
            old_file, "", UndoJudgement::NotOurs},
           {"in place: the SysOp's own new text", cut, old_file, "a new text of the SysOp\r\n",
            UndoJudgement::NotOurs},
       }) {
    const long long size = k.entry.position + static_cast<long long>(k.from.size());
    EXPECT_EQ(JudgeFile(k.entry, size, Over(k.from, k.entry.position), Over(k.old)), k.judged)
        << k.what;
  }
}

TEST(JournalNames, OnlyTheProgramsOwn) {
  EXPECT_TRUE(IsJournalName(JournalName(0, 0)));
  EXPECT_TRUE(IsJournalName(JournalName(kRunNumbers - 1, 1)));
  EXPECT_EQ(RunOfName(JournalName(123456789, 1)), 123456789u);
  EXPECT_EQ(RunOfName(ReplacementName("7.bbs", 987654321, 3)), 987654321u);
  EXPECT_EQ(ReplacedName(ReplacementName("7.bbs", 5)), "7.bbs");
  for (const char* name : {"quorvex-undo-", "quorvex-undo-abc", "quorvex-undo-ABCDEFGHIJKL",
                           "quorvex-undo-abcdefghijkl.txt", "xquorvex-undo-abcdefghijkl", "1.bbs"})
    EXPECT_FALSE(IsJournalName(name)) << name;
}

// ----- recovery on real files ------------------------------------------------

struct Recovery : ScratchDirectory {
  Machine m;

  UndoEntry EntryFor(const std::string& name, const std::string& old, long long position,
                     uint32_t group = 1) {
    FileStatus status;
    EXPECT_TRUE(dos_status(m.pc, name.c_str(), status).ok());
    UndoEntry e;
    e.name = name;
    e.group = group;
    e.inode = status.inode;
    e.position = position;
    e.old_size = static_cast<long long>(old.size()) - position;
    e.old_length = static_cast<long long>(old.size());
    e.record = kShared;
    return e;
  }
  std::vector<std::string> Names() {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator("."))
      names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
};

TEST_F(Recovery, PutsBackOnlyWhatACutLeftHalfWritten) {
  const std::string old = "old news\r\n\x1A";
  const long long mark = static_cast<long long>(old.size()) - 1;
  WriteBytes("1.bbs", old);  // cut: the record's start over the mark, zeros after
  WriteBytes("2.bbs", old);  // whole
  WriteBytes("3.bbs", old);  // changed by a board since the run
  WriteBytes("4.bbs", old);  // never reached
  std::vector<std::pair<UndoEntry, std::string>> entries;
  for (const char* name : {"1.bbs", "2.bbs", "3.bbs", "4.bbs"})
    entries.push_back({EntryFor(name, old, mark), "\x1A"});
  WriteBytes("1.bbs", old.substr(0, size_t(mark)) + kRecord.substr(0, 30) + std::string(20, '\0'));
  WriteBytes("2.bbs", old.substr(0, size_t(mark)) + kRecord);
  WriteBytes("3.bbs", old.substr(0, size_t(mark)) + "the board's own line\r\n");
  WriteBytes(JournalName(12345, 1), EncodeJournal(Head(12345), 1, entries));
  WriteBytes(JournalName(12345, 0), EncodeJournal(Head(12345), 0, {}));
  WriteBytes("quorvex-undo-notes2027jan", "kept");  // a journal's name, no journal

  EXPECT_EQ(RecoverMessageFiles(m.pc).files, 1);
  EXPECT_EQ(ReadBytes("1.bbs"), old);
  EXPECT_EQ(ReadBytes("2.bbs"), old.substr(0, size_t(mark)) + kRecord);
  EXPECT_EQ(ReadBytes("3.bbs"), old.substr(0, size_t(mark)) + "the board's own line\r\n");
  EXPECT_EQ(ReadBytes("4.bbs"), old);
  EXPECT_EQ(Names(), (std::vector<std::string>{"1.bbs", "2.bbs", "3.bbs", "4.bbs",
                                               "quorvex-undo-notes2027jan"}));
  EXPECT_EQ(m.pc.open_files, 0);
}

// Only the last two groups may be half written on the disk: a file of an
// earlier group, changed since, is no cut's work.
TEST_F(Recovery, OnlyTheLastTwoGroupsAndNoGroupMarkedDone) {
  const std::string old = "old\r\n";
  for (const char* name : {"1.bbs", "2.bbs", "3.bbs"}) WriteBytes(name, old);
  const auto e1 = EntryFor("1.bbs", old, 5, 1), e2 = EntryFor("2.bbs", old, 5, 2),
             e3 = EntryFor("3.bbs", old, 5, 3);
  for (const char* name : {"1.bbs", "2.bbs", "3.bbs"})
    WriteBytes(name, old + kRecord.substr(0, 20));
  // Slot 1 holds group 3, slot 0 group 2 with group 1's blocks behind it
  // left from before.
  WriteBytes(JournalName(5, 1), EncodeJournal(Head(5), 3, {{e3, ""}}));
  WriteBytes(JournalName(5, 0),
             EncodeJournal(Head(5), 2, {{e2, ""}}) + EncodeJournal(Head(5), 1, {{e1, ""}}));
  EXPECT_EQ(RecoverMessageFiles(m.pc).files, 2);
  EXPECT_EQ(ReadBytes("1.bbs"), old + kRecord.substr(0, 20));
  EXPECT_EQ(ReadBytes("2.bbs"), old);
  EXPECT_EQ(ReadBytes("3.bbs"), old);

  // Group 2 marked done: only group 3 is looked at.
  for (const char* name : {"2.bbs", "3.bbs"}) WriteBytes(name, old + kRecord.substr(0, 20));
  WriteBytes(JournalName(6, 1), EncodeJournal(Head(6), 3, {{e3, ""}}, 2));
  WriteBytes(JournalName(6, 0), EncodeJournal(Head(6), 2, {{e2, ""}}));
  EXPECT_EQ(RecoverMessageFiles(m.pc).files, 1);
  EXPECT_EQ(ReadBytes("2.bbs"), old + kRecord.substr(0, 20));
  EXPECT_EQ(ReadBytes("3.bbs"), old);
  EXPECT_EQ(Names(), (std::vector<std::string>{"1.bbs", "2.bbs", "3.bbs"}));
}

TEST_F(Recovery, AnotherFileOfTheSameNameIsLeftAloneWhereInodesAreKept) {
  const std::string old = "old\r\n";
  WriteBytes("5.bbs", old);
  UndoEntry e = EntryFor("5.bbs", old, 5);
  fs::rename("5.bbs", "kept-5");  // kept, so that the new file is another
  WriteBytes("5.bbs", old + std::string(30, '\0'));
  WriteBytes(JournalName(7, 1), EncodeJournal(Head(7), 1, {{e, ""}}));
  EXPECT_EQ(RecoverMessageFiles(m.pc).files, 0);
  EXPECT_EQ(ReadBytes("5.bbs"), old + std::string(30, '\0'));
  EXPECT_FALSE(fs::exists(JournalName(7, 1)));

  // Written on a disk that numbers its files anew at every mount: the file
  // is known by its name and its bytes alone.
  JournalHead fat = Head(8);
  fat.file_system = "vfat";
  fat.stable_inodes = false;
  WriteBytes(JournalName(8, 1), EncodeJournal(fat, 1, {{e, ""}}));
  EXPECT_EQ(RecoverMessageFiles(m.pc).files, 1);
  EXPECT_EQ(ReadBytes("5.bbs"), old);
}

TEST_F(Recovery, ARenameLeftHalfwayIsFinished) {
  const std::string replacement = ReplacementName("3.bbs", 9);
  WriteBytes(replacement, kRecord);  // whole: 3.bbs's old file already gone
  const std::string torn = ReplacementName("4.bbs", 9);
  WriteBytes("4.bbs", "old four\r\n");  // the rename never happened
  WriteBytes(torn, kRecord);
  const std::string short_one = ReplacementName("5.bbs", 9);
  WriteBytes(short_one, kRecord.substr(0, 40));  // not whole: never renamed
  WriteBytes(JournalName(9, 1), EncodeJournal(Head(9), 1,
                                              {{Renamed("3.bbs", replacement), ""},
                                               {Renamed("4.bbs", torn), ""},
                                               {Renamed("5.bbs", short_one), ""}}));
  EXPECT_EQ(RecoverMessageFiles(m.pc).files, 1);
  EXPECT_EQ(ReadBytes("3.bbs"), kRecord);
  EXPECT_EQ(ReadBytes("4.bbs"), "old four\r\n");
  EXPECT_EQ(Names(), (std::vector<std::string>{"3.bbs", "4.bbs"}));
}

// Where a rename over a name is two steps on the disk (exFAT, FAT), a cut
// can leave neither the old file's entry nor the new one's: a name that had
// a file gets the record from the journal. A name that had none stays
// without, and on a disk whose renames are one step a name missing with
// its new file is no cut's work (someone removed it): left alone.
TEST_F(Recovery, ANameBothOfWhoseEntriesACutLostGetsTheRecord) {
  struct Case {
    const char* file_system;
    unsigned long long replaced;  // the old file's number in the entry
    bool gets_record;
  };
  const Case cases[] = {
      {"exfat", 77, true}, {"vfat", 77, true}, {"exfat", 0, false}, {"ext4", 77, false}};
  unsigned long long run = 20;
  for (const Case& k : cases) {
    SCOPED_TRACE(std::string(k.file_system) + (k.replaced ? ", replacing" : ", new"));
    JournalHead head = Head(++run);
    head.file_system = k.file_system;
    head.stable_inodes = false;
    UndoEntry gone = Renamed("6.bbs", ReplacementName("6.bbs", run));  // neither there
    gone.inode = k.replaced;
    const std::string torn = ReplacementName("7.bbs", run);
    WriteBytes(torn, kRecord.substr(0, 25));  // its entry torn: not whole
    UndoEntry short_one = Renamed("7.bbs", torn);
    short_one.inode = k.replaced;
    WriteBytes(JournalName(run, 1), EncodeJournal(head, 1, {{gone, ""}, {short_one, ""}}));
    EXPECT_EQ(RecoverMessageFiles(m.pc).files, k.gets_record ? 2 : 0);
    for (const char* name : {"6.bbs", "7.bbs"}) {
      if (k.gets_record)
        EXPECT_EQ(ReadBytes(name), kRecord) << name;
      else
        EXPECT_FALSE(fs::exists(name)) << name;
    }
    EXPECT_EQ(Names(), k.gets_record ? (std::vector<std::string>{"6.bbs", "7.bbs"})
                                     : std::vector<std::string>{});
    for (const char* name : {"6.bbs", "7.bbs"}) fs::remove(name);
    EXPECT_EQ(m.pc.open_files, 0);
  }
}

TEST_F(Recovery, ALiveRunsJournalAndFilesAreNotTouched) {
  const std::string old = "old\r\n";
  WriteBytes("1.bbs", old);
  const std::string name = JournalName(99, 1);
  WriteBytes(name, EncodeJournal(Head(99), 1, {{EntryFor("1.bbs", old, 5), ""}}));
  WriteBytes("1.bbs", old + kRecord.substr(0, 9));
  const std::string replacement = ReplacementName("2.bbs", 99);
  WriteBytes(replacement, kRecord.substr(0, 9));  // closed, about to be renamed
  // The live run: its journal open and locked.
  DosResult held = dos_open_any(m.pc, name.c_str(), DosAccess::ReadWrite);
  ASSERT_TRUE(held.ok());
  ASSERT_TRUE(dos_lock(m.pc, int(held.value)).ok());
  Machine other;
  EXPECT_EQ(RecoverMessageFiles(other.pc).files, 0);
  EXPECT_EQ(ReadBytes("1.bbs"), old + kRecord.substr(0, 9));
  EXPECT_TRUE(fs::exists(name));
  EXPECT_TRUE(fs::exists(replacement));
  dos_close(m.pc, int(held.value));
  EXPECT_EQ(RecoverMessageFiles(other.pc).files, 1);
  EXPECT_EQ(ReadBytes("1.bbs"), old);
  EXPECT_FALSE(fs::exists(replacement));
}

// Where no locks are kept, a run is known by its process and machine: a
// journal of a run still running, or of another machine's, is not touched.
TEST_F(Recovery, WithoutLocksARunIsKnownByItsOwner) {
  const std::string old = "old\r\n";
  WriteBytes("1.bbs", old);
  const UndoEntry e = EntryFor("1.bbs", old, 5);
  WriteBytes("1.bbs", old + kRecord.substr(0, 9));
  FileCalls& calls = m.host.file_calls;
  calls.lock = [](int) { return errno = ENOLCK, -1; };
  struct Case {
    const char* owner;
    int state;
    int mended, elsewhere;
  };
  for (const Case& k :
       {Case{"alive", 1, 0, 0}, Case{"another machine's", -1, 0, 1}, Case{"ended", 0, 1, 0}}) {
    JournalHead head = Head(11);
    head.owner = k.owner;
    WriteBytes(JournalName(11, 1), EncodeJournal(head, 1, {{e, ""}}));
    calls.owner_state = [&](const std::string& owner) { return owner == k.owner ? k.state : -1; };
    Recovered r = RecoverMessageFiles(m.pc);
    EXPECT_EQ(r.files, k.mended) << k.owner;
    EXPECT_EQ(r.runs_elsewhere, k.elsewhere) << k.owner;
    EXPECT_EQ(fs::exists(JournalName(11, 1)), k.mended == 0) << k.owner;
  }
  EXPECT_EQ(ReadBytes("1.bbs"), old);
}

// A run that ends, however, leaves no journal behind; one that is killed
// leaves one whose files are whole, which the next run removes unchanged,
// also after a board emptied a file since.
TEST_F(Recovery, ARunLeavesNoJournalAndAKilledOnesIsHarmless) {
  const std::string old = "old news\r\n";
  WriteBytes("1.bbs", old);
  WriteBytes("2.bbs", std::string(990, 'o'));
  fs::create_hard_link("2.bbs", "linked-2");  // written over in place
  std::vector<std::string> kept;
  {
    MessageFileRun run;
    StartMessageFileRun(m.pc, run);
    AddMessageFile(m.pc, run, PlanMessageFile(m.pc, 1, true), "news");
    AddMessageFile(m.pc, run, PlanMessageFile(m.pc, 2, false), "news");
    WriteStagedFilesNow(m.pc, run);
    // As a kill would leave it: the journal's locks go, the journal stays.
    for (const std::string& name : Names())
      if (IsJournalName(name)) {
        fs::copy_file(name, "kept-" + name);
        kept.push_back(name);
      }
    ASSERT_EQ(kept.size(), 2u) << "the journal stays while the run goes on";
  }
  const std::string date = RecordDate(m.pc);
  EXPECT_EQ(ReadBytes("1.bbs"), old + RecordBytes(RecordForm::Append, date, "news"));
  EXPECT_EQ(ReadBytes("2.bbs"), RecordBytes(RecordForm::New, date, "news"));
  for (const std::string& name : kept) EXPECT_FALSE(fs::exists(name));
  for (const std::string& name : kept) fs::rename("kept-" + name, name);
  WriteBytes("2.bbs", "");  // the caller deleted the mail
  EXPECT_EQ(RecoverMessageFiles(m.pc).files, 0);
  EXPECT_EQ(ReadBytes("1.bbs"), old + RecordBytes(RecordForm::Append, date, "news"));
  EXPECT_EQ(ReadBytes("2.bbs"), "");
  EXPECT_EQ(Names(), (std::vector<std::string>{"1.bbs", "2.bbs", "linked-2"}));
}

}  // namespace
