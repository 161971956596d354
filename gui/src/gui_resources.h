// The GUI's compiled-in resources: ":/images/", ":/keyboards/",
// ":/sounds/" and the fonts under ":/firmware/".
#pragma once

// Registers the resource trees. They live in a static library, so the
// program calls this once at start, before the first resource is used.
void initGuiResources();
