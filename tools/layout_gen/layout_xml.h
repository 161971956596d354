// Writes the built-in layouts as a layout file (root element keyboards).
#pragma once

#include <string>
#include <vector>

#include "layouts.h"

namespace layout_gen {

std::string layoutsXml(const std::vector<Layout> &layouts);

// Escapes text for an XML attribute value in double quotes.
std::string xmlEscape(const std::string &text);

}  // namespace layout_gen
