#pragma once

#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <string_view>

#include "scratch_dir.h"
#include "tag_builder.h"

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

// A stand-in for an MP3 file: a little audio-like filler and an ID3v1 block with the given texts
// (year 1999, genre 12).
inline std::string Id3v1File(std::string_view title, std::string_view artist,
                             std::string_view album) {
    const test::Bytes block = test::Id3v1Block(title, artist, album, "1999", {}, 0, 12);
    return std::string(64, '\xFF') + std::string(block.begin(), block.end());
}

}  // namespace mp3skelno::testing
