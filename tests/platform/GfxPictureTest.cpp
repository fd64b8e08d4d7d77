// Picture files: fixtures written by other tools (a Python PNG writer and
// ffmpeg, see tests/fixtures/png/make_fixtures.py), damaged data, PNG output.
#include <gtest/gtest.h>

#include <algorithm>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>

#include "GfxTestSupport.h"
#include "platform/PictureFile.h"
#include "support/TempDir.h"

namespace {

using namespace gfxtest;
using testing_support::FixturePath;
using testing_support::TempDir;

// The fixtures' pixel formulas (7 x 5 pixels), as in make_fixtures.py.
constexpr uint32_t kW = 7, kH = 5;
uint32_t R(uint32_t x, uint32_t y) { return (x * 37 + y * 11 + 3) & 255; }
uint32_t G(uint32_t x, uint32_t y) { return (x * 5 + y * 53 + 17) & 255; }
uint32_t B(uint32_t x, uint32_t y) { return (x * x * 7 + y * 3 + 99) & 255; }
uint32_t A(uint32_t x, uint32_t y) { return (x * 40 + y * 60) % 256; }
uint32_t L(uint32_t x, uint32_t y) { return (x * 37 + y * 19) & 255; }
// An 8-bit value widened to 16 bits near v, and back as a reader rounds it.
uint32_t Narrow(uint32_t v, uint32_t x) { return ((v * 257 + x * 10) * 255 + 32767) / 65535; }
// The product comes before the division, so the sample is scaled without losing precision: at
// depth 2, x = 2, y = 0 gives 2 * 255 / 3 = 170. The steps for depths 1, 2 and 4 are exactly 255,
// 85 and 17.
uint32_t Low(uint32_t x, uint32_t y, uint32_t depth) {
  uint32_t max = (1u << depth) - 1;
  return (x + y * 3) % (1u << depth) * 255 / max;
}
uint32_t Grey(uint32_t g, uint32_t a = 255) { return Argb(a, g, g, g); }
// Pixel (1,1) has index 3: red 48, green 207, and blue 336 wrapped to 80. With alpha on, entries 0
// to 9 get alpha 0 to 225 and the rest stay opaque, so a reader must also handle entries without a
// stored alpha.
uint32_t PaletteEntry(uint32_t x, uint32_t y, bool alpha) {
  uint32_t i = (x + 2 * y) % 16;
  return Argb(alpha && i < 10 ? i * 25 : 255, i * 16, 255 - i * 16, (i * 7 * 16) & 255);
}

// An ASSERT macro cannot be used in a function that returns a value, so a failed read is only
// recorded here and the picture is still returned. ExpectPicture therefore asserts the dimensions
// before it indexes any pixels.
Picture Load(const std::string& path) {
  Picture p;
  std::string error;
  EXPECT_EQ(ReadPictureFile(path.c_str(), &p, &error), Result::Ok) << path << ": " << error;
  return p;
}

// Binary mode keeps the bytes unchanged on platforms that translate line ends. A file that cannot
// be opened yields an empty string, not an error, which is why several callers assert on the size
// first.
std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The PNG chunk checksum (CRC-32 of ISO 3309).
uint32_t Crc32(const std::string& bytes) {
  uint32_t c = 0xFFFFFFFFu;
  for (unsigned char b : bytes) {
    c ^= b;
    // Subtracting the low bit from zero gives a mask of all ones or all zeros, so the polynomial
    // is applied only when the bit shifted out is 1.
    for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1)));
  }
  return ~c;
}

struct Expectation {
  const char* file;
  int tolerance;
  std::function<uint32_t(uint32_t, uint32_t)> pixel;
};

