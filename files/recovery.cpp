#include "files/recovery.h"

#include <algorithm>
#include <map>
#include <optional>
#include <set>

#include "errors/errors.h"
#include "files/directory_facts.h"
#include "files/file_steps.h"
#include "files/files.h"
#include "files/undo_journal.h"
#include "pc/pc.h"

using namespace file_steps;

namespace {

constexpr size_t kPiece = 64 * 1024;

// The name FAT gives a new file beside N.bbs when a cut lost its long
// name: "13BBS~1.QUO" for "13.bbs.quorvex-...".
bool IsFatShortReplacement(const std::string& name) {
  const size_t tilde = name.find("BBS~");
  if (tilde == std::string::npos || tilde == 0 || tilde > 5) return false;
  const std::string number = name.substr(0, tilde);
  const size_t dot = name.find('.', tilde);
  return number.find_first_not_of("0123456789") == std::string::npos && dot != std::string::npos &&
         name.substr(dot) == ".QUO" && name.find_first_not_of("0123456789", tilde + 4) == dot;
}

// A file of the writer's own kind that this user may take as a dead run's:
// a regular file of the user's with no other name.
bool OwnFile(Pc& pc, const std::string& name, FileStatus& status) {
  return dos_status(pc, name.c_str(), status).ok() && status.type == FileType::Regular &&
         status.owner == dos_user(pc) && status.links == 1;
}

struct JournalFile {
  std::string name;
  int handle = -1;
  LockTaken lock = LockTaken::Failed;
  JournalRead read;
  bool unwritten = false;  // no journal to read, but the writer's: empty, zeros, a torn head
};

// Mends one file after an entry, when the entry says it is half written;
// the file stays open (`mended`) until what was put back is on the disk.
bool Mend(Pc& pc, const UndoEntry& e, const JournalHead& head, const DirectoryFacts& facts,
          int journal, std::vector<int>& mended) {
  const FileMode mode = FileMode::OutputMode;
  std::optional<LockedFile> locked = OpenLockedFile(pc, e.name, false, {}, mode);
  if (!locked) return false;
  OpenFile file(pc, DosResult(locked->handle));
  // Another file under the name (a board replaced it) is not the run's;
  // a file system that numbers its files anew at every mount cannot tell.
  if (head.stable_inodes && facts.stable_inodes && e.inode != 0 && locked->status.inode != e.inode)
    return false;
  if (!locked->readable) return false;
  const ByteReader from_file = [&](long long offset, size_t count) {
    return ReadBytesAt(pc, file.handle, offset, count);
  };
  const ByteReader from_journal = [&](long long offset, size_t count) {
    return ReadBytesAt(pc, journal, offset, count);
  };
  if (JudgeFile(e, locked->status.size, from_file, from_journal) != UndoJudgement::HalfWritten)
    return false;
  for (long long done = 0; done < e.old_size;) {
    const size_t n = size_t(std::min<long long>(kPiece, e.old_size - done));
    const std::string piece = from_journal(e.old_at + done, n);
    DosResult put = piece.size() == n ? dos_write_at(pc, file.handle,
                                                     reinterpret_cast<const uint8_t*>(piece.data()),
                                                     n, e.position + done)
                                      : DosResult(0, DosError::DataError);
    if (!WroteAll(put, n))
      RaiseFileError(err::kDeviceIoError, e.name, "The old contents could not be put back");
    done += static_cast<long long>(n);
  }
  DosResult cut = dos_set_length(pc, file.handle, e.old_length);
  if (!cut.ok()) RaiseFileFailure(e.name, cut, mode);
  mended.push_back(file.release());
  return true;
}

// Where a rename over a name is not one step on the disk (FAT, exFAT), a
// cut can leave neither the old file's entry nor the new one's whole: the
// name had a file, which is lost, and its new contents are the record,
// which the journal holds. The name gets them, flushed with what is mended.
bool WriteRecordAfresh(Pc& pc, const UndoEntry& e, const JournalHead& head,
                       std::vector<int>& mended) {
  if (e.inode == 0 || !IsFatKind(head.file_system)) return false;
  DosResult made = dos_create_new(pc, e.name.c_str(), kNewFilePermissions);
  if (!made.ok()) return false;
  OpenFile file(pc, made);
  DosResult written = dos_write_at(
      pc, file.handle, reinterpret_cast<const uint8_t*>(e.record->data()), e.record->size(), 0);
  if (!WroteAll(written, e.record->size()))
    RaiseWriteFailure(e.name, written, FileMode::OutputMode);
  mended.push_back(file.release());
  return true;
}

// A rename the cut left halfway (the name's old file gone, the new one
// whole beside it): finished.
bool FinishRename(Pc& pc, const UndoEntry& e, const JournalHead& head, std::vector<int>& mended) {
  FileStatus status;
  if (dos_status(pc, e.name.c_str(), status).error != DosError::FileNotFound) return false;
  if (!OwnFile(pc, e.replacement, status) ||
      status.size != static_cast<long long>(e.record->size()))
    return WriteRecordAfresh(pc, e, head, mended);
  DosResult opened = dos_open_any(pc, e.replacement.c_str(), DosAccess::Read);
  if (!opened.ok()) return false;
  OpenFile file(pc, opened);
  if (ReadBytesAt(pc, file.handle, 0, e.record->size()) != *e.record)
    return WriteRecordAfresh(pc, e, head, mended);
  file.close();
  DosResult renamed = dos_rename(pc, e.replacement.c_str(), e.name.c_str());
  if (!renamed.ok()) RaiseFileFailure(e.name, renamed, FileMode::OutputMode);
  return true;
}

// Whether the run that wrote these journal files may still be writing.
enum class RunState { Over, Live, LiveElsewhere, NotOurs };

// A journal file that holds nothing to read but is the writer's all the
// same: empty, zeros, or a torn first block (a cut as it was made).
bool Unwritten(Pc& pc, const JournalFile& f, long long size) {
  if (size == 0) return true;
  const std::string first = ReadBytesAt(pc, f.handle, 0, size_t(std::min<long long>(size, 512)));
  return first.compare(0, 4, "QVU2") == 0 || first.find_first_not_of('\0') == std::string::npos;
}

RunState StateOf(Pc& pc, const std::vector<JournalFile>& files) {
  const JournalFile* ours = nullptr;
  bool no_locks = false;
  for (const JournalFile& f : files) {
    if (f.read.ours && !ours) ours = &f;
    if (f.lock == LockTaken::Busy) return RunState::Live;
    if (f.lock == LockTaken::NoLocks) no_locks = true;
    if (f.lock == LockTaken::Failed) return RunState::Live;  // nothing known: left alone
  }
  if (!ours) {
    // Nothing of it read as a journal: the files of a run cut as they were
    // made go (with their locks taken: no run is about to write them):
    // those that hold nothing yet, or both files of a run (a disk without
    // a journal of its own, FAT, may show old clusters in them after a
    // cut; a SysOp's note of such a name has no twin).
    bool all_unwritten = !no_locks && !files.empty();
    for (const JournalFile& f : files) all_unwritten = all_unwritten && f.unwritten;
    const bool pair = !no_locks && files.size() == 2;
    return all_unwritten || pair ? RunState::Over : RunState::NotOurs;
  }
  if (!no_locks) return RunState::Over;
  // No locks kept here: the run is known by its process and machine.
  switch (dos_owner_state(pc, ours->read.head.owner)) {
    case 0:
      return RunState::Over;
    case 1:
      return RunState::Live;
    default:
      return RunState::LiveElsewhere;
  }
}

// Mends what a run over left, then removes its journal; how many files.
int RecoverRun(Pc& pc, std::vector<JournalFile>& files, const DirectoryFacts& facts) {
  const JournalFile* ours = nullptr;
  uint32_t last = 0, done = 0;
  for (const JournalFile& f : files) {
    if (!f.read.ours) continue;
    if (!ours) ours = &f;
    last = std::max(last, f.read.last_group);
    done = std::max(done, f.read.done);
  }
  // Only the last two groups can be half written on the disk; a done mark
  // says which of them are whole.
  const uint32_t from = std::max<uint32_t>(last > 0 ? last - 1 : 0, done + 1);
  std::map<std::string, std::pair<const UndoEntry*, int>> latest;  // the last entry of each name
  std::vector<std::string> order;
  for (const JournalFile& f : files) {
    if (!f.read.ours) continue;
    for (const UndoEntry& e : f.read.entries) {
      if (e.group < from || !IsMessageFileName(e.name)) continue;
      auto it = latest.find(e.name);
      if (it == latest.end()) order.push_back(e.name);
      if (it == latest.end() || it->second.first->group <= e.group) latest[e.name] = {&e, f.handle};
    }
  }
  std::sort(order.begin(), order.end(), [&](const std::string& a, const std::string& b) {
    return latest[a].first->group < latest[b].first->group;
  });
  int here = 0;
  std::vector<int> mended;
  try {
    for (const std::string& name : order) {
      const auto& [e, journal] = latest[name];
      bool changed = e->kind == UndoEntry::Kind::InPlace
                         ? Mend(pc, *e, ours->read.head, facts, journal, mended)
                         : FinishRename(pc, *e, ours->read.head, mended);
      if (changed) ++here;
    }
    if (here > 0) {
      // What was put back is on the disk before the journal goes.
      DosResult r = dos_flush(pc, mended);
      if (!r.ok()) RaiseFlushFailure(pc, r);
    }
  } catch (...) {
    for (int& h : mended) CloseQuietly(pc, h);
    throw;
  }
  for (int& h : mended) CloseQuietly(pc, h);
  for (JournalFile& f : files) {
    CloseQuietly(pc, f.handle);
    dos_delete(pc, f.name.c_str());
  }
  return here;
}

}  // namespace

