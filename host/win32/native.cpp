// The native calls of Windows.
#include "host/native/native.h"

// clang-format off
#include <windows.h>  // before the headers that build on it
// clang-format on

#include <direct.h>
#include <fcntl.h>
#include <io.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <clocale>
#include <csignal>

#include "host/native/utf8.h"
#include "host/win32/arguments.h"
#include "host/win32/files.h"
#include "host/win32/wide.h"

FileCalls NativeFileCalls() { return WindowsFileCalls(); }

Date LocalDate() {
  SYSTEMTIME t{};
  GetLocalTime(&t);
  return {t.wYear, t.wMonth, t.wDay};
}

// Windows names its locales "Language_Country.CodePage".
TextCharset TakeLocaleCharset() {
  std::setlocale(LC_CTYPE, "");
  return LocaleCharset();
}

TextCharset LocaleCharset() {
  const char* locale = std::setlocale(LC_CTYPE, nullptr);
  std::string name = locale ? locale : "";
  std::string page = name.substr(name.find('.') + 1);
  if (name.empty() || name == "C" || page == "65001" || page == "utf8" || page == "UTF-8")
    return {};
  return {false, page};
}

// Windows keeps text files in UTF-8 or in the code page of its locale,
// whatever the locale: bytes that are UTF-8 throughout are read as UTF-8.
TextCharset CharsetOfText(const TextCharset& locale, const std::string& bytes) {
  std::string_view rest = bytes;
  while (!rest.empty()) {
    CharacterStep step = DecodeUtf8Character(rest);
    if (step.used == 0 || !step.code_point) return locale;
    rest.remove_prefix(step.used);
  }
  return {};
}

namespace {

bool IsUtf8(const std::string& bytes) {
  return bytes.empty() || MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, bytes.data(),
                                              int(bytes.size()), nullptr, 0) > 0;
}

// The help's words for a terminal system, and a Windows user's.
struct Wording {
  const char* there;
  const char* here;
};
constexpr std::array<Wording, 3> kWordings = {{
    {"terminal", "console"},
    {"Ctrl-D", "Ctrl-Z and Enter"},
    {"quorvex(1)", "README.txt"},
}};

HANDLE ConsoleOf(std::FILE* stream) {
  HANDLE h = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream)));
  DWORD mode = 0;
  return h != INVALID_HANDLE_VALUE && GetConsoleMode(h, &mode) ? h : INVALID_HANDLE_VALUE;
}

// Signal handlers reach only static storage.
volatile sig_atomic_t g_stop_signal = 0;
extern "C" void NoteStopSignal(int signal) { g_stop_signal = signal; }
constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGBREAK};  // Ctrl-C and Ctrl-Break too

}  // namespace

StopSignals::StopSignals() {
  g_stop_signal = 0;
  for (int s : kStopSignals) std::signal(s, NoteStopSignal);
}

StopSignals::~StopSignals() {
  for (int s : kStopSignals) std::signal(s, SIG_DFL);
}

// Ctrl-Break asks a batch run to stop as Ctrl-C does, and ends it with the
// same status.
int StopSignals::stop_signal() const { return g_stop_signal == SIGBREAK ? SIGINT : g_stop_signal; }

void IgnoreWriteSignals() {}  // neither signal exists here

// A socket door on Windows is handed a SOCKET, not standard input.
bool StdioIsSocket() { return false; }

bool StdioIsInteractive() {
  DWORD mode = 0;
  return GetConsoleMode(GetStdHandle(STD_INPUT_HANDLE), &mode) &&
         GetConsoleMode(GetStdHandle(STD_OUTPUT_HANDLE), &mode);
}

bool StderrIsTerminal() { return _isatty(_fileno(stderr)); }

bool StdinIsTerminal() { return _isatty(_fileno(stdin)); }

long ReadTypedInput(char* data, size_t count) {
  for (;;) {
    long n = _read(_fileno(stdin), data, unsigned(count));
    if (n >= 0 || errno != EINTR) return n;
  }
}

bool ChangeDirectory(const std::string& directory) {
  if (SetCurrentDirectoryW(Wide(directory).c_str())) return true;
  errno = ErrnoOfWin32Error(GetLastError());
  return false;
}

void WriteStderr(const std::string& text) {
  if (_write(_fileno(stderr), text.data(), unsigned(text.size())) < 0) return;
}

// UTF-8 to a pipe or a file, as on Linux; a console gets the characters
// themselves (WriteText).
TextCharset OutputCharset(const TextCharset&) { return {}; }

const char* EndOfTextKeys() { return "Ctrl-Z and Enter on a new line"; }

std::vector<std::string> ProgramArguments(int argc, char* argv[]) {
  std::vector<std::string> arguments = ArgumentsOf(GetCommandLineW());
  if (arguments.empty()) return std::vector<std::string>(argv, argv + argc);
  return arguments;
}

bool AsksForHelp(const std::string& argument) { return argument == "/?"; }

std::string UsingPlatformTerms(const std::string& help) {
  std::string text = help;
  for (const Wording& w : kWordings) {
    const std::string there = w.there;
    const std::string here = w.here;
    for (size_t at = text.find(there); at != std::string::npos; at = text.find(there, at)) {
      text.replace(at, there.size(), here);
      at += here.size();
    }
  }
  return text;
}