// The ASSERT macros leave only this function, so after one bad fixture the caller's loop still
// goes on to the next. The trace adds the fixture's name to each failure.
void ExpectPicture(const Expectation& e) {
  SCOPED_TRACE(e.file);
  Picture p = Load(FixturePath(std::string("png/") + e.file));
  ASSERT_EQ(p.width, kW);
  ASSERT_EQ(p.height, kH);
  for (uint32_t y = 0; y < kH; ++y)
    for (uint32_t x = 0; x < kW; ++x) {
      uint32_t got = p.pixels[y * kW + x], want = e.pixel(x, y);
      // The tolerance applies to each 8-bit channel; on the packed value, a difference of 1 in red
      // would count as 65536.
      for (int shift = 0; shift < 32; shift += 8) {
        int g = (got >> shift) & 255, w = (want >> shift) & 255;
        ASSERT_LE(std::abs(g - w), e.tolerance)
            << "pixel " << x << "," << y << " got " << std::hex << got << " want " << want;
      }
    }
}

TEST(GfxPicture, ReadsEveryPngColourType) {
  const Expectation cases[] = {
      {"gray1.png", 0, [](uint32_t x, uint32_t y) { return Grey(Low(x, y, 1)); }},
      {"gray2.png", 0, [](uint32_t x, uint32_t y) { return Grey(Low(x, y, 2)); }},
      {"gray4.png", 0, [](uint32_t x, uint32_t y) { return Grey(Low(x, y, 4)); }},
      {"gray8.png", 0, [](uint32_t x, uint32_t y) { return Grey(L(x, y)); }},
      {"gray16.png", 0, [](uint32_t x, uint32_t y) { return Grey(Narrow(L(x, y), x)); }},
      {"gray8_trns.png", 0, [](uint32_t x, uint32_t y) { return Grey(L(x, y), L(x, y) == L(2, 1) ? 0 : 255); }},
      {"graya8.png", 0, [](uint32_t x, uint32_t y) { return Grey(L(x, y), A(x, y)); }},
      {"graya16.png", 0, [](uint32_t x, uint32_t y) { return Grey(Narrow(L(x, y), x), Narrow(A(x, y), x)); }},
      {"rgb8.png", 0, [](uint32_t x, uint32_t y) { return Argb(255, R(x, y), G(x, y), B(x, y)); }},
      {"rgb16.png", 0,
       [](uint32_t x, uint32_t y) { return Argb(255, Narrow(R(x, y), x), Narrow(G(x, y), x), Narrow(B(x, y), x)); }},
      {"rgb8_trns.png", 0,
       [](uint32_t x, uint32_t y) {
         // The transparent colour is that of pixel (3,2), red 136, green 138, blue 168. All three
         // channels must match, so a pixel sharing just one or two of them stays opaque.
         bool key = R(x, y) == R(3, 2) && G(x, y) == G(3, 2) && B(x, y) == B(3, 2);
         return Argb(key ? 0 : 255, R(x, y), G(x, y), B(x, y));
       }},
      {"rgba8.png", 0, [](uint32_t x, uint32_t y) { return Argb(A(x, y), R(x, y), G(x, y), B(x, y)); }},
      {"rgba16.png", 0,
       [](uint32_t x, uint32_t y) {
         // Narrow adds at most 60 to the 16-bit value here, and a change in the rounded result
         // would take 129. The expected channels thus equal the 8-bit formulas, while the low
         // bytes still vary from column to column.
         return Argb(Narrow(A(x, y), x), Narrow(R(x, y), x), Narrow(G(x, y), x), Narrow(B(x, y), x));
       }},
      {"pal4.png", 0, [](uint32_t x, uint32_t y) { return PaletteEntry(x, y, false); }},
      {"pal8.png", 0, [](uint32_t x, uint32_t y) { return PaletteEntry(x, y, false); }},
      {"pal8_trns.png", 0, [](uint32_t x, uint32_t y) { return PaletteEntry(x, y, true); }},
      {"rgba8_adam7.png", 0, [](uint32_t x, uint32_t y) { return Argb(A(x, y), R(x, y), G(x, y), B(x, y)); }},
      {"gray4_adam7.png", 0, [](uint32_t x, uint32_t y) { return Grey(Low(x, y, 4)); }},
      // Written by ffmpeg's encoder.
      {"ff_rgba.png", 0, [](uint32_t x, uint32_t y) { return Argb(A(x, y), R(x, y), G(x, y), B(x, y)); }},
      {"ff_rgb24.png", 0, [](uint32_t x, uint32_t y) { return Argb(255, R(x, y), G(x, y), B(x, y)); }},
      // ffmpeg's widening to 16 bits is not exactly v x 257.
      {"ff_rgba64be.png", 1, [](uint32_t x, uint32_t y) { return Argb(A(x, y), R(x, y), G(x, y), B(x, y)); }},
      {"ff_gray.png", 1, [](uint32_t x, uint32_t y) { return Grey(L(x, y)); }},
      {"ff_gray16be.png", 1, [](uint32_t x, uint32_t y) { return Grey(L(x, y)); }},
      {"ff_ya8.png", 1, [](uint32_t x, uint32_t y) { return Grey(L(x, y), A(x, y)); }},
  };
  for (const auto& e : cases) ExpectPicture(e);
}

