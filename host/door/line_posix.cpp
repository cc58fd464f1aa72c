// The caller's socket on POSIX: the descriptor the board let the program
// inherit, used as it is.
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>

#include <cerrno>

#include "host/door/line.h"

DropFileSocket::DropFileSocket(long handle) {
  struct stat st {};
  // An open descriptor that is a file, a pipe or a terminal leaves `socket` empty, as a closed one
  // does.
  if (handle >= 0 && fstat(int(handle), &st) == 0 && S_ISSOCK(st.st_mode)) socket = handle;
}

DropFileSocket::~DropFileSocket() = default;

long ReceiveNow(LineSocket s, char* data, size_t count) {
  for (;;) {
    ssize_t n = recv(int(s), data, count, MSG_DONTWAIT);
    if (n > 0) return long(n);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return 0;
    // A recv of 0 ends here too: the caller closed its side.
    return -1;
  }
}

long SendNow(LineSocket s, const char* data, size_t count) {
  ssize_t n = send(int(s), data, count, MSG_DONTWAIT | MSG_NOSIGNAL);
  if (n > 0) return long(n);
  // Unlike in ReceiveNow, an interrupted call is not repeated but counts as nothing taken, so the
  // same bytes have to be offered again.
  if (n < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) return 0;
  return -1;
}

bool WaitToReceive(LineSocket s, int timeout_ms) {
  pollfd p{int(s), POLLIN, 0};
  int n = poll(&p, 1, timeout_ms);
  // A hang-up alone still gives true, and ReceiveNow then reports the end. So does a failed poll,
  // such as an interrupted one.
  return !(n > 0 && (p.revents & (POLLERR | POLLNVAL)));
}

void WaitToSend(LineSocket s, int timeout_ms) {
  pollfd p{int(s), POLLOUT, 0};
  poll(&p, 1, timeout_ms);
}
