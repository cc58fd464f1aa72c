// The file calls of a POSIX system, on names relative to the current
// directory: what the terminal host and the headless host hand the PC.
#pragma once
#include "pc/file_calls.h"

FileCalls PosixFileCalls();
