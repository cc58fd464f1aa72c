// The probe for an existing message file.
#include <algorithm>
#include <array>

#include "files/files.h"
#include "pc/pc.h"

namespace {

constexpr size_t kNameBuffer = 80;  // FileExists: 79 bytes of the name and a NUL

// What a name holds, found by opening it with `open`: a file when it
// opens; nothing when nothing is there; otherwise a file all the same
// when it is there but not readable (so that appending to it fails
// instead of emptying it), unless it is a directory or a device.
constexpr int kStaleTries = 8;  // a name another machine replaces again and again

template <typename Open>
Probed Probe(Pc& pc, const char* name, Open open) {
  DosResult opened = open(pc, name, DosAccess::Read);
  // A network file system's client may answer with the stale handle of a
  // file another machine has just replaced: the directory is asked for
  // afresh and the name opened again (a file is there).
  for (int tries = 0; opened.error == DosError::InvalidHandle && tries < kStaleTries; ++tries) {
    dos_refresh_directory(pc);
    opened = open(pc, name, DosAccess::Read);
  }
  if (opened.ok()) {
    dos_close(pc, int(opened.value));
    return Probed::File;
  }
  if (opened.error == DosError::FileNotFound || opened.error == DosError::PathNotFound)
    return Probed::NothingThere;
  DosResult attributes = dos_attributes(pc, name);
  bool file =
      attributes.ok() && !(attributes.value & (kDosAttributeDirectory | kDosAttributeDevice));
  return file ? Probed::File : Probed::SomethingElse;
}

}  // namespace

void FileExists(Pc& pc, const std::string& name, int16_t& result) {
  result = 0;
  if (name.empty()) return;
  std::array<char, kNameBuffer> buffer{};
  size_t length = std::min(name.find('\0'), kNameBuffer - 1);
  std::copy_n(name.data(), std::min(length, name.size()), buffer.data());
  // A directory opens for no reading here: it is no file.
  if (Probe(pc, buffer.data(), dos_open) == Probed::File) result = -1;
}

Probed ProbeFile(Pc& pc, const std::string& name) { return Probe(pc, name.c_str(), dos_open_any); }
