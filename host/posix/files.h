// The file calls every POSIX system makes alike, on names relative to the
// current directory. Those each system makes its own way (lock, reserve,
// attributes, set_attributes, sync, random) are left empty
// for the system's own folder to fill (host/linux/ for Linux), which hands
// the whole set to the hosts as NativeFileCalls().
#pragma once
#include "pc/file_calls.h"

FileCalls PosixFileCalls();
