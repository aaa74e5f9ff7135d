/*
 * Forks a child per round, waits on a pipe until it reports its setup done, lets it work for a
 * random time, then kills and reaps it before the check.
 */
#include "killed_at_random.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <random>
#include <thread>

namespace mp3skelno::test {

void KillAtRandomMoments(int rounds, int max_us,
                         const std::function<void(const std::function<void()>& started)>& child,
                         const std::function<void(const std::string& trace)>& check) {
    // One seed serves all rounds, so the trace's seed fixes the whole sequence of delays, both
    // ends of the range included.
    const unsigned seed = std::random_device{}();
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> moment(0, max_us);
    for (int round = 0; round < rounds; ++round) {
        int ready[2];
        ASSERT_EQ(::pipe(ready), 0);
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            ::close(ready[0]);
            child([&] {
                const char started = 1;
                (void)!::write(ready[1], &started, 1);
            });
            ::_exit(0);  // the work was to loop until killed
        }
        ::close(ready[1]);
        char started = 0;
        // With the parent's write end closed, a child that ends before reporting gives end of
        // file: read returns 0 and the assertion fails instead of blocking.
        ASSERT_EQ(::read(ready[0], &started, 1), 1);
        ::close(ready[0]);
        const int at = moment(random);
        std::this_thread::sleep_for(std::chrono::microseconds(at));
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
        check("seed " + std::to_string(seed) + ", killed after " + std::to_string(at) + " us");
    }
}

}  // namespace mp3skelno::test
