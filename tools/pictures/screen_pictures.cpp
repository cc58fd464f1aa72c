// Pictures of the program's own screens, made from its video memory: the
// whole program runs on a headless PC with a script of keys, and where the
// script ends (or F4 reaches the file named) the screen is drawn.
//
//   quorvex_screen_pictures DIR          writes NAME.png and NAME.txt into DIR
//   quorvex_screen_pictures --check DIR  compares them with those in DIR
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "app/workflow.h"
#include "host/headless/host.h"
#include "pc/key_map.h"
#include "screen_picture.h"

namespace {

struct Scene {
  const char* name = nullptr;
  std::function<void(HeadlessHost&)> keys;
  const char* stop_at_file = nullptr;  // F4 is held up as it comes to this file
};

struct HeldUp {};

void TypeLines(HeadlessHost& h, const std::vector<std::string>& lines) {
  for (const std::string& line : lines) h.type(line + "\r");
}

const std::vector<std::string> kMessage = {
    "The board is down Sunday 2-4 am for a disk swap.",
    "Thanks for your patience -- the SysOp",
};

const Scene kScenes[] = {
    {"title", [](HeadlessHost&) {}, nullptr},
    {"main", [](HeadlessHost& h) { h.type("x"); }, nullptr},
    {"message",
     [](HeadlessHost& h) {
       h.type("x");
       h.function(2);
       TypeLines(h, kMessage);
       h.type("\r");
     },
     nullptr},
    {"writing",
     [](HeadlessHost& h) {
       h.type("x");
       h.function(1);
       h.type("a\rx");
       h.function(2);
       TypeLines(h, kMessage);
       h.type("\ry\r");
       h.function(3);
       h.type("25\r");
       h.function(4);
     },
     "8.bbs"},
};

struct Made {
  std::string png;
  std::string text;
  std::string problem;
};

// Runs the scene in a scratch directory of its own (F4 writes there).
Made Make(const Scene& s) {
  std::string here = std::filesystem::current_path().string();
  char scratch_template[] = "/tmp/quorvex-pictures-XXXXXX";
  if (!mkdtemp(scratch_template)) return {"", "", std::strerror(errno)};
  std::filesystem::path scratch = scratch_template;
  std::filesystem::current_path(scratch);
  HeadlessMachine m;
  m.host.date = Date{2026, 12, 24};
  s.keys(m.host);
  if (s.stop_at_file) {
    // The file's first call (a look at what is there) is held up.
    FileCalls& f = m.host.file_calls;
    std::string stop = s.stop_at_file;
    f.status = [status = f.status, stop](const char* name, FileStatus* st) {
      if (name == stop) throw HeldUp{};
      return status(name, st);
    };
    f.open = [open = f.open, stop](const char* name, const FileOpen& how) {
      if (name == stop) throw HeldUp{};
      return open(name, how);
    };
  }
  Made made;
  try {
    RunQuorvex(m.pc);
    made.problem = "the program ended before the script did";
  } catch (const HeadlessIdle&) {
  } catch (const HeldUp&) {
  }
  std::filesystem::current_path(here);
  std::filesystem::remove_all(scratch);
  if (!made.problem.empty()) return made;
  std::string missing;
  Picture p = DrawScreen(m.pc, missing);
  if (!missing.empty()) return {"", "", "no glyph for the codes" + missing};
  made.png = EncodePng(p);
  made.text = ScreenText(m.pc);
  return made;
}

bool ReadFile(const std::filesystem::path& path, std::string& bytes) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream all;
  all << in.rdbuf();
  bytes = all.str();
  return bool(in);
}

bool WriteFile(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary);
  out << bytes;
  return bool(out.flush());
}

// The committed picture shows what the program shows now: the same pixels
// (the compressed bytes may differ with the compression library's version).
bool SamePicture(const std::string& made, const std::string& kept) {
  std::optional<Picture> a = DecodePng(made), b = DecodePng(kept);
  return a && b && a->width == b->width && a->height == b->height && a->pixels == b->pixels;
}

}  // namespace

int main(int argc, char* argv[]) {
  bool check = argc == 3 && std::string(argv[1]) == "--check";
  if (argc != 2 && !check) {
    std::fprintf(stderr, "usage: %s [--check] DIR\n", argv[0]);
    return 2;
  }
  std::filesystem::path dir = argv[argc - 1];
  int failures = 0;
  for (const Scene& s : kScenes) {
    Made made = Make(s);
    std::filesystem::path png = dir / (std::string(s.name) + ".png");
    std::filesystem::path text = dir / (std::string(s.name) + ".txt");
    if (!made.problem.empty()) {
      std::fprintf(stderr, "%s: %s\n", s.name, made.problem.c_str());
      ++failures;
      continue;
    }
    if (!check) {
      if (!WriteFile(png, made.png) || !WriteFile(text, made.text)) {
        std::fprintf(stderr, "%s: cannot write into %s\n", s.name, dir.c_str());
        ++failures;
      }
      continue;
    }
    std::string kept_png, kept_text;
    bool read = ReadFile(png, kept_png) && ReadFile(text, kept_text);
    if (!read || kept_text != made.text || !SamePicture(made.png, kept_png)) {
      std::fprintf(stderr, "%s: the screen differs from %s and %s; tools/screens makes them anew\n",
                   s.name, png.c_str(), text.c_str());
      if (read && kept_text != made.text) std::fprintf(stderr, "now:\n%s", made.text.c_str());
      ++failures;
    } else {
      std::printf("%s: the same\n", s.name);
    }
  }
  return failures ? 1 : 0;
}
