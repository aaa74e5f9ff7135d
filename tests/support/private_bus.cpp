/*
 * Launches dbus-daemon with its standard output on a pipe and reads back the address and process
 * id it prints. The launcher exits once the daemon has forked, so the printed id is what the
 * destructor signals. Failure leaves the address empty rather than throwing when the pipe, the
 * spawn or the printed id is missing.
 */
#include "private_bus.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>

extern char** environ;

namespace mp3skelno::test {
namespace {

// The daemon prints its address and its process id, a line each, once it listens.
std::string ReadLine(std::FILE* in) {
    std::string line;
    for (int c = std::fgetc(in); c != EOF && c != '\n'; c = std::fgetc(in)) {
        line.push_back(static_cast<char>(c));
    }
    return line;
}

}  // namespace

PrivateBus::PrivateBus() {
    int out[2];
    if (pipe(out) != 0) {
        return;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    char daemon[] = "dbus-daemon";
    char session[] = "--session";
    char fork_arg[] = "--fork";
    char address[] = "--print-address=1";
    char pid[] = "--print-pid=1";
    char* argv[] = {daemon, session, fork_arg, address, pid, nullptr};
    pid_t launcher = -1;
    const int spawned = posix_spawnp(&launcher, daemon, &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent's copy of the write end must go, or the reads below would never see end of file
    // if the child died without printing.
    close(out[1]);
    std::FILE* in = fdopen(out[0], "r");
    if (in == nullptr) {
        close(out[0]);
        return;
    }
    if (spawned == 0) {
        address_ = ReadLine(in);
        const std::string pid_line = ReadLine(in);
        pid_ = pid_line.empty() ? -1 : static_cast<pid_t>(std::stol(pid_line));
        waitpid(launcher, nullptr, 0);  // --fork: the launcher ends once the daemon runs
    }
    std::fclose(in);
    // An address is kept only together with a process id, so a bus that could not be stopped is
    // not offered.
    if (pid_ <= 0) {
        address_.clear();
    }
}

PrivateBus::~PrivateBus() {
    // The guard matters: kill with -1 would signal every process the user may signal.
    if (pid_ > 0) {
        kill(pid_, SIGTERM);
    }
}

}  // namespace mp3skelno::test
