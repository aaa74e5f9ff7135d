#pragma once

// The main of the test programs that use the session bus without windows (the instance service,
// the window program started for real): a PrivateSessionBus for the whole run, made before QtDBus
// first connects, then GoogleTest and a QCoreApplication for the tests' event loops.

#include <string>

namespace mp3skelno::test {

// The address of the run's own bus, set by main before any test runs.
const std::string& TestBusAddress();

}  // namespace mp3skelno::test
