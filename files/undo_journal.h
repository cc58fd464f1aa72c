// The journal of a run that writes message files: before the first byte of
// an old file is written over or behind its end, and before the first new
// file is renamed over a name, the run writes what it is about to do into
// its journal beside the files and puts the journal on the disk; only then
// are the files written. After a power cut, the next run (or `--recover`)
// puts back every file that the cut left half written, finishes a rename
// the cut left halfway, and touches no other file: one whose bytes from
// the entry's position on cannot be what a cut left (a board wrote to it
// since, the SysOp emptied it) is not the run's to mend.
//
// A run writes its files in groups, numbered from 1, and keeps its journal
// in two files, "quorvex-undo-" and 12 of [0-9a-z] (the run's number, then
// the slot): group g goes into slot g % 2, from its start. The group's
// single flush point puts its journal and its new files on the disk
// together with the files the group before wrote; so once a block of group
// g is on the disk, every group before g - 1 is whole on the disk, and
// only groups g - 1 and g can be half written. A done mark of a group,
// written once that group is on the disk, says so. The run holds the
// journal's locks, and its head says which process on which machine writes
// it, for file systems that keep no locks.
//
// Each journal file is a row of blocks: "QVU2", the run's number, the
// group's number, the payload's length, a CRC-32 over all of it, the
// payload: the head ('H'), a record ('R') that the file blocks after it
// write, a file written in place ('F'), a file renamed from a new file
// ('N'), the done mark ('D'). A torn or foreign block is never read as one.
#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

struct Pc;

// A run's number: 11 letters of [0-9a-z] in its files' names.
constexpr unsigned long long kRunNumbers = 131621703842267136ULL;  // 36 to the 11th
std::string JournalName(unsigned long long run, int slot);
bool IsJournalName(const std::string& name);

// What a run is about to do to one file.
struct UndoEntry {
  enum class Kind { InPlace, Renamed };
  Kind kind = Kind::InPlace;
  uint32_t group = 0;
  std::string name;  // <n>.bbs beside the journal
  // In place: which file, where the directory keeps inode numbers; renamed:
  // the number of the file the new one replaces, 0 where there was none.
  unsigned long long inode = 0;
  std::shared_ptr<const std::string> record;  // the bytes written at `position`
  // In place: the file's length before, where the record goes, what stood
  // from there to the end (in the journal at `old_at`, `old_size` bytes),
  // of those the last `behind` that go behind the record, and whether the
  // file is cut behind them (a whole new contents).
  long long position = 0;
  long long old_length = 0;
  long long old_at = 0;
  long long old_size = 0;
  long long behind = 0;
  bool cut = false;
  // Renamed: the new file whose name the rename takes.
  std::string replacement;
};

// Who wrote a journal, and what it knew of the directory.
struct JournalHead {
  unsigned long long run = 0;
  std::string owner;        // dos_owner: process, machine, boot
  std::string file_system;  // the directory's kind
  bool stable_inodes = true;
};

// Reads `count` bytes from `offset` on (fewer at the end); "" on failure.
using ByteReader = std::function<std::string(long long offset, size_t count)>;

// What a file holds against an entry, from its length and its bytes (the
// journal's for the old ones).
enum class UndoJudgement { Whole, Old, HalfWritten, NotOurs };
UndoJudgement JudgeFile(const UndoEntry& entry, long long size, const ByteReader& file,
                        const ByteReader& journal);

// The journal a run writes.
enum class JournalState { None, Written, Flushed, Applied };
struct Journal {
  JournalHead head;
  std::array<std::string, 2> names;
  std::array<int, 2> handles{-1, -1};
  std::array<long long, 2> lengths{};
  int slot = 0;
  long long at = 0;     // where the next block of the group goes
  std::string pending;  // blocks made and not yet written, from `pending_at` on
  long long pending_at = 0;
  uint32_t group = 0;
  const std::string* record_written = nullptr;  // the record the group's blocks write now
  JournalState state = JournalState::None;
};
// Makes the journal's two files under a run number new to the directory
// (head.run is set to it), locked, with the head in each; a failure
// raises `file`'s error.
void OpenJournal(Pc& pc, Journal& j, const JournalHead& head, const std::string& file);
// Starts group `group` in its slot: the head, then the entries.
void BeginJournalGroup(Pc& pc, Journal& j, uint32_t group, const std::string& file);
// An entry; in place, its old bytes are the tail given or, for a whole
// file written over (`cut` from position 0), read from `source` in pieces.
void AddInPlaceEntry(Pc& pc, Journal& j, const UndoEntry& entry, const std::string& tail,
                     int source);
void AddRenamedEntry(Pc& pc, Journal& j, const UndoEntry& entry);
// Writes the blocks made and not yet written.
void WritePending(Pc& pc, Journal& j, const std::string& file);
// Writes the group's blocks and cuts the slot behind them; the journal is
// Written.
void EndJournalGroup(Pc& pc, Journal& j, const std::string& file);
// The group `group` and all before it are on the disk (never fails: the
// mark only spares the next recovery a look).
void MarkJournalDone(Pc& pc, Journal& j, uint32_t group);
// The handle of the slot being written, for the flush.
int JournalHandle(const Journal& j);
// Closes the journal's files, which stay for the next run.
void CloseJournal(Pc& pc, Journal& j);
// Removes the journal's files (never fails).
void RemoveJournal(Pc& pc, Journal& j);

// A journal file as read back: whether it is one of ours at all (its first
// block a head), and its entries in order.
struct JournalRead {
  bool ours = false;
  JournalHead head;
  std::vector<UndoEntry> entries;
  uint32_t last_group = 0;
  uint32_t done = 0;  // every group up to this one is on the disk
};
JournalRead ReadJournal(Pc& pc, int handle, long long length);
// The same from bytes (for tests and tools).
JournalRead ReadJournalBytes(const std::string& bytes);
// A journal's bytes as a run writes them, for tests and tools.
std::string EncodeJournal(const JournalHead& head, uint32_t group,
                          const std::vector<std::pair<UndoEntry, std::string>>& entries,
                          std::optional<uint32_t> done = std::nullopt);
