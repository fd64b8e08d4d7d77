// The in-game message window: the window picture with its bar of buttons,
// the current message drawn into text slot 0, the backlog of the last 100
// messages with its two views (a scrolling list with voice-replay buttons,
// or one entry at a time in the message position), and the line counting the
// text renderer does for the list. It also gathers the installed font names.
//
// One global instance; user-interface thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "framework/GString.h"
#include "graphics/MOFontControl.h"
#include "graphics/MOGlyphInfo.h"
#include "graphics/MOLayer.h"
#include "graphics/MOSystemData.h"
#include "graphics/MOTextCode.h"
#include "graphics/MOTextStyle.h"

// One backlog entry; every string is owned and may be null.
struct MOBacklogEntry {
  char* voice = nullptr;  // the voice played with the message
  char* name = nullptr;   // "　" + speaker; empty after a recorded choice; "選択" for a choice list
  char* text = nullptr;   // the message text, the choice list, or "選択：" + the chosen text
};

class MOSysMessage {
 public:
  static constexpr int kBacklogSize = 100;
  static constexpr int kLayerRecords = 36;
  static constexpr int kPageLineRoom = 30;
  // Bytes of the current message, the NUL included: the renderer's limit.
  static constexpr int kMessageBytes = 1000;
  static constexpr int32_t kWindowLayer = 2310;
  static constexpr int32_t kWindowGroup = 104;
  static constexpr int32_t kBacklogLayer = 2301;
  static constexpr int32_t kBacklogGroup = 111;
  static constexpr int32_t kBacklogScrollBar = 153;
  static constexpr int32_t kBacklogScrollUp = 151;
  static constexpr int32_t kBacklogScrollDown = 152;
  static constexpr int32_t kBacklogClose = 154;

  MOSysMessage();
  virtual ~MOSysMessage();
  MOSysMessage(const MOSysMessage&) = delete;
  MOSysMessage& operator=(const MOSysMessage&) = delete;

  // Start-up: frees the backlog, clears the layer records, gathers the
  // installed font names and hands them to the system data's font check.
  void Init();

  // Records the message in the backlog and draws it into text slot 0.
  // voice and name may be null; an empty name counts as none. The display
  // string is cut to the renderer's limit on a character boundary; the
  // backlog keeps the whole text.
  void ShowMessage(const char* voice, const char* name, const char* text, int32_t unused);
  // Records an entry without drawing (the name without the leading "　").
  void AddBacklogEntry(const char* voice, const char* name, const char* text, int32_t unused);
  // The newest entry whose name equals key gets an empty name and the text
  // "選択：" + chosen.
  void RecordChoice(int32_t unused, const char* key, const char* chosen);
  void ClearBacklog();
  // Entries before the first one whose voice, name and text are all empty.
  int32_t GetBacklogCount() const;

  // Draws the current message again with the cursor (unless choices are
  // shown) and rebuilds the window bar.
  void Redraw();

  void CreateWindowLayer();
  void ShowWindow(bool show);
  bool IsWindowVisible();
  void CreateWindowButtons();

  // List view.
  void CreateBacklogLayer();
  void CreateBacklogButtons();
  void DrawBacklogPage();
  void CloseBacklog();
  void PlayBacklogVoice(int32_t entry);

  // Page view: the entry at (x, y) with its voice; false when it has neither
  // name nor text (or is out of range).
  bool ShowBacklogEntry(int32_t entry, float x, float y);

  // The text renderer's line counting.
  bool IsMeasuringText() const { return measuring_ != 0; }
  void AddMeasuredLines(int32_t lines) { measuredLines_ += lines; }
  void SetLastTextLines(int32_t lines) { lastTextLines_ = lines; }

  // One choice caption into text slot 112.
  void DrawChoiceCaption(int32_t seen, const char* text, float x, float y);

  // The installed font list (MOInstalledFonts).
  static const GString* GetFontNames();
  static int32_t GetFontCount();

  // The integer the interpreter sets; nothing reads it.
  void SetReservedValue(int32_t value) { reservedValue_ = value; }

  // Read-only views.
  const MOBacklogEntry& GetEntry(int32_t index) const { return backlog_[index]; }
  const std::string& GetCurrentMessage() const { return currentMessage_; }
  bool CurrentMessageHasName() const { return currentHasName_; }
  int32_t GetFirstEntry() const { return firstEntry_; }
  int32_t GetEndEntry() const { return endEntry_; }
  int32_t GetEntryCount() const { return entryCount_; }
  int32_t GetScrollPositions() const { return scrollPositions_; }
  int32_t GetPageLineCount(int32_t r) const { return pageLineCounts_[r]; }
  int32_t GetLastTextLines() const { return lastTextLines_; }
  int32_t GetMeasuredLines() const { return measuredLines_; }

  // Tests: routes the string allocations (null: the C allocator).
  static void SetAllocatorForTests(void* (*allocate)(size_t));

 private:
  // What the window asks of the application core (MOSysMessageStage.cpp):
  // the current screen's mode and sub-state (-1 without a screen), the
  // running game's replay scene, the window title, voices and the thumbnail.
  static int32_t StageMode();
  static int32_t StageSubState();
  static int32_t ReplayScene();
  static const char* WindowTitle();
  static void PlayVoice(const char* voice);
  static void ReleaseThumbnail();

  // An owned copy of prefix + text (null text: null); on a failed allocation
  // the process ends after a box.
  static char* Copy(const char* prefix, const char* text);
  static void FreeEntry(MOBacklogEntry& entry);
  // Drops entry 99 and moves the others one place down.
  void PushEntry(char* voice, char* name, char* text);
  // name + "@m" + text, or the text alone; cut to fit the renderer.
  static std::string BacklogText(const MOBacklogEntry& entry);
  void BacklogStyle(MOTextStyle* style, float x, float y);
  // Parses text (cut to fit) into the window's buffers.
  void Parse(const std::string& text, int32_t rubyAdvance);
  // Draws the current message into slot 0 with the given draw mode.
  void DrawCurrentMessage(int32_t drawMode, bool cursor);
  // Lines of an entry's backlog text, measured into slot 70.
  int32_t MeasureEntry(int32_t entry);
  const char* ConfiguredFace();

  MOLayer layers_[kLayerRecords];
  int32_t reservedValue_ = 0;
  MOBacklogEntry backlog_[kBacklogSize];
  int32_t firstEntry_ = 0;
  int32_t endEntry_ = 0;
  int32_t entryCount_ = 0;
  uint8_t measuring_ = 0;
  int32_t pageLineCounts_[kPageLineRoom] = {};
  int32_t lastTextLines_ = 0;
  float textX_ = 80.0f;
  float textY_ = 590.0f;
  int32_t wrapWidth_ = 800;
  int32_t measuredLines_ = 0;
  int32_t linesPerPage_ = 13;
  int32_t scrollPositions_ = 0;
  // The last display string shown, and whether it had a speaker.
  std::string currentMessage_;
  bool currentHasName_ = false;
  // The renderer's input and work buffers.
  uint16_t codes_[kMaxTextCodes] = {};
  char glyphs_[MOFontControl::kMaxGlyphBytes] = {};
  MOGlyphInfo infos_[MOGlyphInfo::kMaxGlyphs];
  char face_[sizeof(MOSystemData::fontFace)] = {};
};

extern MOSysMessage g_sysMessage;
