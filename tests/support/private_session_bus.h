#pragma once

// A D-Bus session bus of the test program's own: a dbus-daemon started for it, which
// DBUS_SESSION_BUS_ADDRESS then names, with XDG_DATA_HOME, XDG_CONFIG_HOME and XDG_RUNTIME_DIR
// pointing into a scratch directory, so that nothing reaches the desktop's bus or the user's
// home. Made in main, before anything connects to the session bus (QtDBus connects once per
// process), and kept for the whole run.

#include <sys/types.h>

#include <string>

#include "scratch_dir.h"

namespace mp3skelno::test {

class PrivateSessionBus {
  public:
    // Who may connect. A session bus takes its owner alone; a test of how the program answers
    // another user opens it to every user.
    enum class TUsers { kOwner, kAny };

    // Throws std::runtime_error when dbus-daemon (Debian's dbus package) cannot be started.
    explicit PrivateSessionBus(TUsers users = TUsers::kOwner);
    ~PrivateSessionBus();
    PrivateSessionBus(const PrivateSessionBus&) = delete;
    PrivateSessionBus& operator=(const PrivateSessionBus&) = delete;

    const std::string& Address() const { return address_; }
    const ScratchDir& Scratch() const { return scratch_; }

  private:
    ScratchDir scratch_;
    std::string address_;
    pid_t daemon_ = -1;
};

}  // namespace mp3skelno::test
