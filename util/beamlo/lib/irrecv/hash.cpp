// Accepts any frame of at least five durations: a hash of how each
// duration compares with the one two places later.
#include "decoder_layout.h"

namespace {

constexpr int HASH_MIN_RAWLEN = 6;
constexpr uint32_t FNV_PRIME_32 = 16777619;
constexpr uint32_t FNV_BASIS_32 = 2166136261;

} // namespace

int compare(unsigned int oldval, unsigned int newval)
{
    if (newval < oldval * 0.8)
        return 0;
    if (oldval < newval * 0.8)
        return 2;
    return 1;
}

bool IRrecv::decodeHash(decode_results *results)
{
    if (irparams.rawlen < HASH_MIN_RAWLEN)
        return false;
    uint32_t hash = FNV_BASIS_32;
    for (int i = 1; i + 2 < irparams.rawlen; ++i)
        hash = (hash * FNV_PRIME_32) ^ compare(raw(i), raw(i + 2));
    set_result(results, UNKNOWN, hash, 32);
    return true;
}
