/*
 * Builds, messages and removes device-mapper devices through ioctls on the control node. Creation
 * runs in a fixed order: create the named device, load a one-target table, then resume it so the
 * table becomes live. Every request goes through one helper that opens and closes the control node
 * itself, so the device name is what ties the calls together. Failures travel back through errno,
 * which the clean-up steps take care to preserve.
 */
#include "tests/crash/snapshot.h"

#include <fcntl.h>
#include <linux/btrfs.h>
#include <linux/dm-ioctl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace {

// One ioctl on /dev/mapper/control: the dm_ioctl header for NAME, then
// PAYLOAD; on success the kernel's answer header lands in *answer.
bool MapperCall(unsigned long request, const std::string& name, const std::vector<char>& payload,
                uint32_t targets, dm_ioctl* answer) {
  int control = open("/dev/mapper/control", O_RDWR | O_CLOEXEC);
  if (control < 0) return false;
  // The spare 4096 bytes give the kernel room to write its answer, since data_size covers the
  // whole buffer.
  std::vector<char> buffer(sizeof(dm_ioctl) + payload.size() + 4096, 0);
  auto* header = reinterpret_cast<dm_ioctl*>(buffer.data());
  header->version[0] = DM_VERSION_MAJOR;
  header->version[1] = 0;
  header->version[2] = 0;
  header->data_size = static_cast<uint32_t>(buffer.size());
  header->data_start = sizeof(dm_ioctl);
  header->target_count = targets;
  // The buffer is zeroed, so copying one byte less than the field keeps the name terminated; a
  // longer name is cut.
  std::strncpy(header->name, name.c_str(), sizeof header->name - 1);
  std::memcpy(buffer.data() + sizeof(dm_ioctl), payload.data(), payload.size());
  bool done = ioctl(control, request, buffer.data()) == 0;
  // close may overwrite errno, and RemoveSnapshot decides on it whether to retry.
  int error = errno;
  close(control);
  if (done && answer) *answer = *header;
  errno = error;
  return done;
}

long long Sectors(const std::string& path) {
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return -1;
  unsigned long long bytes = 0;
  bool known = ioctl(fd, BLKGETSIZE64, &bytes) == 0;
  close(fd);
  // Device-mapper tables count in 512-byte sectors whatever the disk's block size: 1 MiB gives
  // 2048. The -1 makes MakeDevice stop before creating anything.
  return known ? static_cast<long long>(bytes / 512) : -1;
}

// Makes the device NAME with one target of TYPE over SECTORS sectors and
// returns the path of its node.
std::string MakeDevice(const std::string& name, const char* type, const std::string& parameters,
                       long long sectors) {
  if (sectors < 0) return "";
  dm_ioctl answer{};
  if (!MapperCall(DM_DEV_CREATE, name, {}, 0, &answer)) return "";
  // The extra zero bytes terminate the parameter string, which is copied without its own
  // terminator.
  std::vector<char> table(sizeof(dm_target_spec) + parameters.size() + 8, 0);
  auto* target = reinterpret_cast<dm_target_spec*>(table.data());
  target->sector_start = 0;
  target->length = static_cast<uint64_t>(sectors);
  std::strncpy(target->target_type, type, sizeof target->target_type - 1);
  target->next = static_cast<uint32_t>(table.size());
  std::memcpy(table.data() + sizeof(dm_target_spec), parameters.c_str(), parameters.size());
  // A loaded table stays inactive until DM_DEV_SUSPEND without the suspend flag, which means
  // resume. If either step fails, the half-made device is removed.
  if (!MapperCall(DM_TABLE_LOAD, name, table, 1, nullptr) ||
      !MapperCall(DM_DEV_SUSPEND, name, {}, 0, &answer)) {
    int error = errno;
    MapperCall(DM_DEV_REMOVE, name, {}, 0, nullptr);
    errno = error;
    return "";
  }
  // devtmpfs makes the node; without it (or before it has), make it here.
  std::string node = "/dev/dm-" + std::to_string(minor(answer.dev));
  struct stat st {};
  // A node with the right name may still belong to another device, so its number is compared too.
  if (stat(node.c_str(), &st) != 0 || st.st_rdev != answer.dev) {
    node = "/dev/crash-" + name;
    // mknod fails on an existing path, so a leftover node goes first.
    unlink(node.c_str());
    if (mknod(node.c_str(), S_IFBLK | 0600, static_cast<dev_t>(answer.dev)) != 0) return "";
  }
  return node;
}

}  // namespace

std::string MakeSnapshot(const std::string& name, const std::string& origin,
                         const std::string& cow) {
  // The 8 counts sectors: 8 * 512 = 4096 bytes a chunk.
  return MakeDevice(name, "snapshot", origin + " " + cow + " N 8", Sectors(origin));
}

std::string MakeLinear(const std::string& name, const std::string& origin) {
  return MakeDevice(name, "linear", origin + " 0", Sectors(origin));
}

std::string MakeLogWrites(const std::string& name, const std::string& origin,
                          const std::string& log) {
  return MakeDevice(name, "log-writes", origin + " " + log, Sectors(origin));
}

bool MessageDevice(const std::string& name, const std::string& message) {
  // The zeroed header addresses sector 0, which lies in the single target MakeDevice loads.
  std::vector<char> payload(sizeof(dm_target_msg) + message.size() + 1, 0);
  std::memcpy(payload.data() + sizeof(dm_target_msg), message.c_str(), message.size());
  return MapperCall(DM_TARGET_MSG, name, payload, 0, nullptr);
}

bool RemoveSnapshot(const std::string& name) {
  // Waits about one second in all (50 * 20 ms); errors other than EBUSY end it at once.
  for (int attempt = 0; attempt < 50; ++attempt) {
    if (MapperCall(DM_DEV_REMOVE, name, {}, 0, nullptr)) return true;
    if (errno != EBUSY) return false;
    usleep(20 * 1000);  // a last reference of the unmounted file system going
  }
  return false;
}

void ForgetBtrfsDevices() {
  // Failure to open the node or to forget is not reported to the caller.
  int control = open("/dev/btrfs-control", O_RDWR | O_CLOEXEC);
  if (control < 0) return;
  btrfs_ioctl_vol_args args{};
  ioctl(control, BTRFS_IOC_FORGET_DEV, &args);
  close(control);
}
