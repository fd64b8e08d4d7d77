// The texture cache: references, name look-up, the ".gax" and ".png" files,
// the missing-picture box, blank textures, a full table, and handles that
// outlive their texture.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "GraphicsTestSupport.h"
#include "framework/GFileMem.h"
#include "framework/GSecretFile.h"
#include "platform/PictureFile.h"
#include "platform/SjisText.h"
#include "support/TempDir.h"

namespace {

using namespace gfxtest;
using testing_support::FixturePath;
using testing_support::TempDir;

// Binary mode keeps every byte as stored. A file that can't be opened gives an empty string and no
// failure here, so a missing fixture shows up only in the caller's checks.
std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// One flat colour fills the picture, so a single texel tells a test which file was loaded. The row
// pitch is w * 4 bytes. A failed encode is recorded by EXPECT_EQ, but the helper still returns
// whatever bytes it has.
std::string Png(uint32_t w, uint32_t h, uint32_t argb) {
  std::vector<uint32_t> px(static_cast<size_t>(w) * h, argb);
  std::vector<uint8_t> out;
  EXPECT_EQ(EncodePng(px.data(), w, h, int(w * 4), true, &out), Result::Ok);
  return std::string(out.begin(), out.end());
}

// Wraps plain bytes the way a ".gax" file holds them. The input buffer must be allocated at its
// full size before the copy, and the result is built with an explicit length because the encoded
// bytes may contain zeros.
std::string Scramble(const std::string& plain) {
  GFileMem in, out;
  in.Alloc(static_cast<uint32_t>(plain.size()));
  std::memcpy(in.GetBuffer(), plain.data(), plain.size());
  GSecretFile secret;
  EXPECT_EQ(secret.EncodeMem(&in, &out), kFileOk);
  return std::string(reinterpret_cast<const char*>(out.GetBuffer()), out.GetSize());
}

// Returns 0 when the handle has no texture, so 0 also stands for "did not load". This works only
// because the pictures checked through it are opaque and never have a texel of 0.
uint32_t FirstTexel(MOTextureHandle h) {
  Texture* t = g_textureControl.GetTexture(h);
  if (!t) return 0;
  return t->Snapshot()->data[0];
}

class TextureCache : public GraphicsTest {
 protected:
  void SetUp() override {
    GraphicsTest::SetUp();
    // The trailing backslash belongs to the base path: file names such as "cg\\pSaveThumb000.png"
    // are appended to it directly.
    Host().SetBasePath((dir.path() + "\\").c_str());
  }
  // A file under "cg"; the name is Shift-JIS, the file system's UTF-8.
  void WriteCg(const std::string& sjisName, const std::string& bytes) {
    dir.Write("cg/" + plat::Cp932ToUtf8(sjisName), bytes);
  }
  TempDir dir;
};

// Walks one slot through its whole life: two loads share it, two releases free it, and a later
// load takes it over under a new handle while the old handle is still around.
TEST_F(TextureCache, CountsReferencesAndGivesDeadHandlesNothing) {
  WriteCg("abc.png", Png(2, 2, 0xFFFF0000));
  WriteCg("other.png", Png(1, 1, 0xFF00FF00));
  WriteCg("third.png", Png(1, 1, 0xFF0000FF));
  MOTextureHandle a = g_textureControl.Load(nullptr, "abc", 0, 1);
  ASSERT_TRUE(a);
  EXPECT_EQ(FirstTexel(a), 0xFFFF0000u);
  EXPECT_EQ(g_textureControl.Load(nullptr, "ABC", 0, 1), a);  // letter case does not count
  EXPECT_EQ(g_textureControl.GetRefCount(a), 2);
  g_textureControl.Release(a);
  EXPECT_EQ(g_textureControl.GetRefCount(a), 1);
  g_textureControl.Release(a);
  EXPECT_EQ(g_textureControl.GetTexture(a), nullptr);

  // The freed slot 0 waits until a creation looks for a free slot again:
  // "other" goes to slot 1, "third" then into slot 0.
  MOTextureHandle other = g_textureControl.Load(nullptr, "other", 0, 1);
  MOTextureHandle third = g_textureControl.Load(nullptr, "third", 0, 1);
  EXPECT_EQ(other.Slot(), 1);
  EXPECT_EQ(third.Slot(), a.Slot());
  // The stale handle names slot 0 too, but not this texture.
  g_textureControl.Release(a);
  // If only the slot number were compared, the release through the stale handle would have taken
  // this count from 1 to 0 and freed "third".
  EXPECT_EQ(g_textureControl.GetRefCount(third), 1);
  EXPECT_EQ(FirstTexel(third), 0xFF0000FFu);
  // An empty handle and two made-up ones are released as well; none of them may touch the count of
  // the live texture checked below.
  g_textureControl.Release(MOTextureHandle{});
  g_textureControl.Release(MOTextureHandle::Make(12345, 999));
  g_textureControl.Release(MOTextureHandle::Make(1, 1023));
  EXPECT_EQ(g_textureControl.GetRefCount(other), 1);
}

// The bytes 0x41 and 0x61 differ by 0x20, just like 'A' and 'a'. Folding case byte by byte would
// merge the two names and hand out the first picture for both.
TEST_F(TextureCache, NamesDifferingInATrailByteAreDifferentPictures) {
  // "ア" and "ヂ": trail bytes 'A' and 'a'. "ソ" ends in a backslash byte.
  const char* a = "\x83\x41";
  const char* di = "\x83\x61";
  // 0x5C is also the path separator, so code that splits or joins paths by single bytes would cut
  // this name in half.
  const char* so = "\x83\x5C";
  WriteCg(std::string(a) + ".png", Png(1, 1, 0xFF111111));
  WriteCg(std::string(di) + ".png", Png(1, 1, 0xFF222222));
  WriteCg(std::string(so) + ".png", Png(1, 1, 0xFF333333));
  MOTextureHandle ha = g_textureControl.Load(nullptr, a, 0, 1);
  MOTextureHandle hd = g_textureControl.Load(nullptr, di, 0, 1);
  MOTextureHandle hs = g_textureControl.Load(nullptr, so, 0, 1);
  ASSERT_TRUE(ha && hd && hs);
  EXPECT_NE(ha, hd);
  EXPECT_EQ(FirstTexel(ha), 0xFF111111u);
  EXPECT_EQ(FirstTexel(hd), 0xFF222222u);
  EXPECT_EQ(FirstTexel(hs), 0xFF333333u);
  // All three loads ask for a warning, so an empty list confirms that each file was found under
  // its own name.
  EXPECT_TRUE(boxes.empty());
}

// The ".gax" picture is green and the ".png" blue, so the texel shows which one was used. A
// container that fails at its tag, its length or the picture inside it must fall through to the
// ".png".
TEST_F(TextureCache, GaxComesFirstAndCountsAsMissingWhenItDoesNotDecode) {
  const std::string green = Png(3, 2, 0xFF00FF00);
  const std::string goodGax = Scramble(green);
  std::string wrongTag = goodGax;
  // XOR with a nonzero value is certain to change the first byte; the rest of the container stays
  // intact.
  wrongTag[0] ^= 0x5A;
  struct Case {
    const char* what;
    bool hasGax;
    std::string gax;
    bool png;        // a blue ".png" beside it
    uint32_t texel;  // 0: nothing loads
  } cases[] = {
      {"gax and png", true, goodGax, true, 0xFF00FF00},
      {"gax only", true, goodGax, false, 0xFF00FF00},
      {"png only", false, "", true, 0xFF0000FF},
      {"wrong tag", true, wrongTag, true, 0xFF0000FF},
      {"wrong tag, no png", true, wrongTag, false, 0},
      {"shorter than the header", true, "\x01\x02\x03", true, 0xFF0000FF},
      {"empty", true, "", true, 0xFF0000FF},
      {"no picture inside", true, Scramble("no picture in here at all"), true, 0xFF0000FF},
      {"neither", false, "", false, 0},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case gets a new name. The handles are not released, so a reused name would be answered
    // from the cache and the files of the case would not be read.
    const std::string name = "pic" + std::to_string(n++);
    if (c.hasGax) WriteCg(name + ".gax", c.gax);
    if (c.png) WriteCg(name + ".png", Png(2, 2, 0xFF0000FF));
    const bool exists = g_textureControl.ImageExists(name.c_str());
    MOTextureHandle h = g_textureControl.Load(nullptr, name.c_str(), 0, 0);
    EXPECT_EQ(FirstTexel(h), c.texel);
    EXPECT_EQ(exists, bool(h)) << "ImageExists disagrees with Load";
    // Asked a second time because a successful load has now put the name in the cache; the answer
    // must be the same from there as from the files.
    EXPECT_EQ(g_textureControl.ImageExists(name.c_str()), bool(h));
  }
}

// The two results differ only for damaged pixels: the header still reads well, so the picture
// exists, yet loading it fails. Every other case gives the same answer twice.
TEST_F(TextureCache, ImageExistsReadsHeadersAndNoPixels) {
  const std::string good = Png(64, 64, 0xFF102030);
  // Damage behind the header is found only by decoding the pixels.
  std::string damagedPixels = good;
  // The PNG signature takes 8 bytes, the IHDR chunk 25, and the length and type of the next chunk
  // 8, which makes 41; another 8 are left alone. The last 12 bytes are the IEND chunk and stay
  // intact too.
  for (size_t i = 41 + 8; i < damagedPixels.size() - 12; ++i) damagedPixels[i] ^= 0x55;
  std::string badSignature = good;
  badSignature[1] = 'Q';
  struct Case {
    const char* what;
    const char* file;
    std::string bytes;
    bool exists, loads;
  } cases[] = {
      {"good", "a.png", good, true, true},
      {"pixels damaged", "b.png", damagedPixels, true, false},
      {"pixels damaged in a container", "c.gax", Scramble(damagedPixels), true, false},
      {"wrong signature", "d.png", badSignature, false, false},
      {"cut inside the header", "e.png", good.substr(0, 24), false, false},
      {"no picture in the container", "f.gax", Scramble("no picture in here at all"), false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteCg(c.file, c.bytes);
    const std::string name = std::string(c.file).substr(0, 1);
    // Must come before the load, so that the answer is drawn from the file and not from a cached
    // texture.
    EXPECT_EQ(g_textureControl.ImageExists(name.c_str()), c.exists);
    MOTextureHandle h = g_textureControl.Load(nullptr, name.c_str(), 0, 0);
    EXPECT_EQ(bool(h), c.loads);
    g_textureControl.Release(h);
  }
}

TEST_F(TextureCache, ReadsPicturesMadeByOtherTools) {
  // Written by the fixture script (PNG) and by FFmpeg (BMP, TGA inside ".gax").
  WriteCg("rgba8.png", Slurp(FixturePath("png/rgba8.png")));
  WriteCg("bmp.gax", Scramble(Slurp(FixturePath("pictures/rgb.bmp"))));
  WriteCg("tga.gax", Scramble(Slurp(FixturePath("pictures/rgba.tga"))));
  // These formulas must match the ones that produced the fixtures. Each channel wraps at 256: at x
  // = 6, y = 4 the alpha is 240 + 240 = 480, which becomes 224.
  auto R = [](uint32_t x, uint32_t y) { return (x * 37 + y * 11 + 3) & 255; };
  auto G = [](uint32_t x, uint32_t y) { return (x * 5 + y * 53 + 17) & 255; };
  auto B = [](uint32_t x, uint32_t y) { return (x * x * 7 + y * 3 + 99) & 255; };
  auto A = [](uint32_t x, uint32_t y) { return (x * 40 + y * 60) % 256; };
  for (const char* name : {"rgba8", "bmp", "tga"}) {
    SCOPED_TRACE(name);
    // The BMP fixture carries no alpha, so its texels are expected to be opaque.
    const bool alpha = std::string(name) != "bmp";
    MOTextureHandle h = g_textureControl.Load(nullptr, name, 0, 1);
    Texture* t = g_textureControl.GetTexture(h);
    ASSERT_NE(t, nullptr);
    ASSERT_EQ(t->Width(), 7u);
    ASSERT_EQ(t->Height(), 5u);
    auto px = t->Snapshot();
    for (uint32_t y = 0; y < 5; ++y)
      for (uint32_t x = 0; x < 7; ++x)
        ASSERT_EQ(px->data[y * 7 + x], Argb(alpha ? A(x, y) : 255, R(x, y), G(x, y), B(x, y))) << x << "," << y;
  }
}

TEST_F(TextureCache, AMissingPictureWarnsOncePerName) {
  Host().SetTitle("\x83\x51\x81\x5B\x83\x80");  // "ゲーム"
  EXPECT_FALSE(g_textureControl.Load(nullptr, "bgNone", 0, 1));
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text,
            "\x89\xE6\x91\x9C\x83\x74\x83\x40\x83\x43\x83\x8B\x81\x75"  // 画像ファイル「
            "bgNone"
            "\x81\x76\x82\xCD\x91\xB6\x8D\xDD\x82\xB5\x82\xDC\x82\xB9\x82\xF1\x81\x42"  // 」は存在しません。
            "\r\n\r\n"
            // 正常にインストールされていない可能性などがあるので、連絡をおねがいします。
            "\x90\xB3\x8F\xED\x82\xC9\x83\x43\x83\x93\x83\x58\x83\x67\x81\x5B\x83\x8B\x82\xB3\x82\xEA\x82\xC4"
            "\x82\xA2\x82\xC8\x82\xA2\x89\xC2\x94\x5C\x90\xAB\x82\xC8\x82\xC7\x82\xAA\x82\xA0\x82\xE9\x82\xCC"
            "\x82\xC5\x81\x41\x98\x41\x97\x8D\x82\xF0\x82\xA8\x82\xCB\x82\xAA\x82\xA2\x82\xB5\x82\xDC\x82\xB7"
            "\x81\x42");
  EXPECT_EQ(boxes[0].caption, "\x83\x51\x81\x5B\x83\x80");
  EXPECT_EQ(boxes[0].kind, unsigned(plat::kBoxIconWarning));
  // Asked for again every frame: no further box.
  for (int i = 0; i < 3; ++i) EXPECT_FALSE(g_textureControl.Load(nullptr, "BGNONE", 0, 1));
  EXPECT_EQ(boxes.size(), 1u);
  // Silent without warn, and for an empty name.
  EXPECT_FALSE(g_textureControl.Load(nullptr, "other", 0, 0));
  EXPECT_FALSE(g_textureControl.Load(nullptr, "", 0, 1));
  EXPECT_FALSE(g_textureControl.Load(nullptr, nullptr, 0, 1));
  EXPECT_FALSE(g_textureControl.ImageExists(""));
  EXPECT_EQ(boxes.size(), 1u);
}

// A nonzero key is searched by key alone, and key 0 by name alone. Both ways lead to the same
// texture here, so the three loads add up to three references.
TEST_F(TextureCache, KeysAndNamesAreLookedUpApart) {
  WriteCg("abc.png", Png(1, 1, 0xFF010203));
  MOTextureHandle keyed = g_textureControl.Load(nullptr, "abc", 7, 1);
  ASSERT_TRUE(keyed);
  EXPECT_EQ(g_textureControl.Load(nullptr, "anything", 7, 1), keyed);  // by key: the name is not looked at
  EXPECT_EQ(g_textureControl.Load(nullptr, "abc", 0, 1), keyed);       // by name: the key is not looked at
  EXPECT_EQ(g_textureControl.GetRefCount(keyed), 3);
  EXPECT_TRUE(g_textureControl.ImageExists("ABC"));
}

TEST_F(TextureCache, BlankTexturesAreNeverFoundByName) {
  MOTextureHandle blank = g_textureControl.CreateBlankTexture(nullptr, 512, 512);
  Texture* t = g_textureControl.GetTexture(blank);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->Width(), 512u);
  EXPECT_EQ(t->GetFormat(), Format::A8R8G8B8);
  EXPECT_EQ(t->Snapshot()->data[1000], 0u);
  EXPECT_NE(g_textureControl.CreateBlankTexture(nullptr, 512, 512), blank);
  // Two blank textures are live at this point, yet the name matches nothing until a file is
  // written for it. The load then gets the file's texel, and the blank's count stays at 1.
  EXPECT_FALSE(g_textureControl.Load(nullptr, "FONT_TEX", 0, 0));
  EXPECT_FALSE(g_textureControl.ImageExists("font_tex"));
  WriteCg("FONT_TEX.png", Png(1, 1, 0xFFABCDEF));
  MOTextureHandle file = g_textureControl.Load(nullptr, "FONT_TEX", 0, 0);
  EXPECT_EQ(FirstTexel(file), 0xFFABCDEFu);
  EXPECT_EQ(g_textureControl.GetRefCount(blank), 1);
  // A zero width gives an empty handle, and no box is shown.
  EXPECT_FALSE(g_textureControl.CreateBlankTexture(nullptr, 0, 16));
  EXPECT_TRUE(boxes.empty());
}

