// Benchmark (Windows build): what flushing each message file before its
// handle closes costs. Writes FILES files of one 15-line record (1312
// bytes), over and over, three ways side by side:
//   calls  the program's own Windows file calls (open, write, close; the
//          close flushes the file)
//   plain  CreateFileW, WriteFile, CloseHandle: nothing flushed
//   flush  the same with FlushFileBuffers before CloseHandle
// and prints the median milliseconds per file of each, and flush - plain,
// the cost of the flush alone.
//
//   windows_file_flush [FILES [REPEATS [DIR]]]
//
// DIR (default: the current folder) gets a folder quorvex-flush-bench,
// made and removed again. Under Wine a flush is the host's fsync, so the
// figures are those of the Linux file system below.
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "host/win32/files.h"
#include "pc/file_calls.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr size_t kRecordBytes = 172 + 76 * 15;

std::wstring Wide(const std::string& s) { return std::wstring(s.begin(), s.end()); }

std::string Name(int i) { return std::to_string(i) + ".bbs"; }

bool WriteByCalls(FileCalls& calls, int files, const std::string& record) {
  FileOpen how;
  how.access = FileAccess::Write;
  how.create = true;
  how.truncate = true;
  for (int i = 1; i <= files; ++i) {
    int fd = calls.open(Name(i).c_str(), how);
    if (fd < 0) return false;
    bool whole = calls.write_at(fd, record.data(), record.size(), 0) == long(record.size());
    if (calls.close(fd) != 0 || !whole) return false;
  }
  return true;
}

bool WritePlain(int files, const std::string& record, bool flush) {
  for (int i = 1; i <= files; ++i) {
    HANDLE h = CreateFileW(Wide(Name(i)).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    DWORD put = 0;
    bool whole =
        WriteFile(h, record.data(), DWORD(record.size()), &put, nullptr) && put == record.size();
    if (flush && !FlushFileBuffers(h)) whole = false;
    if (!CloseHandle(h) || !whole) return false;
  }
  return true;
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

int main(int argc, char* argv[]) {
  int files = argc > 1 ? std::atoi(argv[1]) : 200;
  int repeats = argc > 2 ? std::atoi(argv[2]) : 5;
  std::string base = argc > 3 ? argv[3] : ".";
  if (files < 1 || repeats < 1) {
    std::fprintf(stderr, "usage: windows_file_flush [FILES [REPEATS [DIR]]]\n");
    return 2;
  }
  std::wstring folder = Wide(base + "\\quorvex-flush-bench");
  std::vector<wchar_t> start(MAX_PATH * 4, L'\0');
  GetCurrentDirectoryW(DWORD(start.size()), start.data());
  if (!CreateDirectoryW(folder.c_str(), nullptr) || !SetCurrentDirectoryW(folder.c_str())) {
    std::fprintf(stderr, "windows_file_flush: cannot make and enter %s\\quorvex-flush-bench\n",
                 base.c_str());
    return 1;
  }
  std::string record(kRecordBytes, 'x');
  FileCalls calls = WindowsFileCalls();
  std::vector<double> by_calls, plain, flushed;
  bool ok = true;
  auto per_file_ms = [files](Clock::time_point since) {
    return std::chrono::duration<double, std::milli>(Clock::now() - since).count() / files;
  };
  for (int r = 0; r < repeats && ok; ++r) {  // interleaved, so that drift hits all three
    Clock::time_point t = Clock::now();
    ok = ok && WriteByCalls(calls, files, record);
    by_calls.push_back(per_file_ms(t));
    t = Clock::now();
    ok = ok && WritePlain(files, record, false);
    plain.push_back(per_file_ms(t));
    t = Clock::now();
    ok = ok && WritePlain(files, record, true);
    flushed.push_back(per_file_ms(t));
  }
  for (int i = 1; i <= files; ++i) DeleteFileW(Wide(Name(i)).c_str());
  SetCurrentDirectoryW(start.data());
  RemoveDirectoryW(folder.c_str());
  if (!ok) {
    std::fprintf(stderr, "windows_file_flush: a write failed (error %lu)\n", GetLastError());
    return 1;
  }
  std::printf("%d files of %zu bytes, median of %d runs, ms per file:\n", files, kRecordBytes,
              repeats);
  std::printf("  calls (flush at close)   %8.3f\n", Median(by_calls));
  std::printf("  plain (no flush)         %8.3f\n", Median(plain));
  std::printf("  plain + FlushFileBuffers %8.3f\n", Median(flushed));
  std::printf("  the flush alone          %8.3f\n", Median(flushed) - Median(plain));
  return 0;
}
