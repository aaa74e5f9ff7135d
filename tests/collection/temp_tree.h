#pragma once

#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <string_view>

#include "scratch_dir.h"

// The small files the collection tests build their trees from, in a test::ScratchDir.
namespace mp3skelno::testing {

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
