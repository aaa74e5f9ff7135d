/*
 * Runs a callable directly when the process is not root, and otherwise in a forked child that
 * first becomes an ordinary user. The child reports through its exit status: 0 passed, 1 failed
 * expectations, 2 an exception, 3 no change of user. What the callable changes in memory is lost
 * to the parent in the forked case.
 */
#include "unprivileged.h"

#include <grp.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <exception>

namespace mp3skelno::test {
namespace {

constexpr uid_t kNobody = 65534;

}  // namespace

void AsUnprivilegedUser(const std::string& scratch, const std::function<void()>& body) {
    if (::geteuid() != 0) {
        body();
        return;
    }
    ::chmod(scratch.c_str(), 0777);
    // Text still buffered at the fork would be copied into the child and printed twice.
    std::fflush(nullptr);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // No return from here: the child must not run the parent's remaining tests or exit code.
        if (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0) {
            // The order matters: once setuid has given up root, groups can no longer be changed.
            std::_Exit(3);
        }
        int status = 0;
        try {
            body();
            status = ::testing::Test::HasFailure() ? 1 : 0;
        } catch (const std::exception& error) {
            std::fprintf(stderr, "exception as nobody: %s\n", error.what());
            status = 2;
        }
        // _Exit does not flush stdio, so the failure messages would be lost without this.
        std::fflush(nullptr);
        std::_Exit(status);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << "the unprivileged part ended by signal";
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the unprivileged part failed (see its output above)";
}

}  // namespace mp3skelno::test
