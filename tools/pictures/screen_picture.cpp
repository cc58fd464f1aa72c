/*
 * Turns a PC's active text page into a sixteen-colour picture, that picture into PNG bytes and
 * back, and the same page into plain text. DrawScreen and ScreenText each read the cells and the
 * cursor afresh, so they describe one screen only if the PC does not run between the two calls.
 * EncodePng packs, compresses and wraps the pixels in chunks; DecodePng undoes those steps and
 * checks against the same signature and header bytes, so a change to the packing must be made on
 * both sides.
 */
#include "screen_picture.h"

#include <zlib.h>

#include <array>
#include <cstdio>

#include "glyphs.h"
#include "pc/character_set.h"
#include "pc/pc.h"

namespace {

constexpr int kColumns = 80;
constexpr int kRows = 25;
constexpr int kCellWidth = 8;
constexpr int kCellHeight = 16;  // 8 glyph rows, each twice

// The colour adapter's sixteen colours, as red, green, blue.
constexpr std::array<std::array<uint8_t, 3>, 16> kPalette = {{
    {0x00, 0x00, 0x00},
    {0x00, 0x00, 0xAA},
    {0x00, 0xAA, 0x00},
    {0x00, 0xAA, 0xAA},
    {0xAA, 0x00, 0x00},
    {0xAA, 0x00, 0xAA},
    {0xAA, 0x55, 0x00},
    {0xAA, 0xAA, 0xAA},
    {0x55, 0x55, 0x55},
    {0x55, 0x55, 0xFF},
    {0x55, 0xFF, 0x55},
    {0x55, 0xFF, 0xFF},
    {0xFF, 0x55, 0x55},
    {0xFF, 0x55, 0xFF},
    {0xFF, 0xFF, 0x55},
    {0xFF, 0xFF, 0xFF},
}};

struct Cursor {
  bool shown = false;
  int row = 0;
  int column = 0;
  int first_line = 0;  // of the cell's 8 scan lines
  int last_line = 0;
};

Cursor CursorOf(const Pc& pc) {
  Cursor k;
  uint16_t shape = pc.cursor_shape();
  uint16_t place = pc.cursor_position(pc.active_page());
  k.shown = !((shape >> 8) & bda::kCursorOff);
  k.row = place >> 8;
  k.column = place & 0xFF;
  k.first_line = (shape >> 8) & 0x1F;
  k.last_line = shape & 0x1F;
  return k;
}

// Whether the cursor covers scan line `line` (0-7) of its cell; a start
// below the end wraps round, as the adapter draws it.
bool CursorOn(const Cursor& k, int line) {
  // From 6 to 7 covers two lines; from 6 to 1 covers 6, 7, 0 and 1. A start above 7 with an end no
  // smaller covers none.
  if (k.first_line <= k.last_line) return line >= k.first_line && line <= k.last_line;
  return line >= k.first_line || line <= k.last_line;
}

// Most significant byte first, as PNG stores its numbers.
void PutU32(std::string& s, uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) s += char(uint8_t(v >> shift));
}

uint32_t GetU32(const std::string& s, size_t at) {
  uint32_t v = 0;
  // Without the cast a byte of 80 or more could be sign-extended and overwrite the higher bytes.
  // The caller makes sure four bytes are there.
  for (size_t i = 0; i < 4; ++i) v = v << 8 | uint8_t(s[at + i]);
  return v;
}

void PutChunk(std::string& png, const char* type, const std::string& data) {
  PutU32(png, uint32_t(data.size()));
  // The length counts the data alone, but the checksum covers the type as well, so the two are
  // joined first.
  std::string body = std::string(type, 4) + data;
  png += body;
  PutU32(png, uint32_t(crc32(0, reinterpret_cast<const Bytef*>(body.data()), uInt(body.size()))));
}

constexpr char kSignature[] = "\x89PNG\r\n\x1a\n";

// The rows as the PNG holds them: a filter byte (none) and two pixels a byte.
std::string Scanlines(const Picture& p) {
  // Colours 14 and 1 become the byte E1. The width must be even, since pixels are read in pairs; a
  // 640x400 picture gives 400 rows of 321 bytes.
  std::string raw;
  for (int y = 0; y < p.height; ++y) {
    raw += '\0';
    for (int x = 0; x < p.width; x += 2) {
      const uint8_t* px = &p.pixels[size_t(y * p.width + x)];
      raw += char(uint8_t(px[0] << 4 | px[1]));
    }
  }
  return raw;
}

std::string Header(int width, int height) {
  std::string h;
  PutU32(h, uint32_t(width));
  PutU32(h, uint32_t(height));
  // The explicit length keeps the zero bytes, at which a plain C string would end.
  h += std::string("\x04\x03\x00\x00\x00", 5);  // 4 bits, palette, deflate, no interlace
  return h;
}

}  // namespace