Recovered RecoverMessageFiles(Pc& pc) {
  Recovered out;
  std::vector<std::string> names;
  if (!dos_list(pc, names).ok()) return out;
  const DirectoryFacts facts = LearnDirectory(pc);
  // The journal files of each run.
  std::map<unsigned long long, std::vector<std::string>> journals;
  for (const std::string& name : names)
    if (IsJournalName(name)) journals[RunOfName(name)].push_back(name);
  std::set<unsigned long long> over, live;
  for (auto& [run, run_names] : journals) {
    std::vector<JournalFile> files;
    for (const std::string& name : run_names) {
      FileStatus status;
      if (!OwnFile(pc, name, status)) continue;
      DosResult opened = dos_open_any(pc, name.c_str(), DosAccess::ReadWrite);
      if (!opened.ok()) continue;
      JournalFile f;
      f.name = name;
      f.handle = int(opened.value);
      f.lock = TakeLock(pc, f.handle);
      FileStatus locked;
      if (dos_handle_status(pc, f.handle, locked).ok() && SameFile(locked, status)) {
        f.read = ReadJournal(pc, f.handle, locked.size);
        f.unwritten = !f.read.ours && Unwritten(pc, f, locked.size);
      }
      files.push_back(std::move(f));
    }
    RunState state = StateOf(pc, files);
    if (state == RunState::Over) {
      try {
        out.files += RecoverRun(pc, files, facts);
      } catch (...) {
        for (JournalFile& f : files) CloseQuietly(pc, f.handle);
        throw;
      }
      over.insert(run);
    } else {
      if (state != RunState::NotOurs) live.insert(run);
      if (state == RunState::LiveElsewhere) ++out.runs_elsewhere;
      for (JournalFile& f : files) CloseQuietly(pc, f.handle);
    }
  }
  // The new files a run over left beside the names: only one whose lock is
  // free at once, of a run with no live journal, is a leftover; where no
  // locks are kept, only one of a run known to be over or without journal.
  for (const std::string& name : names) {
    if (ReplacedName(name).empty() && !IsFatShortReplacement(name)) continue;
    const unsigned long long run = RunOfName(name);
    if (live.count(run)) continue;
    FileStatus status;
    if (!OwnFile(pc, name, status)) continue;
    DosResult opened = dos_open_any(pc, name.c_str(), DosAccess::Write);
    if (!opened.ok()) continue;
    OpenFile file(pc, opened);
    LockTaken lock = TakeLock(pc, file.handle);
    FileStatus locked;
    bool gone = lock == LockTaken::Locked ||
                (lock == LockTaken::NoLocks && (over.count(run) || !journals.count(run)));
    if (gone && dos_handle_status(pc, file.handle, locked).ok() && SameFile(locked, status))
      dos_delete(pc, name.c_str());
  }
  return out;
}
