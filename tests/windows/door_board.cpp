// A board, as small as one can be, that runs QUORVEX as its DOOR32 door on
// Windows: it listens on 127.0.0.1, says its port on standard output,
// accepts one caller, writes door32.sys in the current folder naming the
// accepted socket, and starts the door with the socket's handle inherited,
// as a board does. Its exit status is the door's.
//
//   door_board socket MINUTES DOOR.EXE ARGS...  the caller's socket on line 2
//   door_board file DOOR.EXE ARGS...            an open file's handle there
//   door_board none DOOR.EXE ARGS...            a number with no handle
//
// The door's arguments follow its name; "--door32" and the drop file's full
// name are added.
// clang-format off
#include <winsock2.h>
#include <windows.h>
#include <ws2tcpip.h>
// clang-format on

#include <cstdio>
#include <string>

namespace {

int Fail(const char* what) {
  std::fprintf(stderr, "door_board: %s failed (%lu, %d)\n", what, GetLastError(),
               WSAGetLastError());
  return 3;
}

bool WriteDropFile(unsigned long long handle, const char* minutes) {
  std::FILE* f = std::fopen("door32.sys", "wb");
  if (!f) return false;
  std::fprintf(
      f, "2\r\n%llu\r\n115200\r\nTest Board\r\n1\r\nSys Op\r\nsysop\r\n255\r\n%s\r\n1\r\n1\r\n",
      handle, minutes);
  return std::fclose(f) == 0;
}

// Starts the door with what this program may hand down inherited, and
// waits for it: its exit status.
int RunDoor(int argc, wchar_t** argv, int first) {
  std::wstring line;
  for (int i = first; i < argc; ++i) line += std::wstring(L"\"") + argv[i] + L"\" ";
  wchar_t drop[MAX_PATH];
  if (!GetFullPathNameW(L"door32.sys", MAX_PATH, drop, nullptr)) return Fail("GetFullPathNameW");
  line += std::wstring(L"--door32 \"") + drop + L"\"";
  STARTUPINFOW start{};
  start.cb = sizeof start;
  PROCESS_INFORMATION door{};
  if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &start,
                      &door))
    return Fail("CreateProcessW");
  WaitForSingleObject(door.hProcess, INFINITE);
  DWORD status = 3;
  GetExitCodeProcess(door.hProcess, &status);
  CloseHandle(door.hThread);
  CloseHandle(door.hProcess);
  return int(status);
}

int OnSocket(int argc, wchar_t** argv) {
  SOCKET listener = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  if (listener == INVALID_SOCKET) return Fail("socket");
  sockaddr_in at{};
  at.sin_family = AF_INET;
  at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  int size = sizeof at;
  if (bind(listener, reinterpret_cast<sockaddr*>(&at), sizeof at) != 0 ||
      listen(listener, 1) != 0 ||
      getsockname(listener, reinterpret_cast<sockaddr*>(&at), &size) != 0)
    return Fail("listening");
  std::printf("%u\n", unsigned(ntohs(at.sin_port)));
  std::fflush(stdout);
  SOCKET caller = accept(listener, nullptr, nullptr);
  closesocket(listener);
  if (caller == INVALID_SOCKET) return Fail("accept");
  if (!SetHandleInformation(reinterpret_cast<HANDLE>(caller), HANDLE_FLAG_INHERIT,
                            HANDLE_FLAG_INHERIT))
    return Fail("SetHandleInformation");
  std::string minutes(argv[2], argv[2] + wcslen(argv[2]));  // digits
  if (!WriteDropFile(caller, minutes.c_str())) return Fail("writing door32.sys");
  int status = RunDoor(argc, argv, 3);
  // The board hangs up once its door has ended.
  closesocket(caller);
  return status;
}

// A handle that is no socket: an open file's, or a number that names no
// handle at all.
int OnNoSocket(int argc, wchar_t** argv, bool file) {
  unsigned long long handle = 4000;  // far above the handles a new process has
  if (file) {
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HANDLE h = CreateFileW(L"held.txt", GENERIC_READ | GENERIC_WRITE, 0, &inherit, CREATE_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return Fail("CreateFileW");
    handle = reinterpret_cast<unsigned long long>(h);
  }
  if (!WriteDropFile(handle, "60")) return Fail("writing door32.sys");
  return RunDoor(argc, argv, 2);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  WSADATA data{};
  if (WSAStartup(MAKEWORD(2, 2), &data) != 0) return Fail("WSAStartup");
  std::wstring how = argc > 2 ? argv[1] : L"";
  int status = 2;
  if (how == L"socket" && argc > 3)
    status = OnSocket(argc, argv);
  else if (how == L"file" || how == L"none")
    status = OnNoSocket(argc, argv, how == L"file");
  else
    std::fputs("usage: door_board socket MINUTES DOOR.EXE ARGS... | file|none DOOR.EXE ARGS...\n",
               stderr);
  WSACleanup();
  return status;
}
