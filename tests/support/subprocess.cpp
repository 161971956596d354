/*
 * Starts a child on pipes or on a pseudo-terminal and gathers what it prints until it is reaped.
 * The constructors fork and exec; read_until and wait both pull output through read_some into one
 * growing buffer, so text read while waiting for a match is still in the final result. matched_
 * marks where the next search begins. wait comes last: it reaps the child and sets pid_ to -1,
 * which tells the destructor that no child is left to kill.
 */
#include "subprocess.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <sstream>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace {

// Guards against a child that hangs; no test waits this long when it passes.
constexpr int kGuardMs = 20000;

// Built before the fork, so the child allocates nothing between fork and exec. argv points into
// the caller's args and envp into env_text, so args must outlive this object.
struct ExecArgs {
    std::vector<std::string> env_text;
    std::vector<char *> argv;
    std::vector<char *> envp;

    ExecArgs(const std::vector<std::string> &args, const std::vector<std::string> &env)
    {
        // An entry given replaces the inherited one of its name.
        for (char **e = environ; *e; e++) {
            const std::string entry = *e;
            // The '=' stays part of the name: "PATH=/bin" gives "PATH=", which a given "PATHEXT=x"
            // does not match.
            const std::string name = entry.substr(0, entry.find('=') + 1);
            if (std::none_of(env.begin(), env.end(),
                             [&name](const std::string &given) { return given.rfind(name, 0) == 0; }))
                env_text.push_back(entry);
        }
        env_text.insert(env_text.end(), env.begin(), env.end());
        for (const std::string &a : args)
            argv.push_back(const_cast<char *>(a.c_str()));
        argv.push_back(nullptr);
        // Pointers are taken only once env_text is complete, as a later push_back could move the
        // strings.
        for (std::string &e : env_text)
            envp.push_back(e.data());
        envp.push_back(nullptr);
    }
};

// Sets only the field that applies and leaves the other at its default: a child ended by SIGKILL
// gives exit_code -1 and signal 9.
void fill_status(ProcessResult &result, int status)
{
    if (WIFEXITED(status))
        result.exit_code = WEXITSTATUS(status);
    else if (WIFSIGNALED(status))
        result.signal = WTERMSIG(status);
}

// Appends what fd has to out; false at its end.
bool drain(int fd, std::string &out)
{
    char buf[4096];
    ssize_t n = read(fd, buf, sizeof buf);
    if (n > 0) {
        out.append(buf, static_cast<size_t>(n));
        return true;
    }
    // A read interrupted by a signal is not the end, so the caller polls again; 0 bytes or another
    // error is.
    return n < 0 && errno == EINTR;
}

} // namespace

ChildProcess::ChildProcess(const std::string &path, const std::vector<std::string> &args,
                           const std::vector<std::string> &env, const std::string &input,
                           bool keep_input_open)
{
    ExecArgs exec_args(args, env);
    int in[2], out[2], err[2];
    if (pipe(in) || pipe(out) || pipe(err)) {
        ADD_FAILURE() << "pipe failed";
        return;
    }
    pid_ = fork();
    if (pid_ == 0) {
        dup2(in[0], 0);
        dup2(out[1], 1);
        dup2(err[1], 2);
        // The originals must go too: with in[1] still open, the program would hold a writer to its
        // own input and never see end of file.
        for (int fd : {in[0], in[1], out[0], out[1], err[0], err[1]})
            close(fd);
        // As a shell starts it, whatever this process ignores.
        ::signal(SIGPIPE, SIG_DFL);
        execve(path.c_str(), exec_args.argv.data(), exec_args.envp.data());
        // Reached only when execve fails. _exit skips the exit handlers and stdio flushes of the
        // copied test process; 127 is what a shell gives for a command it cannot find.
        _exit(127);
    }
    // With out[1] or err[1] still open here, reads would never report the end of the output.
    close(in[0]);
    close(out[1]);
    close(err[1]);
    fds_[0] = out[0];
    fds_[1] = err[0];
    ::signal(SIGPIPE, SIG_IGN);
    input_ = in[1];
    // As SIGPIPE is now ignored, writing to a child that has already gone fails the expectation in
    // write_input instead of ending the test program.
    write_input(input);
    if (!keep_input_open)
        close_input();
}

void ChildProcess::write_input(const std::string &text)
{
    ssize_t written = text.empty() ? 0 : write(input_, text.data(), text.size());
    EXPECT_EQ(written, static_cast<ssize_t>(text.size()));
}

// Gives the child end of file. The -1 turns a second call into a no-op, which wait followed by the
// destructor relies on.
void ChildProcess::close_input()
{
    if (input_ >= 0)
        close(input_);
    input_ = -1;
}

ChildProcess::~ChildProcess()
{
    close_input();
    if (pid_ > 0) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
    for (int fd : fds_)
        if (fd >= 0)
            close(fd);
}

