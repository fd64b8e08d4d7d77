// The interpreter's default calls out that reach the platform: the movie
// file test through the file layer and the limit box's caption.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/MOSysMain.h"
#include "platform/Clock.h"
#include "platform/MessageBox.h"
#include "platform/MessageQueue.h"
#include "platform/Window.h"
#include "scenario/MOSceHost.h"
#include "support/TempDir.h"

namespace {

TEST(SceHost, MovieFileTestUsesTheGamePathRules) {
  testing_support::TempDir dir;
  dir.Write("movie/Op.MPG", "data");
  MOSceHost& host = MOSceHost::Get();
  const std::string base = dir.path() + "/";
  EXPECT_TRUE(host.CanOpenFile((base + "movie/op.mpg").c_str()));
  // Folder, name and separator each differ from what Write created, so this one call covers both
  // letter case and the backslash.
  EXPECT_TRUE(host.CanOpenFile((base + "MOVIE\\OP.mpg").c_str()));
  EXPECT_FALSE(host.CanOpenFile((base + "movie/ed.mpg").c_str()));
  EXPECT_FALSE(host.CanOpenFile((base + "movie").c_str()));  // a folder is no file
}

TEST(SceHost, MessageBoxIsCaptionedWithTheWindowTitle) {
  std::vector<std::string> boxes;
  plat::SetMessageBoxSink([&](const std::string& text, const std::string& caption, unsigned kind) {
    boxes.push_back(text + "|" + caption + "|" + std::to_string(kind));
    return plat::kAnswerOk;
  });
  MOSceHost::Get().ShowMessageBox("limit");
  // The sink holds a reference to the local vector, so it has to go before the test returns. It
  // goes before the ASSERT because a failing ASSERT returns at once and would leave the sink in
  // place for later tests.
  plat::SetMessageBoxSink(nullptr);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0], std::string("limit|") + g_sysMain.GetTitle() + "|0");
}

TEST(SceHost, CtrlIsTheWindowLayersKeyState) {
  plat::DriveClock(1000);
  plat::MessageQueue::Main().Clear();
  plat::headless::ResetDisplay();
  auto window = plat::Window::Create("test", 1024, 768, true);
  ASSERT_NE(window, nullptr);
  MOSceHost& host = MOSceHost::Get();
  plat::Message m;
  plat::headless::InjectKeyDown(plat::kVkControl);
  // Drains the window's messages before the state is read, so the check holds whether the key
  // state changes at the injection or when the message is taken.
  while (window->PeekMessage(&m, true)) {
  }
  EXPECT_TRUE(host.IsCtrlHeld());
  plat::headless::InjectKeyUp(plat::kVkControl);
  while (window->PeekMessage(&m, true)) {
  }
  EXPECT_FALSE(host.IsCtrlHeld());
  // The window goes before the queue is cleared, so a message posted by its destruction cannot
  // reach the next test.
  window.reset();
  plat::MessageQueue::Main().Clear();
  plat::headless::ResetDisplay();
  plat::ReleaseClock();
}

}  // namespace
