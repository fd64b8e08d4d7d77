// The generated sample game read back through the game's own readers: every
// picture through the texture cache, every sound through the sound device,
// the voice pack, the movies, the converted sources; and a second run of the
// generator gives the same bytes.
#define SAMPLEGEN_NO_MAIN
#include "tools/samplegen.cpp"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "framework/GDSound.h"
#include "framework/GFilePack.h"
#include "graphics/MODefaultGraphicsHost.h"
#include "graphics/MOGraSystem.h"
#include "graphics/MOGraphicsHost.h"
#include "graphics/MO2DLayerControl.h"
#include "graphics/MOTextureControl.h"
#include "platform/Clock.h"
#include "platform/GfxPresent.h"
#include "platform/MessageBox.h"
#include "graphics/GDShow.h"
#include "platform/MovieGraph.h"
#include "platform/SoundDevice.h"
#include "platform/SoundOutput.h"
#include "support/PlayHarness.h"
#include "support/TempDir.h"
#include "support/ToolRun.h"

namespace {

using testing_support::SampleGameDir;
using testing_support::SampleSourceDir;

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

class SampleFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    lists = sample::ReadLists(SampleSourceDir());
    ASSERT_EQ(lists.error, "");
    ASSERT_TRUE(std::filesystem::exists(SampleGameDir() + "/movie/op.mpg")) << "the build generates the game";
    plat::DriveClock(100000);
    plat::SetMessageBoxSink([this](const std::string& text, const std::string&, unsigned) {
      boxes.push_back(plat::Cp932ToUtf8(text));
      return plat::kAnswerOk;
    });
  }
  void TearDown() override {
    plat::SetMessageBoxSink(nullptr);
    plat::ReleaseClock();
  }
  sample::Lists lists;
  std::vector<std::string> boxes;
};

TEST_F(SampleFiles, EveryPictureLoadsThroughTheTextureCacheAtItsSize) {
  g_layerControl.ResetForTests();
  g_textureControl.ResetForTests();
  g_graSystem.ResetForTests();
  MOGraphicsHost::Register(nullptr);
  MODefaultGraphicsHost::Instance().Reset();
  MODefaultGraphicsHost::Instance().SetBasePath((SampleGameDir() + "/").c_str());
  plat::gfx::HeadlessTarget screen;
  ASSERT_EQ(g_graSystem.Create(&screen, 0, 1024, 768), 0);
  ASSERT_GT(lists.pictures.size(), 100u);
  for (const sample::Picture& p : lists.pictures) {
    SCOPED_TRACE(p.name);
    // The form on disk is the one the list asks for: a scrambled container
    // or a PNG file, never both.
    const std::string base = SampleGameDir() + "/cg/" + p.name;
    const std::string bytes = ReadFile(base + (p.gax ? ".gax" : ".png"));
    ASSERT_GE(bytes.size(), 24u);
    EXPECT_EQ(bytes.substr(0, 4), p.gax ? std::string("\0\0\0\x01", 4) : std::string("\x89PNG"));
    EXPECT_FALSE(std::filesystem::exists(base + (p.gax ? ".png" : ".gax")));
    EXPECT_TRUE(g_textureControl.ImageExists(p.name.c_str()));
    const MOTextureHandle h = g_textureControl.Load(nullptr, p.name.c_str(), 0, 1);
    plat::gfx::Texture* t = g_textureControl.GetTexture(h);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->Width(), static_cast<uint32_t>(p.width));
    EXPECT_EQ(t->Height(), static_cast<uint32_t>(p.height));
    g_textureControl.Release(h);
  }
  EXPECT_TRUE(boxes.empty()) << boxes.front();
  g_textureControl.ResetForTests();
  g_graSystem.ResetForTests();
  MODefaultGraphicsHost::Instance().Reset();
}

