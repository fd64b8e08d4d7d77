/*
 * Forwards to a recursive mutex, so each Lock needs its own Unlock.
 */
#include "graphics/GCriticalSection.h"

GCriticalSection::GCriticalSection() = default;
GCriticalSection::~GCriticalSection() = default;

void GCriticalSection::Lock() { mutex_.lock(); }
void GCriticalSection::Unlock() { mutex_.unlock(); }
