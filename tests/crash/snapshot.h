// The device-mapper devices of one state of the crash test, made and
// removed with the device-mapper's own ioctls, so that a state costs no
// dmsetup run: a throw-away copy of a device (a snapshot, its changes in
// memory and on a COW device), the same blocks under another device number
// (a linear map), and a recording of every write (log-writes).
#pragma once

#include <string>

// Makes /dev/mapper's device NAME, a snapshot of ORIGIN whose changes go to
// COW (non-persistent, 4 KiB chunks), and returns the path of its node
// (/dev/dm-N); "" with errno set if it cannot.
std::string MakeSnapshot(const std::string& name, const std::string& origin,
                         const std::string& cow);

// Makes /dev/mapper's device NAME, a linear map of the whole of ORIGIN: the
// same blocks under another device number. Returns its node's path as
// MakeSnapshot does.
std::string MakeLinear(const std::string& name, const std::string& origin);

// Makes /dev/mapper's device NAME, a log-writes target that passes every
// write to ORIGIN and records it on LOG, and returns its node's path.
std::string MakeLogWrites(const std::string& name, const std::string& origin,
                          const std::string& log);

// Sends MESSAGE (e.g. "mark NAME") to the device NAME's target.
bool MessageDevice(const std::string& name, const std::string& message);

// Removes the device NAME; false with errno set if it cannot.
bool RemoveSnapshot(const std::string& name);

// Makes Btrfs forget the devices it has seen and that are not mounted (the
// data disk holds the same file system as every state).
void ForgetBtrfsDevices();
