// A picture of the PC's text screen as the colour adapter shows it: each of
// the 80x25 cells 8 pixels wide and 16 high (the 8x8 glyph, every row shown
// twice, as on the adapter's 200-line display), in the adapter's sixteen
// colours, with the hardware cursor where it is shown. Saved as a PNG with
// a palette; the text form holds the same cells as characters and
// attributes, for a reader and for a diff.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct Pc;

struct Picture {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> pixels;  // one colour number (0-15) per pixel, rows top first
};

// The active page. Empty, with the codes in `missing`, if a cell holds a
// code the glyphs lack.
Picture DrawScreen(const Pc& pc, std::string& missing);

// The PNG: 4 bits per pixel with the sixteen colours as its palette.
std::string EncodePng(const Picture& p);
// A PNG as EncodePng writes it, back into a picture; nullopt for anything
// else.
std::optional<Picture> DecodePng(const std::string& bytes);

// The characters of the 25 rows (in UTF-8), the attributes of the 25 rows
// (two hex digits a cell) and the cursor.
std::string ScreenText(const Pc& pc);
