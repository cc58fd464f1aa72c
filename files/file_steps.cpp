// What a message file keeps when it is replaced or written in place, and
// where an append goes.
#include "files/file_steps.h"

#include <algorithm>
#include <cstring>

#include "errors/errors.h"
#include "pc/pc.h"

namespace file_steps {

namespace {

const std::string kCapability = "security.capability";

bool HasAttribute(const FileAttributes& attributes, const std::string& key) {
  return std::any_of(attributes.begin(), attributes.end(),
                     [&](const auto& a) { return a.first == key; });
}

}  // namespace

// Writing into a file drops its set-user/group-ID bits and its file
// capability (the system does so). Before a file is written in place:
// only when what it loses can be given back afterwards.
void CheckPrivilegesKept(Pc& pc, const std::string& name, const FileStatus& status,
                         const FileAttributes& attributes) {
  const bool superuser = dos_user(pc) == 0;
  if (HasAttribute(attributes, kCapability) && !superuser)
    RaiseFileError(err::kPathFileAccessError, name,
                   "Has a file capability that only the superuser can give back");
  if ((status.permissions & 06000) && !superuser && status.owner != dos_user(pc))
    RaiseFileError(err::kPathFileAccessError, name, "Set-user/group-ID file of another user");
}

// After writing in place: the bits and the capability as they were.
void GiveBackPrivileges(Pc& pc, const std::string& name, int handle, const FileStatus& old,
                        const FileAttributes& attributes, FileMode mode) {
  if (old.permissions & 06000) Check(name, dos_set_permissions(pc, handle, old.permissions), mode);
  if (HasAttribute(attributes, kCapability))
    Check(name, dos_set_extended_attributes(pc, handle, attributes), mode);
}

// The extended attributes of a file that is written in place, for its
// privileges; none are needed when it has no name of its own to ask by.
FileAttributes AttributesOf(Pc& pc, const std::string& name, FileMode mode) {
  FileAttributes attributes;
  Check(name, dos_extended_attributes(pc, name.c_str(), attributes), mode);
  return attributes;
}

// The attributes an append needs to know of: only a file whose privileges
// writing drops has any to give back.
FileAttributes PrivilegeAttributes(Pc& pc, const std::string& name, const FileStatus& status,
                                   FileMode mode) {
  // A capability is kept in an attribute, which only a file that is
  // executable by someone may carry to any effect.
  if ((status.permissions & 0111) == 0) return {};
  return AttributesOf(pc, name, mode);
}

// Gives the new file, once written, what the old one had: owner and group
// (a directory with the set-group-ID bit gives its own), mode, extended
// attributes (those the directory gave it that the old one lacked go).
// After the write: writing drops set-ID bits and a file capability. False
// when any of it cannot be given, or did not stay.
bool KeepWhatItWas(Pc& pc, int handle, const FileStatus& old, const FileAttributes& attributes) {
  FileStatus made;
  if (!dos_handle_status(pc, handle, made).ok()) return false;
  bool same_owner = old.owner == made.owner && old.group == made.group &&
                    old.owner == dos_user(pc) && old.group == dos_group(pc);
  if (!same_owner && !dos_set_owner(pc, handle, old.owner, old.group).ok()) return false;
  if (!dos_set_permissions(pc, handle, old.permissions).ok()) return false;
  if (!dos_set_extended_attributes(pc, handle, attributes).ok()) return false;
  if ((old.permissions & 07000) == 0) return true;
  // A system may drop a special bit for a user it does not trust with it.
  FileStatus now;
  return dos_handle_status(pc, handle, now).ok() && now.permissions == old.permissions &&
         now.owner == old.owner && now.group == old.group;
}

// A file made where none was, in a directory that lets nothing be renamed
// or removed: the name itself is created and written (what fails to be
// written stays an empty file, which nothing can remove).
FileOutcome CreateInPlace(Pc& pc, const std::string& name, const std::string& bytes) {
  const FileMode mode = FileMode::OutputMode;
  DosResult made = dos_create_new(pc, name.c_str(), kNewFilePermissions);
  if (!made.ok()) RaiseFileFailure(name, made, mode);
  OpenFile file(pc, made);
  DosResult room = dos_reserve(pc, file.handle, static_cast<long long>(bytes.size()));
  if (!room.ok()) RaiseWriteFailure(name, room, mode);
  DosResult written = dos_write_at(pc, file.handle, reinterpret_cast<const uint8_t*>(bytes.data()),
                                   bytes.size(), 0);
  if (!WroteAll(written, bytes.size())) {
    dos_set_length(pc, file.handle, 0);
    RaiseWriteFailure(name, written, mode);
  }
  Check(name, file.close(), mode);
  return FileOutcome::Created;
}

AppendPoint FindAppendPoint(Pc& pc, const std::string& name, int handle, long long length) {
  AppendPoint p;
  p.length = length;
  p.position = length;
  const long long from = std::max(length - kMarkSearch, 0LL);
  if (length == 0) return p;
  std::string tail(size_t(length - from), '\0');
  DosResult got =
      dos_read_at(pc, handle, reinterpret_cast<uint8_t*>(tail.data()), tail.size(), from);
  Check(name, got, FileMode::AppendMode);
  tail.resize(size_t(got.value));
  const size_t mark = tail.find(char(kEndOfFileMark));
  if (mark == std::string::npos) return p;
  p.over_mark = true;
  p.position = from + static_cast<long long>(mark);
  p.tail = tail.substr(mark);
  // Marks alone behind the mark are padding the record covers; anything
  // else there a board wrote, and it stays, behind the record.
  if (p.tail.find_first_not_of(char(kEndOfFileMark)) != std::string::npos)
    p.behind = static_cast<long long>(p.tail.size()) - 1;
  return p;
}

}  // namespace file_steps
