// The drawings of the built-in controller pictures.
#pragma once

#include <vector>

#include "svg_picture.h"

namespace layout_gen {

// One picture per image file that the built-in layouts name.
std::vector<Picture> builtinPictures();

}  // namespace layout_gen
