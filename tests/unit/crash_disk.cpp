/*
 * Simulates a directory in memory behind a FileCalls table and works out what a power cut could
 * leave of it. A change to names or bytes is made at once in the live maps and queued in pending_;
 * flush and sync carry it over to durable_ and drop it from the queue. The functions from calls()
 * log what they do, with a snapshot of the disk after each call that changed it. ForEachCutState
 * takes such a log, splits each snapshot's pending operations into name steps and sector pieces,
 * and builds the directories that result when only some of them reached the disk.
 */
#include "tests/unit/crash_disk.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <set>
#include <string_view>
#include <utility>

namespace crash_disk {

namespace {

constexpr long long kSector = 512;
// The owner of files made by open, and the one owner that set_owner accepts.
constexpr long long kUser = 1000;
constexpr long long kGroup = 1000;
constexpr unsigned kMask = 022;

int Fail(int error_number) {
  errno = error_number;
  return -1;
}

std::string Quoted(const char* name) { return name ? name : "(null)"; }

// Reads errno for a negative result, so nothing that may change errno can come between the failed
// call and this.
std::string Result(long long r) {
  if (r >= 0) return std::to_string(r);
  return "-1 (" + std::string(std::strerror(errno)) + ")";
}

bool Writable(FileAccess access) { return access != FileAccess::Read; }
bool Readable(FileAccess access) { return access != FileAccess::Write; }

// splitmix64: the same numbers on every machine.
unsigned long long NextRandom(unsigned long long& state) {
  unsigned long long z = (state += 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

}  // namespace

bool KeepsNamesTheFatWay(const std::string& file_system) {
  return file_system == "vfat" || file_system == "exfat";
}

// The argument has been moved from by then, so the seed is read from options_, which therefore has
// to be initialised before random_.
CrashDisk::CrashDisk(DiskOptions options) : options_(std::move(options)), random_(options_.seed) {}

CrashDisk::CrashDisk(DiskOptions options, const DirectoryImage& image)
    : options_(std::move(options)), durable_(image), random_(options_.seed) {
  names_ = image.names;
  data_ = image.contents;
  meta_ = image.meta;
  // New files must not get a number that is in use: with files 3 and 7 the next is 8. The contents
  // are looked at too, since an image may hold bytes for a file without a name.
  for (const auto& [name, file] : names_) next_file_ = std::max(next_file_, file + 1);
  for (const auto& [file, bytes] : data_) next_file_ = std::max(next_file_, file + 1);
}

// Places a file as if it had long been on the disk: live and durable, with no pending operation,
// so that no cut takes it back. The permissions are taken without kMask. A name that exists gets a
// new file; the old one's bytes stay for its other names and open descriptors.
void CrashDisk::put(const std::string& name, const std::string& bytes, unsigned permissions) {
  FileId file = next_file_++;
  names_[name] = file;
  data_[file] = bytes;
  meta_[file].permissions = permissions;
  durable_.names[name] = file;
  durable_.contents[file] = bytes;
  durable_.meta[file] = meta_[file];
}

// Durable at once, like put. Does nothing on a FAT file system or when the existing name is
// missing.
void CrashDisk::link(const std::string& existing, const std::string& name) {
  if (KeepsNamesTheFatWay(options_.file_system)) return;  // no hard links there
  FileId file = file_of(existing);
  if (file < 0) return;
  names_[name] = file;
  durable_.names[name] = file;
}

std::map<std::string, std::string> CrashDisk::files() const {
  std::map<std::string, std::string> files;
  for (const auto& [name, file] : names_) {
    auto bytes = data_.find(file);
    files[name] = bytes == data_.end() ? "" : bytes->second;
  }
  return files;
}

FileId CrashDisk::file_of(const std::string& name) const {
  auto at = names_.find(name);
  return at == names_.end() ? -1 : at->second;
}

// The live bytes are left out: they follow from the durable ones and the pending operations, as
// Everything works them out. meta is the live one, so permissions and owners are not subject to a
// cut.
DiskImage CrashDisk::image() const {
  DiskImage image;
  image.durable = durable_;
  image.pending = pending_;
  image.meta = meta_;
  return image;
}

// Logs a call that has been carried out already, since its result comes in as an argument, and
// passes the result on. errno is saved first and put back last, because the strings and copies
// made here may change it and the caller reads it as after a system call.
template <typename R>
R CrashDisk::Recorded(std::string text, R result) {
  const int saved = errno;
  DiskCall call;
  call.number = int(recording_.size()) + 1;
  call.text = std::move(text) + " = " + Result(static_cast<long long>(result));
  // Only a call that changed the pending or durable state carries a copy of the disk; after the
  // others a cut leaves the same names and bytes as after the call before.
  call.changed = version_ != recorded_version_;
  if (call.changed) call.image = image();
  recorded_version_ = version_;
  recording_.push_back(std::move(call));
  errno = saved;
  return result;
}

std::string CrashDisk::Named(int fd) {
  OpenFile* f = Find(fd);
  return f ? " " + f->name : "";
}

// Lets a test act just before a call. The flag keeps the hook's own calls from starting it again;
// they are logged with numbers ahead of the call they interrupt.
void CrashDisk::Before() {
  if (!before_call || in_before_) return;
  in_before_ = true;
  before_call();
  in_before_ = false;
}

CrashDisk::OpenFile* CrashDisk::Find(int fd) {
  auto at = open_.find(fd);
  return at == open_.end() ? nullptr : &at->second;
}

FileStatus CrashDisk::StatusOf(FileId file) const {
  FileStatus s;
  s.type = FileType::Regular;
  auto meta = meta_.find(file);
  FileMeta m = meta == meta_.end() ? FileMeta{} : meta->second;
  s.permissions = m.permissions;
  s.owner = m.owner;
  s.group = m.group;
  auto bytes = data_.find(file);
  s.size = bytes == data_.end() ? 0 : static_cast<long long>(bytes->second.size());
  s.links = 0;
  for (const auto& [name, f] : names_)
    if (f == file) ++s.links;
  s.device = options_.device;
  s.inode = static_cast<unsigned long long>(file + options_.inode_offset);
  return s;
}

// The call being carried out is logged only afterwards, so its number is one more than the calls
// logged so far, the same that Recorded will give it.
void CrashDisk::Push(DiskOp op) {
  op.call = int(recording_.size()) + 1;
  pending_.push_back(std::move(op));
  ++version_;
}

// Makes one file's bytes durable, not its name. The live bytes are the durable ones with this
// file's pending operations done, so dropping those and copying the live bytes amounts to the
// same. With nothing pending the version stays as it is.
void CrashDisk::MakeDurable(FileId file) {
  bool any = false;
  for (auto op = pending_.begin(); op != pending_.end();) {
    bool data = op->kind == OpKind::Write || op->kind == OpKind::Length;
    if (data && op->file == file) {
      op = pending_.erase(op);
      any = true;
    } else {
      ++op;
    }
  }
  if (!any) return;
  durable_.contents[file] = data_[file];
  ++version_;
}

void CrashDisk::NamesDurable() {
  bool any = false;
  for (auto op = pending_.begin(); op != pending_.end();) {
    bool name =
        op->kind == OpKind::Create || op->kind == OpKind::Rename || op->kind == OpKind::Remove;
    if (name) {
      op = pending_.erase(op);
      any = true;
    } else {
      ++op;
    }
  }
  if (!any) return;
  durable_.names = names_;
  ++version_;
}

int CrashDisk::open(const char* name, const FileOpen& how) {
  std::string n = Quoted(name);
  auto at = names_.find(n);
  FileId file;
  if (at == names_.end()) {
    if (!how.create) return Fail(ENOENT);
    file = next_file_++;
    names_[n] = file;
    data_[file] = "";
    FileMeta& m = meta_[file];
    m.permissions = how.permissions & ~kMask & 07777;
    m.owner = kUser;
    m.group = kGroup;
    DiskOp op;
    op.kind = OpKind::Create;
    op.name = n;
    op.file = file;
    Push(op);
  } else {
    if (how.create && how.exclusive) return Fail(EEXIST);
    file = at->second;
    const FileMeta& m = meta_[file];
    // Only the owner's bits are looked at, and only for a file that was there before: as in POSIX,
    // the call that makes a read-only file may still write through its descriptor.
    if (Writable(how.access) && (m.permissions & 0200) == 0) return Fail(EACCES);
    if (Readable(how.access) && (m.permissions & 0400) == 0) return Fail(EACCES);
    if (how.truncate && Writable(how.access) && !data_[file].empty()) {
      data_[file].clear();
      DiskOp op;
      op.kind = OpKind::Length;
      op.name = n;
      op.file = file;
      op.length = 0;
      Push(op);
    }
  }
  // Numbers are not used again, so a descriptor kept after close gives EBADF and does not reach
  // another file.
  const int fd = next_fd_++;
  open_[fd] = {file, n, how.access, how.append, false};
  return fd;
}

// Reads the live bytes, flushed or not. A read across the end is cut short: with 10 bytes, 5 at
// offset 8 gives 2, and from offset 10 on gives 0.
long CrashDisk::read_at(int fd, void* data, size_t count, long long offset) {
  OpenFile* f = Find(fd);
  if (!f || !Readable(f->access)) return Fail(EBADF);
  if (offset < 0) return Fail(EINVAL);
  const std::string& bytes = data_[f->file];
  if (offset >= static_cast<long long>(bytes.size())) return 0;
  size_t n = std::min(count, bytes.size() - size_t(offset));
  std::memcpy(data, bytes.data() + offset, n);
  return long(n);
}

// Changes the live bytes at once and queues the write with its own copy of the data, as the caller
// may reuse the buffer. In append mode the offset given is replaced by the file's length. A gap is
// filled with zeros: 2 bytes at offset 5 of a 3-byte file make 7, with bytes 3 and 4 zero. A write
// of 0 bytes neither lengthens the file nor queues anything.
long CrashDisk::write_at(int fd, const void* data, size_t count, long long offset) {
  OpenFile* f = Find(fd);
  if (!f || !Writable(f->access)) return Fail(EBADF);
  std::string& bytes = data_[f->file];
  if (f->append) offset = static_cast<long long>(bytes.size());
  if (offset < 0) return Fail(EINVAL);
  if (count == 0) return 0;
  const size_t end = size_t(offset) + count;
  if (bytes.size() < end) bytes.resize(end, '\0');
  std::memcpy(bytes.data() + offset, data, count);
  DiskOp op;
  op.kind = OpKind::Write;
  op.name = f->name;
  op.file = f->file;
  op.offset = offset;
  op.bytes.assign(static_cast<const char*>(data), count);
  Push(op);
  return long(count);
}

int CrashDisk::truncate(int fd, long long length) {
  OpenFile* f = Find(fd);
  if (!f || !Writable(f->access)) return Fail(EBADF);
  if (length < 0) return Fail(EINVAL);
  std::string& bytes = data_[f->file];
  if (static_cast<long long>(bytes.size()) == length) return 0;
  bytes.resize(size_t(length), '\0');
  DiskOp op;
  op.kind = OpKind::Length;
  op.name = f->name;
  op.file = f->file;
  op.length = length;
  Push(op);
  return 0;
}

int CrashDisk::close(int fd) {
  if (open_.erase(fd) == 0) return Fail(EBADF);
  return 0;
}

// Never waits. Locks conflict between descriptors of one file; taking the lock again on the same
// descriptor succeeds. The lock is kept with the descriptor, so close ends it.
int CrashDisk::lock(int fd) {
  OpenFile* f = Find(fd);
  if (!f || !Writable(f->access)) return Fail(EBADF);
  if (!options_.locks) return Fail(ENOLCK);
  for (const auto& [other_fd, other] : open_)
    if (other_fd != fd && other.file == f->file && other.locked) return Fail(EAGAIN);
  f->locked = true;
  return 0;
}

int CrashDisk::unlock(int fd) {
  OpenFile* f = Find(fd);
  if (!f) return Fail(EBADF);
  f->locked = false;
  return 0;
}

int CrashDisk::status(const char* name, FileStatus* status) {
  std::string n = Quoted(name);
  if (n == ".") {
    *status = {};
    status->type = FileType::Directory;
    status->permissions = 0755;
    status->owner = kUser;
    status->group = kGroup;
    status->device = options_.device;
    status->inode = 2;
    return 0;
  }
  auto at = names_.find(n);
  if (at == names_.end()) return Fail(ENOENT);
  *status = StatusOf(at->second);
  return 0;
}

int CrashDisk::status_of(int fd, FileStatus* status) {
  OpenFile* f = Find(fd);
  if (!f) return Fail(EBADF);
  *status = StatusOf(f->file);
  return 0;
}

// Changes the names only. A file that loses its name keeps its bytes, so descriptors open on it
// still work. It is noted in replaced because a FAT file system drops it in a step of its own.
int CrashDisk::rename(const char* from, const char* to) {
  std::string a = Quoted(from), b = Quoted(to);
  auto at = names_.find(a);
  if (at == names_.end()) return Fail(ENOENT);
  if (a == b) return 0;
  DiskOp op;
  op.kind = OpKind::Rename;
  op.name = a;
  op.to = b;
  op.file = at->second;
  auto there = names_.find(b);
  op.replaced = there == names_.end() ? -1 : there->second;
  if (op.replaced == op.file) return 0;  // two names of one file: both stay
  names_.erase(at);
  names_[b] = op.file;
  Push(op);
  return 0;
}

int CrashDisk::remove(const char* name) {
  std::string n = Quoted(name);
  auto at = names_.find(n);
  if (at == names_.end()) return Fail(ENOENT);
  DiskOp op;
  op.kind = OpKind::Remove;
  op.name = n;
  op.file = at->second;
  names_.erase(at);
  Push(op);
  return 0;
}

// All descriptors are checked before the first file is made durable, so a bad one leaves
// everything pending. The names of the whole directory go with every successful flush, even one
// with an empty list.
int CrashDisk::flush(const std::vector<int>& fds) {
  for (int fd : fds)
    if (!Find(fd)) return Fail(EBADF);
  for (int fd : fds) MakeDurable(Find(fd)->file);
  NamesDurable();
  return 0;
}

int CrashDisk::sync() {
  if (pending_.empty()) return 0;
  pending_.clear();
  durable_.names = names_;
  durable_.contents = data_;
  ++version_;
  return 0;
}

// The functions hold this, so the disk must outlive them and must not be moved. Those that begin
// with Before let the hook run first; the operation follows, then Recorded. Permissions, owners
// and attributes are set without raising the version, so they show only in the next snapshot that
// another change brings about.
FileCalls CrashDisk::calls() {
  FileCalls c;
  c.open = [this](const char* name, const FileOpen& how) {
    Before();
    std::string text = "open(" + Quoted(name) +
                       (how.access == FileAccess::Read    ? ", r"
                        : how.access == FileAccess::Write ? ", w"
                                                          : ", rw") +
                       (how.create ? " create" : "") + (how.exclusive ? " exclusive" : "") +
                       (how.truncate ? " truncate" : "") + (how.append ? " append" : "") + ")";
    return Recorded(std::move(text), open(name, how));
  };
  c.read_at = [this](int fd, void* data, size_t count, long long offset) {
    return Recorded("read_at(" + std::to_string(fd) + ", " + std::to_string(count) + " at " +
                        std::to_string(offset) + ")",
                    read_at(fd, data, count, offset));
  };
  c.write_at = [this](int fd, const void* data, size_t count, long long offset) {
    Before();
    std::string text = "write_at(" + std::to_string(fd) + Named(fd) + ", " + std::to_string(count) +
                       " at " + std::to_string(offset) + ")";
    return Recorded(std::move(text), write_at(fd, data, count, offset));
  };
  c.truncate = [this](int fd, long long length) {
    Before();
    OpenFile* f = Find(fd);
    return Recorded("truncate(" + std::to_string(fd) + (f ? " " + f->name : "") + ", " +
                        std::to_string(length) + ")",
                    truncate(fd, length));
  };
  c.close = [this](int fd) {
    Before();
    // Made before the call, since close takes the descriptor away and Named would then find
    // nothing.
    std::string text = "close(" + std::to_string(fd) + Named(fd) + ")";
    return Recorded(std::move(text), close(fd));
  };
  c.lock = [this](int fd) {
    Before();
    OpenFile* f = Find(fd);
    return Recorded("lock(" + std::to_string(fd) + (f ? " " + f->name : "") + ")", lock(fd));
  };
  c.unlock = [this](int fd) {
    Before();
    OpenFile* f = Find(fd);
    return Recorded("unlock(" + std::to_string(fd) + (f ? " " + f->name : "") + ")", unlock(fd));
  };
  c.set_append = [this](int fd, bool append) {
    OpenFile* f = Find(fd);
    int r = f ? (f->append = append, 0) : Fail(EBADF);
    return Recorded("set_append(" + std::to_string(fd) + ", " + (append ? "on" : "off") + ")", r);
  };
  // Checks the descriptor and reports success; no space is set aside and the length stays as it
  // is.
  c.reserve = [this](int fd, long long length) {
    OpenFile* f = Find(fd);
    int r = f && Writable(f->access) ? 0 : Fail(EBADF);
    return Recorded("reserve(" + std::to_string(fd) + ", " + std::to_string(length) + ")", r);
  };
  c.status = [this](const char* name, FileStatus* s) {
    return Recorded("status(" + Quoted(name) + ")", status(name, s));
  };
  c.status_of = [this](int fd, FileStatus* s) {
    return Recorded("status_of(" + std::to_string(fd) + ")", status_of(fd, s));
  };
  c.set_permissions = [this](int fd, unsigned permissions) {
    OpenFile* f = Find(fd);
    int r = f ? (meta_[f->file].permissions = permissions & 07777, 0) : Fail(EBADF);
    return Recorded("set_permissions(" + std::to_string(fd) + ")", r);
  };
  c.set_owner = [this](int fd, long long owner, long long group) {
    OpenFile* f = Find(fd);
    int r = !f ? Fail(EBADF)
            : owner == kUser && group == kGroup
                ? (meta_[f->file].owner = owner, meta_[f->file].group = group, 0)
                : Fail(EPERM);
    return Recorded("set_owner(" + std::to_string(fd) + ")", r);
  };
  c.rename = [this](const char* from, const char* to) {
    Before();
    return Recorded("rename(" + Quoted(from) + ", " + Quoted(to) + ")", rename(from, to));
  };
  c.renames_over_open_files = true;
  c.remove = [this](const char* name) {
    Before();
    return Recorded("remove(" + Quoted(name) + ")", remove(name));
  };
  c.list = [this](std::vector<std::string>* names) {
    Before();
    names->clear();
    for (const auto& [name, file] : names_) names->push_back(name);
    return Recorded(std::string("list()"), 0);
  };
  c.attributes = [this](const char* name, FileAttributes* attributes) {
    auto at = names_.find(Quoted(name));
    int r = at == names_.end() ? Fail(ENOENT) : (*attributes = meta_[at->second].attributes, 0);
    return Recorded("attributes(" + Quoted(name) + ")", r);
  };
  c.set_attributes = [this](int fd, const FileAttributes& attributes) {
    OpenFile* f = Find(fd);
    int r = f ? (meta_[f->file].attributes = attributes, 0) : Fail(EBADF);
    return Recorded("set_attributes(" + std::to_string(fd) + ")", r);
  };
  c.random = [this] { return NextRandom(random_); };
  c.sync = [this](const char* name) {
    Before();
    return Recorded("sync(" + Quoted(name) + ")", sync());
  };
  c.flush = [this](const std::vector<int>& fds) {
    Before();
    std::string text = "flush(";
    for (size_t i = 0; i < fds.size(); ++i)
      text += (i ? ", " : "") + std::to_string(fds[i]) + Named(fds[i]);
    return Recorded(text + ")", flush(fds));
  };
  c.append_only_directory = [] { return false; };
  c.file_system = [this] { return options_.file_system; };
  c.directory = [] { return std::string("/srv/bbs"); };
  c.user = [] { return kUser; };
  c.group = [] { return kGroup; };
  c.creation_mask = [] { return kMask; };
  c.open_limit = [this] { return options_.open_limit; };
  return c;
}

// ----- the states a cut can leave ----------------------------------------------

namespace {

// A name operation as it reaches the disk: a FAT rename over a name is two.
struct NameStep {
  // Unname comes just before the Move of the same rename; a cut between them leaves the target
  // name gone and the file under its old name.
  enum Kind { Create, Remove, Move, Unname } kind = Create;
  std::string name;  // Move: from; Unname: the name that loses its file
  std::string to;    // Move
  FileId file = 0;
  int call = 0;
};

// One sector's part of a write.
struct Piece {
  size_t op = 0;  // the write, among the file's operations
  long long offset = 0;
  size_t from = 0;  // in the write's bytes
  size_t size = 0;
  std::string label;  // "w41:0": the call and the sector
};

struct FileOps {
  FileId file = 0;
  std::string name;
  std::vector<const DiskOp*> ops;  // writes and length changes, in order
  std::vector<Piece> pieces;
  // One more than ops: the first is the durable length, and entry k is the length after the first
  // k operations.
  std::vector<long long> lengths;  // before each operation, and after the last
};

struct Plan {
  // The plan points into this image, here and in FileOps::ops, so the image must outlive it.
  const DiskImage* image = nullptr;
  std::vector<NameStep> names;
  std::vector<FileOps> files;
};

struct FileChoice {
  size_t length = 0;  // lengths[length]
  std::vector<bool> pieces;
};

// One possible outcome of a cut. Its lists run parallel to the plan's and must have the same
// sizes, as Build and Describe go through both by index.
struct Choice {
  std::vector<bool> names;
  std::vector<FileChoice> files;
};

std::string BaseOf(const DirectoryImage& image, FileId file) {
  auto at = image.contents.find(file);
  return at == image.contents.end() ? "" : at->second;
}

// Sorts the pending operations into name steps, kept in order across the directory, and per-file
// lists of length changes and sector pieces. With fat_names a rename over an existing name becomes
// two steps, Unname and Move; otherwise it is one step that a cut keeps or loses whole.
Plan MakePlan(const DiskImage& image, bool fat_names) {
  Plan plan;
  plan.image = &image;
  std::map<FileId, size_t> index;
  for (const DiskOp& op : image.pending) {
    switch (op.kind) {
      case OpKind::Create:
        plan.names.push_back({NameStep::Create, op.name, "", op.file, op.call});
        break;
      case OpKind::Remove:
        plan.names.push_back({NameStep::Remove, op.name, "", op.file, op.call});
        break;
      case OpKind::Rename:
        if (fat_names && op.replaced >= 0)
          plan.names.push_back({NameStep::Unname, op.to, "", op.replaced, op.call});
        plan.names.push_back({NameStep::Move, op.name, op.to, op.file, op.call});
        break;
      case OpKind::Write:
      case OpKind::Length: {
        // A file gets its entry at its first write or length change. The index holds positions,
        // not pointers, because plan.files may move its entries as it grows.
        auto [at, made] = index.emplace(op.file, plan.files.size());
        if (made) {
          FileOps f;
          f.file = op.file;
          f.name = op.name;
          f.lengths.push_back(static_cast<long long>(BaseOf(image.durable, op.file).size()));
          plan.files.push_back(std::move(f));
        }
        FileOps& f = plan.files[at->second];
        const long long before = f.lengths.back();
        if (op.kind == OpKind::Length) {
          f.lengths.push_back(op.length);
        } else {
          // Cuts the write at sector limits: 600 bytes at offset 500 make pieces of 12, 512 and 76
          // bytes in sectors 0, 1 and 2.
          for (long long o = op.offset; o < op.offset + static_cast<long long>(op.bytes.size());) {
            long long end = std::min(op.offset + static_cast<long long>(op.bytes.size()),
                                     (o / kSector + 1) * kSector);
            f.pieces.push_back({f.ops.size(), o, size_t(o - op.offset), size_t(end - o),
                                "w" + std::to_string(op.call) + ":" + std::to_string(o / kSector)});
            o = end;
          }
          f.lengths.push_back(
              std::max(before, op.offset + static_cast<long long>(op.bytes.size())));
        }
        f.ops.push_back(&op);
        break;
      }
    }
  }
  return plan;
}

// Does the file's operations again in their order on the durable bytes, with only the pieces
// chosen. The order matters where two writes touch the same bytes or a length change cuts off
// earlier ones.
std::string Applied(const FileOps& f, const std::string& base, const FileChoice& c) {
  std::string bytes = base;
  for (size_t i = 0; i < f.ops.size(); ++i) {
    const DiskOp& op = *f.ops[i];
    if (op.kind == OpKind::Length) {
      // A length change counts if the chosen length is that of a later moment: with c.length 2,
      // operations 0 and 1 have been done.
      if (i < c.length) bytes.resize(size_t(op.length), '\0');
      continue;
    }
    for (size_t p = 0; p < f.pieces.size(); ++p) {
      const Piece& piece = f.pieces[p];
      if (piece.op != i || !c.pieces[p]) continue;
      const size_t end = size_t(piece.offset) + piece.size;
      if (bytes.size() < end) bytes.resize(end, '\0');
      std::memcpy(bytes.data() + piece.offset, op.bytes.data() + piece.from, piece.size);
    }
  }
  // The chosen length decides in the end. For 600 bytes written to an empty file, c.length 1
  // without pieces gives 600 zeros, and all the pieces with c.length 0 give an empty file.
  bytes.resize(size_t(f.lengths[c.length]), '\0');
  return bytes;
}

// Does the chosen name steps on the durable names and then works out the bytes of each file that
// still has a name. Files without a name are left out.
DirectoryImage Build(const Plan& plan, const Choice& c) {
  const DirectoryImage& durable = plan.image->durable;
  DirectoryImage out;
  out.names = durable.names;
  for (size_t i = 0; i < plan.names.size(); ++i) {
    if (!c.names[i]) continue;
    const NameStep& s = plan.names[i];
    auto at = out.names.find(s.name);
    // Remove, Unname and Move work only while the name stands for their file. If the create of
    // a.tmp was lost, the later move of a.tmp to a finds nothing and the old a stays.
    bool there = at != out.names.end() && at->second == s.file;
    switch (s.kind) {
      case NameStep::Create:
        if (at == out.names.end()) out.names[s.name] = s.file;
        break;
      case NameStep::Remove:
      case NameStep::Unname:
        if (there) out.names.erase(at);
        break;
      case NameStep::Move:
        if (there) {
          out.names.erase(at);
          out.names[s.to] = s.file;
        }
        break;
    }
  }
  for (const auto& [name, file] : out.names) {
    if (out.contents.count(file)) continue;
    const std::string base = BaseOf(durable, file);
    auto f = std::find_if(plan.files.begin(), plan.files.end(),
                          [&](const FileOps& ops) { return ops.file == file; });
    out.contents[file] =
        f == plan.files.end() ? base : Applied(*f, base, c.files[size_t(f - plan.files.begin())]);
    auto meta = plan.image->meta.find(file);
    out.meta[file] = meta == plan.image->meta.end() ? FileMeta{} : meta->second;
  }
  return out;
}

Choice AllOrNone(const Plan& plan, bool persisted) {
  Choice c;
  c.names.assign(plan.names.size(), persisted);
  for (const FileOps& f : plan.files)
    c.files.push_back(
        {persisted ? f.ops.size() : 0, std::vector<bool>(f.pieces.size(), persisted)});
  return c;
}

bool Same(const Choice& a, const Choice& b) {
  if (a.names != b.names) return false;
  for (size_t i = 0; i < a.files.size(); ++i)
    if (a.files[i].length != b.files[i].length || a.files[i].pieces != b.files[i].pieces)
      return false;
  return true;
}

std::string Describe(const Plan& plan, const Choice& c, bool fat_names) {
  if (plan.names.empty() && plan.files.empty()) return " | nothing unflushed";
  if (Same(c, AllOrNone(plan, false))) return " | nothing since the last flush";
  std::string text = Same(c, AllOrNone(plan, true)) ? " | all of it (as a kill leaves it)" : "";
  if (!plan.names.empty()) {
    size_t kept = size_t(std::count(c.names.begin(), c.names.end(), true));
    text += " | names ";
    // Counts the steps kept without a gap from the start. If that is all of them, the text is like
    // "first 2 of 3"; with FAT names there may be gaps, and the steps are listed by number: "2 of
    // 3 (1 3)".
    size_t prefix = 0;
    while (prefix < c.names.size() && c.names[prefix]) ++prefix;
    if (!fat_names || prefix == kept) {
      text += "first " + std::to_string(kept) + " of " + std::to_string(plan.names.size());
    } else {
      text += std::to_string(kept) + " of " + std::to_string(plan.names.size()) + " (";
      bool first = true;
      for (size_t i = 0; i < c.names.size(); ++i) {
        if (!c.names[i]) continue;
        text += (first ? "" : " ") + std::to_string(i + 1);
        first = false;
      }
      text += ")";
    }
  }
  for (size_t i = 0; i < plan.files.size(); ++i) {
    const FileOps& f = plan.files[i];
    const FileChoice& fc = c.files[i];
    text += " | " + f.name + ":";
    if (!f.pieces.empty()) {
      text += " sectors";
      size_t kept = 0;
      for (size_t p = 0; p < f.pieces.size(); ++p)
        if (fc.pieces[p]) {
          text += " " + f.pieces[p].label;
          ++kept;
        }
      if (kept == 0) text += " none";
      text += " of " + std::to_string(f.pieces.size()) + ",";
    }
    text += " length " + std::to_string(f.lengths[fc.length]) +
            (fc.length == 0 ? " (durable)"
                            : " (after call " + std::to_string(f.ops[fc.length - 1]->call) + ")");
  }
  return text;
}

std::string StepText(const NameStep& s) {
  switch (s.kind) {
    case NameStep::Create:
      return "create " + s.name;
    case NameStep::Remove:
      return "remove " + s.name;
    case NameStep::Move:
      return "move " + s.name + " to " + s.to;
    case NameStep::Unname:
      return "unname " + s.name;
  }
  return "";
}

// A hash of the names and bytes: states already seen are skipped (the
// same state is the same test, whatever choice made it).
uint64_t KeyOf(const DirectoryImage& image) {
  // Mixes in the length of each string too, so that names and contents do not run together.
  // Permissions and owners are not part of the key. std::hash need only agree within one run of
  // the program, so the keys must not be stored.
  uint64_t h = 14695981039346656037ull;
  auto mix = [&](const std::string& s) {
    h = (h ^ std::hash<std::string_view>{}(s)) * 1099511628211ull;
    h = (h ^ s.size()) * 1099511628211ull;
  };
  for (const auto& [name, file] : image.names) {
    mix(name);
    auto at = image.contents.find(file);
    mix(at == image.contents.end() ? std::string() : at->second);
    h = (h ^ static_cast<uint64_t>(file)) * 1099511628211ull;  // two names of one file
  }
  return h;
}

}  // namespace

// The directory with all pending operations done, as when the program is killed and the disk goes
// on. Splitting the FAT renames would change nothing here, as both halves are taken.
DirectoryImage Everything(const DiskImage& image) {
  const Plan plan = MakePlan(image, false);
  return Build(plan, AllOrNone(plan, true));
}

// For each call that changed the disk, offers visit the directories a cut right after it may
// leave. All choices would be too many (n sectors alone have 2^n), so it takes the extremes, each
// run of first name steps, each file and sector on its own, and a random sample. visit ends the
// walk by returning false. A set passed in options.seen can be shared between walks, so that a
// state visited in one is skipped in the next.
void ForEachCutState(const std::vector<DiskCall>& recording, const DiskImage& before,
                     const CutOptions& options, const std::function<bool(const CutState&)>& visit) {
  std::set<uint64_t> own;
  std::set<uint64_t>& seen = options.seen ? *options.seen : own;
  bool going = true;
  auto offer = [&](const std::string& where, const Plan& plan, const Choice& c) {
    if (!going) return;
    CutState state;
    state.image = Build(plan, c);
    if (!seen.insert(KeyOf(state.image)).second) return;
    state.name = where + Describe(plan, c, options.fat_names);
    if (!plan.names.empty()) {
      state.name += " [names:";
      for (size_t i = 0; i < plan.names.size(); ++i)
        state.name +=
            std::string(i ? "," : "") + " " + std::to_string(i + 1) + " " + StepText(plan.names[i]);
      state.name += "]";
    }
    going = visit(state);
  };

  const Plan start = MakePlan(before, options.fat_names);
  if (options.first_call <= 1) offer("before call 1", start, AllOrNone(start, false));
  for (const DiskCall& call : recording) {
    if (!going) return;
    if (!call.changed || call.number < options.first_call) continue;
    const Plan plan = MakePlan(call.image, options.fat_names);
    const std::string where = "cut after call " + std::to_string(call.number) + " " + call.text;
    const Choice none = AllOrNone(plan, false);
    const Choice all = AllOrNone(plan, true);
    offer(where, plan, none);
    offer(where, plan, all);
    // The names in order, with all the data or none of it.
    for (size_t j = 0; j <= plan.names.size(); ++j) {
      // Without FAT names the steps reach the disk in order, so a cut leaves the first j: three
      // steps give j from 0 to 3.
      for (const Choice* data : {&all, &none}) {
        Choice c = *data;
        for (size_t i = 0; i < c.names.size(); ++i) c.names[i] = i < j;
        offer(where, plan, c);
      }
    }
    // With FAT names the steps may reach the disk in any order, so each is also left out alone and
    // done alone.
    if (options.fat_names) {
      for (size_t s = 0; s < plan.names.size(); ++s) {
        Choice without = all, only = all;
        for (size_t i = 0; i < plan.names.size(); ++i) only.names[i] = i == s;
        without.names[s] = false;
        offer(where, plan, without);
        offer(where, plan, only);
      }
    }
    // Each file's data on its own: none of it, or each length with all of
    // its sectors or none, the rest all there.
    for (size_t f = 0; f < plan.files.size(); ++f) {
      // The length may be on the disk before the sectors, which then read as zeros where the file
      // grew, or the sectors before the length, which hides what lies behind the old end.
      for (size_t k = 0; k < plan.files[f].lengths.size(); ++k) {
        for (bool sectors : {true, false}) {
          Choice c = all;
          c.files[f].length = k;
          c.files[f].pieces.assign(plan.files[f].pieces.size(), sectors);
          offer(where, plan, c);
        }
      }
      // One sector lost and all else there, the case of a torn write.
      for (size_t p = 0; p < plan.files[f].pieces.size(); ++p) {
        Choice c = all;
        c.files[f].pieces[p] = false;
        offer(where, plan, c);
      }
    }
    // A sample of the rest.
    unsigned long long random =
        options.seed * 0x100000001B3ull + static_cast<unsigned long long>(call.number);
    // The random numbers come from the seed and the call's number alone, so a call's sample is the
    // same whichever call the walk starts at.
    for (int n = 0; n < options.samples; ++n) {
      Choice c = all;
      if (options.fat_names) {
        for (size_t i = 0; i < c.names.size(); ++i) c.names[i] = NextRandom(random) & 1;
      } else {
        size_t j = size_t(NextRandom(random) % (plan.names.size() + 1));
        for (size_t i = 0; i < c.names.size(); ++i) c.names[i] = i < j;
      }
      for (size_t f = 0; f < plan.files.size(); ++f) {
        c.files[f].length = size_t(NextRandom(random) % plan.files[f].lengths.size());
        for (size_t p = 0; p < c.files[f].pieces.size(); ++p)
          c.files[f].pieces[p] = NextRandom(random) & 1;
      }
      offer(where, plan, c);
    }
  }
}

}  // namespace crash_disk
