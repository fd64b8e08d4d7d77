/*
 * Shows the current message with its window and buttons, and keeps past messages in a backlog that
 * can be seen as a scrolling list or one entry at a time. ShowMessage stores copies of its strings
 * at the front of the backlog, then builds the display text that Redraw can draw again. Drawing
 * goes through Parse, which refills the shared codes_ and glyphs_, so each parsed text must be
 * drawn or measured before the next Parse. For the list, CreateBacklogButtons has to run before
 * DrawBacklogPage, since it sets the entry count and the scroll bar; CloseBacklog undoes the
 * scroll hook and releases the text.
 */
#include "scenario/MOSysMessage.h"

#include <cstdlib>
#include <cstring>

#include "app/MOInputControl.h"
#include "app/MOSysConfig.h"
#include "app/MOUserInterface.h"
#include "graphics/MO2DLayerControl.h"
#include "graphics/MOGraSystem.h"
#include "graphics/MOGraphicsHost.h"
#include "graphics/MOLayerGroup.h"
#include "graphics/MOTextureControl.h"
#include "platform/MessageBox.h"
#include "platform/SjisText.h"
#include "scenario/MOInstalledFonts.h"
#include "scenario/MOSysSelect.h"

namespace {

// "　" (81 40), the full-width space before a speaker.
constexpr char kWideSpace[] = "\x81\x40";
// "選択："
constexpr char kChoicePrefix[] = "\x91\x49\x91\xf0\x81\x46";
// "メモリ確保に失敗しました"
constexpr char kAllocFailed[] =
    "\x83\x81\x83\x82\x83\x8a\x8a\x6d\x95\xdb\x82\xc9\x8e\xb8\x94\x73\x82\xb5\x82\xdc\x82\xb5\x82\xbd";

constexpr int32_t kModeSkip = 13;
constexpr int32_t kModeAuto = 16;
constexpr int32_t kSubStatePage = 16;
constexpr int32_t kNameIndent = 28;
constexpr int32_t kLineStep = 46;

// The list view gives each shown entry its own slot from 70 to 94, so at most 25 entries are on a
// page. The page view uses slot 70 too.
constexpr int32_t kBacklogTextSlot = 70;
constexpr int32_t kBacklogTextSlotLast = 94;
constexpr int32_t kChoiceSlot = 112;

// Strings from this allocator are released with std::free, so a replacement must hand out memory
// that std::free accepts.
void* (*g_allocate)(size_t) = std::malloc;

bool Empty(const char* s) { return !s || !*s; }

// Cuts s to at most max bytes without splitting a double-byte character.
void CutAtCharacter(std::string& s, size_t max) {
  if (s.size() > max) s.resize(plat::SjisPrefixLength(s.data(), s.size(), max));
}

// Only what differs between buttons is kept here; the y of 559 and height of 30 are given in
// CreateWindowButtons.
struct WindowButton {
  int32_t id;
  float x;
  int32_t width;
  float cellX, cellY;
};

constexpr WindowButton kWindowButtons[] = {
    {6, 372, 64, 2, 2},    {7, 439, 64, 68, 2},   {8, 506, 64, 134, 2},  {9, 573, 64, 200, 2},
    {0, 640, 64, 266, 2},  {1, 707, 64, 332, 2},  {2, 774, 64, 398, 2},  {3, 841, 64, 2, 66},
    {10, 908, 64, 68, 66}, {4, 975, 32, 134, 66},
};

MOSystemData* SystemData() { return MOGraphicsHost::Get().GetSystemData(); }

uint8_t WindowOpacity() {
  const MOSystemData* data = SystemData();
  // With no system data the window is fully opaque.
  return data ? data->windowOpacity : 255;
}

bool QuickText() {
  const MOSystemData* data = SystemData();
  return data && data->textSpeed == 1;
}

}  // namespace

MOSysMessage::MOSysMessage() {}

MOSysMessage::~MOSysMessage() { ClearBacklog(); }

void MOSysMessage::SetAllocatorForTests(void* (*allocate)(size_t)) {
  g_allocate = allocate ? allocate : std::malloc;
}

