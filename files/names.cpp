// The names of message files and of the writer's own files beside them.
#include <string>

#include "files/files.h"
#include "files/undo_journal.h"

namespace {

// Puts a run's number into the names of its files and reads it back, so that recovery can tell
// from a directory listing which files belong together. Letters and RunOfName must agree on digit
// order and width. The tests accept only exact shapes, because recovery mends or deletes files by
// what they answer.
constexpr char kNameDigits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
constexpr size_t kRunLetters = 11;  // the run's number; one letter more tells its files apart
constexpr size_t kNameLetters = kRunLetters + 1;
const std::string kReplacementMark = ".quorvex-";
const std::string kJournalPrefix = "quorvex-undo-";
constexpr int kHighestUser = 32767;

// Lowest digit first, padded with zeros: run 37 with last 2 gives "110000000002". Digits past the
// eleventh are dropped.
std::string Letters(unsigned long long run, int last) {
  std::string letters;
  for (size_t i = 0; i < kRunLetters; ++i, run /= 36) letters += kNameDigits[run % 36];
  letters += kNameDigits[unsigned(last) % 36];
  return letters;
}

bool AreLetters(const std::string& name, size_t from) {
  return name.size() == from + kNameLetters &&
         name.find_first_not_of(kNameDigits, from) == std::string::npos;
}

}  // namespace

bool IsMessageFileName(const std::string& name) {
  const std::string ending = ".bbs";
  if (name.size() <= ending.size() || name.compare(name.size() - 4, 4, ending) != 0) return false;
  // Never empty here, and at most five digits reach stoi, so it cannot throw. "32767.bbs" passes;
  // "0.bbs", "007.bbs" and "32768.bbs" do not.
  std::string digits = name.substr(0, name.size() - 4);
  return digits.size() <= 5 && digits[0] != '0' &&
         digits.find_first_not_of("0123456789") == std::string::npos &&
         std::stoi(digits) <= kHighestUser;
}

std::string ReplacementName(const std::string& name, unsigned long long run, int try_number) {
  return name + kReplacementMark + Letters(run, try_number);
}

// Empty means the candidate is no replacement name.
std::string ReplacedName(const std::string& candidate) {
  size_t mark = candidate.rfind(kReplacementMark);
  if (mark == std::string::npos || mark == 0) return "";
  std::string name = candidate.substr(0, mark);
  if (!IsMessageFileName(name) || !AreLetters(candidate, mark + kReplacementMark.size())) return "";
  return name;
}

// Checks no prefix; a name under twelve characters, such as "13BBS~1.QUO", gives 0.
unsigned long long RunOfName(const std::string& name) {
  if (name.size() < kNameLetters) return 0;
  unsigned long long run = 0;
  const size_t from = name.size() - kNameLetters;
  // Backwards, since the highest digit stands last.
  for (size_t i = kRunLetters; i-- > 0;) {
    const char* at = std::char_traits<char>::find(kNameDigits, 36, name[from + i]);
    run = run * 36 + (at ? unsigned(at - kNameDigits) : 0);
  }
  return run;
}

std::string JournalName(unsigned long long run, int slot) {
  return kJournalPrefix + Letters(run, slot);
}

bool IsJournalName(const std::string& name) {
  return name.compare(0, kJournalPrefix.size(), kJournalPrefix) == 0 &&
         AreLetters(name, kJournalPrefix.size());
}
