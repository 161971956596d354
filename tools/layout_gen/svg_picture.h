// A controller picture: the element "background" and, for every key, a
// dark and a highlight element of identical geometry. All elements are
// top-level groups in absolute coordinates (no transforms), because the
// picture's items are placed at the bounds the SVG renderer reports.
#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace layout_gen {

enum class Glyph {
    None, Play, Pause, PlayPause, Stop, FastForward, Rewind, Next, Previous, Record, Power,
    Mute, Home, Back, Menu, Up, Down, Left, Right, Eject, Ring, Triangle, Circle, Cross,
    Square, Fullscreen, Window, Plus, Minus
};

// What a key shows: a glyph, or a line of text with an optional smaller
// line above it (the shifted symbol of a keyboard key).
struct Face {
    Glyph glyph = Glyph::None;
    std::string text;
    std::string upper;
    std::string colour;  // label colour in the dark state; empty: default
};

Face label(const std::string &text, const std::string &colour = "");
Face symbol(Glyph glyph, const std::string &colour = "");
Face twoLine(const std::string &upper, const std::string &lower);

// Fill of a key in its dark state.
enum class Tone { Plain, Light, Red, Green, Yellow, Blue };

// A key's outline as an absolute path, with the box its face is fitted in.
struct Outline {
    std::string path;
    double cx, cy;  // centre of the face box
    double w, h;    // size of the face box
};

Outline roundRect(double x, double y, double w, double h, double r);
Outline circle(double cx, double cy, double r);
// One quarter of a ring around (cx, cy), pointing Up, Down, Left or Right.
Outline ringSegment(double cx, double cy, double outer, double inner, Glyph direction);

class Picture {
public:
    struct Key {
        std::string name;
        Outline outline;
        Face face;
        Tone tone;
    };
    // Maps a key name to its (dark, highlight) element ids.
    using IdLookup = std::function<std::pair<std::string, std::string>(const std::string &)>;

    Picture(std::string file, double width, double height);

    // Appends raw SVG to the background element.
    void body(const std::string &svg);
    // Text printed on the body, centred on (x, y); an empty colour takes
    // the picture's caption colour.
    void caption(double x, double y, const std::string &text, double size, const std::string &colour = "");
    void setCaptionColour(const std::string &colour) { captionColour_ = colour; }
    void key(const std::string &name, const Outline &outline, const Face &face,
             Tone tone = Tone::Plain);

    const std::string &file() const { return file_; }
    const std::vector<Key> &keys() const { return keys_; }

    std::string svg(const IdLookup &ids) const;

private:
    std::string file_;
    double width_, height_;
    std::string body_;
    std::string captionColour_ = "#9aa3ad";
    std::vector<Key> keys_;
};

// Path and SVG helpers shared by the drawings.
std::string num(double v);
std::string roundRectPath(double x, double y, double w, double h, double r);
std::string circlePath(double cx, double cy, double r);

}  // namespace layout_gen
