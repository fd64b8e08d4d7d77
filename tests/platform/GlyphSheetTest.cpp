// Lays glyphs out in lines of several sizes, as the text renderer places them,
// and writes the sheet to glyph_sheet.png in the working directory for a look.
#include <gtest/gtest.h>

#include <array>
#include <fstream>
#include <string>
#include <vector>

#include "FontTestSupport.h"
#include "platform/FontLibrary.h"
#include "platform/SjisText.h"

namespace {

// A grey PNG with stored (uncompressed) deflate blocks.
class PngWriter {
 public:
  // Builds the image in three layers: rows each prefixed with a filter byte, a zlib stream around
  // them, then PNG chunks around that. The caller must supply at least width * height bytes in
  // grey, as rows are read without a size check.
  static std::string Encode(int width, int height, const std::vector<uint8_t>& grey) {
    std::string raw;
    for (int y = 0; y < height; ++y) {
      raw += '\0';
      raw.append(reinterpret_cast<const char*>(&grey[static_cast<size_t>(y) * width]), static_cast<size_t>(width));
    }
    std::string z = "\x78\x01";
    // A stored block's length field has 16 bits, so the data is cut every 65535 bytes and only the
    // last block carries the final flag. The 512 x 194 sheet below gives 194 * 513 = 99522 bytes:
    // one block of 65535, then a final one of 33987. The pos == 0 case still emits a final block
    // when there are no rows.
    for (size_t pos = 0; pos < raw.size() || pos == 0; pos += 65535) {
      size_t n = std::min<size_t>(65535, raw.size() - pos);
      z += static_cast<char>(pos + n >= raw.size() ? 1 : 0);
      // Deflate wants the length low byte first, followed by its complement, unlike the big-endian
      // fields elsewhere in the PNG.
      z += static_cast<char>(n & 0xFF);
      z += static_cast<char>(n >> 8);
      z += static_cast<char>(~n & 0xFF);
      z += static_cast<char>((~n >> 8) & 0xFF);
      z.append(raw, pos, n);
      if (raw.empty()) break;
    }
    uint32_t a = 1, b = 0;
    // Adler-32 covers the uncompressed rows, not the block headers. Reducing at each byte keeps
    // both sums below 65521, so they pack into 16 bits each.
    for (unsigned char c : raw) a = (a + c) % 65521, b = (b + a) % 65521;
    Be32(z, b << 16 | a);

    std::string ihdr;
    Be32(ihdr, static_cast<uint32_t>(width));
    Be32(ihdr, static_cast<uint32_t>(height));
    // The explicit length keeps the zero bytes, which would otherwise end the string early.
    ihdr += std::string("\x08\x00\x00\x00\x00", 5);  // 8-bit grey, no interlace
    std::string png = "\x89PNG\r\n\x1a\n";
    Chunk(png, "IHDR", ihdr);
    Chunk(png, "IDAT", z);
    Chunk(png, "IEND", "");
    return png;
  }

 private:
  static void Be32(std::string& s, uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) s += static_cast<char>((v >> shift) & 0xFF);
  }
  // The length field counts the data alone, while the CRC also covers the four type letters.
  static void Chunk(std::string& png, const char* type, const std::string& data) {
    Be32(png, static_cast<uint32_t>(data.size()));
    std::string body = std::string(type, 4) + data;
    png += body;
    uint32_t crc = 0xFFFFFFFF;
    for (unsigned char c : body) {
      crc ^= c;
      for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
    }
    Be32(png, ~crc);
  }
};

TEST(GlyphSheet, GlyphsSitInsideTheirLines) {
  plat::FontLibrary& lib = font_test::TestLibrary();
  // 漢字とかなカナ、「ゲーム」。■ Ag ｱｲｳ
  const std::string text =
      "\x8a\xbf\x8e\x9a\x82\xc6\x82\xa9\x82\xc8\x83\x4a\x83\x69\x81\x41\x81\x75\x83\x51\x81\x5b\x83\x80\x81\x76"
      "\x81\x42\x81\xa1 Ag\xb1\xb2\xb3";
  struct Line {
    std::string face;
    int width, height;
  } lines[] = {
      {font_test::kMsGothic, 16, 32}, {font_test::kMsPGothic, 16, 32}, {"", 15, 30},
      {"", 14, 28},                   {"", 12, 24},                    {"", 6, 12},
  };
  constexpr int kWidth = 512;
  constexpr int kGap = 6;
  int total = 0;
  for (const Line& l : lines) total += l.height + kGap;
  std::vector<uint8_t> sheet(static_cast<size_t>(kWidth) * total, 255);

  int top = 0;
  for (const Line& l : lines) {
    SCOPED_TRACE(l.height);
    const plat::Font* font = lib.OpenFont(l.face, l.height, l.width);
    ASSERT_NE(font, nullptr);
    const plat::FontMetrics& fm = font->metrics();
    int pen = 0;
    bool shade = false;
    for (size_t i = 0; i < text.size(); i += plat::SjisCharLen(text.data(), i, text.size())) {
      auto lead = static_cast<unsigned char>(text[i]);
      // A two-byte character is passed with its lead byte high: 8A BF becomes 0x8ABF.
      unsigned code = plat::IsSjisLead(lead) ? lead << 8 | static_cast<unsigned char>(text[i + 1]) : lead;
      plat::GlyphMetrics m;
      // The first call passes no buffer and only asks for the size; zero means there is no bitmap
      // to fetch.
      long size = font->RenderGlyph(code, &m, nullptr, 0);
      ASSERT_GE(size, 0);
      std::vector<uint8_t> bits(static_cast<size_t>(size));
      if (size > 0) {
        ASSERT_EQ(font->RenderGlyph(code, &m, bits.data(), bits.size()), size);
      }
      // Alternate cells are shaded to show the advances.
      shade = !shade;
      for (int y = top; y < top + l.height; ++y)
        for (int x = pen; x < std::min(pen + m.cellIncX, kWidth); ++x) sheet[y * kWidth + x] = shade ? 235 : 250;
      // The baseline lies ascent rows below the line's top, and originY counts upwards from it to
      // the bitmap's first row.
      const int row = top + fm.ascent - m.originY;
      EXPECT_GE(row, top) << "code " << code << " pokes above its line";
      EXPECT_LE(row + m.blackBoxHeight, top + l.height) << "code " << code << " pokes below its line";
      const size_t pitch = plat::GlyphPitch(m.blackBoxWidth);
      for (int y = 0; y < m.blackBoxHeight; ++y) {
        for (int x = 0; x < m.blackBoxWidth; ++x) {
          int px = pen + m.originX + x, py = row + y;
          // A failed EXPECT does not stop the test, so this clipping also keeps stray glyphs from
          // writing outside the sheet.
          if (px < 0 || px >= kWidth || py < 0 || py >= total) continue;
          int v = bits[y * pitch + x];
          uint8_t& dst = sheet[py * kWidth + px];
          // Coverage darkens what is already there: level 0 leaves the shade, kGlyphMaxLevel gives
          // black.
          dst = static_cast<uint8_t>(dst - dst * v / plat::kGlyphMaxLevel);
        }
      }
      pen += m.cellIncX;
    }
    top += l.height + kGap;
  }
  std::ofstream("glyph_sheet.png", std::ios::binary) << PngWriter::Encode(kWidth, total, sheet);
}

}  // namespace
