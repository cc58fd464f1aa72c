#include "files/undo_journal.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <optional>

#include "errors/errors.h"
#include "files/file_steps.h"
#include "files/files.h"
#include "pc/pc.h"

namespace {

const std::string kEntryMark = "QVU1";
constexpr char kRecordBlock = 'R';  // a record, written by the file blocks after it
constexpr char kFileBlock = 'F';    // one file: where, and what stood there
const std::string kJournalPrefix = "quorvex-undo-";
constexpr size_t kJournalLetters = 12;
constexpr char kNameDigits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
constexpr size_t kHeader = 12;                    // mark, length, checksum
constexpr long long kLongestJournal = 1LL << 30;  // a larger one is no journal of ours

std::array<uint32_t, 256> CrcTable() {
  std::array<uint32_t, 256> table{};
  for (uint32_t i = 0; i < 256; ++i) {
    uint32_t c = i;
    for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    table[i] = c;
  }
  return table;
}

uint32_t Crc32(const char* data, size_t size) {
  static const std::array<uint32_t, 256> table = CrcTable();
  uint32_t c = 0xFFFFFFFFu;
  for (size_t i = 0; i < size; ++i) c = table[(c ^ uint8_t(data[i])) & 0xFF] ^ (c >> 8);
  return c ^ 0xFFFFFFFFu;
}

uint32_t Crc32(const std::string& bytes) { return Crc32(bytes.data(), bytes.size()); }

void Put(std::string& out, uint64_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out += char((value >> (8 * i)) & 0xFF);
}

void PutText(std::string& out, const std::string& text) {
  Put(out, text.size(), 8);
  out += text;
}

// Reads the payload front to back; `ok` goes false at the first thing
// that does not fit.
struct Reader {
  const std::string& bytes;
  size_t at = 0;
  bool ok = true;
  uint64_t Take(int count) {
    if (!ok || bytes.size() - at < size_t(count)) {
      ok = false;
      return 0;
    }
    uint64_t v = 0;
    for (int i = 0; i < count; ++i) v |= uint64_t(uint8_t(bytes[at + i])) << (8 * i);
    at += size_t(count);
    return v;
  }
  std::string TakeText() {
    uint64_t length = Take(8);
    if (!ok || bytes.size() - at < length) {
      ok = false;
      return "";
    }
    std::string text = bytes.substr(at, size_t(length));
    at += size_t(length);
    return text;
  }
};

std::string ReadAll(Pc& pc, int handle, long long from, long long length) {
  std::string bytes(size_t(std::max(0LL, length)), '\0');
  size_t got = 0;
  while (got < bytes.size()) {
    DosResult r = dos_read_at(pc, handle, reinterpret_cast<uint8_t*>(bytes.data()) + got,
                              bytes.size() - got, from + static_cast<long long>(got));
    if (!r.ok()) return {};
    if (r.value == 0) break;
    got += size_t(r.value);
  }
  bytes.resize(got);
  return bytes;
}

// Mends one file after an entry, when the entry says it is half written.
// True when it changed the file.
bool Mend(Pc& pc, const UndoEntry& e) {
  const FileMode mode = FileMode::OutputMode;
  std::optional<LockedFile> locked = OpenLockedFile(pc, e.name, false, {}, mode);
  if (!locked) return false;
  file_steps::OpenFile file(pc, DosResult(locked->handle));
  if (locked->status.device != e.device || locked->status.inode != e.inode || !locked->readable)
    return false;
  long long size = locked->status.size;
  std::string from =
      ReadAll(pc, file.handle, e.position, std::min(size - e.position, JudgedLength(e)));
  if (JudgeFile(e, size, from) != UndoJudgement::HalfWritten) return false;
  DosResult put =
      dos_write_at(pc, file.handle, reinterpret_cast<const uint8_t*>(e.old_bytes.data()),
                   e.old_bytes.size(), e.position);
  if (!put.ok() || size_t(put.value) != e.old_bytes.size())
    RaiseFileError(err::kDeviceIoError, e.name, "The old contents could not be put back");
  DosResult cut = dos_set_length(pc, file.handle, e.old_length);
  if (!cut.ok()) RaiseFileFailure(e.name, cut, mode);
  DosResult closed = file.close();
  if (!closed.ok()) RaiseFileFailure(e.name, closed, mode);
  return true;
}

// Adds a block to the journal: the header, the kind and what `fill` puts
// behind it; then the header gets the payload's length and checksum.
template <typename Fill>
void AddBlock(std::string& journal, char kind, Fill fill) {
  const size_t start = journal.size();
  journal += kEntryMark;
  journal.append(8, '\0');
  journal += kind;
  fill(journal);
  const size_t length = journal.size() - start - kHeader;
  const uint32_t crc = Crc32(journal.data() + start + kHeader, length);
  for (int i = 0; i < 4; ++i) {
    journal[start + 4 + size_t(i)] = char((length >> (8 * i)) & 0xFF);
    journal[start + 8 + size_t(i)] = char((crc >> (8 * i)) & 0xFF);
  }
}

}  // namespace

std::string EncodeUndoEntry(const UndoEntry& e) {
  std::string journal;
  const std::string* last = nullptr;
  AddUndoEntry(journal, last, e);
  return journal;
}

