#include "files/message_file_run.h"

#include <algorithm>
#include <cerrno>

#include "errors/errors.h"
#include "files/message_file.h"
#include "files/recovery.h"
#include "pc/pc.h"

using namespace file_steps;

namespace {

constexpr int kRenameTries = 3;
constexpr long long kEntryBytes = 256;  // what a journal entry takes, near enough  // a new file
                                        // another run's clean-up took for a leftover

const uint8_t* Bytes(const std::string& s) { return reinterpret_cast<const uint8_t*>(s.data()); }

const std::string& NameOf(const StagedFile& f) {
  return std::visit([](const auto& s) -> const std::string& { return s.name; }, f);
}
int TagOf(const StagedFile& f) {
  return std::visit([](const auto& s) { return s.tag; }, f);
}

// Lets a staged file go unwritten: its new file removed, its old one's
// lock let go.
void LetGo(Pc& pc, StagedFile& f) {
  if (auto* r = std::get_if<RenamedFile>(&f)) {
    CloseQuietly(pc, r->replacement_handle);
    if (!r->replacement.empty()) dos_delete(pc, r->replacement.c_str());
    r->replacement.clear();
    CloseQuietly(pc, r->old_handle);
  } else {
    CloseQuietly(pc, std::get<InPlaceFile>(f).handle);
  }
}

void LetAllGo(Pc& pc, MessageFileRun& run, size_t from) {
  for (size_t i = from; i < run.staged.size(); ++i) LetGo(pc, run.staged[i]);
  run.staged.clear();
  run.group_bytes = 0;
}

// The record for the form, date and message, made afresh only when one of
// them differs from the file before's.
std::shared_ptr<const std::string> RecordFor(MessageFileRun& run, RecordForm form,
                                             const std::string& date, const std::string& message) {
  if (!run.record || run.form != int(form) || run.date != date || run.message != message) {
    run.record = std::make_shared<const std::string>(RecordBytes(form, date, message));
    run.form = int(form);
    run.date = date;
    run.message = message;
  }
  return run.record;
}

// The bytes written at an in-place file's position: the record, and what a
// board wrote behind an end-of-file mark.
std::string NewBytes(const InPlaceFile& f) {
  const std::string& tail = f.point.tail;
  return *f.record + tail.substr(tail.size() - size_t(f.point.behind));
}

UndoEntry EntryOf(const InPlaceFile& f, uint32_t group) {
  UndoEntry e;
  e.kind = UndoEntry::Kind::InPlace;
  e.group = group;
  e.name = f.name;
  e.inode = f.status.inode;
  e.record = f.record;
  e.position = f.point.position;
  e.old_length = f.point.length;
  e.old_size = f.point.length - f.point.position;
  e.behind = f.point.behind;
  e.cut = f.cut;
  return e;
}

UndoEntry EntryOf(const RenamedFile& f, uint32_t group) {
  UndoEntry e;
  e.kind = UndoEntry::Kind::Renamed;
  e.group = group;
  e.name = f.name;
  e.inode = f.replaced;
  e.record = f.record;
  e.replacement = f.replacement;
  return e;
}

void AddEntry(Pc& pc, MessageFileRun& run, InPlaceFile& f) {
  const UndoEntry e = EntryOf(f, run.group);
  // A whole old contents is copied from the file itself, in pieces; its
  // old bytes stand at the block's end.
  const int source = f.cut ? f.handle : -1;
  AddInPlaceEntry(pc, run.journal, e, f.point.tail, source);
  f.old_at = run.journal.at - e.old_size;
}

// The flush point: the journal, the new files waiting beside their names
// and what the group before wrote in place are on the disk, with the
// directory's names. A file written in place was closed once written: it
// is opened again to be flushed, when its name still refers to it (a file
// a board has put in its place since is the board's to flush).
void FlushPoint(Pc& pc, MessageFileRun& run) {
  std::vector<int> handles;
  for (const WrittenFile& w : run.written) {
    if (w.handle >= 0) {
      handles.push_back(w.handle);
      continue;
    }
    DosResult opened = dos_open_any(pc, w.name.c_str(), DosAccess::Read);
    if (!opened.ok()) continue;
    FileStatus now;
    if (dos_handle_status(pc, int(opened.value), now).ok() && SameFile(now, w.status))
      handles.push_back(int(opened.value));
    else
      dos_close(pc, int(opened.value));
  }
  const size_t reopened = handles.size();
  const bool changed = !run.written.empty() || run.unflushed;
  if (run.journaled && run.journal.state != JournalState::None)
    handles.push_back(JournalHandle(run.journal));
  for (const StagedFile& f : run.staged)
    if (const auto* r = std::get_if<RenamedFile>(&f)) handles.push_back(r->replacement_handle);
  DosResult r = dos_flush(pc, handles);
  for (size_t i = 0; i < reopened; ++i) dos_close(pc, handles[i]);
  run.written.clear();
  if (!r.ok()) {
    // A flush that failed once cannot be trusted when tried again: where
    // files were changed, the journal stays for the next run to judge them.
    if (changed) run.keep_journal = true;
    RaiseFlushFailure(pc, r);
  }
  run.unflushed = false;
  if (run.journaled && run.journal.state == JournalState::Written)
    run.journal.state = JournalState::Flushed;
}

// The run's journal, made before the first thing of the run is made or
// written, so that a run beside it can tell the run's files from a dead
// run's. A directory that lets nothing be removed gets no journal, which
// could never go again: its files written in place have no undo.
void EnsureJournal(Pc& pc, MessageFileRun& run, const std::string& file) {
  if (run.number != 0) return;
  if (!run.facts.append_only) {
    JournalHead head;
    head.owner = dos_owner(pc);
    head.file_system = run.facts.file_system;
    head.stable_inodes = run.facts.stable_inodes;
    try {
      OpenJournal(pc, run.journal, head, file);
      run.journaled = true;
      run.number = run.journal.head.run;
    } catch (const RunTimeError& e) {
      // A disk too full for the journal, or a directory that takes no new
      // file: the files are written without one, as the room for their
      // records allows.
      if (e.number != err::kDiskFull && e.number != err::kTooManyFiles &&
          e.number != err::kPathFileAccessError)
        throw;
    }
  }
  while (run.number == 0) run.number = dos_random(pc) % kRunNumbers;
}

// The new contents beside the name, written and locked; nullopt when they
// cannot keep what the old file was (nothing is left behind then).
std::optional<RenamedFile> StageRenamed(Pc& pc, MessageFileRun& run, const std::string& name,
                                        const std::optional<FileStatus>& old,
                                        const FileAttributes& attributes,
                                        const std::shared_ptr<const std::string>& record) {
  const FileMode mode = FileMode::OutputMode;
  EnsureJournal(pc, run, name);
  std::string made_name;
  unsigned permissions = old ? old->permissions & 0777 : kNewFilePermissions;
  int next_try = 0;
  DosResult made;
  for (int again = 0; again < kNameTries; ++again) {
    made = CreateFresh(
        pc, [&](int i) { return ReplacementName(name, run.number, next_try + i); }, permissions,
        made_name);
    if (!made.ok()) break;
    // Locked at once, so that another run's clean-up leaves it; one that
    // took it for a dead run's before that removed it: another name. Only
    // this run makes the name: on a local disk the file still has a link
    // when it still has its name (a share's client keeps a removed open
    // file under a name of its own, so there the name is asked).
    dos_lock(pc, int(made.value));
    const bool local = !run.facts.shared && !run.facts.names_cached;
    if (local ? StillLinked(pc, int(made.value)) : StillNamed(pc, made_name, int(made.value)))
      break;
    int h = int(made.value);
    CloseQuietly(pc, h);
    made = DosResult(0, DosError::AccessDenied, EEXIST);
    next_try += kNameTries;
  }
  if (!made.ok()) {
    if (old) return std::nullopt;  // the directory takes no new file
    RaiseFileFailure(name, made, mode);
  }
  RenamedFile f;
  f.name = name;
  f.outcome = old ? FileOutcome::Replaced : FileOutcome::Created;
  if (old) f.replaced = std::max<unsigned long long>(old->inode, 1);
  f.record = record;
  f.replacement = made_name;
  f.replacement_handle = int(made.value);
  StagedFile staged = f;  // let go on every way out but the last
  auto let_go = [&] { LetGo(pc, staged); };
  DosResult written = dos_write_at(pc, f.replacement_handle, Bytes(*record), record->size(), 0);
  if (!WroteAll(written, record->size())) {
    let_go();
    RaiseWriteFailure(name, written, mode);
  }
  if (old && !KeepWhatItWas(pc, f.replacement_handle, *old, attributes)) {
    let_go();
    return std::nullopt;
  }
  return f;
}

// A file that a replacement would not keep, open and locked, made ready
// to be written over in place: room for the record first (a full disk
// changes nothing); its old contents go into the journal.
InPlaceFile StageWrittenOver(Pc& pc, const std::string& name, OpenFile& file,
                             const LockedFile& locked, const FileAttributes& attributes,
                             const std::shared_ptr<const std::string>& record) {
  const FileMode mode = FileMode::OutputMode;
  CheckPrivilegesKept(pc, name, locked.status, attributes);
  DosResult room = dos_reserve(pc, file.handle, static_cast<long long>(record->size()));
  if (!room.ok()) RaiseWriteFailure(name, room, mode);
  InPlaceFile f;
  f.name = name;
  f.outcome = FileOutcome::Replaced;
  f.record = record;
  f.status = locked.status;
  f.attributes = attributes;
  f.readable = locked.readable;
  f.cut = true;
  f.point.length = locked.status.size;
  f.point.position = 0;
  f.point.over_mark = true;  // written at the position, not at the end
  f.handle = file.release();
  return f;
}

FileOutcome StageReplace(Pc& pc, MessageFileRun& run, const std::string& name,
                         const std::shared_ptr<const std::string>& record, int tag, bool missing,
                         const FileWait& wait);

FileOutcome StageAppend(Pc& pc, MessageFileRun& run, const std::string& name,
                        const std::shared_ptr<const std::string>& record, int tag,
                        const FileWait& wait) {
  const FileMode mode = FileMode::AppendMode;
  std::optional<LockedFile> locked =
      OpenLockedFile(pc, name, true, wait, mode, run.facts.names_cached);
  if (!locked) return StageReplace(pc, run, name, record, tag, true, wait);
  OpenFile file(pc, DosResult(locked->handle));
  EnsureJournal(pc, run, name);
  InPlaceFile f;
  f.attributes = PrivilegeAttributes(pc, name, locked->status, mode);
  CheckPrivilegesKept(pc, name, locked->status, f.attributes);
  f.point = FindAppendPoint(pc, name, file.handle, locked->status.size);
  f.name = name;
  f.tag = tag;
  f.record = record;
  f.outcome = FileOutcome::Appended;
  f.status = locked->status;
  f.handle = file.release();
  run.staged.push_back(std::move(f));
  return FileOutcome::Appended;
}

FileOutcome StageReplace(Pc& pc, MessageFileRun& run, const std::string& name,
                         const std::shared_ptr<const std::string>& record, int tag, bool missing,
                         const FileWait& wait) {
  const FileMode mode = FileMode::OutputMode;
  const bool fixed_names = run.facts.append_only;
  auto keep = [&](auto f) {
    f.tag = tag;
    FileOutcome outcome = f.outcome;
    run.staged.push_back(std::move(f));
    return outcome;
  };
  if (!missing) {
    // The old file's lock is held until its name refers to the new one.
    if (std::optional<LockedFile> locked =
            OpenLockedFile(pc, name, false, wait, mode, run.facts.names_cached)) {
      OpenFile file(pc, DosResult(locked->handle));
      EnsureJournal(pc, run, name);
      FileAttributes attributes = AttributesOf(pc, name, mode);
      if (locked->status.links == 1 && !fixed_names) {
        if (std::optional<RenamedFile> f =
                StageRenamed(pc, run, name, locked->status, attributes, record)) {
          f->old_handle = file.release();
          return keep(std::move(*f));
        }
      }
      InPlaceFile f = StageWrittenOver(pc, name, file, *locked, attributes, record);
      return keep(std::move(f));
    }
  }
  if (fixed_names) {
    run.unflushed = true;
    return CreateInPlace(pc, name, *record);
  }
  if (std::optional<RenamedFile> f = StageRenamed(pc, run, name, std::nullopt, {}, record)) {
    return keep(std::move(*f));
  }
  RaiseFileError(err::kPathFileAccessError, name, Reason(EACCES));
}

// After a failed write in place: the old bytes and length back (when they
// could be read), or at the end of the file the part that went in cut off.
void UndoInPlace(Pc& pc, MessageFileRun& run, const InPlaceFile& f, const DosResult& written) {
  if (f.point.over_mark) {
    if (!f.readable) return;
    if (f.cut) {
      // The old contents stand in the journal.
      if (!run.journaled || f.old_at < 0) return;
      const long long size = f.point.length;
      std::string piece;
      for (long long done = 0; done < size;) {
        const size_t n = size_t(std::min<long long>(64 * 1024, size - done));
        piece.assign(n, '\0');
        DosResult got = dos_read_at(pc, JournalHandle(run.journal),
                                    reinterpret_cast<uint8_t*>(piece.data()), n, f.old_at + done);
        if (!WroteAll(got, n)) return;
        dos_write_at(pc, f.handle, Bytes(piece), n, done);
        done += static_cast<long long>(n);
      }
    } else {
      dos_write_at(pc, f.handle, Bytes(f.point.tail), f.point.tail.size(), f.point.position);
    }
    dos_set_length(pc, f.handle, f.point.length);
  } else if (written.value > 0) {
    FileStatus now;
    if (dos_handle_status(pc, f.handle, now).ok())
      dos_set_length(pc, f.handle, std::max(f.point.length, now.size - written.value));
  }
}

// An append whose file grew since it was made ready (a board that takes no
// lock wrote to it): the record goes behind what is there now, and the
// journal learns of it first.
void FollowTheEnd(Pc& pc, MessageFileRun& run, InPlaceFile& f) {
  const FileMode mode = FileMode::AppendMode;
  FileStatus now;
  Check(f.name, dos_handle_status(pc, f.handle, now), mode);
  if (now.size == f.point.length) return;
  f.point = FindAppendPoint(pc, f.name, f.handle, now.size);
  if (!run.journaled || run.journal.state == JournalState::None) return;
  AddEntry(pc, run, f);
  WritePending(pc, run.journal, f.name);
  DosResult r = dos_flush(pc, {JournalHandle(run.journal)});
  if (!r.ok()) RaiseFlushFailure(pc, r);
}

// Writes a staged file in place and closes it; the next flush point puts it
// on the disk.
void WriteInPlace(Pc& pc, MessageFileRun& run, InPlaceFile& f) {
  const FileMode mode = f.cut ? FileMode::OutputMode : FileMode::AppendMode;
  if (!f.cut) FollowTheEnd(pc, run, f);
  if (f.point.over_mark && !f.cut) Check(f.name, dos_set_append(pc, f.handle, false), mode);
  const std::string bytes = NewBytes(f);
  DosResult written = dos_write_at(pc, f.handle, Bytes(bytes), bytes.size(), f.point.position);
  const long long end = f.point.position + static_cast<long long>(bytes.size());
  DosResult cut;
  if (WroteAll(written, bytes.size()) && f.cut && f.point.length > end)
    cut = dos_set_length(pc, f.handle, end);
  run.unflushed = true;
  if (!WroteAll(written, bytes.size()) || !cut.ok()) {
    UndoInPlace(pc, run, f, written);
    if (!cut.ok()) RaiseFileFailure(f.name, cut, mode);
    RaiseWriteFailure(f.name, written, mode);
  }
  GiveBackPrivileges(pc, f.name, f.handle, f.status, f.attributes, mode);
  int h = f.handle;
  f.handle = -1;
  // Where a file held open keeps nobody from replacing it, only its lock
  // goes now: the flush point flushes it by this handle and closes it.
  if (run.facts.renames_over_open && dos_unlock(pc, h).ok()) {
    run.written.push_back({f.name, f.status, h});
    return;
  }
  Check(f.name, dos_close(pc, h), mode);
  run.written.push_back({f.name, f.status});
}

// Renames a staged file's new contents over its name. The new file is
// closed first (a failing close writes nothing); where a rename may not
// replace a file that is open, the old file's handle, and its lock with
// it, goes too. After a failed rename the name holds the old file or, if
// the system took it away, the new one: a rename the next run finishes.
void Rename(Pc& pc, MessageFileRun& run, RenamedFile& f) {
  const FileMode mode = FileMode::OutputMode;
  int h = f.replacement_handle;
  f.replacement_handle = -1;
  Check(f.name, dos_close(pc, h), mode);
  if (!run.facts.renames_over_open) CloseQuietly(pc, f.old_handle);
  DosResult renamed = dos_rename(pc, f.replacement.c_str(), f.name.c_str());
  run.unflushed = true;
  for (int tries = 1; renamed.host_error == ENOENT && tries <= kRenameTries; ++tries) {
    // Taken for a leftover between its closing and the rename (by a run
    // of an older version): written again, and on the disk before it is
    // renamed.
    f.replacement.clear();
    std::optional<RenamedFile> again = StageRenamed(pc, run, f.name, std::nullopt, {}, f.record);
    if (!again) break;
    f.replacement = again->replacement;
    DosResult r = dos_flush(pc, {again->replacement_handle});
    int again_handle = again->replacement_handle;
    if (!r.ok()) {
      CloseQuietly(pc, again_handle);
      RaiseFlushFailure(pc, r);
    }
    Check(f.name, dos_close(pc, again_handle), mode);
    renamed = dos_rename(pc, f.replacement.c_str(), f.name.c_str());
  }
  if (!renamed.ok()) {
    FileStatus there;
    if (dos_status(pc, f.name.c_str(), there).error == DosError::FileNotFound) {
      // The old file is gone already (an SMB client removes it first): the
      // new one takes the name, now or at the next run's recovery.
      if (dos_rename(pc, f.replacement.c_str(), f.name.c_str()).ok()) {
        f.replacement.clear();
        CloseQuietly(pc, f.old_handle);
        return;
      }
      run.keep_journal = true;
      f.replacement.clear();  // not removed: the next run finishes the rename
    }
    RaiseFileFailure(f.name, renamed, mode);
  }
  f.replacement.clear();
  CloseQuietly(pc, f.old_handle);
}

// Writes the staged files: their journal, the flush point, then each in
// file order. On a failure the files before the failing one are written,
// the rest are let go, and the failing file's error is raised.
void WriteGroup(Pc& pc, MessageFileRun& run) {
  if (run.staged.empty()) return;
  ++run.group;
  try {
    if (run.journaled) {
      const std::string& first = NameOf(run.staged.front());
      BeginJournalGroup(pc, run.journal, run.group, first);
      for (StagedFile& f : run.staged) {
        if (auto* r = std::get_if<RenamedFile>(&f)) {
          AddRenamedEntry(pc, run.journal, EntryOf(*r, run.group));
        } else if (auto& p = std::get<InPlaceFile>(f); p.readable) {
          AddEntry(pc, run, p);
        }
      }
      EndJournalGroup(pc, run.journal, first);
    }
    FlushPoint(pc, run);
    if (run.journaled && run.group > 1) MarkJournalDone(pc, run.journal, run.group - 1);
  } catch (...) {
    run.first_unwritten = TagOf(run.staged.front());
    LetAllGo(pc, run, 0);
    throw;
  }
  for (size_t i = 0; i < run.staged.size(); ++i) {
    StagedFile& f = run.staged[i];
    try {
      if (auto* r = std::get_if<RenamedFile>(&f))
        Rename(pc, run, *r);
      else
        WriteInPlace(pc, run, std::get<InPlaceFile>(f));
    } catch (...) {
      run.first_unwritten = TagOf(f);
      LetAllGo(pc, run, i);
      try {
        FlushPoint(pc, run);  // the files before it are written
      } catch (const RunTimeError&) {
      }
      throw;
    }
  }
  run.staged.clear();
  run.group_bytes = 0;
  if (run.journaled) run.journal.state = JournalState::Applied;
}

void EndRun(Pc& pc, MessageFileRun& run) {
  LetAllGo(pc, run, 0);
  bool on_disk = run.written.empty() && !run.unflushed;
  if (!on_disk) {
    try {
      FlushPoint(pc, run);
      on_disk = true;
    } catch (const RunTimeError&) {
    }
  }
  run.written.clear();
  if (!run.journaled) return;
  // A journal whose files may not be on the disk stays for the next run.
  if (on_disk && !run.keep_journal) {
    RemoveJournal(pc, run.journal);
  } else {
    CloseJournal(pc, run.journal);
  }
  run.journaled = false;
}

}  // namespace

