#include "ir_hash.h"

namespace {

constexpr int PASSES = 3;
constexpr uint32_t DJB2_SEED = 5381;

struct side {
    uint32_t sum = 0;
    uint32_t count = 0;
    uint32_t mean = 0;

    void add(uint16_t d)
    {
        sum += d;
        count++;
    }
    // A side with no duration yet keeps its previous mean.
    void update_mean()
    {
        if (count)
            mean = sum / count;
    }
};

} // namespace

uint32_t ir_hash(const uint16_t *buf, size_t len, uint16_t max_edge)
{
    // Seeds from the durations after the first: the largest below max_edge
    // and the smallest.
    side longs, shorts;
    for (size_t i = 1; i < len; i++) {
        if (buf[i] < max_edge && buf[i] > longs.mean)
            longs.mean = buf[i];
        if (i == 1 || buf[i] < shorts.mean)
            shorts.mean = buf[i];
    }

    // The sums run on over all passes.
    uint32_t line = 0;
    for (int pass = 0; pass < PASSES; pass++) {
        line = (longs.mean + shorts.mean) / 2;
        for (size_t i = 1; i < len; i++) {
            if (buf[i] > max_edge)
                continue;
            if (buf[i] > line)
                longs.add(buf[i]);
            else
                shorts.add(buf[i]);
        }
        longs.update_mean();
        shorts.update_mean();
    }

    uint32_t hash = DJB2_SEED;
    for (size_t i = 0; i < len; i++) {
        const char symbol = buf[i] > max_edge ? 'G' : buf[i] > line ? 'L' : 'S';
        hash = hash * 33 + static_cast<uint32_t>(symbol);
    }
    return hash;
}