TEST(GfxPicture, ReadsJpegBmpAndTgaBySniffingTheBytes) {
  struct Case {
    const char* file;
    PictureKind kind;
    uint32_t w, h;
    // Largest allowed difference per channel: 0 for the two lossless formats, 4 for JPEG, whose
    // compression does not restore exact values.
    int tolerance;
    std::function<uint32_t(uint32_t, uint32_t)> pixel;
  } cases[] = {
      {"rgb.bmp", PictureKind::Bmp, kW, kH, 0, [](uint32_t x, uint32_t y) { return Argb(255, R(x, y), G(x, y), B(x, y)); }},
      {"rgba.tga", PictureKind::Tga, kW, kH, 0, [](uint32_t x, uint32_t y) { return Argb(A(x, y), R(x, y), G(x, y), B(x, y)); }},
      {"flat.jpg", PictureKind::Jpeg, 16, 16, 4, [](uint32_t, uint32_t) { return Argb(255, 200, 100, 50); }},
  };
  auto d = MakeDevice(64, 64);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    std::string bytes = Slurp(FixturePath(std::string("pictures/") + c.file));
    ASSERT_FALSE(bytes.empty());
    EXPECT_EQ(SniffPicture(bytes.data(), bytes.size()), c.kind);
    Texture* raw = nullptr;
    ASSERT_EQ(d->CreateTextureFromMemory(bytes.data(), bytes.size(), &raw), Result::Ok);
    TexRef tex(raw);
    ASSERT_EQ(tex->Width(), c.w);
    ASSERT_EQ(tex->Height(), c.h);
    EXPECT_EQ(tex->GetFormat(), Format::A8R8G8B8);
    auto px = tex->Snapshot();
    for (uint32_t y = 0; y < c.h; ++y)
      for (uint32_t x = 0; x < c.w; ++x) {
        uint32_t got = px->data[y * c.w + x], want = c.pixel(x, y);
        for (int s = 0; s < 32; s += 8)
          ASSERT_LE(std::abs(int((got >> s) & 255) - int((want >> s) & 255)), c.tolerance)
              << x << "," << y << std::hex << " got " << got << " want " << want;
      }
  }
}

TEST(GfxPicture, TexturesFromFilesKeepThePicturesOwnSize) {
  auto d = MakeDevice(64, 64);
  Texture* raw = nullptr;
  ASSERT_EQ(d->CreateTextureFromFile(FixturePath("png/rgba8.png").c_str(), &raw), Result::Ok);
  TexRef tex(raw);
  EXPECT_EQ(tex->Width(), kW);
  EXPECT_EQ(tex->Height(), kH);
  LockedRect r;
  ASSERT_EQ(tex->Lock(&r, kLockReadOnly), Result::Ok);
  EXPECT_EQ(r.pitch, int(kW * 4));
  // Index kW + 2 is pixel (2,1), expected as alpha 140, red 88, green 80, blue 130. Indexing by
  // pixels relies on the pitch checked just above, 28 bytes with no padding between rows.
  EXPECT_EQ(static_cast<const uint32_t*>(r.bits)[kW + 2], Argb(A(2, 1), R(2, 1), G(2, 1), B(2, 1)));
  tex->Unlock();
  // The pointer starts as a non-null dummy so that the null check below shows the failed call
  // cleared it. It is never dereferenced.
  Texture* none = reinterpret_cast<Texture*>(1);
  EXPECT_NE(d->CreateTextureFromFile(FixturePath("png/missing.png").c_str(), &none), Result::Ok);
  EXPECT_EQ(none, nullptr);
}

