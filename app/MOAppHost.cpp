/*
 * Keeps one unowned host pointer, with a do-nothing default behind it.
 */
#include "app/MOAppHost.h"

namespace {
MOAppHost* registered = nullptr;
}

MOAppHost& MOAppHost::Get() {
  static MOAppHost none;
  return registered ? *registered : none;
}

void MOAppHost::Register(MOAppHost* host) { registered = host; }
