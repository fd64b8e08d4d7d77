/*
 * Puts the scenario globals back to their starting state between tests: the host is unregistered
 * first, then each global is reset, emptied or given its default setting.
 */
#include "scenario/MOCompileOutputs.h"
#include "scenario/MOInstalledFonts.h"
#include "scenario/MOSceHost.h"
#include "scenario/MOSceMain.h"
#include "scenario/MOSceSystem.h"
#include "scenario/MOSysMessage.h"
#include "scenario/MOSysSelect.h"
#include "support/GlobalDefaults.h"

namespace testing_support {

void ResetScenarioGlobals() {
  MOSceHost::Register(nullptr);
  g_sceMain.ResetForTests();
  g_sceSystem.ResetForTests();
  g_compileOutputs.Discard();
  g_sysMessage.ClearBacklog();
  MOSysMessage::SetAllocatorForTests(nullptr);
  g_sysSelect.SetCounts(-1, -1);
  g_installedFonts.GatherFrom(nullptr, 0);
}

}  // namespace testing_support
