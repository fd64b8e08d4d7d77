// Save thumbnails of the stage manager (bodies come with the thumbnail service).
#include "app/MOSysMain.h"

void MOSysMain::CaptureThumbnail() {}
void MOSysMain::ReleaseThumbnail() {}
void MOSysMain::StashThumbnail() {}
void MOSysMain::SaveThumbnail(int32_t slot) {}
