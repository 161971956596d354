// Prints a byte buffer as offset, hex and text columns, 16 bytes a line.
#pragma once

#include <cstddef>
#include <cstdio>

void hexdump(FILE *outf, void *buf, size_t size);
