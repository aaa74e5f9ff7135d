#pragma once

// A session bus of the test's own: a dbus-daemon started for the test program and stopped with
// it, so that no test talks to the desktop session it runs in.

#include <sys/types.h>
#include <string>

namespace mp3skelno::test {

class PrivateBus {
  public:
    // Starts the daemon; Address() is empty when dbus-daemon is missing or did not start.
    PrivateBus();
    ~PrivateBus();
    PrivateBus(const PrivateBus&) = delete;
    PrivateBus& operator=(const PrivateBus&) = delete;

    const std::string& Address() const { return address_; }

  private:
    std::string address_;
    pid_t pid_ = -1;
};

}  // namespace mp3skelno::test