// `missing` must come in empty, since anything in it at the end empties the picture.
Picture DrawScreen(const Pc& pc, std::string& missing) {
  Picture p;
  p.width = kColumns * kCellWidth;
  p.height = kRows * kCellHeight;
  p.pixels.assign(size_t(p.width * p.height), 0);
  Cursor k = CursorOf(pc);
  for (int row = 0; row < kRows; ++row) {
    for (int column = 0; column < kColumns; ++column) {
      uint16_t cell = cell_at(pc, pc.active_page(), row, column);
      // Cell 1E41 is code 41 with attribute 1E: foreground 14 on background 1.
      uint8_t code = uint8_t(cell), attribute = uint8_t(cell >> 8);
      std::optional<Glyph> glyph = CellGlyph(code);
      if (!glyph) {
        char name[8];
        // The leading space keeps the search from matching across two listed codes. The scan goes
        // on, so that every missing code is reported once.
        std::snprintf(name, sizeof name, " %02X", code);
        if (missing.find(name) == std::string::npos) missing += name;
        continue;
      }
      // Bit 7 is blinking: drawn in its visible phase.
      uint8_t fg = attribute & 0x0F, bg = (attribute >> 4) & 0x07;
      bool cursor_here = k.shown && k.row == row && k.column == column;
      for (int line = 0; line < 8; ++line) {
        uint8_t bits = (*glyph)[size_t(line)];
        if (cursor_here && CursorOn(k, line)) bits = 0xFF;  // in the cell's foreground
        for (int twice = 0; twice < 2; ++twice) {
          int y = row * kCellHeight + line * 2 + twice;
          for (int x = 0; x < kCellWidth; ++x)
            p.pixels[size_t(y * p.width + column * kCellWidth + x)] = bits & (0x80 >> x) ? fg : bg;
        }
      }
    }
  }
  if (!missing.empty()) p = Picture{};
  return p;
}

std::string EncodePng(const Picture& p) {
  std::string raw = Scanlines(p);
  uLongf size = compressBound(uLong(raw.size()));
  std::string packed(size, '\0');
  compress2(reinterpret_cast<Bytef*>(packed.data()), &size,
            reinterpret_cast<const Bytef*>(raw.data()), uLong(raw.size()), 9);
  // compress2 has replaced the upper bound in `size` with the length really used.
  packed.resize(size);
  std::string palette;
  for (const auto& rgb : kPalette) palette.append(reinterpret_cast<const char*>(rgb.data()), 3);
  std::string png(kSignature, 8);
  PutChunk(png, "IHDR", Header(p.width, p.height));
  PutChunk(png, "PLTE", palette);
  PutChunk(png, "IDAT", packed);
  PutChunk(png, "IEND", "");
  return png;
}

std::optional<Picture> DecodePng(const std::string& bytes) {
  if (bytes.compare(0, 8, std::string(kSignature, 8)) != 0) return std::nullopt;
  Picture p;
  std::string packed;
  for (size_t at = 8; at + 12 <= bytes.size();) {
    uint32_t length = GetU32(bytes, at);
    // Twelve bytes surround the data: length, type and checksum, four each.
    if (at + 12 + length > bytes.size()) return std::nullopt;
    std::string type = bytes.substr(at + 4, 4), data = bytes.substr(at + 8, length);
    if (type == "IHDR" && length == 13) {
      p.width = int(GetU32(data, 0));
      p.height = int(GetU32(data, 4));
      if (data.substr(8) != Header(0, 0).substr(8)) return std::nullopt;
    }
    // Compressed data may be split over several chunks; it is one stream, so it is joined before
    // unpacking.
    if (type == "IDAT") packed += data;
    at += 12 + length;
  }
  // Also catches a missing header, which leaves both sizes 0, and sizes that turn negative as int.
  // The limits cap the buffer below at 4096 * 2049 bytes.
  if (p.width <= 0 || p.height <= 0 || p.width % 2 || p.width > 4096 || p.height > 4096)
    return std::nullopt;
  uLongf size = uLongf(p.height) * uLongf(1 + p.width / 2);
  std::string raw(size, '\0');
  if (uncompress(reinterpret_cast<Bytef*>(raw.data()), &size,
                 reinterpret_cast<const Bytef*>(packed.data()), uLong(packed.size())) != Z_OK ||
      size != raw.size())
    return std::nullopt;
  for (int y = 0; y < p.height; ++y) {
    size_t start = size_t(y) * size_t(1 + p.width / 2);
    if (raw[start] != '\0') return std::nullopt;  // a filter EncodePng never writes
    for (int x = 0; x < p.width / 2; ++x) {
      uint8_t two = uint8_t(raw[start + 1 + size_t(x)]);
      p.pixels.push_back(two >> 4);
      p.pixels.push_back(two & 0x0F);
    }
  }
  return p;
}

std::string ScreenText(const Pc& pc) {
  std::string text;
  for (int row = 0; row < kRows; ++row) {
    for (int column = 0; column < kColumns; ++column)
      append_utf8(text, uint8_t(cell_at(pc, pc.active_page(), row, column)));
    text += '\n';
  }
  text += '\n';
  char hex[4];
  for (int row = 0; row < kRows; ++row) {
    for (int column = 0; column < kColumns; ++column) {
      // The cell has 16 bits, so the shift leaves at most FF: two digits and the terminator fit.
      std::snprintf(hex, sizeof hex, "%02X", cell_at(pc, pc.active_page(), row, column) >> 8);
      text += hex;
    }
    text += '\n';
  }
  Cursor k = CursorOf(pc);
  char line[96];
  if (k.shown)
    std::snprintf(line, sizeof line, "\ncursor: row %d, column %d, scan lines %d-%d\n", k.row + 1,
                  k.column + 1, k.first_line, k.last_line);
  else
    std::snprintf(line, sizeof line, "\ncursor: hidden\n");
  return text + line;
}
