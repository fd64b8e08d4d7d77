// The authors' debug windows: the flag window (story flags page by page, the
// last changed flags marked on white, a value set by hand, the music and
// looped-sound status lines) and the scenario window (the source lines
// around the running instruction). Both are modeless dialogs of the platform
// layer; every operation does nothing while the flag window has no dialog,
// so the interpreter, the save restore and the screens call it in any mode.
#pragma once

#include <cstdint>

#include "platform/Dialog.h"
#include "platform/MessageQueue.h"

// Dialog units to pixels: a horizontal unit is 6/4 px, a vertical one 12/8
// px, rounded to the nearest pixel.
constexpr int MODialogUnitsToPixelsX(int u) { return (u * 6 + 2) / 4; }
constexpr int MODialogUnitsToPixelsY(int u) { return (u * 12 + 4) / 8; }

class MOSysFlagWindow {
 public:
  static constexpr int kStatusLineCount = 13;   // music, then looped-sound channels 1 to 12
  static constexpr int kScenarioLineCount = 26;
  static constexpr int kScenarioFirstLineId = 1211;
  static constexpr int kFlagsPerPage = 50;
  static constexpr int kLastPage = 10;
  static constexpr uint8_t kGlobalKind = 0x40;

  // Control ids of the flag window.
  enum : int {
    kIdLocalNameFirst = 1001,   // name i: 1001 + 2i, value i: 1002 + 2i
    kIdLocalPrev = 1101, kIdLocalNext = 1102,
    kIdGlobalNameFirst = 1103,  // name i: 1103 + 2i, value i: 1104 + 2i
    kIdGlobalPrev = 1203, kIdGlobalNext = 1204,
    kIdToggleGlobal = 1205,
    kIdLocalEditName = 1206, kIdLocalEdit = 1207, kIdGlobalEditName = 1208, kIdGlobalEdit = 1209,
    kIdLocalSet = 1210, kIdGlobalSet = 1211,
    kIdStatusFirst = 1213,      // 1213 music, 1214 to 1225 looped-sound channels
    kIdShrink = 1237,           // scenario window
  };

  // Client-pixel layout: five columns of ten flags per block; a value cell
  // of column i spans x 41 + 75i to 75 + 75i, rows 18 px apart from y 5
  // (local) or 201 (global), right and bottom edges exclusive.
  static constexpr int kColumnLeft = 41, kColumnPitch = 75, kColumnWidth = 34, kRowHeight = 18;
  static constexpr int kLocalTop = 4, kLocalRowTop = 5, kLocalBottom = 185;
  static constexpr int kGlobalTop = 201, kGlobalBottom = 381;
  // Dialog units of the two dialogs and their pixel size.
  static constexpr int kFlagUnitsWide = 466, kFlagUnitsHigh = 263;
  static constexpr int kSceUnitsWide = 487, kSceUnitsHigh = 326;
  static constexpr int kFlagWidth = MODialogUnitsToPixelsX(kFlagUnitsWide);    // 699
  static constexpr int kFlagHeight = MODialogUnitsToPixelsY(kFlagUnitsHigh);   // 395, the tall form
  static constexpr int kSceWidth = MODialogUnitsToPixelsX(kSceUnitsWide);      // 731
  static constexpr int kSceHeight = MODialogUnitsToPixelsY(kSceUnitsHigh);     // 489
  // Where the windows open without a position file.
  static constexpr int kFlagDefaultLeft = 10, kFlagDefaultTop = 10;
  static constexpr int kSceDefaultLeft = 800, kSceDefaultTop = 10;

  struct HitRect {
    int32_t left, top, right, bottom;
  };

  MOSysFlagWindow();
  virtual ~MOSysFlagWindow();
  MOSysFlagWindow(const MOSysFlagWindow&) = delete;
  MOSysFlagWindow& operator=(const MOSysFlagWindow&) = delete;

  // Takes the flag window's dialog: pages 0, no highlights, no last changed flags.
  void Init(plat::WindowHandle dialog);
  // Redraws both flag blocks (names and values), highlights unchanged.
  void Refresh();
  // Kind 0x40: global flag n changed; any other kind: local flag n.
  void FlagChanged(uint8_t kind, int32_t n);
  // Status line i (0 music, 1 to 12 looped-sound channels) shows a space and
  // the text; any other i is ignored.
  void SetStatusLine(int32_t line, const char* text);
  // Every status line a single space; both blocks redrawn.
  void ClearStatus();
  // The scenario window's line control id (1211 to 1236) shows the text.
  void SetScenarioLine(plat::WindowHandle dialog, int32_t controlId, const char* text);

  // Dialog procedures of the two windows.
  static intptr_t FlagDialogProc(plat::WindowHandle dialog, uint32_t message, uintptr_t wparam, intptr_t lparam);
  static intptr_t ScenarioDialogProc(plat::WindowHandle dialog, uint32_t message, uintptr_t wparam, intptr_t lparam);
  // The dialogs' items and sizes, in client pixels.
  static plat::DialogTemplate FlagDialogTemplate();
  static plat::DialogTemplate ScenarioDialogTemplate();

  // Decimal text to a number: leading blanks, a sign, digits; anything else
  // ends it, no digits give 0; saturates to the 32-bit range.
  static int32_t ParseDecimal(const char* text);
  // The flag number a client-pixel click gives, its block in *global; -1 when
  // it is on no value column.
  int32_t HitTest(int32_t x, int32_t y, bool* global) const;

  plat::WindowHandle GetDialog() const { return dialog_; }
  int32_t GetLocalPage() const { return localPage_; }
  int32_t GetGlobalPage() const { return globalPage_; }
  int32_t GetTall() const { return tall_; }
  int32_t GetHighlightedLocal() const { return highlightLocal_; }
  int32_t GetHighlightedGlobal() const { return highlightGlobal_; }

 private:
  void DrawBlock(bool global);
  void OnPage(bool global, int32_t delta);
  void OnClick(int32_t x, int32_t y);
  void OnSet(bool global);
  void OnToggleTall(plat::WindowHandle dialog);

  int32_t localNameIds_[50];
  int32_t globalNameIds_[50];
  int32_t localValueIds_[50];
  int32_t globalValueIds_[50];
  int32_t statusIds_[kStatusLineCount];
  int32_t localPage_ = 0;
  int32_t globalPage_ = 0;
  plat::WindowHandle dialog_ = nullptr;
  // Highlighted value labels by control id (0 for none), drawn on white.
  int32_t highlightLocal_ = 0;
  int32_t highlightGlobal_ = 0;
  int32_t tall_ = 0;
  int16_t lastLocal_ = -1;
  int16_t lastGlobal_ = -1;
  HitRect localRects_[5];
  HitRect globalRects_[5];
};

extern MOSysFlagWindow g_sysFlagWindow;
