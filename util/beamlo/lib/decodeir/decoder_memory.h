// Values that multi-frame recognisers keep from one decoder call to the next
// (for the whole run of the program, not per signal).
#pragma once

#include <cstdint>

struct DecoderMemory {
    // TDC / OrtekMCE: position code of the message's first frame, frames absorbed
    int tdcFP = 0, tdcFC = 0;
    // CanalSat: the two words of the last long frame, frames absorbed, start seen
    uint32_t confBits1to32 = 0, confBits34to65 = 0;
    int canalSatFC = 0, canalSatM = 0;
    // Humax: start frame seen, frames absorbed
    int humaxM = 0, humaxFC = 0;
    // Sejin: frames absorbed
    int sejinFC = 0;
    // DirecTV: parameter bits; bit 0 is fixed by the first frame of the run
    int directvParm = 0;
    bool directvParmSet = false;

    void reset() { *this = DecoderMemory(); }
};

// The decoder's single instance.
DecoderMemory &decoder_memory();