MessageFileRun::~MessageFileRun() {
  if (pc) EndRun(*pc, *this);
}

void StartMessageFileRun(Pc& pc, MessageFileRun& run) {
  run.pc = &pc;
  RecoverMessageFiles(pc);
  run.facts = LearnDirectory(pc);
}

FileOutcome AddMessageFile(Pc& pc, MessageFileRun& run, const MessageFilePlan& planned,
                           const std::string& message, const FileWait& wait) {
  if (!run.pc) {
    run.pc = &pc;
    run.facts = LearnDirectory(pc);
  }
  // Appending, a name the probe found missing on NFS may be a board's file
  // for a moment out of the way (ThereAfterAll): appended to if it is there
  // after all, never replaced by a new file.
  MessageFilePlan plan = planned;
  if (plan.appending && plan.missing && ThereAfterAll(pc, plan.name, run.facts.names_cached)) {
    plan.exists = true;
    plan.missing = false;
    plan.choice = ChooseFile(true, true);
  }
  if (run.group_size == 0) {
    // Room for the journal and what the program itself holds open; each
    // file of a group holds up to two until the group is written, and one
    // more until the next group's flush point.
    constexpr long long kKeptFree = 32;
    const long long limit = dos_open_limit(pc);
    run.group_size =
        limit <= 0
            ? kGroupFiles
            : size_t(std::clamp((limit - kKeptFree) / 3, 1LL, static_cast<long long>(kGroupFiles)));
  }
  const std::shared_ptr<const std::string> record =
      RecordFor(run, plan.choice.form, RecordDate(pc), message);
  const size_t before = run.staged.size();
  FileOutcome done;
  try {
    done = plan.choice.mode == FileMode::AppendMode
               ? StageAppend(pc, run, plan.name, record, plan.number, wait)
               : StageReplace(pc, run, plan.name, record, plan.number, plan.missing, wait);
  } catch (...) {
    // The files before it have the message.
    WriteGroup(pc, run);
    throw;
  }
  // What the journal will hold of it: an entry, and the whole old contents
  // of a file written over in place.
  const size_t staged = run.staged.size();
  if (staged > before) {
    const auto* f = std::get_if<InPlaceFile>(&run.staged.back());
    run.group_bytes += kEntryBytes + (f && f->cut ? f->point.length : 0);
  }
  if (staged >= run.group_size || run.group_bytes >= kGroupJournalBytes) WriteGroup(pc, run);
  return done;
}

void WriteStagedFilesNow(Pc& pc, MessageFileRun& run) {
  if (run.staged.empty() && run.written.empty() && !run.unflushed) return;
  WriteGroup(pc, run);
  FlushPoint(pc, run);
}

void FinishMessageFileRun(Pc& pc, MessageFileRun& run) {
  if (!run.pc) return;
  WriteGroup(pc, run);
  if (!run.written.empty() || run.unflushed) FlushPoint(pc, run);
  EndRun(pc, run);
}

int FirstUnwritten(const MessageFileRun& run, int next) {
  return run.first_unwritten > 0 ? run.first_unwritten : next;
}
