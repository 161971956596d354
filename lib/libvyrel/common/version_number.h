// A receiver version as one number: major + minor / 10 when minor is
// below 10, else major + minor / 100 (so 4.1 and 4.10 read alike).
#pragma once

static inline float vy_version_number(int major, int minor)
{
    return (float)major + (float)minor / (minor < 10 ? 10.0f : 100.0f);
}