TEST_F(TextureCache, AFullTableCreatesNothingAndOverwritesNothing) {
  WriteCg("abc.png", Png(1, 1, 0xFF010203));
  std::vector<MOTextureHandle> all;
  // With nothing released in between, slots are handed out in order, so all[i] sits in slot i. The
  // checks on all[500] and all[999] below rely on this.
  for (int i = 0; i < MOTextureControl::kSlotCount; ++i) {
    all.push_back(g_textureControl.CreateBlankTexture(nullptr, 1, 1));
    ASSERT_TRUE(all.back());
    EXPECT_EQ(all.back().Slot(), i);
  }
  // Taking the last slot shows "すべてに空きはない".
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, "\x82\xB7\x82\xD7\x82\xC4\x82\xC9\x8B\xF3\x82\xAB\x82\xCD\x82\xC8\x82\xA2");
  EXPECT_EQ(boxes[0].caption, "SYSTEM");
  // The creation that took the last slot succeeded despite its box. This one finds no slot,
  // returns an empty handle and adds a second box.
  EXPECT_FALSE(g_textureControl.CreateBlankTexture(nullptr, 1, 1));
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[1].text, "LOC_OVER");
  EXPECT_FALSE(g_textureControl.Load(nullptr, "abc", 0, 1));
  EXPECT_FALSE(g_textureControl.ImageExists("nothing"));
  // A count of 1 on every handle shows that the failed creations took over no slot in use.
  for (MOTextureHandle h : all) ASSERT_EQ(g_textureControl.GetRefCount(h), 1);
  EXPECT_EQ(g_textureControl.GetTexture(all[999])->Width(), 1u);

  // One slot given back: the next creation finds it although the next slot
  // still names the last one filled.
  g_textureControl.Release(all[500]);
  MOTextureHandle again = g_textureControl.Load(nullptr, "abc", 0, 1);
  ASSERT_TRUE(again);
  EXPECT_EQ(again.Slot(), 500);
  EXPECT_EQ(g_textureControl.GetRefCount(all[999]), 1);
  g_textureControl.ReleaseAll();
  // all[500] was already dead, its slot having gone to "again"; the other handles die through
  // ReleaseAll.
  for (MOTextureHandle h : all) EXPECT_EQ(g_textureControl.GetTexture(h), nullptr);
  EXPECT_EQ(g_textureControl.GetTexture(again), nullptr);
}

