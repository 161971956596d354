// General IR decoder: names the protocol of a captured IR signal.
#pragma once

#include <cstdint>

// Decodes the next result of a signal given as (on, off) pairs in microseconds:
// singleBurstCount pairs sent once, then repeatBurstCount pairs that repeat.
// context holds 2 words (all 0 before the first call); call again with the
// same context to get the following result. protocol, misc and error must hold
// at least 255 bytes; hex holds four words. A device below -1 on entry asks
// for -device extra pairs after the repeat part; a subDevice below -1 declares
// a context of -subDevice words. In a context of 8 or more words, words 6 and 7
// must hold the location of the per-burst carrier-cycle counts (low word
// first, 0 for none) on every call; the decoder overwrites word 6 with the
// measured frequency.
void _DecodeIR(uint32_t *context, int *bursts, int freq, int singleBurstCount, int repeatBurstCount,
               char *protocol, int *device, int *subDevice, int *obc, int *hex, char *misc, char *error);

// Decodes one captured frame (marks first) and prints one result line.
void DecodeIR(const uint16_t *durations, unsigned count);

// Copies the name of protocol `index` into name (empty past the last one).
void EnumerateProtocols(unsigned index, char *name);

// 1 when name begins with a supported protocol name (case ignored), else 0.
int ProtocolSupportLevel(const char *name);

// Copies the decoder version text (5 bytes) into text.
void Version(char *text);
