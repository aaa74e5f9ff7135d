#pragma once

// A directory of its own under the system's temporary directory for one test, removed at the
// end with everything in it whatever its depth (removal goes through descriptors, so paths
// longer than PATH_MAX go too) and whatever the permissions left inside. Every test layer
// builds its files and trees in one.

#include <string>
#include <string_view>

namespace mp3skelno::test {

class ScratchDir {
  public:
    ScratchDir();
    ~ScratchDir();
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;

    const std::string& path() const { return path_; }
    std::string operator/(std::string_view name) const { return path_ + "/" + std::string(name); }

    // Makes the folder `name` below the directory, with its parents; returns its path.
    std::string MakeDir(std::string_view name) const;

  private:
    std::string path_;
};

}  // namespace mp3skelno::test
