// The scenario engine's single instances, defined together so that they are
// constructed in start-up order and destroyed in the reverse: the installed
// fonts, the files both compiles keep, the definitions before the scenario
// that names them, the debug windows, then the message window and the choice
// list.
#include "scenario/MOCompileOutputs.h"
#include "scenario/MOInstalledFonts.h"
#include "scenario/MOSceMain.h"
#include "scenario/MOSceSystem.h"
#include "scenario/MOSysFlagWindow.h"
#include "scenario/MOSysMessage.h"
#include "scenario/MOSysSelect.h"

MOInstalledFonts g_installedFonts;
MOCompileOutputs g_compileOutputs;
MOSceSystem g_sceSystem;
MOSceMain g_sceMain;
MOSysFlagWindow g_sysFlagWindow;
MOSysMessage g_sysMessage;
MOSysSelect g_sysSelect;
