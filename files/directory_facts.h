// What a run finds out once about the directory of the message files, and
// the steps the writer takes from it.
#pragma once
#include <string>
#include <vector>

struct Pc;

struct DirectoryFacts {
  std::string file_system;        // "ext4", "nfs", ...; "" unknown
  bool append_only = false;       // names may be made, none renamed or removed
  bool stable_inodes = true;      // a file keeps its inode number when the disk is mounted again
  bool hard_links = true;         // a file may have more than one name
  bool renames_over_open = true;  // a rename may replace a file the program holds open
  bool names_cached = false;      // a name's status may lag behind its file (ask by opening)
  bool shared = false;            // other machines reach the files too
};

DirectoryFacts LearnDirectory(Pc& pc);

// FAT and exFAT ("vfat", "exfat", "msdos"): a file is numbered by where its
// entry stands, anew at every mount; it has one name; a rename over a name
// is more than one step on the disk.
bool IsFatKind(const std::string& file_system);

// What `--check` finds out, by trying, and says: the facts, and a line for
// each of them in words a SysOp can act on.
struct DirectoryCheck {
  DirectoryFacts facts;
  std::vector<std::string> lines;
  bool holds = true;  // every promise of the message files holds here
};
DirectoryCheck CheckDirectory(Pc& pc);
