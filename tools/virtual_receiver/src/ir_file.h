// Raw IR frames from a text file, one frame per line, in the forms that
// beamlo's `listen -c` and `listen -a` print:
//   9045,4456,610          durations in microseconds, mark first
//   0,9045, 4456, 610      the same with a leading 0
//   45 ms   or   :e:45     the elapsed value (ms) of the next frame
// Empty lines, lines starting with '#' and beamlo's closing line
// "Cleaning up...." are skipped.
#pragma once

#include <cstdint>
#include <istream>
#include <optional>
#include <string>
#include <vector>

namespace vr::detail {

struct FileFrame {
    std::vector<uint16_t> durations;
    std::optional<uint16_t> elapsed; // as the file gives it
};

// Throws std::invalid_argument naming the first line it cannot use, or when
// no frame is given.
std::vector<FileFrame> parse_ir_frames(std::istream &in, const std::string &name);
std::vector<FileFrame> read_ir_file(const std::string &path);

} // namespace vr::detail
