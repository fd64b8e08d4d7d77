/*
 * Opens an existing file for reading through the base class's general open.
 */
#include "framework/GFileRW.h"

GFileRW::GFileRW() = default;
GFileRW::~GFileRW() = default;

GFileError GFileRW::OpenShared(const char* path) {
  return OpenWith(path, plat::FileAccess::Read, plat::FileOpen::OpenExisting);
}