// Null text gives null whatever the prefix, while empty text still gives an allocated string. The
// caller owns the result.
char* MOSysMessage::Copy(const char* prefix, const char* text) {
  if (!text) return nullptr;
  const size_t a = std::strlen(prefix), b = std::strlen(text);
  char* out = static_cast<char*>(g_allocate(a + b + 1));
  if (!out) {
    plat::ShowMessageBox(kAllocFailed, WindowTitle(), plat::kBoxOk | plat::kBoxIconWarning);
    // Ends the process at once, without running destructors, so callers need not handle a failed
    // allocation.
    std::_Exit(1);
  }
  std::memcpy(out, prefix, a);
  // Copies b + 1 bytes to bring the terminator along.
  std::memcpy(out + a, text, b + 1);
  return out;
}

void MOSysMessage::FreeEntry(MOBacklogEntry& entry) {
  std::free(entry.voice);
  std::free(entry.name);
  std::free(entry.text);
  // Clearing the pointers makes a second FreeEntry on the same entry harmless.
  entry = MOBacklogEntry{};
}

// Takes ownership of the three strings, any of which may be null. The newest entry is at index 0.
void MOSysMessage::PushEntry(char* voice, char* name, char* text) {
  // The oldest entry must be freed first, as the shift below overwrites its pointers.
  FreeEntry(backlog_[kBacklogSize - 1]);
  // Runs from the end so that each entry is moved before it is overwritten. Index 0 is then
  // replaced without freeing, because its strings now belong to index 1.
  for (int i = kBacklogSize - 1; i > 0; --i) backlog_[i] = backlog_[i - 1];
  backlog_[0] = MOBacklogEntry{voice, name, text};
}

void MOSysMessage::Init() {
  ClearBacklog();
  for (MOLayer& l : layers_) {
    l = MOLayer{};
    l.id = -1;
  }
  reservedValue_ = 100;
  // The fonts are gathered before the configuration is given the list.
  g_installedFonts.Gather();
  g_sysConfig.SetFontNames(&g_installedFonts);
}

void MOSysMessage::ClearBacklog() {
  for (MOBacklogEntry& e : backlog_) FreeEntry(e);
}

int32_t MOSysMessage::GetBacklogCount() const {
  int32_t n = 0;
  while (n < kBacklogSize) {
    const MOBacklogEntry& e = backlog_[n];
    // Counting stops at the first entry whose three strings are all null or empty.
    if (Empty(e.voice) && Empty(e.name) && Empty(e.text)) break;
    ++n;
  }
  return n;
}

const char* MOSysMessage::ConfiguredFace() {
  const MOSystemData* data = SystemData();
  if (!data) return nullptr;
  std::memcpy(face_, data->fontFace, sizeof face_);
  // The stored name may fill the whole field, so the last byte is forced to be a terminator. The
  // returned pointer is to a shared buffer that the next call rewrites.
  face_[sizeof face_ - 1] = '\0';
  return face_;
}

void MOSysMessage::Parse(const std::string& text, int32_t rubyAdvance) {
  std::string cut = text;
  // One byte is left for the terminator, and the cut falls between characters.
  CutAtCharacter(cut, kMessageBytes - 1);
  g_fontControl.ParseText(cut.c_str(), codes_, glyphs_, rubyAdvance);
}

void MOSysMessage::DrawCurrentMessage(int32_t drawMode, bool cursor) {
  MOTextStyle style;
  // A message without a speaker is indented by 28; ShowBacklogEntry does the same.
  const float x = currentHasName_ ? textX_ : textX_ + kNameIndent;
  g_fontControl.MakeTextStyle(&style, 0xFFFFFFFF, 0xFF000000, 1, x, textY_, 500, 100, 0, 16, 32, 32, drawMode);
  Parse(currentMessage_, 32);
  g_fontControl.DrawText(&style, codes_, 0, glyphs_, infos_, wrapWidth_, 3500, 16, 32, ConfiguredFace(),
                         cursor ? 1 : 0, 0, 0, 0, 0, 0);
}

