#pragma once

#include <functional>
#include <string>

namespace mp3skelno::test {

// A kill at any moment of work that changes state on disk, `rounds` times: each round forks a
// child that runs `child` (it sets up, calls `started` once, then loops on its work and never
// returns), kills it with SIGKILL at a random moment up to `max_us` after `started`, and calls
// `check` with a trace naming the seed and the moment, for the expectations about what is left.
void KillAtRandomMoments(int rounds, int max_us,
                         const std::function<void(const std::function<void()>& started)>& child,
                         const std::function<void(const std::string& trace)>& check);

}  // namespace mp3skelno::test
