#include "files/staged_writes.h"

#include <algorithm>
#include <cerrno>
#include <memory>
#include <optional>

#include "errors/errors.h"
#include "files/file_steps.h"
#include "files/undo_journal.h"
#include "pc/pc.h"

using namespace file_steps;

namespace {

const uint8_t* Bytes(const std::string& s) { return reinterpret_cast<const uint8_t*>(s.data()); }

void CloseQuietly(Pc& pc, int& handle) {
  if (handle >= 0) dos_close(pc, handle);
  handle = -1;
}

// Lets a staged file go unwritten: its new file removed, its old one's
// lock let go.
void LetGo(Pc& pc, StagedFile& f) {
  CloseQuietly(pc, f.new_handle);
  if (!f.new_name.empty()) dos_delete(pc, f.new_name.c_str());
  f.new_name.clear();
  CloseQuietly(pc, f.old_handle);
}

void LetAllGo(Pc& pc, StagedWrites& s, size_t from) {
  for (size_t i = from; i < s.files.size(); ++i) LetGo(pc, s.files[i]);
  s.files.clear();
}

// The record's bytes, shared by the files of a run that take the same.
std::shared_ptr<const std::string> Interned(StagedWrites& s, const std::string& bytes) {
  if (!s.last_bytes || *s.last_bytes != bytes)
    s.last_bytes = std::make_shared<const std::string>(bytes);
  return s.last_bytes;
}

// The new contents beside the name, written and locked; nullopt when they
// cannot keep what the old file was (nothing is left behind then).
std::optional<StagedFile> StageRenamed(Pc& pc, const std::string& name,
                                       const std::optional<FileStatus>& old,
                                       const FileAttributes& attributes, const std::string& bytes) {
  const FileMode mode = FileMode::OutputMode;
  Replacement replacement{pc, ""};
  unsigned permissions = old ? old->permissions & 0777 : kNewFilePermissions;
  DosResult made = CreateReplacement(pc, name, permissions, replacement.name);
  if (!made.ok()) {
    if (old) return std::nullopt;  // the directory takes no new file
    RaiseFileFailure(name, made, mode);
  }
  replacement.made = true;
  OpenFile file(pc, made);
  // Locked until it is renamed, so that another run's clean-up leaves it.
  dos_lock(pc, file.handle);
  DosResult written = dos_write_at(pc, file.handle, Bytes(bytes), bytes.size(), 0);
  if (!WroteAll(written, bytes)) RaiseWriteFailure(name, written, mode);
  if (old && !KeepWhatItWas(pc, file.handle, *old, attributes)) return std::nullopt;
  StagedFile f;
  f.name = name;
  f.outcome = old ? FileOutcome::Replaced : FileOutcome::Created;
  if (old) f.status = *old;
  f.attributes = attributes;
  f.new_name = replacement.name;
  f.new_handle = file.handle;
  file.handle = -1;
  replacement.made = false;
  return f;
}

// A file that a replacement would not keep, open and locked, made ready
// to be written over in place: room for the record first (a full disk
// changes nothing), its old contents kept to be put back.
StagedFile StageWrittenOver(Pc& pc, const std::string& name, OpenFile& file,
                            const LockedFile& locked, const FileAttributes& attributes,
                            const std::string& bytes) {
  const FileMode mode = FileMode::OutputMode;
  CheckPrivilegesKept(pc, name, locked.status, attributes);
  DosResult room = dos_reserve(pc, file.handle, static_cast<long long>(bytes.size()));
  if (!room.ok()) RaiseWriteFailure(name, room, mode);
  StagedFile f;
  f.name = name;
  f.outcome = FileOutcome::Replaced;
  f.in_place = true;
  f.status = locked.status;
  f.attributes = attributes;
  f.readable = locked.readable;
  f.over_mark = true;
  f.cut = true;
  f.old_length = locked.status.size;
  if (locked.readable && locked.status.size > 0) {
    f.old_bytes.resize(size_t(locked.status.size));
    DosResult got = dos_read_at(pc, file.handle, reinterpret_cast<uint8_t*>(f.old_bytes.data()),
                                f.old_bytes.size(), 0);
    Check(name, got, mode);
    f.old_bytes.resize(size_t(got.value));
    f.old_length = got.value;
  }
  f.old_handle = file.handle;
  file.handle = -1;
  return f;
}

UndoEntry EntryOf(const StagedFile& f) {
  UndoEntry e;
  e.name = f.name;
  e.device = f.status.device;
  e.inode = f.status.inode;
  e.position = f.position;
  e.old_length = f.old_length;
  e.old_bytes = f.old_bytes;
  e.record = f.bytes;
  e.cut = f.cut;
  return e;
}

// Puts what was written on the disk.
DosResult Flush(Pc& pc, StagedWrites& s) {
  DosResult r = dos_commit(pc, ".");
  if (r.ok()) s.unflushed = false;
  return r;
}

// The same, a failure raised as Device I/O error naming the directory.
void FlushOrRaise(Pc& pc, StagedWrites& s) {
  DosResult r = Flush(pc, s);
  if (!r.ok()) RaiseFileError(err::kDeviceIoError, dos_directory_name(pc), Reason(r.host_error));
}

// Closes a handle that a file error of `name` ends with when closing fails.
void CloseOrRaise(Pc& pc, int& handle, const std::string& name, FileMode mode) {
  int h = handle;
  handle = -1;
  Check(name, dos_close(pc, h), mode);
}

// Writes `entries` into the run's journal at `at` (made and locked for the
// run's first file in place) and cuts it there; a failure is the file's.
void WriteJournal(Pc& pc, StagedWrites& s, const std::string& entries, long long at,
                  const std::string& file) {
  const FileMode mode = FileMode::OutputMode;
  if (s.journal < 0) {
    DosResult made;
    for (int i = 0; i < kNameTries; ++i) {
      s.journal_name = JournalName(dos_random(pc));
      made = dos_create_new(pc, s.journal_name.c_str(), 0600);
      if (made.ok() || made.host_error != EEXIST) break;
    }
    if (!made.ok()) {
      s.journal_name.clear();
      RaiseFileFailure(file, made, mode);
    }
    s.journal = int(made.value);
    dos_lock(pc, s.journal);
    s.journal_length = 0;
  }
  DosResult written = dos_write_at(pc, s.journal, Bytes(entries), entries.size(), at);
  if (!WroteAll(written, entries)) RaiseWriteFailure(file, written, mode);
  long long end = at + static_cast<long long>(entries.size());
  if (end < s.journal_length) Check(file, dos_set_length(pc, s.journal, end), mode);
  s.journal_length = end;
}

void DropJournal(Pc& pc, StagedWrites& s) {
  CloseQuietly(pc, s.journal);
  if (!s.journal_name.empty()) dos_delete(pc, s.journal_name.c_str());
  s.journal_name.clear();
  s.journal_length = 0;
}

// After a failed write in place: the old bytes and length back (when they
// could be read), or at the end of the file the part that went in cut off.
void UndoInPlace(Pc& pc, const StagedFile& f, const DosResult& written) {
  if (f.over_mark) {
    if (!f.readable) return;
    dos_write_at(pc, f.old_handle, Bytes(f.old_bytes), f.old_bytes.size(), f.position);
    dos_set_length(pc, f.old_handle, f.old_length);
  } else if (written.value > 0) {
    FileStatus now;
    if (dos_handle_status(pc, f.old_handle, now).ok())
      dos_set_length(pc, f.old_handle, std::max(f.old_length, now.size - written.value));
  }
}

// Writes a staged file in place: at its position (over a mark, or a whole
// new contents then cut to length) or at the end the file has then, behind
// whatever a program that takes no lock wrote since.
void WriteStagedInPlace(Pc& pc, StagedWrites& s, StagedFile& f) {
  const FileMode mode = f.cut ? FileMode::OutputMode : FileMode::AppendMode;
  if (!f.over_mark) {
    // A board that took no lock appended since the journal had the file:
    // the journal learns of the new end before the record goes there.
    FileStatus now;
    Check(f.name, dos_handle_status(pc, f.old_handle, now), mode);
    if (now.size != f.old_length && s.journal >= 0) {
      f.position = f.old_length = now.size;
      f.old_bytes.clear();
      WriteJournal(pc, s, EncodeUndoEntry(EntryOf(f)), s.journal_length, f.name);
      FlushOrRaise(pc, s);
    }
  } else if (!f.cut) {
    Check(f.name, dos_set_append(pc, f.old_handle, false), mode);
  }
  DosResult written = dos_write_at(pc, f.old_handle, Bytes(*f.bytes), f.bytes->size(), f.position);
  const long long length = static_cast<long long>(f.bytes->size());
  DosResult cut;
  if (WroteAll(written, *f.bytes) && f.cut && f.old_length > length)
    cut = dos_set_length(pc, f.old_handle, length);
  s.unflushed = true;
  if (!WroteAll(written, *f.bytes) || !cut.ok()) {
    UndoInPlace(pc, f, written);
    if (!cut.ok()) RaiseFileFailure(f.name, cut, mode);
    RaiseWriteFailure(f.name, written, mode);
  }
  GiveBackPrivileges(pc, f.name, f.old_handle, f.status, f.attributes, mode);
  CloseOrRaise(pc, f.old_handle, f.name, mode);
}

// Renames a staged file's new contents over its name. The new file is
// closed first (a failing close writes nothing); where a system replaces
// no open file, the old file's handle, and its lock with it, goes too.
void RenameStaged(Pc& pc, StagedWrites& s, StagedFile& f) {
  const FileMode mode = FileMode::OutputMode;
  CloseOrRaise(pc, f.new_handle, f.name, mode);
  if (!dos_renames_over_open_files(pc)) CloseQuietly(pc, f.old_handle);
  DosResult renamed = dos_rename(pc, f.new_name.c_str(), f.name.c_str());
  s.unflushed = true;
  for (int tries = 1; renamed.host_error == ENOENT; ++tries) {
    // Another run's clean-up took it for a leftover between its closing
    // and the rename: written again, and on the disk before it is renamed.
    f.new_name.clear();
    std::optional<FileStatus> old;
    if (f.outcome == FileOutcome::Replaced) old = f.status;
    std::optional<StagedFile> again;
    if (tries <= kRenameTries) again = StageRenamed(pc, f.name, old, f.attributes, *f.bytes);
    if (!again) RaiseFileError(err::kPathNotFound, f.name, Reason(ENOENT));
    f.new_name = again->new_name;
    f.new_handle = again->new_handle;
    FlushOrRaise(pc, s);
    CloseOrRaise(pc, f.new_handle, f.name, mode);
    renamed = dos_rename(pc, f.new_name.c_str(), f.name.c_str());
  }
  Check(f.name, renamed, mode);
  f.new_name.clear();
  CloseQuietly(pc, f.old_handle);
}

}  // namespace

