// Built-in controller layouts: the one table that default.xml and the
// controller pictures are generated from.
#pragma once

#include <string>
#include <vector>

namespace layout_gen {

// One key. Every cell is the attribute text as written in the file;
// nullptr marks an absent attribute.
struct KeyRow {
    const char *name;
    const char *tooltip;    // nullptr: equals the name
    const char *dark;       // nullptr: name + "_g"
    const char *highlight;  // nullptr: name + "_h"
    const char *usb;
    const char *modifier;
    const char *ismodifier;
    const char *sequence;

    std::string tooltipText() const { return tooltip ? tooltip : name; }
    std::string darkId() const { return dark ? dark : std::string(name) + "_g"; }
    std::string highlightId() const { return highlight ? highlight : std::string(name) + "_h"; }
};

struct Layout {
    const char *name;
    const char *menu;
    const char *image;  // resource path ":/images/<file>"
    const char *type;
    const char *valign;
    std::vector<KeyRow> keys;

    // The picture's file name, without the resource prefix.
    std::string imageFile() const;
};

// The controllers in document order.
const std::vector<Layout> &builtinLayouts();

}  // namespace layout_gen
