/*
 * Builds the whole layout file as one string, with keyboards and their keys in the order of the
 * given vectors. Values pass through attribute(), which escapes them, while element and attribute
 * names are written as they are. Saving the string is left to the caller.
 */
#include "layout_xml.h"

namespace layout_gen {

std::string xmlEscape(const std::string &text) {
    std::string out;
    // A single pass over the input, so the ampersands of the entities it adds are not escaped
    // again: "a&b" becomes "a&amp;b".
    for (char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        default: out += c;
        }
    }
    return out;
}

namespace {

void attribute(std::string &out, const char *name, const std::string &value) {
    out += ' ';
    out += name;
    out += "=\"" + xmlEscape(value) + '"';
}

// A null value leaves the attribute out, whereas an empty string still writes it with an empty
// value.
void optionalAttribute(std::string &out, const char *name, const char *value) {
    if (value)
        attribute(out, name, value);
}

}  // namespace

std::string layoutsXml(const std::vector<Layout> &layouts) {
    std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<keyboards>\n";
    for (const Layout &layout : layouts) {
        out += "  <keyboard";
        attribute(out, "name", layout.name);
        attribute(out, "menu", layout.menu);
        attribute(out, "image", layout.image);
        attribute(out, "type", layout.type);
        attribute(out, "valign", layout.valign);
        out += ">\n";
        for (const KeyRow &key : layout.keys) {
            out += "    <key";
            attribute(out, "name", key.name);
            attribute(out, "tooltip", key.tooltipText());
            // The ids are resolved here, so the file states them even where the table has null: a
            // key named "Up" gets "Up_g" and "Up_h".
            attribute(out, "dark", key.darkId());
            attribute(out, "highlight", key.highlightId());
            attribute(out, "usb", key.usb);
            optionalAttribute(out, "modifier", key.modifier);
            optionalAttribute(out, "ismodifier", key.ismodifier);
            optionalAttribute(out, "sequence", key.sequence);
            out += "/>\n";
        }
        out += "  </keyboard>\n";
    }
    out += "</keyboards>\n";
    return out;
}

}  // namespace layout_gen
