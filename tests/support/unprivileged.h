#pragma once

// Permissions only stop a user who is not root, and the suite may run as root (in CI it does).
// A test of what the program does with an unreadable folder runs its body through this.

#include <functional>
#include <string>

namespace mp3skelno::test {

// Runs `body` as it is when the test is not root. As root, runs it in a child process as the
// user "nobody" (uid and gid 65534), with `scratch` opened to everyone first so the child can
// work in it; a failed assertion or an exception in the child fails the test.
void AsUnprivilegedUser(const std::string& scratch, const std::function<void()>& body);

}  // namespace mp3skelno::test
