// One setting written to the receiver from a window's control, with its
// result looked at.
#pragma once

#include <functional>

class QWidget;

// Writes `value` with `write` (negative on failure). When that fails, it
// may have stopped part-way: the receiver recomputes its settings checksum
// only at the end of a whole write, so the earlier value `before` is
// written back whole, which leaves the settings and their checksum as they
// were. Then `show` puts what the receiver holds on the control, and a box
// on `window` says that the change failed. True when the first write worked.
bool writeSetting(QWidget *window, int value, int before, const std::function<int(int)> &write,
                  const std::function<void()> &show);

// The text of that box.
extern const char *const kSettingNotWritten;