StagedWrites::~StagedWrites() { EndStagedWrites(*this); }

FileOutcome StageAppend(Pc& pc, StagedWrites& staged, const std::string& name,
                        const std::string& bytes, int tag, const FileWait& wait) {
  const FileMode mode = FileMode::AppendMode;
  staged.pc = &pc;
  std::optional<LockedFile> locked = OpenLockedFile(pc, name, true, wait, mode);
  if (!locked) return StageReplace(pc, staged, name, bytes, tag, true, wait);
  OpenFile file(pc, DosResult(locked->handle));
  FileAttributes attributes = PrivilegeAttributes(pc, name, locked->status, mode);
  CheckPrivilegesKept(pc, name, locked->status, attributes);
  AppendPoint point = FindAppendPoint(pc, name, file.handle, locked->status.size);
  StagedFile f;
  f.name = name;
  f.tag = tag;
  f.bytes = Interned(staged, bytes);
  f.outcome = FileOutcome::Appended;
  f.in_place = true;
  f.status = locked->status;
  f.attributes = std::move(attributes);
  f.position = point.position;
  f.old_length = point.length;
  long long kept = point.from + point.tail_length - point.position;
  if (kept > 0)
    f.old_bytes.assign(
        reinterpret_cast<const char*>(point.tail.data()) + (point.position - point.from),
        size_t(kept));
  f.over_mark = point.over_mark;
  f.old_handle = file.handle;
  file.handle = -1;
  staged.files.push_back(std::move(f));
  return FileOutcome::Appended;
}

