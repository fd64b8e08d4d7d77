#include "scenario/MOInstalledFonts.h"

MOInstalledFonts g_installedFonts;

int32_t EnumFontNamesProc(const MOFontFamily& family, void* context) { return 0; }

MOInstalledFonts::MOInstalledFonts() {}
MOInstalledFonts::~MOInstalledFonts() {}

void MOInstalledFonts::Gather() {}
void MOInstalledFonts::GatherFrom(const MOFontFamily* families, size_t count) {}
bool MOInstalledFonts::Add(const char* faceName) { return false; }
const char* MOInstalledFonts::GetFontName(int32_t i) const { return ""; }
