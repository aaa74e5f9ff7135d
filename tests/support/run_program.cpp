/*
 * Starts a child program with its standard streams redirected and turns its wait status into one
 * small integer. The pid is the state that Wait, Kill and the destructor share: positive while a
 * child still has to be reaped, -1 once it has been or when the spawn failed. Out and Err read the
 * capture files afresh at each call, so a complete text needs Wait or Kill first.
 */
#include "run_program.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "hostile_files.h"

extern char** environ;

namespace mp3skelno::test {

RunningProgram::RunningProgram(const std::string& program,
                               const std::vector<std::string>& arguments)
    : program_(program), out_path_(capture_ / "out"), err_path_(capture_ / "err") {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, out_path_.c_str(), O_WRONLY | O_CREAT, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, err_path_.c_str(), O_WRONLY | O_CREAT, 0600);
    // The argv pointers lead into these strings, so the vector must stay unchanged until the spawn
    // has returned.
    std::vector<std::string> args = {program};
    args.insert(args.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& arg : args) {
        argv.push_back(arg.data());
    }
    argv.push_back(nullptr);
    if (posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv.data(), environ) != 0) {
        pid_ = -1;
    }
    posix_spawn_file_actions_destroy(&actions);
}

RunningProgram::~RunningProgram() {
    if (pid_ > 0) {
        Kill();
    }
}

int RunningProgram::Wait() {
    int status = 0;
    if (pid_ <= 0 || waitpid(pid_, &status, 0) != pid_) {
        ADD_FAILURE() << "cannot run " << program_;
        return -2;
    }
    // Forgetting the reaped pid keeps the destructor from signalling a number the system may have
    // given to another process.
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void RunningProgram::Kill() {
    // Never kill(-1): that would be every process of the user when the spawn failed.
    if (pid_ > 0) {
        ::kill(pid_, SIGKILL);
    }
    // SIGKILL only ends the program; waiting also reaps it, so no zombie is left.
    Wait();
}

std::string RunningProgram::Out() const {
    return ReadBytes(out_path_);
}

std::string RunningProgram::Err() const {
    return ReadBytes(err_path_);
}

ProgramRun RunProgram(const std::string& program, const std::vector<std::string>& arguments) {
    RunningProgram running(program, arguments);
    const int status = running.Wait();
    return {status, running.Out(), running.Err()};
}

}  // namespace mp3skelno::test
