#include "files/undo_journal.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>

#include "errors/errors.h"
#include "files/file_steps.h"
#include "files/files.h"
#include "pc/pc.h"

using namespace file_steps;

namespace {

const std::string kMark = "QVU2";
constexpr size_t kHeader = 28;        // mark, run, group, length, checksum
constexpr size_t kPiece = 64 * 1024;  // what is read or copied at once
constexpr long long kLongestRecord = 1 << 20;
constexpr char kHeadBlock = 'H';
constexpr char kRecordBlock = 'R';
constexpr char kInPlaceBlock = 'F';
constexpr char kRenamedBlock = 'N';
constexpr char kDoneBlock = 'D';

std::array<uint32_t, 256> CrcTable() {
  std::array<uint32_t, 256> table{};
  for (uint32_t i = 0; i < 256; ++i) {
    uint32_t c = i;
    for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    table[i] = c;
  }
  return table;
}

// A CRC-32 made piece by piece.
struct Crc {
  uint32_t state = 0xFFFFFFFFu;
  void Add(const char* data, size_t size) {
    static const std::array<uint32_t, 256> table = CrcTable();
    for (size_t i = 0; i < size; ++i)
      state = table[(state ^ uint8_t(data[i])) & 0xFF] ^ (state >> 8);
  }
  void Add(const std::string& bytes) { Add(bytes.data(), bytes.size()); }
  uint32_t Value() const { return state ^ 0xFFFFFFFFu; }
};

void Put(std::string& out, uint64_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out += char((value >> (8 * i)) & 0xFF);
}

void PutText(std::string& out, const std::string& text) {
  Put(out, text.size(), 8);
  out += text;
}

uint64_t Get(const std::string& bytes, size_t at, int count) {
  uint64_t v = 0;
  for (int i = 0; i < count; ++i) v |= uint64_t(uint8_t(bytes[at + size_t(i)])) << (8 * i);
  return v;
}

// Reads a payload front to back; `ok` goes false at the first thing that
// does not fit.
struct Reader {
  const std::string& bytes;
  size_t at = 0;
  bool ok = true;
  uint64_t Take(int count) {
    if (!ok || bytes.size() - at < size_t(count)) {
      ok = false;
      return 0;
    }
    uint64_t v = Get(bytes, at, count);
    at += size_t(count);
    return v;
  }
  std::string TakeText(size_t longest) {
    uint64_t length = Take(8);
    if (!ok || length > longest || bytes.size() - at < length) {
      ok = false;
      return "";
    }
    std::string text = bytes.substr(at, size_t(length));
    at += size_t(length);
    return text;
  }
};

// The header of a block whose payload is `length` bytes; its checksum
// covers the run, group and length fields and the payload (`payload_crc`
// holds the payload's part, added after these fields).
std::string HeaderFields(uint64_t run, uint32_t group, uint64_t length) {
  std::string fields;
  Put(fields, run, 8);
  Put(fields, group, 4);
  Put(fields, length, 8);
  return fields;
}

std::string Block(uint64_t run, uint32_t group, const std::string& payload) {
  std::string fields = HeaderFields(run, group, payload.size());
  Crc crc;
  crc.Add(fields);
  crc.Add(payload);
  std::string block = kMark + fields;
  Put(block, crc.Value(), 4);
  return block + payload;
}

std::string HeadPayload(const JournalHead& h) {
  std::string p(1, kHeadBlock);
  PutText(p, h.owner);
  PutText(p, h.file_system);
  Put(p, h.stable_inodes ? 1 : 0, 1);
  return p;
}

std::string RecordPayload(const std::string& record) {
  std::string p(1, kRecordBlock);
  PutText(p, record);
  return p;
}

// An in-place entry's fields; its old bytes follow them.
std::string InPlaceFields(const UndoEntry& e) {
  std::string p(1, kInPlaceBlock);
  PutText(p, e.name);
  Put(p, e.inode, 8);
  Put(p, uint64_t(e.position), 8);
  Put(p, uint64_t(e.old_length), 8);
  Put(p, uint64_t(e.behind), 8);
  Put(p, e.cut ? 1 : 0, 1);
  Put(p, uint64_t(e.old_size), 8);
  return p;
}

std::string RenamedPayload(const UndoEntry& e) {
  std::string p(1, kRenamedBlock);
  PutText(p, e.name);
  PutText(p, e.replacement);
  Put(p, e.inode, 8);
  return p;
}

std::string DonePayload(uint32_t group) {
  std::string p(1, kDoneBlock);
  Put(p, group, 4);
  return p;
}

void WriteOrRaise(Pc& pc, int handle, const std::string& bytes, long long at,
                  const std::string& file) {
  DosResult w =
      dos_write_at(pc, handle, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), at);
  if (!WroteAll(w, bytes.size())) RaiseWriteFailure(file, w, FileMode::OutputMode);
}

}  // namespace

