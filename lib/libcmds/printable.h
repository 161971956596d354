// Text from files and command lines, made safe to show on a terminal.
#pragma once

#include <cstddef>
#include <string>

// The text with every byte outside printable ASCII (0x20 to 0x7E) written
// as \xNN.
std::string printable(const char *text, size_t length);
std::string printable(const char *text);