void MOSysMessage::ShowMessage(const char* voice, const char* name, const char* text, int32_t unused) {
  const bool hasName = !Empty(name);
  char* v = Copy("", voice);
  // The stored name includes the wide space, so a key passed to RecordChoice must include it to
  // match an entry made here.
  char* n = hasName ? Copy(kWideSpace, name) : nullptr;
  char* t = Copy("", text);
  PushEntry(v, n, t);

  const int32_t mode = StageMode();
  // Skip mode or text speed 1 draws the text at once; otherwise it fades in.
  const int32_t drawMode = mode == kModeSkip || QuickText() ? 0 : MOTextStyle::kDrawFadeIn;
  // A speaker N with text T becomes a wide space followed by N@mT; without a speaker it is a wide
  // space followed by @nT.
  std::string display = kWideSpace;
  if (hasName) {
    display += name;
    display += "@m";
  } else {
    display += "@n";
  }
  if (text) display += text;
  CutAtCharacter(display, kMessageBytes - 1);
  currentMessage_ = std::move(display);
  currentHasName_ = hasName;
  // The cursor is left out in skip and auto mode.
  DrawCurrentMessage(drawMode, mode != kModeAuto && mode != kModeSkip);
}

// Stores an entry without drawing anything. Unlike ShowMessage, it keeps the name without a wide
// space in front.
void MOSysMessage::AddBacklogEntry(const char* voice, const char* name, const char* text, int32_t unused) {
  char* v = Copy("", voice);
  char* n = Copy("", name);
  char* t = Copy("", text);
  PushEntry(v, n, t);
}

// Finds the newest entry whose name equals the key and turns it into a record of the choice: the
// name becomes empty, the text becomes the prefix and the chosen caption, and the voice stays.
// Without a match nothing changes.
void MOSysMessage::RecordChoice(int32_t unused, const char* key, const char* chosen) {
  if (!key) return;
  for (MOBacklogEntry& e : backlog_) {
    if (!e.name || std::strcmp(e.name, key) != 0) continue;
    // Both copies are made before the old strings are freed, so chosen may point into the entry
    // being replaced.
    char* name = Copy("", "");
    char* text = Copy(kChoicePrefix, chosen ? chosen : "");
    std::free(e.name);
    std::free(e.text);
    e.name = name;
    e.text = text;
    return;
  }
}

void MOSysMessage::Redraw() {
  if (g_sysSelect.GetShownCount() >= 1) {
    CreateWindowButtons();
    return;
  }
  // The old text in slots 0 and 1 is released first, or the message would be drawn on top of it.
  g_fontControl.ReleaseTextSlot(0);
  g_fontControl.ReleaseTextSlot(1);
  DrawCurrentMessage(0, true);
  CreateWindowButtons();
}

void MOSysMessage::CreateWindowLayer() {
  // A window made again gives the picture of the old one back.
  if (const MOLayer* old = g_layerControl.GetLayer(kWindowLayer);
      old->inUse && old->group == kWindowGroup && old->texture)
    g_textureControl.Release(old->texture);
  MOLayer l;
  l.id = kWindowLayer;
  l.group = kWindowGroup;
  l.inUse = 1;
  l.visible = 1;
  l.flags = 0;
  l.x = 0;
  l.y = 547;
  l.width = 1024;
  l.height = 211;
  l.texture = g_textureControl.Load(g_graSystem.GetDevice(), "spMessageWindow", 0, 1);
  l.sourceX = 0;
  l.sourceY = 2;
  l.sourceWidth = 1024;
  l.sourceHeight = 211;
  l.alpha = 0;
  l.targetAlpha = 1.0f;
  l.color[0] = l.color[1] = l.color[2] = 255;
  l.color[3] = WindowOpacity();
  g_layerControl.SetLayer(&l);
}

void MOSysMessage::ShowWindow(bool show) {
  MOLayer* l = g_layerControl.GetLayer(kWindowLayer);
  l->visible = show ? 1 : 0;
  // The opacity is read again on each call, so a changed setting takes effect when the window is
  // next shown or hidden.
  l->color[3] = WindowOpacity();
  g_layerControl.SetLayer(l);
  if (show) CreateWindowButtons();
}

