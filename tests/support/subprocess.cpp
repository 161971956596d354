#include "subprocess.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace {

// Guards against a child that hangs; no test waits this long when it passes.
constexpr int kGuardMs = 20000;

struct ExecArgs {
    std::vector<std::string> env_text;
    std::vector<char *> argv;
    std::vector<char *> envp;

    ExecArgs(const std::vector<std::string> &args, const std::vector<std::string> &env)
    {
        for (char **e = environ; *e; e++)
            env_text.emplace_back(*e);
        env_text.insert(env_text.end(), env.begin(), env.end());
        for (const std::string &a : args)
            argv.push_back(const_cast<char *>(a.c_str()));
        argv.push_back(nullptr);
        for (std::string &e : env_text)
            envp.push_back(e.data());
        envp.push_back(nullptr);
    }
};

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
    return n < 0 && errno == EINTR;
}

} // namespace

ProcessResult run_process(const std::string &path, const std::vector<std::string> &args,
                          const std::string &input, const std::vector<std::string> &env)
{
    ProcessResult result;
    ExecArgs exec_args(args, env);
    int in[2], out[2], err[2];
    if (pipe(in) || pipe(out) || pipe(err)) {
        ADD_FAILURE() << "pipe failed";
        return result;
    }
    pid_t pid = fork();
    if (pid == 0) {
        dup2(in[0], 0);
        dup2(out[1], 1);
        dup2(err[1], 2);
        for (int fd : {in[0], in[1], out[0], out[1], err[0], err[1]})
            close(fd);
        execve(path.c_str(), exec_args.argv.data(), exec_args.envp.data());
        _exit(127);
    }
    close(in[0]);
    close(out[1]);
    close(err[1]);
    signal(SIGPIPE, SIG_IGN);
    ssize_t written = write(in[1], input.data(), input.size());
    EXPECT_EQ(written, static_cast<ssize_t>(input.size()));
    close(in[1]);

    pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
    std::string *sinks[2] = {&result.out, &result.err};
    int open_fds = 2;
    while (open_fds > 0) {
        int ready = poll(fds, 2, kGuardMs);
        if (ready <= 0) {
            ADD_FAILURE() << "child did not finish";
            kill(pid, SIGKILL);
            break;
        }
        for (int i = 0; i < 2; i++)
            if (fds[i].fd >= 0 && fds[i].revents && !drain(fds[i].fd, *sinks[i])) {
                close(fds[i].fd);
                fds[i].fd = -1;
                open_fds--;
            }
    }
    for (const pollfd &p : fds)
        if (p.fd >= 0)
            close(p.fd);
    int status = 0;
    waitpid(pid, &status, 0);
    fill_status(result, status);
    return result;
}

PtyProcess::PtyProcess(const std::string &path, const std::vector<std::string> &args,
                       const std::vector<std::string> &env)
{
    ExecArgs exec_args(args, env);
    pid_ = forkpty(&master_, nullptr, nullptr, nullptr);
    if (pid_ == 0) {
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
    result.out = output_;
    return result;
}
