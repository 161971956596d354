// Firmware image builders for the tests (tools/firmware_gen).
#pragma once

#include "firmware_image.h"

namespace fixtures {

using fwimage::AppImage;
using fwimage::make_app_image;
using fwimage::make_raw_image;

} // namespace fixtures
