// What a cut or killed run left beside the message files, mended and
// removed: by the start of every writing run and by `--recover`.
#pragma once
#include <string>
#include <vector>

struct Pc;

struct Recovered {
  int files = 0;           // files put back as they were, or renamed as the cut run meant
  int runs_elsewhere = 0;  // journals of runs that may still be writing, on another machine
};

// Every journal in the directory whose run is over: the files its last
// two groups left half written put back, a rename left halfway finished,
// what was mended put on the disk, then the journal and the run's new
// files removed; a journal that is not one of ours, or whose run may still
// be writing, is left alone, and so is every file a board or the SysOp
// changed since. A file it cannot mend now (locked by a board for too
// long, a failing disk) raises that file's run-time error and the journal
// stays for the next time.
Recovered RecoverMessageFiles(Pc& pc);
