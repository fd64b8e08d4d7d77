#include "graphics/MOGraphicsHost.h"

#include "graphics/MODefaultGraphicsHost.h"

namespace {
MOGraphicsHost* registered = nullptr;
}

MOGraphicsHost& MOGraphicsHost::Get() {
  return registered ? *registered : MODefaultGraphicsHost::Instance();
}

void MOGraphicsHost::Register(MOGraphicsHost* host) { registered = host; }