void AddUndoEntry(std::string& journal, const std::string*& last_record, const UndoEntry& e) {
  if (journal.empty() || last_record != e.record.get()) {
    AddBlock(journal, kRecordBlock, [&](std::string& out) { PutText(out, *e.record); });
    last_record = e.record.get();
  }
  AddBlock(journal, kFileBlock, [&](std::string& out) {
    PutText(out, e.name);
    Put(out, e.device, 8);
    Put(out, e.inode, 8);
    Put(out, uint64_t(e.position), 8);
    Put(out, uint64_t(e.old_length), 8);
    Put(out, e.cut ? 1 : 0, 1);
    PutText(out, e.old_bytes);
  });
}

std::vector<UndoEntry> DecodeUndoEntries(const std::string& journal) {
  std::vector<UndoEntry> entries;
  std::shared_ptr<const std::string> record;  // the one the file blocks after it write
  size_t at = 0;
  while (journal.size() - at >= kHeader && journal.compare(at, 4, kEntryMark) == 0) {
    Reader header{journal, at + 4};
    uint64_t length = header.Take(4);
    uint32_t crc = uint32_t(header.Take(4));
    if (length == 0 || journal.size() - at - kHeader < length) break;
    std::string payload = journal.substr(at + kHeader, size_t(length));
    if (Crc32(payload) != crc) break;
    Reader r{payload, 1};
    if (payload[0] == kRecordBlock) {
      record = std::make_shared<const std::string>(r.TakeText());
      if (!r.ok || r.at != payload.size()) break;
    } else if (payload[0] == kFileBlock && record) {
      UndoEntry e;
      e.name = r.TakeText();
      e.device = r.Take(8);
      e.inode = r.Take(8);
      e.position = static_cast<long long>(r.Take(8));
      e.old_length = static_cast<long long>(r.Take(8));
      e.cut = r.Take(1) != 0;
      e.old_bytes = r.TakeText();
      e.record = record;
      bool sound = r.ok && r.at == payload.size() && e.position >= 0 &&
                   e.old_length == e.position + static_cast<long long>(e.old_bytes.size());
      if (!sound) break;
      entries.push_back(std::move(e));
    } else {
      break;
    }
    at += kHeader + size_t(length);
  }
  return entries;
}

long long JudgedLength(const UndoEntry& e) {
  return std::max(static_cast<long long>(e.old_bytes.size()),
                  static_cast<long long>(e.record->size()));
}

UndoJudgement JudgeFile(const UndoEntry& e, long long size, const std::string& from) {
  const std::string& record = *e.record;
  const long long record_end = e.position + static_cast<long long>(record.size());
  const size_t have = from.size();
  bool record_there = have >= record.size() && from.compare(0, record.size(), record) == 0;
  if (record_there && size >= record_end && (!e.cut || size == record_end))
    return UndoJudgement::Whole;
  if (size == e.old_length && from == e.old_bytes) return UndoJudgement::Old;
  // A write cut short: never longer than the longer of old and new, never
  // shorter than the old file unless the new one is cut, and each byte the
  // old one's, the record's, or a zero the disk had not filled yet.
  if (size > e.position + JudgedLength(e)) return UndoJudgement::NotOurs;
  if (!e.cut && size < e.old_length) return UndoJudgement::NotOurs;
  if (static_cast<long long>(have) != std::max(0LL, size - e.position))
    return UndoJudgement::NotOurs;
  for (size_t i = 0; i < have; ++i) {
    char b = from[i];
    bool fits = b == '\0' || (i < e.old_bytes.size() && b == e.old_bytes[i]) ||
                (i < record.size() && b == record[i]);
    if (!fits) return UndoJudgement::NotOurs;
  }
  return UndoJudgement::HalfWritten;
}

std::string JournalName(unsigned long long number) {
  std::string letters;
  for (size_t i = 0; i < kJournalLetters; ++i, number /= 36) letters += kNameDigits[number % 36];
  return kJournalPrefix + letters;
}

bool IsJournalName(const std::string& name) {
  if (name.size() != kJournalPrefix.size() + kJournalLetters ||
      name.compare(0, kJournalPrefix.size(), kJournalPrefix) != 0)
    return false;
  return name.find_first_not_of(kNameDigits, kJournalPrefix.size()) == std::string::npos;
}

int RecoverInterruptedRuns(Pc& pc) {
  std::vector<std::string> names;
  return dos_list(pc, names).ok() ? RecoverInterruptedRuns(pc, names) : 0;
}

int RecoverInterruptedRuns(Pc& pc, const std::vector<std::string>& names) {
  int mended = 0;
  for (const std::string& name : names) {
    if (!IsJournalName(name)) continue;
    FileStatus status;
    if (!dos_status(pc, name.c_str(), status).ok()) continue;
    if (status.type != FileType::Regular || status.owner != dos_user(pc) || status.links != 1 ||
        status.size > kLongestJournal)
      continue;
    DosResult opened = dos_open_any(pc, name.c_str(), DosAccess::ReadWrite);
    if (!opened.ok()) continue;
    file_steps::OpenFile journal(pc, opened);
    FileStatus locked;
    // A run that still writes holds its journal's lock.
    if (!dos_lock(pc, journal.handle).ok() || !dos_handle_status(pc, journal.handle, locked).ok() ||
        locked.device != status.device || locked.inode != status.inode)
      continue;
    int here = 0;
    for (const UndoEntry& e : DecodeUndoEntries(ReadAll(pc, journal.handle, 0, locked.size)))
      if (IsMessageFileName(e.name) && Mend(pc, e)) ++here;
    if (here > 0) {
      // What was put back is on the disk before the journal goes.
      CommitFiles(pc);
      mended += here;
    }
    journal.close();
    dos_delete(pc, name.c_str());
  }
  return mended;
}
