// Every screen of the sample game as a player reaches it, headless on a
// driven clock, read against the sheets' lists: at each stop, the pieces of a
// sheet on screen are cells the list draws, no two of them share texels
// unless the list lets that place be shared, and each button's cell carries
// the label of what the button does (the help strip and the category strip
// name it too). With MORVELIN_PLAY_FRAMES set, each stop is also saved there
// as screen-NAME.png.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "app/MOSysConfig.h"
#include "app/MOSysMain.h"
#include "app/MOUserInterface.h"
#include "graphics/MO2DLayerControl.h"
#include "graphics/MOSystemData.h"
#include "SamplePlay.h"
#include "scenario/MOSysSelect.h"
#include "screens/MOMenuPages.h"
#include "screens/MOStageArt.h"
#include "support/PlayHarness.h"
#include "tools/SampleList.h"

namespace {

using testing_support::PlayHarness;

MOSystemData& Data() { return *g_sysConfig.GetData(); }

MOStageArt* Art() { return static_cast<MOStageArt*>(g_sysMain.GetStage(kStageArt)); }

int32_t Filter(int32_t stage) { return static_cast<MOMenuPages*>(g_sysMain.GetStage(stage))->GetFilter(); }

constexpr int kVolumeVoiceA = 9;  // voice a: system data byte 25

// A button as the player reads it: the label of its cell, a word of the strip
// that layer 2302 shows once it is hovered (the help strip) or decided (the
// category strip), and, for a button decided in turn, what then holds.
struct Control {
  int32_t stage;
  int32_t id;
  const char* label;  // null: a control whose cell has no label (sliders, hotspots)
  const char* strip;  // null: no strip
  bool decide = false;
  std::function<bool()> holds = nullptr;
};

constexpr int32_t kBox = -1;  // the yes/no box, over any screen

const std::vector<Control>& Controls() {
  static const std::vector<Control> controls = {
      {kStageTitle, 0, "はじめから（春）", nullptr},
      {kStageTitle, 1, "はじめから（夏）", nullptr},
      {kStageTitle, 2, "はじめから（秋）", nullptr},
      {kStageTitle, 3, "ロード", nullptr},
      {kStageTitle, 4, "設定", nullptr},
      {kStageTitle, 5, "音量", nullptr},
      {kStageTitle, 6, "ＣＧ鑑賞", nullptr},
      {kStageTitle, 7, "回想", nullptr},
      {kStageTitle, 8, "終了", nullptr},
      {kBox, 256, "はい", nullptr},
      {kBox, 257, "いいえ", nullptr},
      // Settings: each pair decided away from the default and back.
      {kStageConfig, 0, "ウィンドウ", "ウィンドウ"},
      {kStageConfig, 1, "全画面", "画面全体"},
      {kStageConfig, 2, "ワイド", "横長"},
      {kStageConfig, 4, "速い", "省いて", true, [] { return Data().effectSpeed == 2; }},
      {kStageConfig, 3, "普通", "普通", true, [] { return Data().effectSpeed == 0; }},
      {kStageConfig, 5, "する", "読んでいない文も", true, [] { return Data().skipUnread == 1; }},
      {kStageConfig, 6, "しない", "読んだことのある文だけ", true, [] { return Data().skipUnread == 0; }},
      {kStageConfig, 7, "オン", "続けます", true, [] { return Data().skipAfterChoice == 1; }},
      {kStageConfig, 8, "オフ", "止めます", true, [] { return Data().skipAfterChoice == 0; }},
      {kStageConfig, 10, "オフ", "再生しません", true, [] { return Data().movies == 0; }},
      {kStageConfig, 9, "オン", "再生します", true, [] { return Data().movies == 1; }},
      {kStageConfig, 15, "頁", "一文ずつ", true, [] { return Data().backlogStyle == 1; }},
      {kStageConfig, 14, "一覧", "一覧で", true, [] { return Data().backlogStyle == 0; }},
      {kStageConfig, 17, "確認なし", "確認せず", true, [] { return Data().confirmations == 0; }},
      {kStageConfig, 16, "確認あり", "前に確認", true, [] { return Data().confirmations == 1; }},
      {kStageConfig, 18, nullptr, "文字の出る速さ"},
      {kStageConfig, 23, nullptr, "オートモードの待ち時間"},
      {kStageConfig, 33, nullptr, "メッセージ枠の濃さ"},
      {kStageConfig, 50, nullptr, "見本"},
      {kStageConfig, 51, nullptr, "クリックした書体"},
      {kStageConfig, 59, "▲", nullptr},
      {kStageConfig, 60, "▼", nullptr},
      {kStageConfig, 43, "初期値", "初期値に戻し"},
      {kStageConfig, 45, "戻る", "前の画面に戻り"},
      {kStageConfig, 46, "操作一覧", "キー操作の一覧"},
      {kStageConfig, 47, "音量へ", "音量の設定"},
      {kStageConfig, 65, nullptr, "表示方法"},
      {kStageConfig, 66, nullptr, "切り替えの見せ方"},
      {kStageConfig, 67, nullptr, "スキップするか"},
      {kStageConfig, 68, nullptr, "選択肢の後も"},
      {kStageConfig, 69, nullptr, "文字の出る速さ"},
      {kStageConfig, 70, nullptr, "オートモードの待ち時間"},
      {kStageConfig, 71, nullptr, "書体を選び"},
      {kStageConfig, 72, nullptr, "書体を選び"},
      {kStageConfig, 73, nullptr, "履歴の見せ方"},
      {kStageConfig, 74, nullptr, "確認の画面"},
      {kStageConfig, 75, nullptr, "メッセージ枠の濃さ"},
      {kStageConfig, 76, nullptr, "ムービーを再生するか"},
      // Volumes: 51 is keep-voice 0 (the voice stops), 52 keep-voice 1.
      {kStageSound, 52, "残す", "最後まで流し", true, [] { return Data().keepVoice == 1; }},
      {kStageSound, 51, "止める", "声を止めます", true, [] { return Data().keepVoice == 0; }},
      {kStageSound, 34, "オン", "鳴らすか消すか"},
      {kStageSound, 18, "試聴", "試しに鳴らし"},
      {kStageSound, 54, "静か", "効果音を消した", true, [] { return Data().volume[kVolumeEffect] == 0; }},
      {kStageSound, 55, "賑やか", "環境音を大きめ", true, [] { return Data().volume[kVolumeAmbient1] == 90; }},
      {kStageSound, 56, "均等", "同じ音量", true, [] { return Data().volume[kVolumeVoiceA] == 80; }},
      {kStageSound, 53, "標準", "標準の音量", true, [] { return Data().volume[kVolumeEffect] == 80; }},
      {kStageSound, 57, "呼出", "呼び出し"},
      {kStageSound, 58, "記憶", "記憶します"},
      {kStageSound, 59, "初期値", "初期値に戻し"},
      {kStageSound, 60, "戻る", "前の画面に戻り"},
      {kStageSound, 61, "設定へ", "その他の設定"},
      {kStageSound, 0, nullptr, "すべての音"},
      {kStageSound, 1, nullptr, "音楽の音量"},
      {kStageSound, 2, nullptr, "効果音の音量"},
      {kStageSound, 3, nullptr, "環境音１"},
      {kStageSound, 4, nullptr, "環境音２"},
      {kStageSound, 5, nullptr, "環境音３"},
      {kStageSound, 6, nullptr, "環境音４"},
      {kStageSound, 7, nullptr, "声Ａ"},
      {kStageSound, 8, nullptr, "声Ｂ"},
      {kStageSound, 9, nullptr, "声Ｃ"},
      {kStageSound, 62, nullptr, "すべての音"},
      {kStageSound, 68, nullptr, "環境音４"},
      {kStageSound, 69, nullptr, "声Ａ"},
      {kStageSound, 74, nullptr, "声を止めるか残すか"},
      {kStageSound, 75, nullptr, "組み合わせ"},
      // Gallery and scene list: the filters name the category strip they show.
      {kStageArt, 40, "ムービー", nullptr, true, [] { return Art()->GetArtMode() == 1; }},
      {kStageArt, 39, "ＣＧ", nullptr, true, [] { return Art()->GetArtMode() == 0; }},
      {kStageArt, 33, "春", "春", true, [] { return Filter(kStageArt) == 1; }},
      {kStageArt, 34, "夏", "夏", true, [] { return Filter(kStageArt) == 2; }},
      {kStageArt, 35, "秋", "秋", true, [] { return Filter(kStageArt) == 3; }},
      {kStageArt, 32, "全部", "全部", true, [] { return Filter(kStageArt) == 0; }},
      {kStageArt, 41, "戻る", nullptr},
      {kStageMemory, 22, "春", "春", true, [] { return Filter(kStageMemory) == 1; }},
      {kStageMemory, 21, "全部", "全部", true, [] { return Filter(kStageMemory) == 0; }},
      {kStageMemory, 28, "戻る", nullptr},
      // Save and load.
      {kStageSave, 34, "全削除", nullptr},
      {kStageSave, 35, "ロードへ", nullptr},
      {kStageSave, 36, "戻る", nullptr},
      {kStageSave, 37, "タイトルへ", nullptr},
      {kStageLoad, 10, "自動", nullptr},
      {kStageLoad, 34, "全削除", nullptr},
      {kStageLoad, 36, "戻る", nullptr},
      // The message window's bar.
      {kStagePlay, 6, "保存", nullptr},
      {kStagePlay, 7, "読込", nullptr},
      {kStagePlay, 8, "設定", nullptr},
      {kStagePlay, 9, "音量", nullptr},
      {kStagePlay, 0, "スキップ", nullptr},
      {kStagePlay, 1, "自動", nullptr},
      {kStagePlay, 2, "声", nullptr},
      {kStagePlay, 3, "履歴", nullptr},
      {kStagePlay, 10, "タイトル", nullptr},
      {kStagePlay, 4, "×", nullptr},
      // Music room and flow chart.
      {kStageMusic, 20, "停止", nullptr},
      {kStageMusic, 21, "繰り返し", nullptr},
      {kStageMusic, 19, "戻る", nullptr},
      {kStageFlow, 0, "＋", nullptr},
      {kStageFlow, 1, "－", nullptr},
      {kStageFlow, 2, "等倍", nullptr},
      {kStageFlow, 3, "リセット", nullptr},
      {kStageFlow, 4, "戻る", nullptr},
  };
  return controls;
}

class SampleScreens : public SamplePlay {
 protected:
  void SetUp() override {
    SamplePlay::SetUp();
    lists = sample::ReadLists(testing_support::SampleSourceDir());
    ASSERT_EQ(lists.error, "");
  }

