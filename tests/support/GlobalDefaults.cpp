#include "support/GlobalDefaults.h"

#include <gtest/gtest.h>

#include "app/MODisplayMode.h"
#include "app/MOInputControl.h"
#include "app/MOSysConfig.h"
#include "app/MOSysMain.h"
#include "app/MOSysSave.h"
#include "app/MOSystemMessageBox.h"
#include "app/MOUserInterface.h"
#include "graphics/GDShow.h"
#include "graphics/MO2DLayerControl.h"
#include "graphics/MODefaultGraphicsHost.h"
#include "graphics/MOFontControl.h"
#include "graphics/MOGraSystem.h"
#include "graphics/MOGraphicsHost.h"
#include "graphics/MOOtherEffect.h"
#include "graphics/MOSaveSlot.h"
#include "graphics/MOSysAnime.h"
#include "graphics/MOSysDrawEffect.h"
#include "graphics/MOTextureControl.h"
#include "platform/CompileProgress.h"
#include "platform/FileSystem.h"
#include "platform/FontLibrary.h"
#include "platform/InstallDisc.h"
#include "platform/MessageBox.h"
#include "platform/SoundDevice.h"
#include "scenario/MOCompileOutputs.h"
#include "scenario/MOInstalledFonts.h"
#include "scenario/MOSceHost.h"
#include "scenario/MOSceMain.h"
#include "scenario/MOSceSystem.h"
#include "scenario/MOSysMessage.h"
#include "scenario/MOSysSelect.h"
#include "support/TempDir.h"

namespace testing_support {
namespace {

void ResetGlobals() {
  // The platform's settings and test doubles.
  plat::SetMessageBoxSink(nullptr);
  plat::SetCompileProgress(nullptr);
  plat::ClearInstallDiscForTests();
  plat::SetDefaultSoundDeviceOptions({});
  plat::FailRenameOntoForTests(nullptr);
  // The stage manager, its screens and its sound device.
  g_sysMain.ResetForTests();
  SetDisplayModeState(kDisplayWindow, false);
  // Input, widgets and the yes/no box.
  MOInputControl::SetSource(nullptr);
  g_inputControl.ClearKey();
  g_inputControl.ResetCursor();
  g_inputControl.DisableAllHitRects();
  g_userInterface.Init();
  g_userInterface.SetScrollHook(nullptr);
  g_systemMessageBox.Close();
  // Settings, the running game and the save slots.
  *g_sysConfig.GetData() = *MOSysConfig().GetData();
  g_sysConfig.SetFontNames(nullptr);
  *g_sysSave.GetGameData() = MOSaveSlot{};
  for (int32_t n = 0; n < MOSysSave::kSlotCount; ++n) g_sysSave.ClearSlot(n);
  // Graphics: what holds textures first, the device last.
  MOGraphicsHost::Register(nullptr);
  MODefaultGraphicsHost::Instance().Reset();
  g_dshow.ResetForTests();
  g_sysAnime.ResetForTests();
  g_otherEffect.ResetForTests();
  g_sysDrawEffect.ResetForTests();
  g_layerControl.ResetForTests();
  g_textureControl.ResetForTests();
  g_fontControl.ResetForTests();
  g_graSystem.ResetForTests();
  // The scenario engine.
  MOSceHost::Register(nullptr);
  g_sceMain.ResetForTests();
  g_sceSystem.ResetForTests();
  g_compileOutputs.Discard();
  g_sysMessage.ClearBacklog();
  g_sysSelect.SetCounts(-1, -1);
  g_installedFonts.GatherFrom(nullptr, 0);
}

class DefaultsBeforeEachTest : public ::testing::EmptyTestEventListener {
  void OnTestProgramStart(const ::testing::UnitTest&) override {
    plat::SetDefaultFontConfig(FixturePath("fonts/fonts.conf"));
  }
  void OnTestStart(const ::testing::TestInfo&) override { ResetGlobals(); }
};

}  // namespace

bool StartEachTestFromTheDefaults() {
  ::testing::UnitTest::GetInstance()->listeners().Append(new DefaultsBeforeEachTest);
  return true;
}

}  // namespace testing_support