FileOutcome StageReplace(Pc& pc, StagedWrites& staged, const std::string& name,
                         const std::string& bytes, int tag, bool missing, const FileWait& wait) {
  const FileMode mode = FileMode::OutputMode;
  staged.pc = &pc;
  std::optional<bool>& append_only = staged.directory.append_only;
  if (!append_only) append_only = dos_append_only_directory(pc);
  const bool fixed_names = *append_only;
  auto keep = [&](StagedFile f) {
    f.tag = tag;
    f.bytes = Interned(staged, bytes);
    FileOutcome outcome = f.outcome;
    staged.files.push_back(std::move(f));
    return outcome;
  };
  if (!missing) {
    // The old file's lock is held until its name refers to the new one.
    if (std::optional<LockedFile> locked = OpenLockedFile(pc, name, false, wait, mode)) {
      OpenFile file(pc, DosResult(locked->handle));
      FileAttributes attributes = AttributesOf(pc, name, mode);
      if (locked->status.links == 1 && !fixed_names) {
        if (std::optional<StagedFile> f =
                StageRenamed(pc, name, locked->status, attributes, bytes)) {
          f->old_handle = file.handle;
          file.handle = -1;
          return keep(std::move(*f));
        }
      }
      return keep(StageWrittenOver(pc, name, file, *locked, attributes, bytes));
    }
  }
  if (fixed_names) {
    staged.unflushed = true;
    return CreateInPlace(pc, name, bytes);
  }
  if (std::optional<StagedFile> f = StageRenamed(pc, name, std::nullopt, {}, bytes))
    return keep(std::move(*f));
  RaiseFileError(err::kPathFileAccessError, name, Reason(EACCES));
}