bool MOSysMessage::IsWindowVisible() { return g_layerControl.GetLayer(kWindowLayer)->visible != 0; }

void MOSysMessage::CreateWindowButtons() {
  if (StageSubState() == kSubStatePage) return;
  // The old hit areas and controls go first, as this method also runs when the buttons already
  // exist.
  g_inputControl.DisableAllHitRects();
  g_userInterface.RemoveAll();
  const bool replay = ReplayScene() > 0;
  for (const WindowButton& b : kWindowButtons) {
    // In a scene replay buttons 6 and 7 are left out; the others keep their places, so a gap
    // remains at the left.
    if (replay && (b.id == 6 || b.id == 7)) continue;
    g_userInterface.AddButton(b.id, b.x, 559, b.width, 30, b.cellX, b.cellY, "spMessageWindowButton", -1, -1, -1,
                              nullptr, 0, 1.0, 0);
  }
  g_userInterface.Update(-1);
  // Comes last because RemoveAll above clears the interface.
  g_sysSelect.ShowChoices();
}

// --- List view ---

void MOSysMessage::CreateBacklogLayer() {
  MOLayer l;
  l.id = kBacklogLayer;
  l.group = kBacklogGroup;
  l.inUse = 1;
  l.visible = 1;
  l.alpha = 1.0f;
  l.x = 0;
  l.y = 0;
  l.width = 1024;
  l.height = 768;
  l.texture = g_textureControl.Load(g_graSystem.GetDevice(), "spBackLog", 0, 1);
  l.sourceWidth = 1024;
  l.sourceHeight = 768;
  l.color[0] = l.color[1] = l.color[2] = l.color[3] = 255;
  g_layerControl.SetLayer(&l);
}

std::string MOSysMessage::BacklogText(const MOBacklogEntry& e) {
  std::string out;
  if (!Empty(e.name)) {
    out = e.name;
    out += "@m";
  }
  if (e.text) out += e.text;
  CutAtCharacter(out, kMessageBytes - 1);
  return out;
}

void MOSysMessage::BacklogStyle(MOTextStyle* style, float x, float y) {
  g_fontControl.MakeTextStyle(style, 0xFFFFFFFF, 0xFF000000, 1, x, y, 860, 100, 0, 16, 30, 30, 0);
}

// The line count is taken from lastTextLines_ after measuring, not from a return value. It uses
// the same width and text size as the drawing in DrawBacklogPage, so that both break lines alike.
int32_t MOSysMessage::MeasureEntry(int32_t entry) {
  MOTextStyle style;
  BacklogStyle(&style, 200, 580);
  Parse(BacklogText(backlog_[entry]), 30);
  g_fontControl.MeasureText(&style, codes_, kBacklogTextSlot, glyphs_, infos_, 860, 3500, 15, 30, nullptr, 0, 0, 0,
                            nullptr);
  // Only counted: its ruby entries are spent (no ruby layers exist while measuring).
  g_fontControl.ReleaseTextSlot(1);
  return lastTextLines_;
}

void MOSysMessage::CreateBacklogButtons() {
  // The count is kept for DrawBacklogPage, which does not count again.
  entryCount_ = GetBacklogCount();
  measuring_ = 1;
  measuredLines_ = 0;
  int32_t total = 0;
  for (int32_t i = 0; i < entryCount_; ++i) {
    MOTextStyle style;
    BacklogStyle(&style, 200, 580);
    Parse(BacklogText(backlog_[i]), 0);
    // Reset for each entry, so that the previous entry's count cannot be added twice.
    lastTextLines_ = 0;
    g_fontControl.DrawText(&style, codes_, kBacklogTextSlot, glyphs_, infos_, 860, 3500, 15, 30, nullptr, 0, 0, 0,
                           0, 0, 0);
    total += lastTextLines_;
    // Only counted: its ruby entries are spent.
    g_fontControl.ReleaseTextSlot(1);
  }
  measuring_ = 0;

  // One position per line that the page cannot hold, plus the starting one: if a page held 10
  // lines, 25 lines would give 16 positions. The number is capped at 100.
  scrollPositions_ = total > linesPerPage_ ? total - linesPerPage_ + 1 : 1;
  if (scrollPositions_ > 100) scrollPositions_ = 100;
  g_userInterface.AddScrollBar(kBacklogScrollBar, 956, 30, 40, 707, 2, 2, scrollPositions_, "spBackLogButton", 661,
                               24.0f);
  g_userInterface.SetValue(kBacklogScrollBar, 0);
  g_userInterface.AddButton(kBacklogScrollUp, 963, 35, 26, 14, 2, 713, "spBackLogButton", -1, -1, -1, nullptr, 0,
                            1.0, 0);
  g_userInterface.AddButton(kBacklogScrollDown, 963, 721, 26, 14, 30, 713, "spBackLogButton", -1, -1, -1, nullptr,
                            0, 1.0, 0);
  g_userInterface.AddButton(kBacklogClose, 34, 706, 258, 38, 2, 772, "spBackLogButton", -1, -1, -1, nullptr, 0, 1.0,
                            0);
  // The hook captures this object, so the object must live until CloseBacklog clears the hook.
  g_userInterface.SetScrollHook([this] { DrawBacklogPage(); });
}

