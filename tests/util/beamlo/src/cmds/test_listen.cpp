// listen in-process against the virtual receiver, where another receiver
// comes back: listen ends only on an interrupt or on a reconnected receiver
// that is too old, so a helper thread plays the receiver's side (unplug,
// plug another) once the queued frames are read. The printers are tested on
// the program (test_listen_program.cpp).
#include "receiver_command.h"

#include <string>
#include <vector>

namespace {

using Durations = std::vector<uint16_t>;

const Durations kFrame = {9045, 4456, 610};

class Listen : public ReceiverCommand {
protected:
    int listen(std::vector<const char *> args, const std::function<void()> &receiver)
    {
        return run("listen", std::move(args), receiver);
    }
};

TEST_F(Listen, WaitsForTheReceiverToComeBack)
{
    start();
    EXPECT_EQ(listen({"-c"},
                     [this] {
                         wait_listening();
                         vr::queue_ir_frame(id, kFrame, 45);
                         wait_until([this] { return vr::pending_reports(id) == 0; });
                         vr::unplug(id);
                         const int again = plug_version("4.6.0");
                         wait_until([again] { return vr::ir_stream(again); });
                         vr::queue_ir_frame(again, {1000, 2000, 3000}, 9);
                         end_with_too_old(again);
                     }),
              1);
    EXPECT_EQ(out, "9045,4456,610\n"
                   "error, disconnecting\n"
                   "Vyrel morvane found version: 4.6.0 0x0 [release]\n"
                   "1000,2000,3000\n" +
                       std::string(kTooOldEnding));
}

TEST_F(Listen, NeedsFirmware46)
{
    for (const char *version : {"4.5.0", "3.9.0"}) {
        stop();
        start(version);
        EXPECT_EQ(listen({}, [] {}), 1) << version;
        EXPECT_EQ(out, "");
        EXPECT_NE(err.find("Error: version >= 4.6.x required\n"), std::string::npos) << err;
    }
    stop();
    EXPECT_EQ(listen({}, [] {}), 1);
    EXPECT_NE(err.find("Error: version >= 4.6.x required\n"), std::string::npos) << err;
}

} // namespace