// A button's hover and selected looks can be told from its normal look.
TEST_F(SampleFiles, TheLooksOfAButtonDiffer) {
  int compared = 0;
  for (const sample::Picture& p : lists.pictures) {
    if (p.gax) continue;
    plat::gfx::Picture pic;
    ASSERT_EQ(plat::gfx::ReadPictureFile((SampleGameDir() + "/cg/" + p.name + ".png").c_str(), &pic),
              plat::gfx::Result::Ok);
    for (const sample::Cell& c : p.cells) {
      // Labels alone have nothing of their own whose looks could differ.
      if (c.looks < 2 || c.frame || c.style == sample::Cell::Style::Text || c.h < 16 || c.w < 16) continue;
      const std::vector<sample::Rect> looks = c.Looks(p.height);
      std::vector<uint32_t> at;  // inside the frame, above any label
      for (const sample::Rect& r : looks) at.push_back(pic.pixels[(r.y + 2) * pic.width + r.x + 2]);
      for (size_t i = 1; i < at.size(); ++i) EXPECT_NE(at[i], at[0]) << p.name << " line " << c.line << " look " << i;
      if (at.size() == 3) {
        EXPECT_NE(at[2], at[1]) << p.name << " line " << c.line;
      }
      ++compared;
    }
  }
  EXPECT_GT(compared, 100);
}

TEST_F(SampleFiles, EverySoundLoadsThroughTheSoundDeviceAtItsLength) {
  GDSound sound;
  const std::string pack = SampleGameDir() + "/voice/" + samplegen::kPackName;
  ASSERT_EQ(sound.Init(nullptr, pack.c_str(), 0, 100, 2, 2, 44100, 16), plat::SoundResult::Ok);
  int wav = 0, eog = 0, packed = 0;
  for (const sample::Sound& s : lists.sounds) {
    SCOPED_TRACE(s.name);
    (s.eog ? eog : wav)++;
    const uint32_t expected = static_cast<uint32_t>(s.seconds * 1000);
    if (s.place == "bgm") {
      // Music streams from its file in bgm/.
      const std::string path = SampleGameDir() + "/bgm/" + s.FileName();
      const int32_t slot = sound.LoadStream(path.c_str());
      ASSERT_GE(slot, 27);
      const GSoundHandle h = sound.CreateBuffer(slot);
      EXPECT_NEAR(sound.GetDurationMs(h), expected, 50);
      sound.Release(h);
      continue;
    }
    // A packed sound is found by its bare name, a loose one by its path.
    const std::string name = s.place == "pack" ? s.FileName() : SampleGameDir() + "/voice/" + s.FileName();
    packed += s.place == "pack";
    ASSERT_EQ(sound.LoadIntoHandleSlot(0x30000, name.c_str()), 1);
    EXPECT_NEAR(sound.GetDurationMs(0x30000), expected, 50);
  }
  EXPECT_GT(wav, 0);
  EXPECT_GT(eog, 0);
  EXPECT_GT(packed, 0);
  sound.Shutdown();
}

TEST_F(SampleFiles, ThePackHoldsThePackedSoundsInListOrder) {
  GFilePack pack;
  ASSERT_EQ(pack.Open((SampleGameDir() + "/voice/" + samplegen::kPackName).c_str()), 0);
  const std::string file = ReadFile(SampleGameDir() + "/voice/" + samplegen::kPackName);
  uint32_t id = 0;
  uint32_t end = 0;
  for (const sample::Sound& s : lists.sounds) {
    if (s.place != "pack") continue;
    SCOPED_TRACE(s.name);
    GPackEntry e{};
    ASSERT_EQ(pack.GetInfoByName(s.FileName().c_str(), &e), 0);
    EXPECT_EQ(e.id, ++id);
    ASSERT_LE(e.offset + e.size, file.size());
    EXPECT_EQ(file.substr(e.offset, 3), "KVB");
    EXPECT_EQ(file.substr(e.offset + 8, 4), "OggS");
    end = std::max(end, e.offset + e.size);
  }
  EXPECT_EQ(end, file.size());
}

