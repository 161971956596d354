// Builds test frames from a protocol's layout: every duration carries the
// nominal value the receive decoders test it against and the window kind
// (mark or space) they use, so a frame can be placed at the centre or at
// either edge of every window.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <vector>

enum class Tol {
    Mark,  // measured longer than sent: window around nominal + 100
    Space, // measured shorter: window around nominal - 100
    Fixed, // not tested by the decoder; always sent as is
};

struct Element {
    int nominal;
    Tol tol;
};

enum class Position { Centre, Low, High };

class Frame {
public:
    Frame() = default;
    Frame(std::initializer_list<Element> elements) : elements_(elements) {}

    Frame &add(std::initializer_list<Element> elements);
    Frame &append(const Frame &other);

    // nbits of value, most significant first, as (mark, space) pairs whose
    // space tells the bit.
    Frame &space_coded(uint64_t value, int nbits, int mark, int zero_space, int one_space);
    // nbits of value as (lead, bit) pairs: a constant lead, then a bit element.
    Frame &pairs(uint64_t value, int nbits, Element lead, Tol bit_tol, int zero, int one);
    // Bit element first, then the constant element.
    Frame &pairs_bit_first(uint64_t value, int nbits, Tol bit_tol, int zero, int one,
                           Element trail);

    // Half-cells of a bi-phase signal: merges equal neighbouring levels into
    // one duration of that many units and drops a leading or trailing space.
    struct Half {
        bool mark;
        int units;
    };
    Frame &biphase(const std::vector<Half> &halves, int unit);

    size_t size() const { return elements_.size(); }
    Element &operator[](size_t i) { return elements_[i]; }

    // Durations with every tested element at the given place of its window.
    std::vector<uint16_t> render(Position position) const;

private:
    std::vector<Element> elements_;
};

// Window of a tested element: [low, high] around its centre.
int window_centre(Element element);
int window_low(Element element);
int window_high(Element element);