bool StagedGroupFull(Pc& pc, StagedWrites& s) {
  if (s.group == 0) {
    // Room for the journal and what the program itself holds open.
    constexpr long long kKeptFree = 32;
    const long long limit = dos_open_limit(pc);
    s.group = limit <= 0 ? kStagedGroup
                         : size_t(std::clamp((limit - kKeptFree) / 2, 1LL,
                                             static_cast<long long>(kStagedGroup)));
  }
  return s.files.size() >= s.group;
}

void CommitStagedWrites(Pc& pc, StagedWrites& s) {
  s.pc = &pc;
  if (s.files.empty()) {
    if (s.unflushed) {
      FlushOrRaise(pc, s);
    }
    return;
  }
  // Nothing of an old file is written over before the journal that puts
  // it back, and every new file's contents, are on the disk.
  try {
    std::string entries;
    const std::string* last_record = nullptr;
    std::string first_in_place;
    for (const StagedFile& f : s.files) {
      if (!f.in_place || !f.readable) continue;
      AddUndoEntry(entries, last_record, EntryOf(f));
      if (first_in_place.empty()) first_in_place = f.name;
    }
    std::optional<bool>& append_only = s.directory.append_only;
    if (!entries.empty() && !append_only) append_only = dos_append_only_directory(pc);
    if (!entries.empty() && !*append_only) {
      try {
        WriteJournal(pc, s, entries, 0, first_in_place);
      } catch (const RunTimeError& e) {
        // A disk too full for the journal: the group is written without
        // one, as the room for its records allows.
        if (e.number != err::kDiskFull) throw;
        DropJournal(pc, s);
      }
    }
    FlushOrRaise(pc, s);
  } catch (...) {
    s.first_unwritten = s.files.front().tag;
    LetAllGo(pc, s, 0);
    throw;
  }
  for (size_t i = 0; i < s.files.size(); ++i) {
    StagedFile& f = s.files[i];
    try {
      if (f.in_place)
        WriteStagedInPlace(pc, s, f);
      else
        RenameStaged(pc, s, f);
    } catch (...) {
      s.first_unwritten = f.tag;
      LetAllGo(pc, s, i);
      if (s.unflushed) Flush(pc, s);  // the files before it are written
      throw;
    }
  }
  s.files.clear();
  FlushOrRaise(pc, s);
}

void EndStagedWrites(StagedWrites& s) {
  if (!s.pc) return;
  Pc& pc = *s.pc;
  LetAllGo(pc, s, 0);
  // A journal whose files may not be on the disk stays for the next run.
  if (!s.unflushed || Flush(pc, s).ok()) {
    DropJournal(pc, s);
    return;
  }
  CloseQuietly(pc, s.journal);
  s.journal_name.clear();
  s.journal_length = 0;
}