TEST_F(SampleFiles, EveryMovieOpensInTheMoviePlayer) {
  ASSERT_EQ(lists.movies.front().name, "op.mpg");  // it marks the movie folder
  auto capture = std::make_shared<plat::SoundCapture>();
  plat::SoundDeviceOptions options;
  options.output = plat::SoundOutputKind::Capture;
  options.capture = capture;
  plat::SetDefaultSoundDeviceOptions(options);
  g_layerControl.ResetForTests();
  g_textureControl.ResetForTests();
  g_graSystem.ResetForTests();
  g_dshow.ResetForTests();
  plat::gfx::HeadlessTarget screen;
  ASSERT_EQ(g_graSystem.Create(&screen, 0, 1024, 768), 0);
  for (const sample::Movie& m : lists.movies) {
    SCOPED_TRACE(m.name);
    ASSERT_EQ(g_dshow.Open(&screen), plat::MovieResult::Ok);
    ASSERT_EQ(g_dshow.Play((SampleGameDir() + "/movie/" + m.name).c_str(), 0), plat::MovieResult::Ok);
    ASSERT_NE(g_dshow.GetGraph(), nullptr);
    plat::MovieState state;
    EXPECT_EQ(g_dshow.GetGraph()->GetState(10000, &state), plat::MovieResult::Ok);
    EXPECT_TRUE(g_dshow.IsVideoOpen());
    g_dshow.Stop(0);
    g_dshow.Close();
  }
  g_dshow.ResetForTests();
  g_textureControl.ResetForTests();
  g_graSystem.ResetForTests();
  plat::SetDefaultSoundDeviceOptions(plat::SoundDeviceOptions{});
}

TEST_F(SampleFiles, SourcesAreTheTextInShiftJisWithCrLf) {
  for (const char* name : {"morvelin_sce.txt", "morvelin_define.txt"}) {
    SCOPED_TRACE(name);
    const std::string sjis = ReadFile(SampleGameDir() + "/" + name);
    std::string utf8 = ReadFile(SampleSourceDir() + "/" + name);
    ASSERT_FALSE(sjis.empty());
    for (size_t i = 0; i < sjis.size(); ++i) {
      if (sjis[i] == '\n') {
        ASSERT_TRUE(i > 0 && sjis[i - 1] == '\r') << "bare line feed at byte " << i;
      }
    }
    std::string back;
    for (char c : plat::Cp932ToUtf8(sjis))
      if (c != '\r') back.push_back(c);
    EXPECT_EQ(back, utf8);
    // Japanese text is there as double-byte characters, e.g. 。 (81 42).
    EXPECT_NE(sjis.find("\x81\x42"), std::string::npos);
  }
}

// A second run over a part of the lists gives the same bytes as the build's
// run did: the generator draws nothing at random and depends on no order.
TEST_F(SampleFiles, ASecondRunGivesTheSameBytes) {
  testing_support::TempDir dir;
  std::filesystem::create_directories(dir / "in");
  std::ofstream(dir / "in/pictures.txt") << "picture pMenuButton 1024 1024 sheet 4060a0 png \"\"\n"
                                          << "cell 2 2 360 80 2 \"はじめから（春）\"\n"
                                          << "picture bg01 1024 1024 scene 6080a0 gax \"教室\"\n";
  std::ofstream(dir / "in/sounds.txt") << "sound se011 eog pack 0.6 1 22050 chime 880\n"
                                        << "sound w000009a eog pack 1.0 1 22050 voice 294\n"
                                        << "sound se002 wav voice 0.5 1 22050 chime 990\n";
  std::ofstream(dir / "in/movies.txt") << "movie mM01.mpg 1 5a3c28 523\n";
  for (const char* f : {"morvelin_sce.txt", "morvelin_define.txt"})
    std::filesystem::copy_file(SampleSourceDir() + "/" + f, dir / (std::string("in/") + f));
  // The pictures and sounds of this list are the build's own: compare them.
  const sample::Lists mine = sample::ReadLists(dir / "in");
  ASSERT_EQ(mine.error, "");
  ASSERT_EQ(lists.FindPicture("pMenuButton")->cells.front().label, mine.pictures[0].cells[0].label);
  const testing_support::ToolResult r =
      testing_support::RunToolMain("samplegen", samplegen::Main, {dir / "in", dir / "out", "--jobs", "3"});
  ASSERT_EQ(r.code, 0) << r.err;
  for (const char* f : {"cg/bg01.gax", "voice/se002.wav", "movie/mM01.mpg", "morvelin_sce.txt"}) {
    SCOPED_TRACE(f);
    const std::string again = ReadFile(dir / (std::string("out/") + f));
    ASSERT_FALSE(again.empty());
    EXPECT_TRUE(again == ReadFile(SampleGameDir() + "/" + f));
  }
  // The menu sheet is the build's picture with its other cells left out;
  // the cell drawn is the same pixel for pixel.
  plat::gfx::Picture a, b;
  ASSERT_EQ(plat::gfx::ReadPictureFile((dir / "out/cg/pMenuButton.png").c_str(), &a), plat::gfx::Result::Ok);
  ASSERT_EQ(plat::gfx::ReadPictureFile((SampleGameDir() + "/cg/pMenuButton.png").c_str(), &b),
            plat::gfx::Result::Ok);
  for (uint32_t y = 2; y < 2 + 2 * 82; ++y)
    for (uint32_t x = 2; x < 362; ++x) ASSERT_EQ(a.pixels[y * 1024 + x], b.pixels[y * 1024 + x]) << x << "," << y;
  // Two of the three sounds went into the pack; its entries are the build's.
  GFilePack mineP, theirs;
  ASSERT_EQ(mineP.Open((dir / "out/voice/morvelin_wave.pck").c_str()), 0);
  ASSERT_EQ(theirs.Open((SampleGameDir() + "/voice/morvelin_wave.pck").c_str()), 0);
  for (const char* name : {"se011.eog", "w000009a.eog"}) {
    GFileMem x, y;
    ASSERT_EQ(mineP.ReadByName(name, &x), 0);
    ASSERT_EQ(theirs.ReadByName(name, &y), 0);
    ASSERT_EQ(x.GetSize(), y.GetSize());
    EXPECT_EQ(std::memcmp(x.GetBuffer(), y.GetBuffer(), x.GetSize()), 0) << name;
  }
}