// The blocks of a group go to the file in one write, at the group's end or
// before a block too large to be made in memory.
void WritePending(Pc& pc, Journal& j, const std::string& file) {
  if (j.pending.empty()) return;
  WriteOrRaise(pc, j.handles[size_t(j.slot)], j.pending, j.pending_at, file);
  j.pending.clear();
}

namespace {

void AddBlock(Pc&, Journal& j, const std::string& payload, const std::string&) {
  if (j.pending.empty()) j.pending_at = j.at;
  const std::string block = Block(j.head.run, j.group, payload);
  j.pending += block;
  j.at += static_cast<long long>(block.size());
}

JournalRead ReadFrom(const ByteReader& read, long long length) {
  JournalRead out;
  std::shared_ptr<const std::string> record;
  uint32_t group = 0;
  for (long long at = 0; length - at >= static_cast<long long>(kHeader);) {
    const std::string header = read(at, kHeader);
    if (header.size() != kHeader || header.compare(0, 4, kMark) != 0) break;
    const uint64_t run = Get(header, 4, 8);
    const uint32_t block_group = uint32_t(Get(header, 12, 4));
    const uint64_t size = Get(header, 16, 8);
    const uint32_t crc = uint32_t(Get(header, 24, 4));
    const long long payload_at = at + static_cast<long long>(kHeader);
    if (size == 0 || size > uint64_t(length - payload_at)) break;
    // The checksum over the whole payload, read in pieces; the first
    // piece is kept to read the block's fields from.
    Crc sum;
    sum.Add(header.data() + 4, 20);
    std::string first;
    bool read_all = true;
    for (uint64_t done = 0; done < size;) {
      const size_t n = size_t(std::min<uint64_t>(kPiece, size - done));
      std::string piece = read(payload_at + static_cast<long long>(done), n);
      if (piece.size() != n) {
        read_all = false;
        break;
      }
      sum.Add(piece);
      if (done == 0) first = std::move(piece);
      done += n;
    }
    if (!read_all || sum.Value() != crc) break;
    const char kind = first[0];
    if (!out.ours) {
      // Only a journal that begins with a head is ours.
      if (kind != kHeadBlock) break;
      Reader r{first, 1};
      out.head.run = run;
      out.head.owner = r.TakeText(4096);
      out.head.file_system = r.TakeText(256);
      out.head.stable_inodes = r.Take(1) != 0;
      if (!r.ok) break;
      out.ours = true;
      group = block_group;
      out.last_group = group;
    } else if (run != out.head.run || block_group != group) {
      break;  // what stands behind is an earlier group's, or no block of ours
    } else if (kind == kRecordBlock) {
      if (size > uint64_t(kLongestRecord)) break;
      std::string whole = first.size() == size ? first : read(payload_at, size_t(size));
      Reader r{whole, 1};
      std::string bytes = r.TakeText(size_t(kLongestRecord));
      if (!r.ok || r.at != whole.size()) break;
      record = std::make_shared<const std::string>(std::move(bytes));
    } else if (kind == kInPlaceBlock && record) {
      Reader r{first, 1};
      UndoEntry e;
      e.kind = UndoEntry::Kind::InPlace;
      e.group = group;
      e.record = record;
      e.name = r.TakeText(64);
      e.inode = r.Take(8);
      e.position = static_cast<long long>(r.Take(8));
      e.old_length = static_cast<long long>(r.Take(8));
      e.behind = static_cast<long long>(r.Take(8));
      e.cut = r.Take(1) != 0;
      e.old_size = static_cast<long long>(r.Take(8));
      e.old_at = payload_at + static_cast<long long>(r.at);
      const bool sound = r.ok && e.position >= 0 && e.old_size >= 0 && e.behind >= 0 &&
                         e.behind <= e.old_size && uint64_t(r.at) + uint64_t(e.old_size) == size &&
                         e.old_length == e.position + e.old_size;
      if (!sound) break;
      out.entries.push_back(std::move(e));
    } else if (kind == kRenamedBlock && record) {
      Reader r{first, 1};
      UndoEntry e;
      e.kind = UndoEntry::Kind::Renamed;
      e.group = group;
      e.record = record;
      e.name = r.TakeText(64);
      e.replacement = r.TakeText(128);
      e.inode = r.Take(8);
      if (!r.ok || r.at != size) break;
      out.entries.push_back(std::move(e));
    } else if (kind == kDoneBlock) {
      Reader r{first, 1};
      uint32_t done = uint32_t(r.Take(4));
      if (!r.ok) break;
      out.done = std::max(out.done, done);
    } else {
      break;
    }
    at = payload_at + static_cast<long long>(size);
  }
  return out;
}

}  // namespace