TEST(GfxPicture, DamagedDataFailsCleanly) {
  const std::string good = Slurp(FixturePath("png/rgba8_adam7.png"));
  // The offsets below count back from the end by up to 20 bytes and forward to byte 45; on a
  // shorter file the unsigned subtractions could wrap.
  ASSERT_GT(good.size(), 60u);
  std::vector<std::string> bad;
  // The cuts leave nothing, half the signature, the signature alone, part of the header chunk, the
  // signature with the whole header chunk (8 + 25 bytes), half the file, and a file lacking its
  // 12-byte end chunk and one byte more.
  for (size_t cut : {size_t(0), size_t(4), size_t(8), size_t(20), size_t(33), good.size() / 2, good.size() - 13})
    bad.push_back(good.substr(0, cut));
  std::string crc = good;
  crc[29] ^= 0x40;  // the header's checksum
  bad.push_back(crc);
  std::string data = good;
  // Times 7 plus 1 changes whichever byte it touches: b * 7 + 1 equals b modulo 256 only if 6b + 1
  // is a multiple of 256, and 6b + 1 is odd. The header chunk ends at byte 33 and stays intact.
  for (size_t i = 45; i < data.size() - 20; i += 3) data[i] = static_cast<char>(data[i] * 7 + 1);
  bad.push_back(data);
  {
    // 100000 x 100000 pixels declared by a header with a correct checksum.
    std::string header = Slurp(FixturePath("png/rgb8.png")).substr(0, 33);
    // PNG stores its integers with the high byte first, so 100000 = 0x000186A0 becomes 00 01 86
    // A0, the width at offset 16 and the height at 20.
    header[16] = 0; header[17] = 1; header[18] = char(0x86); header[19] = char(0xA0);
    header[20] = 0; header[21] = 1; header[22] = char(0x86); header[23] = char(0xA0);
    // The checksum covers the chunk's 4-byte type and 13 data bytes, offsets 12 to 28, but not the
    // length before them.
    uint32_t crc = Crc32(header.substr(12, 17));
    for (int i = 0; i < 4; ++i) header[29 + i] = char(crc >> (24 - 8 * i));
    bad.push_back(header + good.substr(33));
  }
  bad.push_back(std::string("BM") + std::string(40, '\x7f'));
  bad.push_back(std::string("\xFF\xD8\xFF\xE0", 4) + std::string(100, 'j'));
  bad.push_back("not a picture at all");
  // Case numbers in a failure message follow the order of insertion: 0 to 6 are the cuts, 7 the
  // checksum, 8 the altered data, 9 the huge size, 10 BMP, 11 JPEG and 12 plain text.
  for (size_t i = 0; i < bad.size(); ++i) {
    // A fresh picture and message for each case keep an earlier error text from satisfying the
    // check that a message was set.
    Picture p;
    std::string error;
    EXPECT_NE(DecodePicture(bad[i].data(), bad[i].size(), &p, &error), Result::Ok) << "case " << i;
    EXPECT_FALSE(error.empty()) << "case " << i;
  }
}

