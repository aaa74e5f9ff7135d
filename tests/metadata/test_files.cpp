/*
 * Gives the tests their input bytes: whole or sparse files on disk, patched byte vectors, and a
 * stream that makes up its zeros while being read.
 */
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
    // Setting the length first leaves everything between head and tail as a hole that reads as
    // zeros. Once a step fails the later ones are skipped, but the descriptor is still closed
    // before the throw.
    bool ok = ::ftruncate(fd, size) == 0;
    ok = ok && ::pwrite(fd, head.data(), head.size(), 0) == static_cast<ssize_t>(head.size());
    // The tail ends exactly at size: with size 1000 and 128 bytes it goes to offset 872.
    ok = ok && ::pwrite(fd, tail.data(), tail.size(),
                        static_cast<off_t>(size - static_cast<std::int64_t>(tail.size()))) ==
                   static_cast<ssize_t>(tail.size());
    ::close(fd);
    if (!ok) {
        throw std::runtime_error("cannot write " + path);
    }
}

void Put(Bytes& into, std::size_t offset, const Bytes& bytes) {
    // Put only grows the vector; a gap before offset is filled with zeros.
    if (into.size() < offset + bytes.size()) {
        into.resize(offset + bytes.size());
    }
    std::copy(bytes.begin(), bytes.end(), into.begin() + static_cast<std::ptrdiff_t>(offset));
}

std::size_t SparseStream::Read(std::span<std::uint8_t> out) {
    // Counted before the range check, so a read at the end counts too.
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
