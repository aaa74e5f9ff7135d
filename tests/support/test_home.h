#pragma once

// Where a test program keeps the user's data, settings and cache: XDG_DATA_HOME,
// XDG_CONFIG_HOME and XDG_CACHE_HOME point into a scratch directory of its own for the whole run,
// so that no test ever reads or changes the user's collection, settings or cached covers. Every
// test program's main makes one first.

#include "scratch_dir.h"

namespace mp3skelno::test {

class TestHome {
  public:
    TestHome();
    const std::string& path() const { return dir_.path(); }

  private:
    ScratchDir dir_;
};

}  // namespace mp3skelno::test
