// Plays frames of a file (ir_file.h) as the receiver's IR input: started
// when "usb_if" switches the report stream on, one frame every gap, once
// through the file or looping, stopped with the stream.
#pragma once

#include "ir_file.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace vr::detail {

// Interface of the receiver's report-7 stream.
constexpr int IR_INTERFACE = 2;

struct DueFrame {
    std::vector<uint16_t> durations;
    uint16_t elapsed; // the file's value, else the gap
};

class IrPlayer {
public:
    IrPlayer() = default; // plays nothing
    IrPlayer(std::vector<FileFrame> frames, uint32_t gap_ms, bool loop);

    // From the first frame, which comes one gap after now.
    void start(uint64_t now_us);
    void stop() { due_us_.reset(); }
    std::optional<uint64_t> due_at() const { return due_us_; }
    // The last frame of the file has been taken (never when looping).
    bool played_through() const
    {
        return frames_ && !frames_->empty() && !due_us_ && next_ == frames_->size();
    }
    // The next frame when it is due at now_us; the one after it comes a gap later.
    std::optional<DueFrame> take_due(uint64_t now_us);

private:
    std::shared_ptr<const std::vector<FileFrame>> frames_;
    uint64_t gap_us_ = 0;
    bool loop_ = false;
    size_t next_ = 0;
    std::optional<uint64_t> due_us_; // none: stopped or played through
};

} // namespace vr::detail
