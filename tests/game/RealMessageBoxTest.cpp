// The platform's own message box on an X display (Xvfb in CI), opened by a
// missing picture of the running game: its screenshot holds the text as the
// game's font draws it, the game window behind shows its last picture again
// when uncovered, Return closes it and the game goes on, SIGTERM or SIGINT
// close it and end the game through its shutdown, and it closes when another
// program destroys it or the game window. Runs only with
// MORVELIN_REAL_WINDOW=1 and a DISPLAY; MORVELIN_BOX_SCREENSHOT=<file.png>
// also saves the screen with the box.
#include <stdio.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/MOSysConfig.h"
#include "app/MOSysMain.h"
#include "graphics/MO2DLayerControl.h"
#include "graphics/MOLayer.h"
#include "graphics/MOLayerGroup.h"
#include "graphics/MOSystemData.h"
#include "graphics/MOTextureControl.h"
#include "platform/FontLibrary.h"
#include "platform/MessageBox.h"
#include "platform/MessageBoxWindow.h"
#include "platform/SjisText.h"
#include "platform/Window.h"
#include "tests/game/RealWindowSupport.h"

namespace stagetest {
namespace {

// "画像ファイル「", "」は存在しません。" and the box's last line.
const std::string kBefore = "\x89\xE6\x91\x9C\x83\x74\x83\x40\x83\x43\x83\x8B\x81\x75";
const std::string kAfter = "\x81\x76\x82\xCD\x91\xB6\x8D\xDD\x82\xB5\x82\xDC\x82\xB9\x82\xF1\x81\x42";
const std::string kLastLine =
    "\x90\xB3\x8F\xED\x82\xC9\x83\x43\x83\x93\x83\x58\x83\x67\x81\x5B\x83\x8B\x82\xB3\x82\xEA\x82\xC4\x82\xA2"
    "\x82\xC8\x82\xA2\x89\xC2\x94\x5C\x90\xAB\x82\xC8\x82\xC7\x82\xAA\x82\xA0\x82\xE9\x82\xCC\x82\xC5\x81\x41"
    "\x98\x41\x97\x8D\x82\xF0\x82\xA8\x82\xCB\x82\xAA\x82\xA2\x82\xB5\x82\xDC\x82\xB7\x81\x42";
constexpr uint8_t kGameColor[3] = {40, 160, 90};

// A screenshot: xwd's picture of the root window as RGB.
struct Screen {
  int width = 0, height = 0;
  std::string rgb;
  const uint8_t* At(int x, int y) const {
    return reinterpret_cast<const uint8_t*>(rgb.data()) + (static_cast<size_t>(y) * width + x) * 3;
  }
  bool IsGameColor(int x, int y) const {
    const uint8_t* p = At(x, y);
    for (int c = 0; c < 3; ++c)
      if (std::abs(p[c] - kGameColor[c]) > 3) return false;
    return true;
  }
};

Screen Read(const std::string& xwd) {
  Screen s;
  FILE* geometry = popen("xdotool getdisplaygeometry", "r");
  if (geometry) {
    if (fscanf(geometry, "%d %d", &s.width, &s.height) != 2) s.width = s.height = 0;
    pclose(geometry);
  }
  const std::string raw = xwd + ".rgb";
  const std::string cmd = "ffmpeg -loglevel error -y -i '" + xwd + "' -f rawvideo -pix_fmt rgb24 '" + raw + "'";
  EXPECT_EQ(system(cmd.c_str()), 0) << cmd;
  std::ifstream in(raw, std::ios::binary);
  s.rgb.assign(std::istreambuf_iterator<char>(in), {});
  EXPECT_EQ(s.rgb.size(), static_cast<size_t>(s.width) * s.height * 3) << xwd;
  if (s.rgb.size() != static_cast<size_t>(s.width) * s.height * 3) s.width = s.height = 0;
  return s;
}

// The share of the pixels of a line's cells that hold, within 2 levels, the
// line as the game's font draws it in black on white from (x, y).
double TextMatch(const Screen& s, int x, int y, const std::string& textSjis) {
  const plat::Font* font =
      plat::DefaultFontLibrary().OpenFont(plat::kDefaultFaceName, plat::MessageBoxWindow::kTextCellHeight, 0);
  if (!font || s.width == 0) return 0;
  const int h = font->metrics().height, ascent = font->metrics().ascent;
  std::vector<std::vector<uint8_t>> level(static_cast<size_t>(h));
  int pen = 0;
  for (size_t i = 0; i < textSjis.size();) {
    const size_t n = plat::SjisCharLen(textSjis.data(), i, textSjis.size());
    const unsigned code = n == 2 ? static_cast<uint8_t>(textSjis[i]) * 256u + static_cast<uint8_t>(textSjis[i + 1])
                                 : static_cast<uint8_t>(textSjis[i]);
    i += n;
    plat::GlyphMetrics m;
    std::vector<uint8_t> bits(static_cast<size_t>(std::max(0L, font->RenderGlyph(code, &m, nullptr, 0))));
    font->RenderGlyph(code, &m, bits.data(), bits.size());
    for (auto& row : level) row.resize(static_cast<size_t>(pen + std::max(m.cellIncX, m.originX + m.blackBoxWidth)));
    for (int r = 0; r < m.blackBoxHeight; ++r)
      for (int c = 0; c < m.blackBoxWidth; ++c) {
        const int ly = ascent - m.originY + r, lx = pen + m.originX + c;
        if (ly >= 0 && ly < h && lx >= 0) level[ly][lx] = bits[r * plat::GlyphPitch(m.blackBoxWidth) + c];
      }
    pen += m.cellIncX;
  }
  int match = 0, total = 0;
  for (int j = 0; j < h; ++j)
    for (int i = 0; i < pen; ++i) {
      if (x + i >= s.width || y + j >= s.height) continue;
      const int expect = 255 - 255 * level[j][i] / plat::kGlyphMaxLevel;
      const uint8_t* p = s.At(x + i, y + j);
      ++total;
      match += std::abs(p[0] - expect) <= 2 && std::abs(p[1] - expect) <= 2 && std::abs(p[2] - expect) <= 2;
    }
  return total ? static_cast<double>(match) / total : 0;
}

class RealMessageBoxTest : public RealWindowFixture {
 protected:
  void SetUp() override {
    RealWindowFixture::SetUp();
    if (!IsSkipped() && !HasFatalFailure()) Start();
  }
  void TearDown() override {
    plat::MessageBoxWindow::SetPaintHook(nullptr);
    RealWindowFixture::TearDown();
  }

