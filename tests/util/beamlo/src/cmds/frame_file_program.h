// beamlo-virtual run as a program on a receiver that plays a file of frames
// (the ir= key of VYREL_VIRTUAL_RECEIVER), stopped with Ctrl-C once it has
// printed what a test waits for.
#pragma once

#include <subprocess.h>
#include <temp_dir.h>

#include <gtest/gtest.h>

#include <csignal>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

// What beamlo prints when an interrupt ends it.
inline const char *const kInterruptEnding = "\nCleaning up....\n";

class FrameFileProgram {
public:
    // receiver: the VYREL_VIRTUAL_RECEIVER text, in which "{frames}" names
    // the file holding `frames`.
    FrameFileProgram(const std::vector<std::string> &args, std::string receiver,
                     const std::string &frames)
    {
        std::ofstream(dir_.file("frames.csv")) << frames;
        const size_t at = receiver.find("{frames}");
        if (at != std::string::npos)
            receiver.replace(at, 8, dir_.file("frames.csv"));
        std::vector<std::string> argv = {BEAMLO_VIRTUAL_PATH};
        argv.insert(argv.end(), args.begin(), args.end());
        child_.emplace(BEAMLO_VIRTUAL_PATH, argv,
                       std::vector<std::string>{"VYREL_VIRTUAL_RECEIVER=" + receiver});
    }
    ChildProcess &child() { return *child_; }
    // Waits for `text` on standard output, then interrupts the program.
    ProcessResult interrupt_after(const std::string &text)
    {
        EXPECT_TRUE(child_->read_until(text)) << child_->output().out;
        child_->signal(SIGINT);
        return child_->wait();
    }

private:
    TempDir dir_;
    std::optional<ChildProcess> child_;
};