std::FILE* OpenToRead(const std::string& name) { return _wfopen(Wide(name).c_str(), L"rb"); }

// A pipe or a file is read as its bytes, a 1Ah among them; text typed at
// the console keeps the console's own end, Ctrl-Z (and Enter), which the C
// library's text mode makes the end of the input.
void ReadStandardInputAsBytes() {
  DWORD mode = 0;
  if (!GetConsoleMode(GetStdHandle(STD_INPUT_HANDLE), &mode)) _setmode(_fileno(stdin), _O_BINARY);
}

namespace {

// UTF-16 with its byte order mark: the message reader reads it as it is.
bool IsUtf16(const std::string& bytes) {
  return bytes.rfind("\xFF\xFE", 0) == 0 || bytes.rfind("\xFE\xFF", 0) == 0;
}

std::wstring Lower(std::wstring text) {
  CharLowerBuffW(text.data(), DWORD(text.size()));
  return text;
}

// The file cmd passes a pipe through where it makes its pipes of files
// (Wine's does: `echo Straße| quorvex.exe` hands the program a file that cmd
// wrote and removes after): CMD*.tmp in the folder for temporary files.
bool IsPipeFileOfCmd(HANDLE in) {
  wchar_t path[MAX_PATH + 8], temp[MAX_PATH + 1], folder[MAX_PATH + 1];
  DWORD length = GetFinalPathNameByHandleW(in, path, DWORD(std::size(path)), FILE_NAME_NORMALIZED);
  DWORD temp_length = GetTempPathW(DWORD(std::size(temp)), temp);
  if (length == 0 || length >= std::size(path) || temp_length == 0 ||
      temp_length >= std::size(temp))
    return false;
  DWORD folder_length = GetLongPathNameW(temp, folder, DWORD(std::size(folder)));
  std::wstring want = folder_length > 0 && folder_length < std::size(folder) ? folder : temp;
  std::wstring name = Lower(path);
  if (name.rfind(L"\\\\?\\", 0) == 0) name.erase(0, 4);
  want = Lower(want);
  if (!want.empty() && want.back() != L'\\') want += L'\\';
  if (name.size() <= want.size() || name.compare(0, want.size(), want) != 0) return false;
  std::wstring file = name.substr(want.size());
  return file.find(L'\\') == std::wstring::npos && file.rfind(L"cmd", 0) == 0 && file.size() > 7 &&
         file.compare(file.size() - 4, 4, L".tmp") == 0;
}

// The code page of standard input that is not UTF-8. A file redirected in
// (`< motd.txt`) is a text file like any other, in the ANSI page. Text typed
// at the console, or piped from a program that shares the console, is in the
// console's input code page; so is the file of a pipe that cmd makes of a
// file. Without a console (a service, a task started without one) no
// program has a console's page to write in: a pipe there carries the ANSI
// page, as the system's programs write text outside a console.
UINT StandardInputPage() {
  HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
  if (GetFileType(in) == FILE_TYPE_DISK && !IsPipeFileOfCmd(in)) return GetACP();
  if (UINT console = GetConsoleCP()) return console;
  return GetACP();
}

// A text that ends in DOS's end-of-file mark (1Ah, Ctrl-Z) comes from a DOS
// editor, which writes the console's OEM code page (437, 850, ...), not the
// ANSI page of the system's other programs.
bool EndsLikeDosText(const std::string& bytes) { return !bytes.empty() && bytes.back() == '\x1a'; }

// The console's OEM page: the one it shows (chcp sets it), or the system's
// OEM page without a console or where the console shows UTF-8.
UINT ConsoleOemPage() {
  UINT shown = GetConsoleOutputCP();
  return shown != 0 && shown != CP_UTF8 ? shown : GetOEMCP();
}

}  // namespace

std::string MessageAsUtf8(const std::string& bytes, bool from_standard_input) {
  if (IsUtf8(bytes) || IsUtf16(bytes)) return bytes;
  UINT page = EndsLikeDosText(bytes) ? ConsoleOemPage()
              : from_standard_input  ? StandardInputPage()
                                     : GetACP();
  return Narrow(Wide(bytes, page));
}

bool WriteText(std::FILE* stream, const std::string& text) {
  HANDLE console = ConsoleOf(stream);
  // The C library buffers standard error that is a file or a pipe: a prompt
  // goes out at once all the same.
  if (console == INVALID_HANDLE_VALUE)
    return std::fputs(text.c_str(), stream) >= 0 && std::fflush(stream) == 0;
  std::fflush(stream);
  std::wstring wide;
  for (wchar_t c : Wide(text)) {  // the console starts a line on CR LF
    if (c == L'\n') wide += L'\r';
    wide += c;
  }
  for (size_t done = 0; done < wide.size();) {
    DWORD put = 0;
    DWORD count = DWORD(std::min<size_t>(wide.size() - done, 16384));
    if (!WriteConsoleW(console, wide.data() + done, count, &put, nullptr) || put == 0) {
      errno = EIO;
      return false;
    }
    done += put;
  }
  return true;
}
