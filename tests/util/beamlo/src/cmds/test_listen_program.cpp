// beamlo-virtual listen run as a program: the exit codes and the interrupt.
#include <subprocess.h>

#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <vector>

namespace {

const std::string kProgram = BEAMLO_VIRTUAL_PATH;

std::vector<std::string> receiver_env(const char *receiver)
{
    std::vector<std::string> env = {"DEBUG=true"};
    if (receiver)
        env.push_back(std::string("VYREL_VIRTUAL_RECEIVER=") + receiver);
    return env;
}

TEST(ListenProgram, InterruptCleansUp)
{
    PtyProcess p(kProgram, {kProgram, "listen", "-c"}, receiver_env("hid-fw,version=4.9.8"));
    ASSERT_TRUE(p.read_until("---timeout---")) << p.output();
    p.signal(SIGINT);
    const ProcessResult r = p.wait();
    EXPECT_EQ(r.exit_code, 1) << r.out;
    // The terminal ends lines with "\r\n".
    EXPECT_NE(r.out.find("\nCleaning up....\r\n"), std::string::npos) << r.out;
}

TEST(ListenProgram, FailsWithoutAReceiverOfFirmware46)
{
    for (const char *receiver : {static_cast<const char *>(nullptr), "hid-fw,version=4.5.0"}) {
        const ProcessResult r = run_process(kProgram, {kProgram, "listen"}, "", receiver_env(receiver));
        EXPECT_EQ(r.exit_code, 1) << r.err;
        EXPECT_EQ(r.out, "");
        EXPECT_NE(r.err.find("[E] listen("), std::string::npos) << r.err;
        EXPECT_NE(r.err.find("): Error: version >= 4.6.x required\n"), std::string::npos) << r.err;
    }
}

} // namespace
