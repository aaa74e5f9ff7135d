/*
 * Creates three folders in the scratch directory and points the XDG variables at them, overwriting
 * values inherited from the environment.
 */
#include "test_home.h"

#include <stdlib.h>

namespace mp3skelno::test {

TestHome::TestHome() {
    setenv("XDG_DATA_HOME", dir_.MakeDir("data").c_str(), 1);
    setenv("XDG_CONFIG_HOME", dir_.MakeDir("config").c_str(), 1);
    setenv("XDG_CACHE_HOME", dir_.MakeDir("cache").c_str(), 1);
}

}  // namespace mp3skelno::test