TEST_F(SampleFiles, AListLineThatDoesNotParseIsNamed) {
  testing_support::TempDir dir;
  dir.Write("sounds.txt", "");
  dir.Write("movies.txt", "");
  // A cell of no width, a thumbnail of a picture the list does not hold, a
  // clear place beyond its cell or of three numbers, a small x on a cell
  // narrower than the x's square.
  for (const char* cell : {"cell 0 0 0 5 1 \"\"\n", "cell 0 0 5 5 1 from=zz \"\"\n", "cell 0 0 5 5 1 hole=4,4,2,1 \"\"\n",
                           "cell 0 0 5 5 1 hole=1,1,2 \"\"\n", "cell 0 0 8 9 1 cross \"\"\n"}) {
    dir.Write("pictures.txt", std::string("picture a 10 10 sheet 000000 png \"\"\n") + cell);
    EXPECT_NE(sample::ReadLists(dir.path()).error.find("pictures.txt:2:"), std::string::npos) << cell;
  }
  // One just holding the square is drawn.
  dir.Write("pictures.txt", "picture a 10 10 sheet 000000 png \"\"\ncell 0 0 9 9 1 cross \"\"\n");
  const sample::Lists square = sample::ReadLists(dir.path());
  ASSERT_EQ(square.error, "");
  EXPECT_TRUE(square.pictures[0].cells[0].cross);
  // Bad lines: an unknown format, a name that leaves its folder, a size
  // beyond a texture's.
  for (const char* line : {"picture a 10 10 sheet 000000 bmp \"\"\n", "picture ../a 10 10 sheet 000000 png \"\"\n",
                           "picture a 10 5000 sheet 000000 png \"\"\n"}) {
    dir.Write("pictures.txt", line);
    EXPECT_NE(sample::ReadLists(dir.path()).error.find("pictures.txt:1:"), std::string::npos) << line;
  }
  dir.Write("pictures.txt", "");
  dir.Write("sounds.txt", "sound x eog pack 1 1 22050 voice 200\n");
  dir.Write("movies.txt", "movie 'x'.mpg 1 000000 440\n");
  EXPECT_NE(sample::ReadLists(dir.path()).error.find("movies.txt:1:"), std::string::npos);
  dir.Write("movies.txt", "");
  dir.Write("sounds.txt", "sound x ogg pack 1 1 22050 voice 200\n");
  EXPECT_NE(sample::ReadLists(dir.path()).error.find("sounds.txt:1:"), std::string::npos);
  const testing_support::ToolResult r =
      testing_support::RunToolMain("samplegen", samplegen::Main, {dir.path(), dir / "out"});
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.err.find("sounds.txt:1:"), std::string::npos);
}

}  // namespace
