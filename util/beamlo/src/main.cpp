// beamlo: a console program made of named commands.
#include "appdata.h"
#include "common/device.h"

#include <cmds.h>
#include <interrupt.h>
#include <logging.h>
#include <printable.h>
#include <std_output.h>

#include <csignal>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {

typedef int (*appdata_fn)(appdata_priv *);

appdata_fn precmdfuncs[] = {vyrel_init, nullptr};
appdata_fn postcmdfuncs[] = {vyrel_deinit, nullptr};

const char *const default_cmds[] = {"version --pretty", "help"};

appdata_priv apppriv;

// The program's own names; under any other name it is the command of that name.
bool is_own_name(const char *base)
{
    return strcmp(base, "beamlo.exe") == 0 || strcmp(base, BEAMLO_SELF_NAME) == 0;
}

// Runs the pre- or post-command functions in order until one fails.
int run_funcs(const appdata_fn *funcs, const char *kind)
{
    for (int i = 0; funcs[i]; i++) {
        LOG_V("running %s-command function %d\n", kind, i);
        if (funcs[i](&apppriv) != 0) {
            LOG_E("%s-command function %d returned error\n", kind, i);
            return 1;
        }
    }
    return 0;
}

// Only raises the flag: the command under way stops at its next check and
// main cleans up.
void ex_program(int)
{
    interrupt_raise();
}

void install_interrupt_handler(void)
{
    struct sigaction sa = {};
    sa.sa_handler = ex_program;
    sigemptyset(&sa.sa_mask);
    // No SA_RESTART, so blocking reads return; a second interrupt ends the
    // program at once.
    sa.sa_flags = SA_RESETHAND;
    sigaction(SIGINT, &sa, nullptr);
}

// Descriptors 0 to 2 closed at start are opened on /dev/null, so that no
// file the program opens takes their place; in the mode opposite to their
// use, so that reading or writing them still fails.
void open_closed_std_descriptors(void)
{
    for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; fd++) {
        if (fcntl(fd, F_GETFD) >= 0 || errno != EBADF)
            continue;
        const int null = open("/dev/null", fd == STDIN_FILENO ? O_WRONLY : O_RDONLY);
        if (null >= 0 && null != fd) {
            dup2(null, fd);
            close(null);
        }
    }
}

// Whether a write to a pipe without reader would end the program: SIGPIPE
// neither ignored, caught nor blocked.
bool sigpipe_ends_the_program(void)
{
    struct sigaction sa = {};
    sigset_t blocked;
    sigemptyset(&blocked);
    return sigaction(SIGPIPE, nullptr, &sa) == 0 && sa.sa_handler == SIG_DFL &&
           sigprocmask(SIG_BLOCK, nullptr, &blocked) == 0 && !sigismember(&blocked, SIGPIPE);
}

// A reader of standard output that was found gone before any write failed
// (it has all it wanted: head, grep -m1) ends the program as the next write
// would have, by SIGPIPE, quietly; post_due: once the post-command
// functions, which have not run, have put the receiver back.
void end_if_reader_left(bool post_due)
{
    if (!std_output_reader_left() || !sigpipe_ends_the_program())
        return;
    if (post_due)
        run_funcs(postcmdfuncs, "post");
    raise(SIGPIPE);
}

// The program's status, 1 when results were lost: a write to standard
// output failed (a full disk, a closed descriptor, a pipe without reader
// while SIGPIPE is ignored), which is said here.
int exit_status(int ret, bool post_due)
{
    end_if_reader_left(post_due);
    const int error = std_output_error();
    if (error)
        LOG_AS(1, "[E]", "main", "could not write standard output: %s\n", strerror(error));
    return error ? 1 : ret;
}

[[noreturn]] void clean_up_and_exit(void)
{
    printf("\n");
    printf("Cleaning up....\n");
    run_funcs(postcmdfuncs, "post");
    exit(exit_status(1, false));
}

// Runs the commands the program was started with; 0 when all succeeded.
int run_commands(const char *base, int argc, const char **argv)
{
    if (!is_own_name(base))
        return run_cmd(base, argc, argv, &apppriv);
    if (argc > 0)
        return run_cmds(argc, argv, &apppriv);
    for (const char *line : default_cmds) {
        if (interrupt_raised())
            break;
        run_cmd_line(line, &apppriv);
    }
    return 0;
}

} // namespace

int main(int argc, const char **argv)
{
    open_closed_std_descriptors();
    std_output_watch();
    install_interrupt_handler();
    if (const char *debug = getenv("DEBUG"))
        set_loglevel(strcmp(debug, "true") == 0 ? 5 : 2);

    char *arg0 = strdup(argc > 0 ? argv[0] : "");
    if (!arg0) {
        LOG_E("Could not allocate arg0");
        return 1;
    }
    const char *slash = strrchr(arg0, '/');
    const char *base = slash ? slash + 1 : arg0;
    LOG_V("Command: %s\n", printable(base).c_str());

    int ret = run_funcs(precmdfuncs, "pre");
    bool post_due = false; // a failed command skips the post-command functions
    if (ret == 0) {
        int failed = interrupt_raised() ? 0 : run_commands(base, argc > 0 ? argc - 1 : 0, argv + (argc > 0));
        if (interrupt_raised()) {
            free(arg0);
            clean_up_and_exit();
        }
        post_due = failed != 0;
        ret = failed ? 1 : run_funcs(postcmdfuncs, "post");
    }
    free(arg0);
    return exit_status(ret, post_due);
}
