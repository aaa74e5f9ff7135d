#pragma once

// A program run as a user runs it from a shell, for the tests of the command-line tool: nothing
// on standard input, standard output and error each caught whole in a file of its own scratch
// directory. RunProgram waits for the end; RunningProgram leaves the program running, for a test
// that kills it on the way.

#include <sys/types.h>

#include <string>
#include <vector>

#include "scratch_dir.h"

namespace mp3skelno::test {

class RunningProgram {
  public:
    RunningProgram(const std::string& program, const std::vector<std::string>& arguments);
    ~RunningProgram();  // kills the program if it still runs
    RunningProgram(const RunningProgram&) = delete;
    RunningProgram& operator=(const RunningProgram&) = delete;

    // The exit status; -1 when the program died of a signal, -2 (and a test failure) when it
    // could not be run.
    int Wait();
    void Kill();
    std::string Out() const;
    std::string Err() const;

  private:
    std::string program_;
    ScratchDir capture_;
    std::string out_path_;
    std::string err_path_;
    pid_t pid_ = -1;
};

struct ProgramRun {
    int status;  // as RunningProgram::Wait gives it
    std::string out;
    std::string err;
};

ProgramRun RunProgram(const std::string& program, const std::vector<std::string>& arguments);

}  // namespace mp3skelno::test