  // A stop on a screen: its frame saved, its sheets and labels read.
  void Look(PlayHarness& h, const std::string& name, int frames = 40) {
    Settle(h, frames);
    if (const char* d = std::getenv("MORVELIN_PLAY_FRAMES")) h.SaveFrame(std::string(d) + "/screen-" + name + ".png");
    SCOPED_TRACE(name);
    ExpectShownCellsApart();
  }

  // The cell of the list whose look holds the rectangle, or null.
  const sample::Cell* CellAt(const sample::Picture& p, const sample::Rect& r) const {
    for (const sample::Cell& c : p.cells)
      for (const sample::Rect& look : c.Looks(p.height))
        if (look.x <= r.x && look.y <= r.y && look.x + look.w >= r.x + r.w && look.y + look.h >= r.y + r.h) return &c;
    return nullptr;
  }
  std::string LabelAt(const std::string& sheet, uint32_t x, uint32_t y, uint32_t w, uint32_t hgt) const {
    const sample::Picture* p = lists.FindPicture(sheet);
    if (!p) return "(no sheet " + sheet + ")";
    const sample::Cell* c =
        CellAt(*p, {static_cast<int>(x), static_cast<int>(y), static_cast<int>(w), static_cast<int>(hgt)});
    return c ? c->label : "(no cell)";
  }