TEST_F(TextureCache, ASavedPngLoadsBackTexelForTexel) {
  std::vector<uint32_t> px(1024 * 1024);
  // The product wraps at 32 bits and the shift leaves 24, so the alpha stays 255 while the colours
  // vary: i = 1 gives 0xFF9E3779. Swapped channels or shifted rows would show.
  for (uint32_t i = 0; i < px.size(); ++i) px[i] = 0xFF000000u | (i * 2654435761u >> 8);
  MOTextureHandle thumb = MakeTexture(1024, 1024, px);
  // The save writes straight into "cg", and no WriteCg call has come before it in this test; the
  // empty file puts the folder in place.
  dir.Write("cg/.keep", "");
  const std::string path = Host().GetBasePath() + std::string("cg\\pSaveThumb000.png");
  ASSERT_EQ(SaveTextureToPng(g_textureControl.GetTexture(thumb), path.c_str()), Result::Ok);
  EXPECT_TRUE(g_textureControl.ImageExists("pSaveThumb000"));
  MOTextureHandle loaded = g_textureControl.Load(nullptr, "pSaveThumb000", 0, 1);
  Texture* t = g_textureControl.GetTexture(loaded);
  ASSERT_NE(t, nullptr);
  ASSERT_EQ(t->Width(), 1024u);
  EXPECT_TRUE(t->Snapshot()->data == px);
}

}  // namespace