// Lays the page out from the bottom up, newest entry lowest. The scroll value is the number of
// lines, counted from the newest, that lie below the page.
void MOSysMessage::DrawBacklogPage() {
  const int32_t v = g_userInterface.GetValue(kBacklogScrollBar);
  for (int32_t slot = kBacklogTextSlot; slot <= kBacklogTextSlotLast; ++slot) g_fontControl.ReleaseTextSlot(slot);
  g_fontControl.ReleaseTextSlot(1);
  // Voice buttons use their entry number as id, so this removes those of the page drawn before.
  for (int32_t id = 0; id < 120; ++id) g_userInterface.Remove(id);

  measuring_ = 1;
  measuredLines_ = 0;
  firstEntry_ = v;

  // Skip the entries scrolled away below the page.
  int32_t entry = 0;
  bool measured = false;
  // Measures from the newest entry until v lines are covered. With v = 5 and entries of 3 and 4
  // lines it stops at 7, having gone one entry too far.
  while (measuredLines_ < v && entry < entryCount_) {
    MeasureEntry(entry);
    measured = true;
    ++entry;
  }
  // Lines of the straddling entry that lie below the page.
  int32_t partial = 0;
  if (measured) {
    // Steps back to the entry that crosses the page bottom. In the example that is entry 1, with d
    // = 2 and partial = 4 - 2 = 2 of its lines below the page.
    --entry;
    const int32_t d = measuredLines_ - v;
    if (d >= 0) partial = lastTextLines_ > d ? lastTextLines_ - d : d;
  }

  firstEntry_ = entry;
  measuredLines_ = 0;
  int32_t shown = 0;
  int32_t linesAbove = 0;
  // Room for one text slot per shown entry.
  constexpr int32_t kMaxShown = kBacklogTextSlotLast - kBacklogTextSlot + 1;
  // The hidden lines of the first entry are added to the limit, because they are measured but take
  // no room on the page.
  while (measuredLines_ < linesPerPage_ + partial && entry < entryCount_ && shown < kMaxShown) {
    const int32_t lines = MeasureEntry(entry);
    pageLineCounts_[shown] = lines;
    const MOBacklogEntry& e = backlog_[entry];
    if (!Empty(e.voice)) {
      // Puts the button 23 px below the top of the entry's text. With partial 2 and 4 lines in the
      // first entry, y is 777 + 92 - 230 = 639, and its text starts at 616.
      const int32_t y = 777 + kLineStep * partial - kLineStep * linesAbove - kLineStep * (lines + 1);
      // An entry whose button would fall outside the page gets none, though its text may still be
      // partly visible.
      if (y >= 70 && y < 673)
        g_userInterface.AddButton(entry, 30, static_cast<float>(y), 26, 26, 2, 891, "spBackLogButton", -1, -1, entry,
                                  e.voice, 0, 1.0, 0);
    }
    linesAbove += lines;
    ++entry;
    ++shown;
  }
  measuring_ = 0;
  // One past the last entry shown.
  endEntry_ = firstEntry_ + shown;

  // Starting lower by the hidden lines makes the last visible line end at 708. In the example y
  // goes from 800 to 616, and the two visible lines take 616 to 708.
  int32_t y = 708 + kLineStep * partial;
  for (int32_t r = 0; r < shown; ++r) {
    y -= kLineStep * pageLineCounts_[r];
    int32_t stopLine = 0;
    if (r == 0) {
      // The newest entry stops at its last line above the page bottom; none left: not drawn.
      stopLine = pageLineCounts_[0] - partial;
      if (stopLine <= 0) continue;
    }
    MOTextStyle style;
    BacklogStyle(&style, 60, static_cast<float>(y));
    Parse(BacklogText(backlog_[firstEntry_ + r]), 30);
    // Only the topmost entry passes 70, the same upper bound the voice buttons keep to.
    g_fontControl.DrawText(&style, codes_, kBacklogTextSlot + r, glyphs_, infos_, 860, 3500, 15, 30, nullptr, 0,
                           stopLine, r == shown - 1 ? 70 : 0, 0, 0, 0);
  }
}

