#include "host/win32/arguments.h"

// clang-format off
#include <windows.h>  // before the headers that build on it
// clang-format on

#include <shellapi.h>

#include "host/win32/wide.h"

namespace {

bool EndsAnArgument(std::wstring_view line, size_t at) {
  return at == line.size() || line[at] == L' ' || line[at] == L'\t';
}

// The command line with a backslash doubled where an odd run of them stands
// before a quote that closes a quoted argument: the run is then kept as it
// is and the quote closes it. Quotes are followed as Windows' rules follow
// them, so that one inside a name is told from one that closes it.
std::wstring KeepingTrailingBackslashes(std::wstring_view line) {
  std::wstring kept;
  bool quoted = false;
  for (size_t at = 0; at < line.size();) {
    size_t run = line.find_first_not_of(L'\\', at);
    if (run == std::wstring_view::npos) run = line.size();
    size_t backslashes = run - at;
    kept.append(backslashes, L'\\');
    at = run;
    if (at == line.size()) break;
    wchar_t c = line[at++];
    if (c == L'"') {
      if (backslashes % 2 == 1 && quoted && EndsAnArgument(line, at)) kept += L'\\';
      if (backslashes % 2 == 0 || (quoted && EndsAnArgument(line, at))) quoted = !quoted;
    }
    kept += c;
  }
  return kept;
}

}  // namespace

std::vector<std::string> ArgumentsOf(std::wstring_view command_line) {
  std::wstring line = KeepingTrailingBackslashes(command_line);
  int count = 0;
  LPWSTR* wide = CommandLineToArgvW(line.c_str(), &count);
  std::vector<std::string> arguments;
  if (!wide) return arguments;
  for (int i = 0; i < count; ++i) arguments.push_back(Narrow(wide[i]));
  LocalFree(wide);
  return arguments;
}
