/*
 * Turns the file system's name, and a few answers from the DOS layer, into facts about the
 * directory of the message files, and can test the directory for a readable report. LearnDirectory
 * infers most facts from the name. CheckDirectory starts from those facts, makes a probe file,
 * tries locks and a flush on it and then deletes it. Its report lines gather in the order of the
 * steps, and one failed promise leaves holds false to the end.
 */
#include "files/directory_facts.h"

#include <algorithm>
#include <array>
#include <string_view>

#include "files/file_steps.h"
#include "files/undo_journal.h"
#include "pc/dos_files.h"
#include "pc/pc.h"

namespace {

// Compares whole names, case included, so an empty kind matches none of the lists used here.
bool OneOf(const std::string& kind, std::initializer_list<std::string_view> kinds) {
  return std::find(kinds.begin(), kinds.end(), kind) != kinds.end();
}

}  // namespace

bool IsFatKind(const std::string& file_system) {
  return OneOf(file_system, {"vfat", "exfat", "msdos"});
}

// A kind on none of the lists, the empty one included, counts as a local disk: stable inode
// numbers, hard links, not shared, names not cached. For "cifs" the result is stable inodes, hard
// links and shared, with renames_over_open false whatever the system answers.
DirectoryFacts LearnDirectory(Pc& pc) {
  DirectoryFacts f;
  f.file_system = dos_file_system(pc);
  f.append_only = dos_append_only_directory(pc);
  const std::string& kind = f.file_system;
  const bool fat = IsFatKind(kind);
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

namespace {

// The commas put around both strings make the match cover a whole option. With "rw,nolock" the
// list becomes ",rw,nolock,": "nolock" is found and "lock" is not. The second search accepts an
// option that carries a value, as "vers" in "vers=3".
bool HasOption(const std::string& options, const std::string& option) {
  const std::string list = "," + options + ",";
  return list.find("," + option + ",") != std::string::npos ||
         list.find("," + option + "=") != std::string::npos;
}

// Takes the lock of a probe file from two open files of it: whether locks
// are kept, and whether one keeps out the other.
enum class LocksFound { Exclude, NotExcluding, None, Failed };
LocksFound TryLocks(Pc& pc, const std::string& probe) {
  DosResult first = dos_open_any(pc, probe.c_str(), DosAccess::ReadWrite);
  if (!first.ok()) return LocksFound::Failed;
  // The first lock has to be held still when the second is tried, or there would be nothing to
  // keep out.
  file_steps::OpenFile one(pc, first);
  file_steps::LockTaken taken = file_steps::TakeLock(pc, one.handle);
  if (taken == file_steps::LockTaken::NoLocks) return LocksFound::None;
  if (taken != file_steps::LockTaken::Locked) return LocksFound::Failed;
  // A second open of the same name, not a copy of the first handle, stands in for another program
  // that comes to the file.
  DosResult second = dos_open_any(pc, probe.c_str(), DosAccess::ReadWrite);
  if (!second.ok()) return LocksFound::Failed;
  file_steps::OpenFile two(pc, second);
  // Only Busy proves exclusion; every other answer to the second try counts as NotExcluding.
  return file_steps::TakeLock(pc, two.handle) == file_steps::LockTaken::Busy
             ? LocksFound::Exclude
             : LocksFound::NotExcluding;
}

}  // namespace

DirectoryCheck CheckDirectory(Pc& pc) {
  DirectoryCheck c;
  // The reference is bound to c.facts, so what is read through f below is what the caller gets
  // back.
  DirectoryFacts& f = c.facts = LearnDirectory(pc);
  // Text for the report only; the comparisons below use f.file_system, which stays empty when the
  // kind is unknown.
  const std::string kind =
      f.file_system.empty() ? "a file system QUORVEX does not know" : f.file_system;
  const std::string options = dos_mount_options(pc);
  auto say = [&](const std::string& line) { c.lines.push_back("  " + line); };
  // Marks the line with "! " where say puts two spaces, so the texts stay aligned, and clears
  // holds, which nothing sets again.
  auto fails = [&](const std::string& line) {
    c.lines.push_back("! " + line);
    c.holds = false;
  };
  c.lines.push_back(dos_directory_name(pc) + ": " + kind +
                    (f.shared ? ", shared with other machines" : ", on this machine"));
  // A probe file of the writer's own kind of name, which a recovery removes
  // should this run be cut.
  const std::string probe = JournalName(dos_random(pc) % kRunNumbers, 12);
  DosResult made = dos_create_new(pc, probe.c_str(), 0600, DosAccess::ReadWrite);
  // The lock, rename and flush lines are left out in this case, since the trials need the probe
  // file.
  if (!made.ok()) {
    fails("no new file can be made here (" + file_steps::Reason(made.host_error) +
          "): files are written in place, without the journal that mends a cut");
  } else {
    int handle = int(made.value);
    // The flush is tried while the handle is open, but its result is kept and reported last, after
    // the lines on locks and names.
    DosResult flushed = dos_flush(pc, {handle});
    // TryLocks opens the probe by name, twice, and needs nothing from this handle.
    dos_close(pc, handle);
    switch (TryLocks(pc, probe)) {
      case LocksFound::Exclude:
        if (f.file_system == "cifs" || f.file_system == "smb3") {
          if (HasOption(options, "nobrl"))
            fails(
                "locks: this mount (nobrl) keeps them on this machine only: a board on "
                "another machine is not kept out, and a line it writes meanwhile can be lost");
          else
            say("locks: byte-range locks, which the server honours between machines");
        } else {
          say("locks: kept, and a board's flock or fcntl lock and the program's keep each "
              "other out");
        }
        break;
      case LocksFound::NotExcluding:
        fails(
            "locks: taken, but one does not keep out another: a board writing meanwhile "
            "can lose a line");
        break;
      case LocksFound::None:
        fails("locks: none are kept here" +
              std::string(HasOption(options, "nolock") ? " (mounted with nolock)" : "") +
              ": a board writing meanwhile can lose a line, and a run cut here is mended only "
              "by a run on the same machine");
        break;
      case LocksFound::Failed:
        fails("locks: the lock calls fail here");
        break;
    }
    if (f.file_system == "cifs" || f.file_system == "smb3") {
      say("a board on another machine that holds a file open can find its name missing for a "
          "moment while a run replaces it (the SMB client removes the old file first there)");
    }
    if (f.file_system == "nfs") {
      say("a board on the file server itself must lock with fcntl or lockf: its flock is "
          "seen by no client; NFSv4 clients must have different host names");
    }
    say(f.renames_over_open
            ? "replacing a file: a new file renamed over it, the old one held until then"
            : "replacing a file: the old file let go just before the new one takes its name "
              "(this file system does not rename over an open file)");
    say(f.stable_inodes ? "file numbers: kept when the disk is mounted again"
                        : "file numbers: new at every mount: a file is known by its name "
                          "and its bytes");
    if (!f.hard_links) say("hard links: none");
    // The order of the tests matters: a flush that failed is reported before anything else, and a
    // file system in memory breaks the promise even though its flush succeeds.
    if (!flushed.ok())
      fails("flush: fails here (" + file_steps::Reason(flushed.host_error) + ")");
    else if (f.file_system == "tmpfs" || f.file_system == "ramfs")
      fails("flush: the files are in memory only: a power cut loses them all");
    else if (f.shared)
      say("flush: each run's files reach the server's disk (as the export promises)");
    else
      say("flush: each file's own, the disk's cache flushed with it");
    // Deleted only here because TryLocks has to find the probe by its name.
    dos_delete(pc, probe.c_str());
  }
  if (f.append_only) say("the directory is append-only: files written in place, without a journal");
  // Has to come after every call of fails, as it sums up holds.
  c.lines.push_back(c.holds ? "every promise for the message files holds here"
                            : "not every promise for the message files holds here (lines with !)");
  return c;
}