// Waits for either stream and takes at most one chunk of 4096 bytes from each. False means that
// both have ended or that poll gave up, and timed_out_ tells these apart.
bool ChildProcess::read_some()
{
    // poll skips negative descriptors, so a stream that has ended can keep its place in the array.
    pollfd fds[2] = {{fds_[0], POLLIN, 0}, {fds_[1], POLLIN, 0}};
    if (fds_[0] < 0 && fds_[1] < 0)
        return false;
    if (poll(fds, 2, kGuardMs) <= 0) {
        timed_out_ = true;
        return false;
    }
    std::string *sinks[2] = {&result_.out, &result_.err};
    // Not just POLLIN leads to a read: a hangup without data comes as POLLHUP, and the empty read
    // then closes that stream.
    for (int i = 0; i < 2; i++)
        if (fds_[i] >= 0 && fds[i].revents && !drain(fds_[i], *sinks[i])) {
            close(fds_[i]);
            fds_[i] = -1;
        }
    return true;
}

bool ChildProcess::read_until(const std::string &text)
{
    for (;;) {
        // The search starts past the last match: once "ab" is found at 0 in "abab", matched_ is 2
        // and the next call finds the second one.
        size_t at = result_.out.find(text, matched_);
        if (at != std::string::npos) {
            matched_ = at + text.size();
            return true;
        }
        // Standard output at its end can bring no match, even if standard error is still open.
        if (fds_[0] < 0 || !read_some())
            return false;
    }
}

void ChildProcess::signal(int sig)
{
    kill(pid_, sig);
}

long ChildProcess::cpu_ticks() const
{
    std::ifstream stat("/proc/" + std::to_string(pid_) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    // Fields after the command name in parentheses: utime and stime are the
    // 12th and 13th.
    std::istringstream fields(text.substr(text.rfind(')') + 2));
    std::string field;
    long ticks = 0;
    // With a utime of 7 and a stime of 3 the sum is 10; the eleven fields before them are read and
    // dropped.
    for (int i = 1; i <= 13 && fields >> field; i++)
        if (i >= 12)
            ticks += std::stol(field);
    return ticks;
}

ProcessResult ChildProcess::wait()
{
    // A child that reads its input to the end would otherwise not finish.
    close_input();
    while (read_some()) {
    }
    if (timed_out_) {
        ADD_FAILURE() << "child did not finish";
        // Without the kill, the waitpid below could block on a hung child.
        kill(pid_, SIGKILL);
    }
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = -1;
    fill_status(result_, status);
    return result_;
}

ProcessResult run_process(const std::string &path, const std::vector<std::string> &args,
                          const std::string &input, const std::vector<std::string> &env)
{
    return ChildProcess(path, args, env, input).wait();
}

PtyProcess::PtyProcess(const std::string &path, const std::vector<std::string> &args,
                       const std::vector<std::string> &env)
{
    ExecArgs exec_args(args, env);
    // forkpty already connects the child's three standard streams to the terminal, so no dup2 is
    // needed.
    pid_ = forkpty(&master_, nullptr, nullptr, nullptr);
    if (pid_ == 0) {
        ::signal(SIGPIPE, SIG_DFL);
        execve(path.c_str(), exec_args.argv.data(), exec_args.envp.data());
        _exit(127);
    }
    if (pid_ < 0)
        ADD_FAILURE() << "forkpty failed";
}

PtyProcess::~PtyProcess()
{
    if (pid_ > 0) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
    if (master_ >= 0)
        close(master_);
}

bool PtyProcess::read_some()
{
    pollfd p = {master_, POLLIN, 0};
    if (poll(&p, 1, kGuardMs) <= 0) {
        timed_out_ = true;
        return false;
    }
    // The terminal reports EIO once the child has closed it.
    return drain(master_, output_);
}

bool PtyProcess::read_until(const std::string &text)
{
    for (;;) {
        size_t at = output_.find(text, matched_);
        if (at != std::string::npos) {
            matched_ = at + text.size();
            return true;
        }
        if (!read_some())
            return false;
    }
}

void PtyProcess::write(const std::string &text)
{
    ssize_t n = ::write(master_, text.data(), text.size());
    EXPECT_EQ(n, static_cast<ssize_t>(text.size()));
}

void PtyProcess::signal(int sig)
{
    kill(pid_, sig);
}

ProcessResult PtyProcess::wait()
{
    while (read_some()) {
    }
    ProcessResult result;
    int status = 0;
    if (timed_out_) {
        ADD_FAILURE() << "child did not finish";
        kill(pid_, SIGKILL);
    }
    waitpid(pid_, &status, 0);
    pid_ = -1;
    fill_status(result, status);
    // err stays empty, as the terminal merges both output streams.
    result.out = output_;
    return result;
}
