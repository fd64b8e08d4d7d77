// Ambient loops: the scenario's loop channel c (1 to 21) is loop type c,
// which plays on the device's fixed slot c + 4 and is recorded in the game
// record's ambient name c - 1. Every caller converts through these.
#pragma once

#include <cstdint>

constexpr int32_t kAmbientTypeCount = 21;

constexpr int32_t MOAmbientTypeFromChannel(int32_t channel) { return channel; }
constexpr bool MOAmbientTypeValid(int32_t type) { return type >= 1 && type <= kAmbientTypeCount; }
constexpr int32_t MOAmbientSlotOfType(int32_t type) { return type + 4; }
constexpr int32_t MOAmbientRecordIndex(int32_t type) { return type - 1; }
