// The message-file writer's file work: the probe for an existing file, the
// run-time error of a failed file service, the locked opening of a file,
// and the two ways a record goes into a file (files/message_file_run.h
// writes them, in groups; files/recovery.h mends what a cut left) so that the
// file holds either its old contents or the whole new record, also after a
// failure, a kill or a power cut, and also while other programs write to
// it:
//   - appended: under the file's write lock (waited for a few seconds when
//     another program holds it), one write at the end the file has then,
//     or one positioned write over its end-of-file mark (what a board
//     wrote behind the mark goes behind the record); a failure puts the
//     old bytes back and cuts the file to its old length;
//   - created or replaced: written into a new file beside it, under a name
//     nobody can foresee, which is then renamed over the name, keeping the
//     old file's mode, owner, group and extended attributes (its access
//     list among them); where that cannot keep all of them (more hard
//     links, an owner or attribute the program cannot give, a directory
//     that takes no new file) the file is written in place under its lock:
//     room for the record reserved first, then the write, then the file
//     cut to the record's length, the old contents put back on failure.
// Only regular files are written, never a symbolic link, directory, pipe or
// device, and never one without a write permission bit for anyone: those
// end with "Path/File access error". Every failure raises the run-time
// error of the file errors' table with the file's name and the system's
// reason.
#pragma once
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "errors/errors.h"
#include "pc/dos_files.h"

struct Pc;

enum class FileMode { AppendMode, OutputMode };

// -1 when a file of that name is there, 0 otherwise (nothing, a directory).
// Never creates, changes or keeps open a file, and never fails.
void FileExists(Pc& pc, const std::string& name, int16_t& result);
// What the writer's probe finds: the same probe without asking what it
// opened (a directory opens for reading and counts as a file, and is refused
// when it is opened for appending): nothing at all of that name, a file, or
// something there that is no file to write (a device, say).
enum class Probed { NothingThere, File, SomethingElse };
Probed ProbeFile(Pc& pc, const std::string& name);

// The run-time error number of a failed file service.
int FileErrorNumber(DosError error, FileMode mode);

// Raises the run-time error for a failed service on `name`.
[[noreturn]] void RaiseFileFailure(const std::string& name, const DosResult& failed, FileMode mode);

// What writing did, or would do, to a file.
enum class FileOutcome { Appended, Created, Replaced };

// Told when writing has to wait for a file that another program holds
// locked (`waiting` true), and when the wait is over and the file is
// written after all (false). A wait that lasts too long ends with
// "Permission denied".
using FileWait = std::function<void(const std::string& name, bool waiting)>;
constexpr int kLockWaitMs = 3000;

// Whether the name is <n>.bbs exactly as the program names file n: 1 to
// 32767, no leading zero.
bool IsMessageFileName(const std::string& name);

// The names the writer gives its own files beside the message files, all
// "<prefix>" and 12 of [0-9a-z]: the first 11 the run's number, the last
// one telling the run's files of one name apart.
// The new file beside `name` that replaces it: "2.bbs.quorvex-...".
std::string ReplacementName(const std::string& name, unsigned long long run, int try_number = 0);
// The file a replacement's name is for ("2.bbs" for "2.bbs.quorvex-..."),
// or "" for any other name.
std::string ReplacedName(const std::string& candidate);
// The run a replacement's or journal's name was made by.
unsigned long long RunOfName(const std::string& name);

// An open file of a name, locked, that the name still refers to.
struct LockedFile {
  int handle = -1;
  FileStatus status;
  bool readable = true;  // opened for reading too (in place: the old bytes can be put back)
};
// Opens what the name refers to for writing (`append`: every write to the
// end it has then), takes its write lock, waiting as writing does, and
// checks that the name still refers to the locked file (`by_opening`: by
// opening the name again, where the directory's names are cached apart
// from its files, as on NFS); nullopt when nothing is at the name.
std::optional<LockedFile> OpenLockedFile(Pc& pc, const std::string& name, bool append,
                                         const FileWait& wait, FileMode mode,
                                         bool by_opening = false);

// What writing in that mode would do (files/message_file_run.h), without
// writing; raises what writing would raise for what is at the name.
FileOutcome InspectFile(Pc& pc, const std::string& name, FileMode mode);