void OpenJournal(Pc& pc, Journal& j, const JournalHead& head, const std::string& file) {
  j.head = head;
  DosResult made;
  // A run's number is new to the directory: both its names are free.
  for (int tries = 0; tries < kNameTries && j.handles[1] < 0; ++tries) {
    j.head.run = dos_random(pc) % kRunNumbers;
    for (size_t slot = 0; slot < 2; ++slot) {
      j.names[slot] = JournalName(j.head.run, int(slot));
      made = dos_create_new(pc, j.names[slot].c_str(), 0600, DosAccess::ReadWrite);
      if (!made.ok()) {
        j.names[slot].clear();
        RemoveJournal(pc, j);
        break;
      }
      j.handles[slot] = int(made.value);
      ++pc.held_files;
      // The run's own: a recovery beside it leaves what is locked alone.
      // One that took the new file for a dead run's before the lock was
      // taken removed it: then the run takes another number.
      dos_lock(pc, j.handles[slot]);
      if (!StillNamed(pc, j.names[slot], j.handles[slot])) {
        made = DosResult(0, DosError::AccessDenied, EEXIST);
        RemoveJournal(pc, j);
        break;
      }
    }
    if (!made.ok() && made.host_error != EEXIST) break;
  }
  if (j.handles[1] < 0) RaiseFileFailure(file, made, FileMode::OutputMode);
  // A head in each, so that both are known as the run's from the start.
  try {
    for (int slot = 0; slot < 2; ++slot) {
      j.slot = slot;
      j.at = 0;
      j.group = 0;
      AddBlock(pc, j, HeadPayload(j.head), file);
      WritePending(pc, j, file);
      j.lengths[size_t(slot)] = j.at;
    }
  } catch (...) {
    RemoveJournal(pc, j);
    throw;
  }
}

void BeginJournalGroup(Pc& pc, Journal& j, uint32_t group, const std::string& file) {
  j.group = group;
  j.slot = int(group % 2);
  j.at = 0;
  j.record_written = nullptr;
  AddBlock(pc, j, HeadPayload(j.head), file);
}

