// Preloaded into a program (LD_PRELOAD): at exit, copies the count of write
// system calls the process made (syscw of /proc/self/io) into the file that
// WRITE_COUNT_FILE names.
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

__attribute__((destructor)) void report_writes()
{
    const char *path = getenv("WRITE_COUNT_FILE");
    FILE *io = fopen("/proc/self/io", "r");
    if (!path || !io)
        return;
    unsigned long writes = 0;
    char line[128];
    while (fgets(line, sizeof line, io))
        if (sscanf(line, "syscw: %lu", &writes) == 1)
            break;
    fclose(io);
    if (FILE *out = fopen(path, "w")) {
        fprintf(out, "%lu\n", writes);
        fclose(out);
    }
}

} // namespace
