#include "test_files.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <stdexcept>

namespace mp3skelno::test {

void WriteFile(const std::string& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    if (!out) {
        throw std::runtime_error("cannot write " + path);
    }
}

void WriteSparseFile(const std::string& path, std::int64_t size, const Bytes& head,
                     const Bytes& tail) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        throw std::runtime_error("cannot create " + path);
    }
    bool ok = ::ftruncate(fd, size) == 0;
    ok = ok && ::pwrite(fd, head.data(), head.size(), 0) == static_cast<ssize_t>(head.size());
    ok = ok && ::pwrite(fd, tail.data(), tail.size(),
                        static_cast<off_t>(size - static_cast<std::int64_t>(tail.size()))) ==
                   static_cast<ssize_t>(tail.size());
    ::close(fd);
    if (!ok) {
        throw std::runtime_error("cannot write " + path);
    }
}

void Put(Bytes& into, std::size_t offset, const Bytes& bytes) {
    if (into.size() < offset + bytes.size()) {
        into.resize(offset + bytes.size());
    }
    std::copy(bytes.begin(), bytes.end(), into.begin() + static_cast<std::ptrdiff_t>(offset));
}

Bytes Id3v1Block(const std::string& title, const std::string& artist, const std::string& album,
                 const std::string& year, const std::string& comment, std::uint8_t track,
                 std::uint8_t genre) {
    Bytes block(128, 0);
    block[0] = 'T';
    block[1] = 'A';
    block[2] = 'G';
    const auto field = [&](std::size_t offset, std::size_t width, const std::string& text) {
        std::copy_n(text.begin(), std::min(width, text.size()), block.begin() + offset);
    };
    field(3, 30, title);
    field(33, 30, artist);
    field(63, 30, album);
    field(93, 4, year);
    field(97, 28, comment);
    block[126] = track;
    block[127] = genre;
    return block;
}

Bytes Id3v2Tag(std::uint32_t body_size, std::uint8_t version, std::uint8_t flags,
               std::uint8_t fill) {
    Bytes tag = {'I',
                 'D',
                 '3',
                 version,
                 0,
                 flags,
                 static_cast<std::uint8_t>((body_size >> 21) & 0x7F),
                 static_cast<std::uint8_t>((body_size >> 14) & 0x7F),
                 static_cast<std::uint8_t>((body_size >> 7) & 0x7F),
                 static_cast<std::uint8_t>(body_size & 0x7F)};
    tag.resize(10 + body_size, fill);
    return tag;
}

std::size_t SparseStream::Read(std::span<std::uint8_t> out) {
    ++reads_;
    if (position_ < 0 || position_ >= size_) {
        return 0;
    }
    const auto count = static_cast<std::size_t>(
        std::min<std::int64_t>(size_ - position_, static_cast<std::int64_t>(out.size())));
    for (std::size_t i = 0; i < count; ++i) {
        const auto at = static_cast<std::size_t>(position_) + i;
        out[i] = at < head_.size() ? head_[at] : 0;
    }
    position_ += static_cast<std::int64_t>(count);
    return count;
}

}  // namespace mp3skelno::test