void MOSysMessage::CloseBacklog() {
  for (int32_t slot = kBacklogTextSlot; slot <= kBacklogTextSlotLast; ++slot) g_fontControl.ReleaseTextSlot(slot);
  g_fontControl.ReleaseTextSlot(1);
  ReleaseThumbnail();
  g_layerControl.FreeGroup(kBacklogGroup);
  g_userInterface.SetScrollHook(nullptr);
}

void MOSysMessage::PlayBacklogVoice(int32_t entry) {
  // The number comes from outside, so it is checked before the array is read.
  if (entry < 0 || entry >= kBacklogSize) return;
  if (!Empty(backlog_[entry].voice)) PlayVoice(backlog_[entry].voice);
}

// --- Page view ---

bool MOSysMessage::ShowBacklogEntry(int32_t entry, float x, float y) {
  if (entry < 0 || entry >= kBacklogSize) return false;
  const MOBacklogEntry& e = backlog_[entry];
  std::string text;
  if (!Empty(e.name)) {
    text = BacklogText(e);
  } else if (!Empty(e.text)) {
    // The @n takes the place of the name and @m, as in ShowMessage.
    text = " @n";
    text += e.text;
    x += kNameIndent;
  } else {
    // An entry with neither name nor text is refused before anything is released, so the text
    // already shown stays and its voice is not played.
    return false;
  }
  g_fontControl.ReleaseTextSlot(kBacklogTextSlot);
  g_fontControl.ReleaseTextSlot(1);
  MOTextStyle style;
  g_fontControl.MakeTextStyle(&style, 0xFFCC8888, 0xFF000000, 1, x, y, 512, 40, 0, 16, 32, 32, 0);
  Parse(text, 32);
  g_fontControl.DrawText(&style, codes_, kBacklogTextSlot, glyphs_, infos_, 800, 3500, 16, 32, nullptr, 0, 0, 0, 0, 0,
                         0);
  if (!Empty(e.voice)) PlayVoice(e.voice);
  return true;
}

// --- Choices and fonts ---

void MOSysMessage::DrawChoiceCaption(int32_t seen, const char* text, float x, float y) {
  if (Empty(text)) return;
  MOTextStyle style;
  // A negative seen draws the caption in white, any other value in the second colour.
  g_fontControl.MakeTextStyle(&style, seen < 0 ? 0xFFFFFFFF : 0xFFFF1371, 0xFF000000, 1, x, y, 512, 40, 0, 3, 32, 32,
                              0);
  Parse(text, 0);
  // The slot is not released here, so this method does not clear captions drawn in it earlier.
  g_fontControl.DrawText(&style, codes_, kChoiceSlot, glyphs_, infos_, 800, 3500, 16, 32, nullptr, 0, 0, 0, 0, 0, 0);
}

// Init gathers the names that this and GetFontCount report.
const GString* MOSysMessage::GetFontNames() { return g_installedFonts.GetNames(); }

int32_t MOSysMessage::GetFontCount() { return g_installedFonts.GetCount(); }
