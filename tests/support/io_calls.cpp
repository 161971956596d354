// Preloaded into a program (LD_PRELOAD): at exit, copies the counts of read
// and write system calls the process made (syscr and syscw of
// /proc/self/io) into the file that IO_CALLS_FILE names, as "reads writes".
#include <cstdio>
#include <cstdlib>

namespace {

__attribute__((destructor)) void report_calls()
{
    const char *path = getenv("IO_CALLS_FILE");
    FILE *io = fopen("/proc/self/io", "r");
    if (!path || !io)
        return;
    unsigned long reads = 0, writes = 0, value = 0;
    char line[128];
    while (fgets(line, sizeof line, io)) {
        if (sscanf(line, "syscr: %lu", &value) == 1)
            reads = value;
        else if (sscanf(line, "syscw: %lu", &value) == 1)
            writes = value;
    }
    fclose(io);
    if (FILE *out = fopen(path, "w")) {
        fprintf(out, "%lu %lu\n", reads, writes);
        fclose(out);
    }
}

} // namespace
