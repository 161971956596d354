// One setting written to the receiver from a window's control, with its
// result looked at.
#pragma once

#include <functional>
#include <optional>

class QWidget;

// What a write needs of the window that polls the receiver.
class SettingHost {
  public:
    virtual ~SettingHost() = default;
    // Runs `write` busy, the status line saying that it waits.
    virtual int writeBusy(const std::function<int()> &write) = 0;
    // The earlier value could not be written back either. True when the
    // receiver's settings are in doubt, as far as what it answers tells:
    // the host keeps `repair` to put them back later and `show` to put what
    // it holds on the control then. False when they are not (a firmware 4.x
    // configuration that matches its checksum): `show` has run.
    virtual bool settingsInDoubt(std::function<int()> repair, std::function<void()> show) = 0;
};

// Puts a setting on its control: what the receiver holds when `read`,
// else the earlier value, without asking the receiver.
using ShowSetting = std::function<void(bool read)>;

// Writes `value` with `write` (negative on failure). When that fails, it
// may have stopped part-way: the receiver recomputes its settings checksum
// only at the end of a whole write, so the earlier value `before` is
// written back whole, which leaves the settings and their checksum as they
// were. Then `show` puts what the receiver holds on the control, and a box
// on `window` says that the change failed. When the write-back fails too,
// the host decides whether the settings are in doubt, and the box says
// which. True when the first write worked. Without a host the writes run
// as they come.
bool writeSetting(SettingHost *host, QWidget *window, int value, int before, const std::function<int(int)> &write,
                  const ShowSetting &show);

// Whether the configuration of the open firmware 4.x receiver matches its
// checksum; none when it cannot be read whole.
std::optional<bool> configurationMatchesChecksum();

// The texts of that box.
extern const char *const kSettingNotWritten;
extern const char *const kSettingsInDoubt;