namespace {

void AddRecordOnce(Pc& pc, Journal& j, const UndoEntry& e) {
  if (j.record_written == e.record.get()) return;
  AddBlock(pc, j, RecordPayload(*e.record), e.name);
  j.record_written = e.record.get();
}

}  // namespace

void AddInPlaceEntry(Pc& pc, Journal& j, const UndoEntry& entry, const std::string& tail,
                     int source) {
  AddRecordOnce(pc, j, entry);
  if (source < 0) {
    AddBlock(pc, j, InPlaceFields(entry) + tail, entry.name);
    return;
  }
  WritePending(pc, j, entry.name);
  const int handle = j.handles[size_t(j.slot)];
  const std::string fields = InPlaceFields(entry);
  const uint64_t length = fields.size() + uint64_t(entry.old_size);
  const std::string header_fields = HeaderFields(j.head.run, j.group, length);
  Crc crc;
  crc.Add(header_fields);
  crc.Add(fields);
  const long long start = j.at;
  long long at = start + static_cast<long long>(kHeader);
  WriteOrRaise(pc, handle, fields, at, entry.name);
  at += static_cast<long long>(fields.size());
  // The old contents copied in pieces: the memory stays small whatever the
  // file's size.
  for (long long done = 0; done < entry.old_size;) {
    const size_t n = size_t(std::min<long long>(kPiece, entry.old_size - done));
    std::string piece = ReadBytesAt(pc, source, entry.position + done, n);
    if (piece.size() != n)
      RaiseFileError(err::kDeviceIoError, entry.name, "Changed while it was being read");
    crc.Add(piece);
    WriteOrRaise(pc, handle, piece, at, entry.name);
    at += static_cast<long long>(n);
    done += static_cast<long long>(n);
  }
  std::string header = kMark + header_fields;
  Put(header, crc.Value(), 4);
  WriteOrRaise(pc, handle, header, start, entry.name);
  j.at = at;
}

void AddRenamedEntry(Pc& pc, Journal& j, const UndoEntry& entry) {
  // (written with the group's other blocks)
  AddRecordOnce(pc, j, entry);
  AddBlock(pc, j, RenamedPayload(entry), entry.name);
}

void EndJournalGroup(Pc& pc, Journal& j, const std::string& file) {
  WritePending(pc, j, file);
  long long& length = j.lengths[size_t(j.slot)];
  if (length > j.at)
    Check(file, dos_set_length(pc, j.handles[size_t(j.slot)], j.at), FileMode::OutputMode);
  length = j.at;
  j.state = JournalState::Written;
}

void MarkJournalDone(Pc& pc, Journal& j, uint32_t group) {
  const std::string block = Block(j.head.run, j.group, DonePayload(group));
  DosResult w = dos_write_at(pc, j.handles[size_t(j.slot)],
                             reinterpret_cast<const uint8_t*>(block.data()), block.size(), j.at);
  if (!WroteAll(w, block.size())) return;
  j.at += static_cast<long long>(block.size());
  j.lengths[size_t(j.slot)] = std::max(j.lengths[size_t(j.slot)], j.at);
}

int JournalHandle(const Journal& j) { return j.handles[size_t(j.slot)]; }

void CloseJournal(Pc& pc, Journal& j) {
  for (int& h : j.handles) {
    if (h >= 0) --pc.held_files;
    CloseQuietly(pc, h);
  }
}

void RemoveJournal(Pc& pc, Journal& j) {
  CloseJournal(pc, j);
  for (size_t slot = 0; slot < 2; ++slot) {
    if (!j.names[slot].empty()) dos_delete(pc, j.names[slot].c_str());
    j.names[slot].clear();
    j.lengths[slot] = 0;
  }
  j.state = JournalState::None;
}

