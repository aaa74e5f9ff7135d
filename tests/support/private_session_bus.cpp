#include "private_session_bus.h"

#include <signal.h>
#include <stdlib.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <stdexcept>

namespace mp3skelno::test {

namespace {

// The system's session bus settings, and one rule more: any user may connect.
constexpr char kOpenToAnyUser[] = R"(<!DOCTYPE busconfig PUBLIC
 "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <include>/usr/share/dbus-1/session.conf</include>
  <policy context="default">
    <allow user="*"/>
  </policy>
</busconfig>
)";

}  // namespace

PrivateSessionBus::PrivateSessionBus(TUsers users) {
    for (const char* name : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_RUNTIME_DIR"}) {
        const std::string dir = scratch_.MakeDir(name);
        chmod(dir.c_str(), 0700);  // what a runtime directory must be, or Qt complains
        setenv(name, dir.c_str(), 1);
    }
    std::string config = "--session";
    if (users == TUsers::kAny) {
        const std::string file = scratch_ / "any-user.conf";
        std::ofstream(file) << kOpenToAnyUser;
        config = "--config-file=" + file;
    }
    int out[2];
    if (pipe(out) != 0) {
        throw std::runtime_error("pipe for dbus-daemon");
    }
    const pid_t child = fork();
    if (child == 0) {
        // The daemon goes with the test program, also when a crash or a signal ends it.
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        dup2(out[1], STDOUT_FILENO);
        close(out[0]);
        close(out[1]);
        execlp("dbus-daemon", "dbus-daemon", config.c_str(), "--nofork", "--print-address=1",
               static_cast<char*>(nullptr));
        _exit(127);
    }
    close(out[1]);
    daemon_ = child;
    // The address comes as one line once the bus listens.
    std::string printed;
    char byte = 0;
    while (read(out[0], &byte, 1) == 1 && byte != '\n') {
        printed += byte;
    }
    close(out[0]);
    if (child < 0 || printed.empty()) {
        throw std::runtime_error("cannot start dbus-daemon (the dbus package)");
    }
    address_ = printed;
    setenv("DBUS_SESSION_BUS_ADDRESS", address_.c_str(), 1);
}

PrivateSessionBus::~PrivateSessionBus() {
    if (daemon_ > 0) {
        kill(daemon_, SIGTERM);
        waitpid(daemon_, nullptr, 0);
    }
}

}  // namespace mp3skelno::test