  // The game up with a screen of one colour on the display.
  void Start() {
    int code = 0;
    // The folder has no game pictures: the start-up's own warnings are only recorded.
    plat::SetMessageBoxSink([](const std::string&, const std::string&, unsigned) { return plat::kAnswerOk; });
    const bool started = MOStartUp(nullptr, nullptr, "", 1, &code);
    plat::SetMessageBoxSink(nullptr);
    ASSERT_TRUE(started) << code;
    ASSERT_FALSE(MOGetWindow()->IsHeadless());
    stage = new RecStage();
    g_sysMain.SetStage(0, stage);
    MOLayer layer;
    layer.id = 600;
    layer.width = layer.sourceWidth = 1024;
    layer.height = layer.sourceHeight = 768;
    layer.alpha = 1.0f;
    layer.group = kGroupBase;
    layer.inUse = layer.visible = 1;
    for (int c = 0; c < 3; ++c) layer.color[c] = kGameColor[c];
    layer.color[3] = 255.0f;
    g_layerControl.SetLayer(&layer);
    ASSERT_TRUE(RunUntil([] { return plat::IsWindowActive(MOGetWindow()->Handle()); })) << "no focus";
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(300);
    RunUntil([&] { return std::chrono::steady_clock::now() > until; });
  }
  // Opens the missing-picture box of `name` and runs `steps` (shell) in the
  // background once it has been drawn, recording every paint; true when the
  // steps closed the box (the load came back null) and ended.
  bool OpenBoxWhile(const std::string& name, const std::string& steps) {
    return RunBoxWhile([&] { return !g_textureControl.Load(nullptr, name.c_str(), 0, 1); }, steps);
  }
  // As above, the box opened by `open`, which tells whether it closed as
  // expected.
  bool RunBoxWhile(const std::function<bool()>& open, const std::string& steps) {
    views.clear();
    const std::string drawn = dir / "drawn", closed = dir / "closed", forced = dir / "forced", done = dir / "done";
    for (const std::string& f : {drawn, closed, forced, done}) remove(f.c_str());
    plat::MessageBoxWindow::SetPaintHook([this, drawn](const plat::MessageBoxWindow::View& v) {
      views.push_back(v);
      if (!v.behind) std::ofstream{drawn};
    });
    // Bounded waits; a box the steps left open is closed with Return.
    std::ofstream(dir / "steps.sh") << "cd '" << dir.path() << "'\n"
                                    << "i=0; until [ -e drawn ] || [ $i -ge 200 ]; do i=$((i+1)); sleep 0.05; done\n"
                                    << steps << "\n"
                                    << "i=0; until [ -e closed ] || [ $i -ge 100 ]; do i=$((i+1)); sleep 0.05; done\n"
                                    << "[ -e closed ] || { touch forced; xdotool key Return; }\ntouch done\n";
    EXPECT_EQ(system(("sh '" + (dir / "steps.sh") + "' > '" + (dir / "steps.log") + "' 2>&1 &").c_str()), 0);
    const bool none = open();
    std::ofstream{closed};
    plat::MessageBoxWindow::SetPaintHook(nullptr);
    for (int i = 0; i < 200 && access(done.c_str(), F_OK) != 0; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    return none && access(done.c_str(), F_OK) == 0 && access(forced.c_str(), F_OK) != 0;
  }

  // The game up again, under a window manager when `manager` is set.
  void Restart(bool manager) {
    if (MOGetWindow()) MOShutDown();
    wm.reset();
    if (manager) {
      wm.emplace();
      ASSERT_TRUE(wm->Ready());
    }
    Start();
  }
  bool SawInput() const {
    for (const std::string& c : stage->calls)
      if (c.rfind("input", 0) == 0) return true;
    return false;
  }

  RecStage* stage = nullptr;
  std::vector<plat::MessageBoxWindow::View> views;
  std::optional<WindowManager> wm;
  // The program's windows, oldest (the game window) first.
  const std::string windows = "xdotool search --onlyvisible --pid " + std::to_string(getpid()) + " | sort -n";
};

TEST_F(RealMessageBoxTest, MissingPictureBoxShowsItsTextOverTheGameAndReturnGoesOn) {
  // Shot a with the box, the box moved aside, shot b of what it uncovered.
  ASSERT_TRUE(OpenBoxWhile("noSuchPicture",
                           "xwd -root -silent > a.xwd; xdotool getwindowfocus windowmove --sync %1 0 0; sleep 1; "
                           "xwd -root -silent > b.xwd; xdotool key Return"));
  ASSERT_FALSE(views.empty());
  plat::MessageBoxWindow::View box;
  for (auto it = views.rbegin(); it != views.rend(); ++it)
    if (!it->behind) box = *it;  // the first paint of the box
  ASSERT_GT(box.width, 0);
  const Screen a = Read(dir / "a.xwd");
  if (const char* shot = getenv("MORVELIN_BOX_SCREENSHOT")) {
    const std::string cmd = "ffmpeg -loglevel error -y -i '" + (dir / "a.xwd") + "' '" + shot + "'";
    EXPECT_EQ(system(cmd.c_str()), 0);
  }
  const int lineHeight = plat::DefaultFontLibrary()
                             .OpenFont(plat::kDefaultFaceName, plat::MessageBoxWindow::kTextCellHeight, 0)
                             ->metrics()
                             .height;
  EXPECT_GT(TextMatch(a, box.textLeft, box.textTop, kBefore + "noSuchPicture" + kAfter), 0.99);
  EXPECT_GT(TextMatch(a, box.textLeft, box.textTop + 2 * lineHeight, kLastLine), 0.99);
  // The box is centred on the game window, which shows its picture around it.
  EXPECT_TRUE(a.IsGameColor(box.left - 20, box.top + box.height / 2));
  EXPECT_TRUE(a.IsGameColor(box.left + box.width / 2, box.top - 20));

  // Where the box was, the game's last picture again.
  const Screen b = Read(dir / "b.xwd");
  EXPECT_TRUE(b.IsGameColor(box.left + box.width / 2, box.top + box.height / 2));
  int repaints = 0;
  for (const auto& v : views) repaints += v.behind;
  EXPECT_GE(repaints, 2) << "the game window was not painted again when uncovered";

  // The game goes on, its window in front with the keys.
  const int updates = stage->updates;
  EXPECT_TRUE(RunUntil([&] { return stage->updates > updates + 5; }));
  EXPECT_NE(g_sysMain.GetStageNo(), kStageQuit);
  EXPECT_TRUE(RunUntil([] { return plat::IsWindowActive(MOGetWindow()->Handle()); }));
}

TEST_F(RealMessageBoxTest, CloseSignalsCloseTheBoxAndEndTheGameThroughItsShutdown) {
  const std::string sysFile = dir / "morvelin_system.dat";
  for (const char* signal : {"TERM", "INT"}) {
    SCOPED_TRACE(signal);
    if (!MOGetWindow()) Start();
    remove(sysFile.c_str());
    g_sysConfig.GetData()->textSpeed = 123;
    ASSERT_TRUE(OpenBoxWhile(std::string("missing") + signal,
                             "kill -" + std::string(signal) + " " + std::to_string(getpid())));
    EXPECT_TRUE(RunUntil([] { return g_sysMain.GetStageNo() == kStageQuit; }));
    MOShutDown();
    g_sysConfig.SetDefaults();
    ASSERT_TRUE(g_sysConfig.Load());
    EXPECT_EQ(g_sysConfig.GetData()->textSpeed, 123u);
  }
}

// Another program destroys the box (as `xdotool windowclose` does), with a
// window manager and without: it is answered as Esc answers it, with one X
// error line; the game window shows its picture again where the box was,
// and a click on it acts.
TEST_F(RealMessageBoxTest, ABoxDestroyedByAnotherProgramIsAnsweredAsEscAndTheGameGoesOn) {
  for (const bool manager : {false, true}) {
    SCOPED_TRACE(manager ? "openbox" : "no window manager");
    if (manager) Restart(true);
    StderrLines said;
    int answer = 0;
    {
      HangGuard guard("a box destroyed by another program", std::chrono::seconds(30));
      ASSERT_TRUE(RunBoxWhile(
          [&] {
            answer = plat::ShowMessageBox("destroyed", g_sysMain.GetTitle(), plat::kBoxYesNo);
            return true;
          },
          "[ $(" + windows + " | wc -l) -eq 2 ] && xdotool windowclose $(" + windows +
              " | tail -1); sleep 0.5; xwd -root -silent > c.xwd"));
    }
    EXPECT_EQ(answer, plat::kAnswerNo);
    plat::MessageBoxWindow::View box;
    for (const auto& v : views)
      if (!v.behind && box.width == 0) box = v;
    ASSERT_GT(box.width, 0);
    // Nothing ran between the box's end and the screenshot but the box's own exit.
    const Screen c = Read(dir / "c.xwd");
    EXPECT_TRUE(c.IsGameColor(box.left + box.width / 2, box.top + box.height / 2)) << "the box's picture stayed";
    stage->calls.clear();
    ASSERT_TRUE(ClickInWindow("$(" + windows + " | head -1)", 500, 400));
    EXPECT_TRUE(RunUntil([&] { return SawInput(); })) << "the click did nothing";
    EXPECT_NE(g_sysMain.GetStageNo(), kStageQuit);
    const std::vector<std::string> lines = said.Take();
    EXPECT_EQ(LinesStartingWith(lines, "morvelin: X error ").size(), 1u) << testing::PrintToString(lines);
  }
}

// Another program destroys the game window while a box waits, with a window
// manager and without: the box closes, and the game ends as when its window
// is destroyed, with its one line and exit code 1.
TEST_F(RealMessageBoxTest, ABoxWhoseGameWindowIsDestroyedClosesAndTheGameEndsWithOne) {
  const std::string sysFile = dir / MOSysConfig::kFileName;
  for (const bool manager : {false, true}) {
    SCOPED_TRACE(manager ? "openbox" : "no window manager");
    if (manager) Restart(true);
    remove(sysFile.c_str());
    StderrLines said;
    {
      HangGuard guard("a box whose game window was destroyed, and the shutdown", std::chrono::seconds(30));
      EXPECT_TRUE(OpenBoxWhile(manager ? "missingUnderAGoneFrame" : "missingUnderAGoneWindow", "[ $(" + windows + " | wc -l) -eq 2 ] && "
                               "xdotool windowclose $(" + windows + " | head -1)"));
      EXPECT_TRUE(RunUntil([] { return g_sysMain.GetStageNo() == kStageQuit; }));
      EXPECT_EQ(MOShutDown(), kExitFailure);
    }
    EXPECT_EQ(access(sysFile.c_str(), F_OK), 0);
    const std::vector<std::string> lines = said.Take();
    EXPECT_EQ(LinesStartingWith(lines, "morvelin: "),
              std::vector<std::string>{"morvelin: the game window was destroyed; the game ends"})
        << testing::PrintToString(lines);
  }
}

}  // namespace
}  // namespace stagetest