  // Every visible layer cut from a sheet the widgets use shows a cell the
  // list draws, and two such layers showing different cells share texels
  // only where the list marks the place shared.
  void ExpectShownCellsApart() {
    std::map<uint64_t, std::string> sheets;
    for (int32_t i = 0; i < g_userInterface.GetCount(); ++i) {
      const MOUIPart& e = g_userInterface.GetEntry(i);
      if (e.inUse && e.texture && e.textureName[0]) sheets[e.texture.value] = e.textureName;
    }
    struct Shown {
      int id;
      const sample::Picture* sheet;
      sample::Rect rect;
      const sample::Cell* cell;
    };
    std::vector<Shown> shown;
    for (int id = 0; id < 10000; ++id) {
      const MOLayer* l = g_layerControl.GetLayer(id);
      if (!l->inUse || !l->visible || !l->texture || !sheets.count(l->texture.value)) continue;
      const sample::Picture* p = lists.FindPicture(sheets[l->texture.value]);
      if (!p || p->style != "sheet" || p->cells.empty()) continue;
      const sample::Rect r{static_cast<int>(l->sourceX), static_cast<int>(l->sourceY),
                           static_cast<int>(l->sourceWidth), static_cast<int>(l->sourceHeight)};
      const sample::Cell* c = CellAt(*p, r);
      EXPECT_NE(c, nullptr) << "layer " << id << " shows " << p->name << " (" << r.x << ", " << r.y << ") " << r.w
                            << "x" << r.h << ", which no cell draws";
      if (c) shown.push_back({id, p, r, c});
    }
    for (size_t i = 0; i < shown.size(); ++i)
      for (size_t j = i + 1; j < shown.size(); ++j) {
        const Shown& a = shown[i];
        const Shown& b = shown[j];
        if (a.sheet != b.sheet || a.cell == b.cell || !a.rect.Overlaps(b.rect)) continue;
        EXPECT_TRUE(a.cell->shared || b.cell->shared)
            << a.sheet->name << ": layers " << a.id << " and " << b.id << " show lines " << a.cell->line << " and "
            << b.cell->line << " at once, which share texels";
      }
  }

