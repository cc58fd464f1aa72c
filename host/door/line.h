// The caller's socket in the system's own calls, the one part of the door
// that differs between systems: descriptors and poll on POSIX
// (line_posix.cpp), Winsock on Windows (line_winsock.cpp). Every call here
// returns at once or after the time it is given; none raises a signal.
#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

// A socket as the system names it: a descriptor, or a Winsock SOCKET.
using LineSocket = std::intptr_t;

// The socket a board names on line 2 of its drop file, for one run of the
// door. On Windows a socket the board let the program inherit may be no
// socket to the program's own Winsock until it is made the program's own
// (duplicated into it); that copy is closed again when this goes. The
// board's socket itself stays open: the board closes it.
struct DropFileSocket {
  explicit DropFileSocket(long handle);
  ~DropFileSocket();
  DropFileSocket(const DropFileSocket&) = delete;
  DropFileSocket& operator=(const DropFileSocket&) = delete;
  // The socket to read and write, or nullopt when `handle` names no open
  // socket of this program.
  std::optional<LineSocket> socket;

 private:
  bool owned_ = false;  // a copy of the program's own, closed with this
  bool started_ = false;
};

// Reads what has come without waiting: the byte count, 0 when nothing has
// come, -1 once the caller has gone (closed the connection, or it broke).
long ReceiveNow(LineSocket s, char* data, size_t count);
// Sends what the socket takes now: the byte count, 0 when it takes nothing
// now, -1 once the caller has gone.
long SendNow(LineSocket s, const char* data, size_t count);
// Waits until bytes come (or the connection ends) or the time is up; false
// when the socket is broken.
bool WaitToReceive(LineSocket s, int timeout_ms);
// Waits until the socket takes bytes again or the time is up.
void WaitToSend(LineSocket s, int timeout_ms);
