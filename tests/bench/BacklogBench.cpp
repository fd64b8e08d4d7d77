// The backlog list view with 100 entries of two wrapped lines each, through
// the application's graphics host: opening it (every entry's lines counted,
// the scroll bar and the first page) and redrawing one page as the scroll bar
// moves.
#include <benchmark/benchmark.h>

#include <string>

#include "app/MOUserInterface.h"
#include "game/MOAppGraphicsHost.h"
#include "graphics/MO2DLayerControl.h"
#include "graphics/MOFontControl.h"
#include "graphics/MOTextureControl.h"
#include "platform/FontLibrary.h"
#include "platform/MessageBox.h"
#include "scenario/MOSysMessage.h"
#include "support/TempDir.h"

namespace {

bool SetUpBacklog(benchmark::State& state) {
  plat::SetDefaultFontConfig(testing_support::FixturePath("fonts/fonts.conf"));
  if (!plat::DefaultFontLibrary().OpenFont(plat::kDefaultFaceName, 30, 15)) {
    state.SkipWithError("no font");
    return false;
  }
  // Missing sheet pictures warn once; the boxes are dropped.
  plat::SetMessageBoxSink([](const std::string&, const std::string&, unsigned) { return plat::kAnswerOk; });
  MOGraphicsHost::Register(&g_appGraphicsHost);
  g_sysMessage.ClearBacklog();
  std::string text;
  for (int i = 0; i < 40; ++i) text += "\x82\xA0";  // あ: two lines at 860 pixels
  for (int i = 0; i < 100; ++i)
    g_sysMessage.AddBacklogEntry("v0000001", "\x81\x40\x8A\xBF", text.c_str(), 0);
  return true;
}

void TearDownBacklog() {
  g_sysMessage.CloseBacklog();
  g_userInterface.RemoveAll();
  g_sysMessage.ClearBacklog();
  MOGraphicsHost::Register(nullptr);
  plat::SetMessageBoxSink(nullptr);
}

void BM_BacklogOpen(benchmark::State& state) {
  if (!SetUpBacklog(state)) return;
  for (auto _ : state) {
    g_sysMessage.CreateBacklogLayer();
    g_sysMessage.CreateBacklogButtons();
    g_sysMessage.DrawBacklogPage();
    state.PauseTiming();
    g_sysMessage.CloseBacklog();
    g_userInterface.RemoveAll();
    state.ResumeTiming();
  }
  TearDownBacklog();
}
BENCHMARK(BM_BacklogOpen)->Unit(benchmark::kMillisecond);

void BM_BacklogScrollPage(benchmark::State& state) {
  if (!SetUpBacklog(state)) return;
  g_sysMessage.CreateBacklogLayer();
  g_sysMessage.CreateBacklogButtons();
  int32_t v = 0;
  for (auto _ : state) {
    g_userInterface.SetValue(MOSysMessage::kBacklogScrollBar, v);
    g_sysMessage.DrawBacklogPage();
    v = (v + 7) % g_sysMessage.GetScrollPositions();
  }
  TearDownBacklog();
}
BENCHMARK(BM_BacklogScrollPage)->Unit(benchmark::kMillisecond);

}  // namespace