JournalRead ReadJournal(Pc& pc, int handle, long long length) {
  return ReadFrom(
      [&](long long offset, size_t count) { return ReadBytesAt(pc, handle, offset, count); },
      length);
}

JournalRead ReadJournalBytes(const std::string& bytes) {
  return ReadFrom(
      [&](long long offset, size_t count) {
        if (offset >= static_cast<long long>(bytes.size())) return std::string();
        return bytes.substr(size_t(offset), count);
      },
      static_cast<long long>(bytes.size()));
}

std::string EncodeJournal(const JournalHead& head, uint32_t group,
                          const std::vector<std::pair<UndoEntry, std::string>>& entries,
                          std::optional<uint32_t> done) {
  std::string out = Block(head.run, group, HeadPayload(head));
  const std::string* last = nullptr;
  for (const auto& [e, old] : entries) {
    if (last != e.record.get()) out += Block(head.run, group, RecordPayload(*e.record));
    last = e.record.get();
    out += Block(head.run, group,
                 e.kind == UndoEntry::Kind::InPlace ? InPlaceFields(e) + old : RenamedPayload(e));
  }
  if (done) out += Block(head.run, group, DonePayload(*done));
  return out;
}

UndoJudgement JudgeFile(const UndoEntry& e, long long size, const ByteReader& file,
                        const ByteReader& journal) {
  const std::string& record = *e.record;
  const long long record_size = static_cast<long long>(record.size());
  const long long new_size = record_size + e.behind;  // the bytes written at the position
  const long long new_end = e.position + new_size;
  // What went behind the record: the last bytes of the old ones (a few).
  const std::string behind =
      e.behind > 0 ? journal(e.old_at + e.old_size - e.behind, size_t(e.behind)) : "";
  if (static_cast<long long>(behind.size()) != e.behind) return UndoJudgement::NotOurs;
  auto new_byte = [&](long long i) {
    return i < record_size ? record[size_t(i)] : behind[size_t(i - record_size)];
  };
  // The file's bytes from the position on, beside the old ones, piece by
  // piece: `each(i, file byte, old byte or none)` false stops it.
  auto compare = [&](long long count, auto each) {
    for (long long i = 0; i < count;) {
      const size_t n = size_t(std::min<long long>(kPiece, count - i));
      const std::string have = file(e.position + i, n);
      if (have.size() != n) return false;
      std::string old;
      if (i < e.old_size)
        old = journal(e.old_at + i, size_t(std::min<long long>(n, e.old_size - i)));
      for (size_t k = 0; k < n; ++k) {
        const long long at = i + static_cast<long long>(k);
        const bool has_old = at < e.old_size;
        if (has_old && k >= old.size()) return false;
        if (!each(at, have[k], has_old, has_old ? old[k] : '\0')) return false;
      }
      i += static_cast<long long>(n);
    }
    return true;
  };
  if (size >= new_end && (!e.cut || size == new_end) &&
      compare(new_size, [&](long long i, char b, bool, char) { return b == new_byte(i); }))
    return UndoJudgement::Whole;
  if (size == e.old_length &&
      compare(e.old_size, [](long long, char b, bool, char old) { return b == old; }))
    return UndoJudgement::Old;
  // A write cut short: the room was reserved first and the write never
  // shortens the file, so its length lies between the old one and the
  // longer of old and new (a whole new contents may be cut already); and
  // each byte is the old one's, the new one's, or a zero the disk had not
  // filled yet.
  const long long longest = std::max(e.old_length, new_end);
  const long long shortest = e.cut ? std::min(e.old_length, new_end) : e.old_length;
  if (size < shortest || size > longest || size < e.position) return UndoJudgement::NotOurs;
  const bool fits = compare(size - e.position, [&](long long i, char b, bool has_old, char old) {
    return b == '\0' || (has_old && b == old) || (i < new_size && b == new_byte(i));
  });
  return fits ? UndoJudgement::HalfWritten : UndoJudgement::NotOurs;
}