TEST(GfxPicture, APngHeaderIsBoundByWhatItsDataCanHold) {
  // 8192 x 8192 grey pixels claimed by a 68-byte file: refused before any
  // pixel memory is taken.
  auto withSize = [](std::string png, uint32_t w, uint32_t h) {
    for (int i = 0; i < 4; ++i) {
      png[16 + i] = char(w >> (24 - 8 * i));
      png[20 + i] = char(h >> (24 - 8 * i));
    }
    // The checksum must match the new size, or the file could be refused for a bad checksum
    // without the size being judged at all.
    const uint32_t crc = Crc32(png.substr(12, 17));
    for (int i = 0; i < 4; ++i) png[29 + i] = char(crc >> (24 - 8 * i));
    return png;
  };
  const std::string gray = Slurp(FixturePath("png/gray8.png"));
  const std::string hostile = withSize(gray, 8192, 8192);
  Picture p;
  std::string error;
  EXPECT_EQ(DecodePicture(hostile.data(), hostile.size(), &p, &error), Result::Fail);
  // Checking the text ties the refusal to the size limit, since other kinds of damage can make
  // decoding fail too.
  EXPECT_NE(error.find("more pixels than its data can hold"), std::string::npos) << error;
  // A flat picture packed as tightly as zlib can still reads whole.
  const std::string flat = Slurp(FixturePath("png/flat_2048.png"));
  // 2048 x 2048 is 4194304 pixels, so a file below 30000 bytes holds over 139 pixels per byte. A
  // limit set too strictly would reject this valid picture.
  ASSERT_LT(flat.size(), 30000u);
  ASSERT_EQ(DecodePicture(flat.data(), flat.size(), &p, &error), Result::Ok) << error;
  EXPECT_EQ(p.width, 2048u);
  EXPECT_EQ(p.height, 2048u);
  EXPECT_TRUE(std::all_of(p.pixels.begin(), p.pixels.end(), [](uint32_t v) { return v == 0xFF336699u; }));
}

TEST(GfxPicture, PngRoundTripsThroughOurWriterAndAnotherReader) {
  TempDir dir;
  auto d = MakeDevice(64, 64);
  std::vector<uint32_t> pixels(33 * 17);
  // The product wraps modulo 2^32 and, the factor being odd, gives each pixel a different value.
  // Alpha varies as well: pixel 1 is 0x9E3779B1, so colours under partial alpha must survive the
  // round trip.
  for (uint32_t i = 0; i < pixels.size(); ++i) pixels[i] = i * 2654435761u;
  TexRef tex(MakeTexture(33, 17, pixels));
  const std::string path = dir / "thumb.png";
  ASSERT_EQ(SaveTextureToPng(tex.get(), path.c_str()), Result::Ok);
  Picture back = Load(path);
  ASSERT_EQ(back.width, 33u);
  ASSERT_EQ(back.height, 17u);
  EXPECT_TRUE(back.pixels == pixels);

  // X8R8G8B8 textures are written without alpha.
  TexRef opaque(MakeTexture(33, 17, pixels, Format::X8R8G8B8));
  const std::string rgb = dir / "rgb.png";
  ASSERT_EQ(SaveTextureToPng(opaque.get(), rgb.c_str()), Result::Ok);
  std::string bytes = Slurp(rgb);
  ASSERT_GT(bytes.size(), 26u);
  // Offset 25 follows the signature (8 bytes), chunk length and type (8), width and height (8) and
  // bit depth (1).
  EXPECT_EQ(bytes[25], 2);  // colour type RGB
  back = Load(rgb);
  // With no alpha in the file the reader fills in 255, so the expected value is the source pixel
  // with its top byte set.
  for (size_t i = 0; i < pixels.size(); ++i) ASSERT_EQ(back.pixels[i], pixels[i] | 0xFF000000u) << i;

  // ffmpeg reads our file back to the same pixels.
  if (std::system("ffmpeg -version >/dev/null 2>&1") != 0) GTEST_SKIP() << "no ffmpeg";
  const std::string raw = dir / "thumb.bgra";
  // The single quotes keep each path one shell argument even if it contains spaces.
  std::string cmd = "ffmpeg -v error -y -i '" + path + "' -f rawvideo -pix_fmt bgra '" + raw + "'";
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  std::string decoded = Slurp(raw);
  ASSERT_EQ(decoded.size(), pixels.size() * 4);
  // On a little-endian machine a 0xAARRGGBB word lies in memory as blue, green, red, alpha, which
  // is the bgra order asked of ffmpeg. The size check above, 561 pixels or 2244 bytes, keeps the
  // comparison within both buffers.
  EXPECT_EQ(std::memcmp(decoded.data(), pixels.data(), decoded.size()), 0);
}

}  // namespace