  // The controls of the screen (or of the box) as the table has them.
  void ExpectControls(PlayHarness& h, int32_t stage) {
    for (const Control& c : Controls()) {
      if (c.stage != stage) continue;
      SCOPED_TRACE("screen " + std::to_string(stage) + ", control " + std::to_string(c.id));
      const int32_t index = g_userInterface.FindEntry(c.id);
      ASSERT_GE(index, 0) << "no such control";
      const MOUIPart& e = g_userInterface.GetEntry(index);
      const std::string sheet = e.textureName;
      if (c.label) {
        EXPECT_EQ(LabelAt(sheet, static_cast<uint32_t>(e.cells[0][0]), static_cast<uint32_t>(e.cells[0][1]), e.width,
                          e.height),
                  c.label);
      }
      if (!c.strip && !c.decide) continue;
      const int x = static_cast<int>(e.x) + e.width / 2, y = static_cast<int>(e.y) + e.height / 2;
      Hover(h, x, y);
      if (c.decide) ClickOnce(h, x, y);
      if (c.holds) {
        EXPECT_TRUE(c.holds()) << "deciding it does what its label says";
      }
      if (!c.strip) continue;
      const MOLayer* strip = g_layerControl.GetLayer(2302);
      ASSERT_TRUE(strip->inUse && strip->visible) << "no strip shown";
      const std::string text =
          LabelAt(sheet, strip->sourceX, strip->sourceY, strip->sourceWidth, strip->sourceHeight);
      EXPECT_NE(text.find(c.strip), std::string::npos) << "the strip reads " << text;
    }
  }

