// Builds IR frames from a protocol's layout for the recogniser's tests:
// marks and spaces in microseconds, neighbours of the same kind merged,
// leading and trailing spaces dropped (the receiver reports neither).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

using Durations = std::vector<uint16_t>;

enum class Order { MsbFirst, LsbFirst };

class Frame {
public:
    Frame &mark(int us) { return level(true, us); }
    Frame &space(int us) { return level(false, us); }
    // Per bit a constant mark, then a space that tells the bit.
    Frame &pulse_distance(uint64_t value, int nbits, Order order, int mark_us, int zero_us,
                          int one_us);
    // Per bit a mark that tells the bit, then a constant space.
    Frame &pulse_width(uint64_t value, int nbits, Order order, int zero_us, int one_us,
                       int space_us);
    // Two half-cells per bit, most significant bit first; one_mark_first:
    // a 1 is mark then space.
    Frame &biphase(uint64_t value, int nbits, int half_us, bool one_mark_first);
    Durations durations() const;

private:
    Frame &level(bool is_mark, int us);
    std::vector<int> levels_; // + mark, - space
};

// Scaled by percent/100, each duration rounded.
Durations scaled(const Durations &d, int percent);

// djb2 of a symbol string, as the timing hash reports it.
uint32_t djb2(const std::string &symbols);
