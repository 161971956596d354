// Runs programs as child processes: with pipes, or under a pseudo-terminal.
#pragma once

#include <string>
#include <sys/types.h>
#include <vector>

struct ProcessResult {
    int exit_code = -1; // -1 when the child did not exit normally
    int signal = 0;     // the signal that ended the child, or 0
    std::string out;
    std::string err;
};

// Runs path with args (args[0] is the name the program sees), writes input to
// its standard input and collects its output. env entries "NAME=value" are
// added to the environment, in place of inherited ones of the same name.
ProcessResult run_process(const std::string &path, const std::vector<std::string> &args,
                          const std::string &input = "", const std::vector<std::string> &env = {});

// A child with pipes for standard output and error, for programs that run
// until they are stopped; standard input gets `input` and is closed, or with
// keep_input_open stays open for write_input until close_input.
class ChildProcess {
public:
    ChildProcess(const std::string &path, const std::vector<std::string> &args,
                 const std::vector<std::string> &env = {}, const std::string &input = "",
                 bool keep_input_open = false);
    ~ChildProcess();
    ChildProcess(const ChildProcess &) = delete;
    ChildProcess &operator=(const ChildProcess &) = delete;

    // Reads until standard output after the last match contains text; false
    // when the child closes it first (or after a generous guard time).
    bool read_until(const std::string &text);
    void write_input(const std::string &text);
    void close_input();
    void signal(int sig);
    // CPU time (user and system) the running child has used, in clock ticks.
    long cpu_ticks() const;
    // Reads the rest of the output and reaps the child.
    ProcessResult wait();
    // What the child wrote so far.
    const ProcessResult &output() const { return result_; }

private:
    bool read_some();

    pid_t pid_ = -1;
    int input_ = -1;
    int fds_[2] = {-1, -1}; // standard output, standard error
    ProcessResult result_;
    size_t matched_ = 0;
    bool timed_out_ = false;
};

// A child whose standard input, output and error are one pseudo-terminal.
class PtyProcess {
public:
    PtyProcess(const std::string &path, const std::vector<std::string> &args,
               const std::vector<std::string> &env = {});
    ~PtyProcess();
    PtyProcess(const PtyProcess &) = delete;
    PtyProcess &operator=(const PtyProcess &) = delete;

    // Reads until the output after the last match contains text; false when
    // the terminal closes first (or after a generous guard time).
    bool read_until(const std::string &text);
    void write(const std::string &text);
    void signal(int sig);
    // Reads the rest of the output and reaps the child.
    ProcessResult wait();
    const std::string &output() const { return output_; }

private:
    bool read_some();

    pid_t pid_ = -1;
    int master_ = -1;
    std::string output_;
    size_t matched_ = 0;
    bool timed_out_ = false;
};