  sample::Lists lists;
};

TEST_F(SampleScreens, EveryScreenAsAPlayerReadsIt) {
  PlayHarness h(16, 100000, false);
  Start(h);
  Hover(h, 221, 69);
  Look(h, "title-chapter");
  Hover(h, 221, 425);
  Look(h, "title", 10);
  ExpectControls(h, kStageTitle);

  // Settings, its shortcut sheet and defaults box.
  ASSERT_TRUE(ClickTo(h, 221, 425, 300, [] { return On(kStageConfig); }));
  Hover(h, 1000, 300);
  Look(h, "settings");
  ExpectControls(h, kStageConfig);
  Hover(h, 90, 86);
  Look(h, "settings-help", 4);
  Hover(h, 383 + 129, 706 + 19);
  ClickOnce(h, 383 + 129, 706 + 19);
  Look(h, "shortcuts");
  ClickOnce(h, 34 + 129, 706 + 19);
  Hover(h, 732 + 129, 24 + 19);
  ClickOnce(h, 732 + 129, 24 + 19);
  Look(h, "box-defaults");
  ExpectControls(h, kBox);
  ClickOnce(h, 528 + 140, 335 + 50);

  // Volumes, then back to the title the settings came from.
  h.PressKey(h.FrameNumber(), 'V');
  ASSERT_TRUE(RunTo(h, 120, [] { return On(kStageSound); }));
  Hover(h, 1000, 300);
  Look(h, "volume");
  ExpectControls(h, kStageSound);
  Hover(h, 560, 357);
  Look(h, "volume-help", 4);
  ClickOnce(h, 34 + 129, 706 + 19);
  ASSERT_TRUE(RunTo(h, 120, [] { return On(kStageTitle); }));
  Settle(h);

  // Gallery, scene list, load.
  ASSERT_TRUE(ClickTo(h, 221, 563, 300, [] { return On(kStageArt); }));
  Look(h, "gallery");
  ExpectControls(h, kStageArt);
  Look(h, "gallery-filtered", 4);
  ClickOnce(h, 34 + 129, 706 + 19);
  ASSERT_TRUE(RunTo(h, 120, [] { return On(kStageTitle); }));
  Settle(h);
  ASSERT_TRUE(ClickTo(h, 221, 632, 300, [] { return On(kStageMemory); }));
  Look(h, "replay");
  ExpectControls(h, kStageMemory);
  ClickOnce(h, 600, 400, 2);
  ASSERT_TRUE(RunTo(h, 120, [] { return On(kStageTitle); }));
  Settle(h);
  h.PressKey(h.FrameNumber(), 'L');
  ASSERT_TRUE(RunTo(h, 120, [] { return On(kStageLoad); }));
  Look(h, "load");
  ExpectControls(h, kStageLoad);
  ClickOnce(h, 600, 400, 2);
  ASSERT_TRUE(RunTo(h, 120, [] { return On(kStageTitle); }));
  Settle(h);

  // The game: text, backlog, save, the back-to-title box, a choice, the end.
  ASSERT_TRUE(ClickTo(h, 221, 69, 300, [] { return On(kStagePlay); }));
  Settle(h, 200);
  ClickOnce(h, 500, 300);
  Look(h, "play", 120);
  ExpectControls(h, kStagePlay);
  h.Wheel(h.FrameNumber(), 120);
  Look(h, "backlog", 20);
  ClickOnce(h, 600, 400, 2);
  Settle(h, 20);
  ClickOnce(h, 372 + 32, 559 + 15);
  ASSERT_TRUE(RunTo(h, 120, [] { return On(kStageSave); }));
  Look(h, "save");
  ExpectControls(h, kStageSave);
  ClickOnce(h, 600, 400, 2);
  ASSERT_TRUE(RunTo(h, 120, [] { return On(kStagePlay); }));
  Settle(h, 20);
  ClickOnce(h, 908 + 32, 559 + 15);
  Look(h, "box-title", 10);
  ClickOnce(h, 528 + 140, 335 + 50);
  Settle(h, 10);
  ASSERT_TRUE(ClickTo(h, 500, 300, 3000, [] { return g_sysSelect.GetShownCount() > 0; }, 15));
  Look(h, "choice", 30);
  ASSERT_TRUE(ClickTo(h, 500, 300, 3000, [] { return On(kStageEnding); }, 15));
  Look(h, "ending", 60);
  // The first credit page comes after ten seconds.
  Look(h, "ending-credits", 660);
  ASSERT_TRUE(ClickTo(h, 500, 300, 300, [] { return On(kStageTitle); }));
  Settle(h);

  // The music room and the flow chart, which no screen opens: asked for from
  // the title as a caller would. The chart shows the points the chapter passed.
  g_sysMain.ChangeStage(kStageMusic, kStageTitle, false);
  ASSERT_TRUE(RunTo(h, 120, [] { return On(kStageMusic); }));
  Look(h, "music");
  ExpectControls(h, kStageMusic);
  Hover(h, 34 + 129, 706 + 19);
  ClickOnce(h, 34 + 129, 706 + 19);
  ASSERT_TRUE(RunTo(h, 120, [] { return On(kStageTitle); }));
  Settle(h);
  g_sysMain.ChangeStage(kStageFlow, kStageTitle, false);
  ASSERT_TRUE(RunTo(h, 120, [] { return On(kStageFlow); }));
  Look(h, "flow");
  ExpectControls(h, kStageFlow);
  // The chart reads a click only where the cursor already is. The jump
  // box's question is cut from the place of its yes and no buttons (the
  // list's one shared place between cells shown at once).
  Hover(h, 204, 304);
  Look(h, "flow-point", 4);
  ClickOnce(h, 204, 304);
  Look(h, "box-flow-jump", 4);
  Hover(h, 528 + 140, 335 + 50);
  ClickOnce(h, 528 + 140, 335 + 50);
  Hover(h, 812 + 87, 654 + 15);
  ClickOnce(h, 812 + 87, 654 + 15);
  Look(h, "box-flow-reset");
  Hover(h, 528 + 140, 335 + 50);
  ClickOnce(h, 528 + 140, 335 + 50);
  Hover(h, 812 + 87, 697 + 15);
  ClickOnce(h, 812 + 87, 697 + 15);
  ASSERT_TRUE(RunTo(h, 120, [] { return On(kStageTitle); }));
  Quit(h);
  for (const std::string& b : boxes) ADD_FAILURE() << b;
}

}  // namespace
