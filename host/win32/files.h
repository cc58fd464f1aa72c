// The file calls of Windows, on names relative to the current directory:
// what the console host hands the PC. Handles of the Win32 file API stand
// behind small descriptor numbers; the errors of the file API come back as
// the error numbers the PC's file services know, so that access denied,
// sharing and lock violations, a full disk or a missing path end in the same
// DOS errors as anywhere else.
#pragma once
#include <windows.h>

#include "pc/file_calls.h"

FileCalls WindowsFileCalls();

// The error number (errno-like) for a Win32 error code.
int ErrnoOfWin32Error(DWORD error);
