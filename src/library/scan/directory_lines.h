#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace mp3skelno {

// One line of the add-music dialog's directory list: a directory's full path and its own name,
// both as the file system's bytes, and how deep it sits in the list.
struct TDirectoryLine {
    std::string Path;
    std::string Name;  // "/" for the root
    int Level = 0;
    bool Opened = false;  // the root, an ancestor of the opened directory, or that directory

    bool operator==(const TDirectoryLine&) const = default;
};

// The root and every ancestor of `directory` down to `directory` itself, all opened; reads nothing.
std::vector<TDirectoryLine> PathLines(const std::string& directory);

// The lines a directory list shows with `directory` opened: the root and every ancestor down to
// `directory` itself, then its subdirectories (links to directories included), sorted by name
// with ASCII letters folded. `directory` must be absolute and normalized (NormalizeDirectory).
// Throws std::system_error when the directory cannot be read.
std::vector<TDirectoryLine> ReadDirectoryLines(const std::string& directory);

// `path` made absolute against `base` (itself absolute), with repeated separators, "." and ".."
// resolved by name and no trailing separator except on the root.
std::string NormalizeDirectory(std::string_view path, std::string_view base);

// The process's working directory as bytes; "/" when it cannot be named (removed meanwhile).
std::string WorkingDirectory();

}  // namespace mp3skelno
