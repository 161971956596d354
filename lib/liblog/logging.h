// Levelled logger writing to standard error. Standard output is flushed
// before each message, so that in one log a message stands after what was
// printed before it, never inside a line of it (std_output.h ends a line
// left open). errno is the same after a message as before it.
//
// Levels: 1 error, 2 warning, 3 information, 4 debug, 5 verbose. The logger
// adds nothing to the text: by convention each format begins with its tag
// and, in the device library, "%s %s(%d): " for path, function and line.
#pragma once

#ifdef __cplusplus
extern "C" {
#endif

void set_loglevel(int level);
int get_loglevel(void);
void _log(int level, const char *format, ...) __attribute__((format(printf, 2, 3)));
// perror(text) after the same flush of standard output.
void log_perror(const char *text);

#ifdef __cplusplus
}
#endif

// Where a line comes from. Targets built with VYREL_LOG_NO_PATH (beamlo's own
// files and its transport) leave the source path out.
#ifdef VYREL_LOG_NO_PATH
#define VY_LOG_WHERE "%s(%d): "
#define VY_LOG_WHERE_ARGS(func) func, __LINE__
#else
#define VY_LOG_WHERE "%s %s(%d): "
#define VY_LOG_WHERE_ARGS(func) __FILE__, func, __LINE__
#endif

// Log under another function's name, for the few lines that name one.
#define LOG_AS(level, tag, func, fmt, ...) \
    _log(level, tag " " VY_LOG_WHERE fmt, VY_LOG_WHERE_ARGS(func), ##__VA_ARGS__)

#define LOG_E(fmt, ...) LOG_AS(1, "[E]", __func__, fmt, ##__VA_ARGS__)
#define LOG_W(fmt, ...) LOG_AS(2, "[W]", __func__, fmt, ##__VA_ARGS__)
#define LOG_I(fmt, ...) LOG_AS(3, "[I]", __func__, fmt, ##__VA_ARGS__)
#define LOG_D(fmt, ...) LOG_AS(4, "[D]", __func__, fmt, ##__VA_ARGS__)
#define LOG_V(fmt, ...) LOG_AS(5, "[V]", __func__, fmt, ##__VA_ARGS__)
