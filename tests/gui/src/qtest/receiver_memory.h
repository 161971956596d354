// Where the window's tests look in the virtual receiver's memory.
#pragma once

#include <cstddef>
#include <cstdint>

// Offsets in the firmware 4.x configuration image.
constexpr size_t kRecordCountAt = 8;
constexpr size_t kRomTableAt = 16; // built-in profiles, FireTV is bit 0
// The flags byte of the 1.x-3.x EEPROM and its noise canceller bit.
constexpr size_t kFlagsAt = 3;
constexpr uint8_t kNoiseCancelBit = 0x40;

// How many buttons the 4.x receiver of that id has stored.
int storedButtons(int id);
