// The undo journal of a run that writes files in place. Before the first
// byte of an old file is written over or behind its end, the run writes
// what it is about to do into its own journal beside the files and puts
// the journal on the disk; only then are the files written. After a power
// cut, the next run (or `--recover`) puts back every file that the cut
// left half written, and only such a file: one whose bytes from the
// entry's position on are neither the whole new record nor anything but
// the old bytes, the record's bytes and zeros, is not the run's to mend
// and is left as it is (a board wrote to it since, the SysOp changed it).
//
// The journal is "quorvex-undo-" and 12 of [0-9a-z]; the run that writes
// it holds its lock, so a run beside it never reads a live journal. It is
// a row of blocks, each "QVU1", the payload's length and its CRC-32, the
// payload: a record ('R'), or one file ('F') that the record before it
// goes into.
#pragma once
#include <memory>
#include <optional>
#include <string>
#include <vector>

struct Pc;

// What a run is about to do to one file, and what it replaces.
struct UndoEntry {
  std::string name;  // <n>.bbs in the run's directory
  unsigned long long device = 0;
  unsigned long long inode = 0;
  long long position = 0;                     // where the record goes
  long long old_length = 0;                   // the file's length before
  std::string old_bytes;                      // what stood from `position` to the old end
  std::shared_ptr<const std::string> record;  // the bytes written at `position`
  bool cut = false;  // the file is cut to the record's end (a whole new file)
};

// An entry on its own, its record with it.
std::string EncodeUndoEntry(const UndoEntry& entry);
// Adds an entry to a journal being made: its record only when it is not
// the one the entry before had (`last_record`, kept by the caller).
void AddUndoEntry(std::string& journal, const std::string*& last_record, const UndoEntry& entry);
// The entries up to the first that is torn or not one at all.
std::vector<UndoEntry> DecodeUndoEntries(const std::string& journal);

// What a file holds against an entry, from its length and its bytes from
// the entry's position on (as many as it has, up to the longest the entry
// allows).
enum class UndoJudgement { Whole, Old, HalfWritten, NotOurs };
UndoJudgement JudgeFile(const UndoEntry& entry, long long size, const std::string& from_position);
// The most bytes from the position that can belong to the entry.
long long JudgedLength(const UndoEntry& entry);

std::string JournalName(unsigned long long number);
bool IsJournalName(const std::string& name);

// Puts back every file that a cut run left half written, from each journal
// in the directory whose run is over (its lock free), puts that on the disk
// and removes the journal. Returns how many files it put back. A file it
// cannot mend now (locked by a board for too long, a failing disk) raises
// that file's run-time error and the journal stays for the next time.
int RecoverInterruptedRuns(Pc& pc);
// The same among the names of the directory's listing.
int RecoverInterruptedRuns(Pc& pc, const std::vector<std::string>& names);
