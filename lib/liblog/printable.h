// Text from the receiver, files and command lines, made safe to show on a
// terminal or in a log.
#pragma once

#include <cstddef>
#include <string>

// The text with every byte outside printable ASCII (0x20 to 0x7E) written
// as \xNN.
std::string printable(const char *text, size_t length);
std::string printable(const char *text);

// A wide text (hidapi's strings) with every character outside printable
// ASCII written as \x{NNNN}, its code in at least four hex digits. A null
// text is shown empty.
std::string printable(const wchar_t *text);
