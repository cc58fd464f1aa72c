// Inputs the fuzz targets (tests/fuzz/) found that once broke the code, kept
// as plain cases. They matter most in the sanitizer build, where the faults
// they found show as failures.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/ansi/keys.h"

namespace {

std::vector<KeyPress> Decode(const std::string& bytes) {
  std::vector<KeyPress> keys;
  KeyDecoder decoder({}, [&keys](const TerminalInput& in) {
    if (!in.mouse) keys.push_back(in.press);
  });
  decoder.add(bytes, 1000);
  decoder.timeout(1000 + 10'000);
  return keys;
}

// A number in a sequence far longer than any key uses (a modifier of thirty
// digits once overflowed its integer): the sequence reads as its key or as
// nothing, and the typed key behind it still arrives.
TEST(FuzzFindings, OverlongNumbersInKeySequences) {
  const std::string digits(30, '8');
  struct Case {
    const char* name;
    std::string bytes;
    std::vector<uint8_t> scans;  // make codes of the keys that come out
  };
  const std::vector<Case> cases = {
      {"application-mode up, long modifier", "\x1bO" + digits + "A" + "x", {scan::Up, scan::X}},
      {"down, long modifier", "\x1b[1;" + digits + "B" + "x", {scan::Down, scan::X}},
      {"tilde form, long key number", "\x1b[" + digits + "~" + "x", {scan::X}},
      {"character form, long code", "\x1b[" + digits + ";" + digits + "u" + "x", {scan::X}},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> scans;
    for (const KeyPress& k : Decode(c.bytes)) scans.push_back(k.scan);
    EXPECT_EQ(scans, c.scans) << c.name;
  }
}

}  // namespace
