// A malloc'd buffer held across exchanges with the receiver.
#pragma once

#include <stdlib.h>

// Frees the buffer on every way out of its scope (a callback that throws
// during an exchange included), unless it was released to a caller first.
class freed_on_exit {
public:
    explicit freed_on_exit(void *buf) : buf_(buf) {}
    ~freed_on_exit() { free(buf_); }
    freed_on_exit(const freed_on_exit &) = delete;
    freed_on_exit &operator=(const freed_on_exit &) = delete;
    void release() { buf_ = nullptr; }

private:
    void *buf_;
};
