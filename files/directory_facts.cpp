#include "files/directory_facts.h"

#include <algorithm>
#include <array>
#include <string_view>

#include "pc/dos_files.h"

namespace {

bool OneOf(const std::string& kind, std::initializer_list<std::string_view> kinds) {
  return std::find(kinds.begin(), kinds.end(), kind) != kinds.end();
}

}  // namespace

DirectoryFacts LearnDirectory(Pc& pc) {
  DirectoryFacts f;
  f.file_system = dos_file_system(pc);
  f.append_only = dos_append_only_directory(pc);
  const std::string& kind = f.file_system;
  // FAT and exFAT number a file by where its entry stands, anew at every
  // mount, and know one name per file.
  const bool fat = OneOf(kind, {"vfat", "exfat", "msdos"});
  f.stable_inodes = !fat;
  f.hard_links = !fat;
  f.shared = OneOf(kind, {"nfs", "cifs", "smb3", "9p"});
  // An NFS client renames a file it holds open out of the way first (the
  // name is missing for a moment); an SMB client removes the old file and
  // then fails the rename. Windows refuses it.
  f.renames_over_open = dos_renames_over_open_files(pc) && !OneOf(kind, {"nfs", "cifs", "smb3"});
  // An NFS client answers a name's status from its cache for seconds after
  // another machine replaced the file; opening it asks the server.
  f.names_cached = OneOf(kind, {"nfs", "9p"});
  return f;
}
