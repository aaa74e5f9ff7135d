#pragma once

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <string_view>

// A directory of its own under the system's temporary folder, removed with everything in it when
// the test ends; and the small files the collection tests build their trees from.
namespace mp3skelno::testing {

class TempDir {
  public:
    TempDir() {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "mp3skelno-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) {
            throw std::runtime_error("mkdtemp failed");
        }
        path_ = pattern;
    }
    ~TempDir() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& path() const { return path_; }
    std::string operator/(std::string_view relative) const {
        return path_ + "/" + std::string(relative);
    }

  private:
    std::string path_;
};

inline void WriteFile(const std::string& path, std::string_view bytes) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream out(path, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) {
        throw std::runtime_error("cannot write " + path);
    }
}

// A stand-in for an MP3 file: a little audio-like filler and an ID3v1 block with the given
// texts, each NUL-padded to its field.
inline std::string Id3v1File(std::string_view title, std::string_view artist,
                             std::string_view album) {
    auto field = [](std::string_view text, std::size_t size) {
        std::string f(text.substr(0, size));
        f.resize(size, '\0');
        return f;
    };
    std::string bytes(64, '\xFF');
    bytes += "TAG";
    bytes += field(title, 30);
    bytes += field(artist, 30);
    bytes += field(album, 30);
    bytes += field("1999", 4);
    bytes += field("", 30);
    bytes += '\x0C';  // genre
    return bytes;
}

}  // namespace mp3skelno::testing
