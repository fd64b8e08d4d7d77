// The application core's single instances, defined together so that they are
// constructed in start-up order and destroyed in the reverse: input and the
// widgets the screens use first, then the settings and the saves, the stage
// manager last, so that the screens it still holds at exit go before them.
#include "app/MOInputControl.h"
#include "app/MOSysConfig.h"
#include "app/MOSysMain.h"
#include "app/MOSysSave.h"
#include "app/MOSystemMessageBox.h"
#include "app/MOUserInterface.h"

MOInputControl g_inputControl;
MOUserInterface g_userInterface;
MOSystemMessageBox g_systemMessageBox;
MOSysConfig g_sysConfig;
MOSysSave g_sysSave;
MOSysMain g_sysMain;
