#include "ir_file.h"

#include <printable.h>

#include <cctype>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace vr::detail {

namespace {

// A decimal number of 16 bits between blanks; nullopt otherwise.
std::optional<uint16_t> number(const std::string &text)
{
    size_t at = text.find_first_not_of(' ');
    const size_t end = text.find_last_not_of(' ');
    if (at == std::string::npos)
        return std::nullopt;
    unsigned long value = 0;
    for (; at <= end; at++) {
        if (!isdigit(static_cast<unsigned char>(text[at])) || value > 65535)
            return std::nullopt;
        value = value * 10 + unsigned(text[at] - '0');
    }
    return value <= 65535 ? std::optional<uint16_t>(uint16_t(value)) : std::nullopt;
}

// The elapsed line of either form: "45 ms" or ":e:45".
std::optional<uint16_t> elapsed_of(const std::string &line)
{
    const std::string ms = " ms";
    if (line.size() > ms.size() && line.compare(line.size() - ms.size(), ms.size(), ms) == 0)
        return number(line.substr(0, line.size() - ms.size()));
    if (line.rfind(":e:", 0) == 0)
        return number(line.substr(3));
    return std::nullopt;
}

// Durations of a frame line; empty when one is not a duration. A 0 would
// end the frame on the wire: only the leading one of `listen -a` is allowed.
std::vector<uint16_t> durations_of(const std::string &line)
{
    std::vector<uint16_t> values;
    std::istringstream items(line);
    for (std::string item; std::getline(items, item, ',');) {
        const auto v = number(item);
        if (!v)
            return {};
        values.push_back(*v);
    }
    if (values.size() > 1 && values.front() == 0)
        values.erase(values.begin());
    for (uint16_t v : values)
        if (v == 0)
            return {};
    return values;
}

// A line that holds no frame: empty, a comment, or a line beamlo's listen
// prints besides frames (a reconnection, the end after Ctrl-C), so a
// captured `listen` output plays back as it is.
bool skipped(const std::string &line)
{
    static const char *const status_lines[] = {"Cleaning up....", "error, disconnecting",
                                               "UNKNOWN ERROR"};
    static const char *const status_starts[] = {"Vyrel morvane found version: ", "Error: "};
    if (line.empty() || line[0] == '#')
        return true;
    for (const char *text : status_lines)
        if (line == text)
            return true;
    for (const char *start : status_starts)
        if (line.rfind(start, 0) == 0)
            return true;
    return false;
}

} // namespace

std::vector<FileFrame> parse_ir_frames(std::istream &in, const std::string &name)
{
    std::vector<FileFrame> frames;
    std::optional<uint16_t> elapsed;
    int number_of_line = 0;
    for (std::string line; std::getline(in, line);) {
        number_of_line++;
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (skipped(line))
            continue;
        if (const auto e = elapsed_of(line)) {
            elapsed = e;
            continue;
        }
        std::vector<uint16_t> durations = durations_of(line);
        if (durations.empty())
            throw std::invalid_argument(printable(name.c_str()) + " line " + std::to_string(number_of_line) +
                                        ": not a frame: '" + printable(line.data(), line.size()) +
                                        "'");
        frames.push_back(FileFrame{std::move(durations), elapsed});
        elapsed.reset();
    }
    if (in.bad())
        throw std::invalid_argument("cannot read " + printable(name.c_str()));
    if (frames.empty())
        throw std::invalid_argument(printable(name.c_str()) + ": no frames");
    return frames;
}

std::vector<FileFrame> read_ir_file(const std::string &path)
{
    std::ifstream in(path);
    if (!in)
        throw std::invalid_argument("cannot read " + printable(path.c_str()));
    return parse_ir_frames(in, path);
}

} // namespace vr::detail
