// Where a library call was made, for the log lines written on its behalf
// by a helper.
#pragma once

#include "logging.h"

struct vy_call_site {
    const char *file;
    const char *func;
    int line;
};

// The site of the code that names it.
#define VY_CALL_SITE (vy_call_site{__FILE__, __func__, __LINE__})

// The arguments of VY_LOG_WHERE for a site.
#ifdef VYREL_LOG_NO_PATH
#define VY_SITE_ARGS(site) (site).func, (site).line
#else
#define VY_SITE_ARGS(site) (site).file, (site).func, (site).line
#endif

// Logs a line at level under the site, with the level's tag.
#define LOG_AT(site, level, tag, fmt, ...) \
    _log(level, tag " " VY_LOG_WHERE fmt, VY_SITE_ARGS(site), ##__VA_ARGS__)
