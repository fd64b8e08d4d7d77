/*
 * Offers a message to one outlet after another: the sink, stderr when headless, the program's own
 * window, SDL's box, and stderr again if SDL fails. The sink and the own window get the CP932
 * bytes, the others UTF-8. The out-of-memory handler takes the same path, then ends the process.
 */
#include "platform/MessageBox.h"

#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <new>

#include "platform/Headless.h"
#include "platform/MessageBoxWindow.h"
#include "platform/SjisText.h"

namespace plat {

namespace {

std::mutex g_mutex;
MessageBoxSink g_sink;
char g_oomCaption[256];

int DefaultAnswer(unsigned kind) { return (kind & 0xF) == kBoxYesNo ? kAnswerYes : kAnswerOk; }

void OutOfMemory() {
  // "メモリ確保に失敗しました" (failed to reserve memory)
  static const char kText[] =
      "\x83\x81\x83\x82\x83\x8a\x8a\x6d\x95\xdb\x82\xc9\x8e\xb8\x94\x73\x82\xb5\x82\xdc\x82\xb5\x82\xbd";
  // With the handler cleared, an allocation that fails while the box is built throws bad_alloc
  // instead of entering this function again.
  std::set_new_handler(nullptr);
  ShowMessageBox(kText, g_oomCaption, kBoxOk | kBoxIconWarning);
  std::_Exit(1);
}

}  // namespace

int ShowMessageBox(const char* textSjis, const char* captionSjis, unsigned kind) {
  std::string text = textSjis ? textSjis : "";
  std::string caption = captionSjis ? captionSjis : "";
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    // The sink runs with g_mutex held, so it must not call ShowMessageBox or SetMessageBoxSink.
    if (g_sink) return g_sink(text, caption, kind);
  }
  std::string utext = Cp932ToUtf8(text);
  std::string ucaption = Cp932ToUtf8(caption);
  if (IsHeadless()) {
    std::fprintf(stderr, "[%s] %s\n", ucaption.c_str(), utext.c_str());
    std::fflush(stderr);
    return DefaultAnswer(kind);
  }
  try {
    int answer = 0;
    if (MessageBoxWindow::Run(text, caption, kind, &answer)) return answer;
  } catch (const std::bad_alloc&) {
    // Out of memory (the allocation handler's own box): SDL's plainer box.
  }
  // Off the main thread, or no box of our own could open.
  Uint32 flags = SDL_MESSAGEBOX_INFORMATION;
  if ((kind & 0xF0) == kBoxIconError) flags = SDL_MESSAGEBOX_ERROR;
  if ((kind & 0xF0) == kBoxIconWarning) flags = SDL_MESSAGEBOX_WARNING;
  SDL_MessageBoxButtonData buttons[2];
  int count = 0;
  if ((kind & 0xF) == kBoxYesNo) {
    buttons[0] = {SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT, kAnswerYes, "Yes"};
    buttons[1] = {SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, kAnswerNo, "No"};
    count = 2;
  } else {
    buttons[0] = {SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT | SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, kAnswerOk, "OK"};
    count = 1;
  }
  SDL_MessageBoxData data{};
  data.flags = flags;
  data.window = nullptr;
  data.title = ucaption.c_str();
  data.message = utext.c_str();
  data.numbuttons = count;
  data.buttons = buttons;
  int answer = DefaultAnswer(kind);
  if (SDL_ShowMessageBox(&data, &answer) != 0) {
    std::fprintf(stderr, "[%s] %s\n", ucaption.c_str(), utext.c_str());
    return DefaultAnswer(kind);
  }
  // SDL gives -1 when the box is closed without a button: that counts as No in a yes/no box, while
  // a box that could not be shown answers Yes.
  return answer < 0 ? ((kind & 0xF) == kBoxYesNo ? kAnswerNo : kAnswerOk) : answer;
}

void SetMessageBoxSink(MessageBoxSink sink) {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_sink = std::move(sink);
}

void InstallOutOfMemoryHandler(const char* captionSjis) {
  // Copied now, cut to 255 bytes, so the handler needs no allocation to keep its caption.
  std::snprintf(g_oomCaption, sizeof g_oomCaption, "%s", captionSjis ? captionSjis : "");
  std::set_new_handler(OutOfMemory);
}

}  // namespace plat
