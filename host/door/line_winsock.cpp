// The caller's socket on Windows, through Winsock. A board hands its door
// the socket by letting it inherit the handle. Such a handle is a socket to
// the system, but not always to the program's Winsock: where a layered
// service provider sits on the board's side, or under Wine, send,
// getpeername and WSAPoll refuse it as no socket while recv and select take
// it. A copy that the program's Winsock makes itself (WSADuplicateSocketW
// for this very process, then WSASocketW from what that says) is a socket
// to every call, and reads and writes the same connection.
// clang-format off
#include <winsock2.h>  // before windows.h, which the other headers bring
#include <windows.h>
// clang-format on

#include "host/door/line.h"

namespace {

SOCKET Of(LineSocket s) { return SOCKET(s); }

// A copy of `board` for this process's own Winsock, or INVALID_SOCKET when
// `board` is no socket (a file's handle: WSAEOPNOTSUPP; a number with no
// handle behind it: WSAENOTSOCK).
SOCKET OwnCopy(SOCKET board) {
  WSAPROTOCOL_INFOW info{};
  if (WSADuplicateSocketW(board, GetCurrentProcessId(), &info) != 0) return INVALID_SOCKET;
  return WSASocketW(FROM_PROTOCOL_INFO, FROM_PROTOCOL_INFO, FROM_PROTOCOL_INFO, &info, 0, 0);
}

bool WouldWait(int error) { return error == WSAEWOULDBLOCK || error == WSAEINTR; }

}  // namespace

DropFileSocket::DropFileSocket(long handle) {
  WSADATA data{};
  started_ = WSAStartup(MAKEWORD(2, 2), &data) == 0;
  if (!started_ || handle < 0) return;
  SOCKET copy = OwnCopy(SOCKET(handle));
  if (copy == INVALID_SOCKET) return;
  // The copy does not wait; the door waits in select.
  u_long no_wait = 1;
  if (ioctlsocket(copy, FIONBIO, &no_wait) != 0) {
    closesocket(copy);
    return;
  }
  socket = LineSocket(copy);
  owned_ = true;
}

DropFileSocket::~DropFileSocket() {
  if (owned_) {
    // The board's socket is the same one: it waits again, as the board set
    // it. Closing the copy leaves the connection open for the board.
    u_long wait = 0;
    ioctlsocket(Of(*socket), FIONBIO, &wait);
    closesocket(Of(*socket));
  }
  if (started_) WSACleanup();
}

long ReceiveNow(LineSocket s, char* data, size_t count) {
  int n = recv(Of(s), data, int(count), 0);
  if (n > 0) return n;
  if (n == SOCKET_ERROR && WouldWait(WSAGetLastError())) return 0;
  return -1;  // the caller closed the connection (0), or it broke
}

long SendNow(LineSocket s, const char* data, size_t count) {
  int n = send(Of(s), data, int(count), 0);
  if (n > 0) return n;
  if (n == SOCKET_ERROR && WouldWait(WSAGetLastError())) return 0;
  return -1;
}

namespace {

// select on one socket: 1 when it is ready, 0 at the time, -1 when it is
// no socket any more. A connection that ends or breaks is ready to read:
// the read then says so.
int SelectOne(SOCKET s, bool to_send, int timeout_ms) {
  fd_set ready;
  FD_ZERO(&ready);
  FD_SET(s, &ready);
  timeval t{timeout_ms / 1000, (timeout_ms % 1000) * 1000};
  int n = select(0, to_send ? nullptr : &ready, to_send ? &ready : nullptr, nullptr,
                 timeout_ms < 0 ? nullptr : &t);
  return n == SOCKET_ERROR ? -1 : n;
}

}  // namespace

bool WaitToReceive(LineSocket s, int timeout_ms) {
  return SelectOne(Of(s), false, timeout_ms) >= 0;
}

void WaitToSend(LineSocket s, int timeout_ms) { SelectOne(Of(s), true, timeout_ms); }
