// The toolkit's files: the probe for an existing file, the run-time error of
// a failed file service, and the two ways a record goes into a file so that
// the file holds either its old contents or the whole new record, also
// after a failure or a kill:
//   - appended: one positioned write at the append position; a failure
//     puts the old bytes back and cuts the file to its old length;
//   - created or replaced: written into a new file beside it, which is then
//     renamed over the name, keeping the old file's mode, owner and group;
//     where that would lose what the file was (more hard links, an owner
//     the program cannot give, a directory that takes no new file) the file
//     is written in place in one write and emptied on failure.
// Only regular files are written, never a symbolic link, directory, pipe or
// device, and never one without a write permission bit for anyone: those
// end with "Path/File access error". Every failure raises the run-time
// error of the file errors' table with the file's name and the system's
// reason.
#pragma once
#include <cstdint>
#include <string>

#include "pc/dos_files.h"
#include "screen/errors.h"

struct Console;

enum class FileMode { AppendMode, OutputMode };

// -1 when a file of that name is there, 0 otherwise (nothing, a directory).
// Never creates, changes or keeps open a file, and never fails.
void FileExists(Console& c, const std::string& name, int16_t& result);
// What the writer's probe finds: the same probe without asking what it
// opened (a directory opens for reading and counts as a file, and is refused
// when it is opened for appending), and whether nothing is there at all.
enum class Probed { Missing, File, NoFile };
Probed ProbeFile(Console& c, const std::string& name);

// The run-time error number of a failed file service.
int FileErrorNumber(DosError error, FileMode mode);

// Raises the run-time error for a failed service on `name`.
[[noreturn]] void RaiseFileFailure(const std::string& name, const DosResult& failed, FileMode mode);

// "2.bbs: Is a directory (Path/File access error)": a file error as one
// line, for standard error.
std::string FileErrorLine(const RunTimeError& e);

// What writing did, or would do, to a file.
enum class FileOutcome { Appended, Created, Replaced };

// The name of the new file beside `name` that replaces it.
std::string ReplacementName(const std::string& name);

// Appends `bytes` at the append position: over the first end-of-file mark
// (1Ah) among the last 128 bytes, or behind the last byte. A file that is
// gone by now is created instead.
FileOutcome AppendToFile(Console& c, const std::string& name, const std::string& bytes);
// Makes `bytes` the whole contents of the file, created or replaced.
// `missing`: a probe just found nothing of that name, so there is nothing
// to keep.
FileOutcome ReplaceFile(Console& c, const std::string& name, const std::string& bytes,
                        bool missing = false);
// What AppendToFile or ReplaceFile would do, without writing; raises what
// they would raise for what is at the name.
FileOutcome InspectFile(Console& c, const std::string& name, FileMode mode);
// Puts everything written to the disk holding the current directory on the
// disk itself; a failure is a device I/O error.
void CommitFiles(Console& c);
