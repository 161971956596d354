/*
 * Hands out a file's frames by a microsecond clock that the caller passes in. Starting sets the
 * first due time, and each frame taken moves it on by one gap. Without a due time nothing plays.
 */
#include "ir_player.h"

#include <algorithm>

namespace vr::detail {

IrPlayer::IrPlayer(std::vector<FileFrame> frames, uint32_t gap_ms, bool loop)
    : frames_(std::make_shared<const std::vector<FileFrame>>(std::move(frames))),
      gap_us_(uint64_t(gap_ms) * 1000u), loop_(loop)
{
}

void IrPlayer::start(uint64_t now_us)
{
    if (!frames_ || frames_->empty())
        return;
    next_ = 0;
    due_us_ = now_us + gap_us_;
}

std::optional<DueFrame> IrPlayer::take_due(uint64_t now_us)
{
    if (!due_us_ || *due_us_ > now_us)
        return std::nullopt;
    const FileFrame &f = (*frames_)[next_];
    const uint16_t gap_ms = uint16_t(std::min<uint64_t>(gap_us_ / 1000u, UINT16_MAX));
    DueFrame due{f.durations, f.elapsed.value_or(gap_ms)};
    next_++;
    if (next_ == frames_->size() && loop_)
        next_ = 0;
    // Counts from the former due time, not from now, so late calls don't shift the schedule.
    if (next_ < frames_->size())
        *due_us_ += gap_us_;
    else
        due_us_.reset();
    return due;
}

} // namespace vr::detail
