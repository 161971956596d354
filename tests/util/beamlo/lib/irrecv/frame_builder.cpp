/*
 * Appends elements to a frame through chainable calls and turns them into durations on demand. The
 * bit coders and the bi-phase merge store just nominal values with their window kind; render
 * applies the window functions afterwards, so one frame yields its centre, low and high forms
 * without being rebuilt.
 */
#include "frame_builder.h"

namespace {

// Index 0 is the most significant bit: with nbits 4, i 0 shifts by 3.
int bit_of(uint64_t value, int nbits, int i)
{
    return static_cast<int>((value >> (nbits - 1 - i)) & 1);
}

} // namespace

Frame &Frame::add(std::initializer_list<Element> elements)
{
    elements_.insert(elements_.end(), elements);
    return *this;
}

Frame &Frame::append(const Frame &other)
{
    elements_.insert(elements_.end(), other.elements_.begin(), other.elements_.end());
    return *this;
}

Frame &Frame::space_coded(uint64_t value, int nbits, int mark, int zero_space, int one_space)
{
    return pairs(value, nbits, {mark, Tol::Mark}, Tol::Space, zero_space, one_space);
}

Frame &Frame::pairs(uint64_t value, int nbits, Element lead, Tol bit_tol, int zero, int one)
{
    for (int i = 0; i < nbits; ++i)
        add({lead, {bit_of(value, nbits, i) ? one : zero, bit_tol}});
    return *this;
}

Frame &Frame::pairs_bit_first(uint64_t value, int nbits, Tol bit_tol, int zero, int one,
                              Element trail)
{
    for (int i = 0; i < nbits; ++i)
        add({{bit_of(value, nbits, i) ? one : zero, bit_tol}, trail});
    return *this;
}

Frame &Frame::biphase(const std::vector<Half> &halves, int unit)
{
    // A leading or trailing space is part of the silence around the frame.
    size_t i = !halves.empty() && !halves.front().mark ? 1 : 0;
    size_t end = halves.size();
    // A lone space leaves i equal to end, and the check then keeps end from dropping below i.
    if (end > i && !halves[end - 1].mark)
        --end;
    while (i < end) {
        const bool mark = halves[i].mark;
        int units = 0;
        for (; i < end && halves[i].mark == mark; ++i)
            units += halves[i].units;
        elements_.push_back({units * unit, mark ? Tol::Mark : Tol::Space});
    }
    return *this;
}

int window_centre(Element element)
{
    switch (element.tol) {
    case Tol::Mark: return element.nominal + 100;
    case Tol::Space: return element.nominal - 100;
    case Tol::Fixed: break;
    }
    return element.nominal;
}

// For a 9000 mark the centre is 9100, so the window runs from 9100 * 3 / 4 = 6825 to 9100 * 5 / 4
// + 1 = 11376.
int window_low(Element element)
{
    return window_centre(element) * 3 / 4;
}

int window_high(Element element)
{
    return window_centre(element) * 5 / 4 + 1;
}

std::vector<uint16_t> Frame::render(Position position) const
{
    std::vector<uint16_t> out;
    for (const Element &element : elements_) {
        int value = window_centre(element);
        // Fixed elements keep their nominal value at every position.
        if (element.tol != Tol::Fixed && position == Position::Low)
            value = window_low(element);
        if (element.tol != Tol::Fixed && position == Position::High)
            value = window_high(element);
        out.push_back(static_cast<uint16_t>(value));
    }
    return out;
}
