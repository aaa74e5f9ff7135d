/*
 * Reads a file or the caller's memory in sequence, moving a position on by the bytes actually
 * delivered.
 */
#include "metadata/byte_stream.h"

#include <algorithm>
#include <cstring>

namespace mp3skelno {

TFileStream::TFileStream(const std::string& path) : path_(path), file_(path) {
    if (!file_.IsOpen()) {
        throw EFOpenError(file_.OpenError(path));
    }
}

std::size_t TFileStream::Read(std::span<std::uint8_t> out) {
    if (position_ < 0) {
        return 0;
    }
    // The read takes an explicit offset, so position_ is the only cursor, and it stays put when
    // the read throws.
    const std::size_t got = file_.ReadAtOrThrow(position_, out, path_);
    position_ += static_cast<std::int64_t>(got);
    return got;
}

std::size_t TMemoryStream::Read(std::span<std::uint8_t> out) {
    const auto size = static_cast<std::int64_t>(bytes_.size());
    if (position_ < 0 || position_ >= size) {
        return 0;
    }
    const auto count = static_cast<std::size_t>(
        std::min<std::int64_t>(size - position_, static_cast<std::int64_t>(out.size())));
    // An empty `out` may have a null data pointer, which memcpy must not get even for zero bytes.
    if (count == 0) {
        return 0;
    }
    std::memcpy(out.data(), bytes_.data() + position_, count);
    position_ += static_cast<std::int64_t>(count);
    return count;
}

}  // namespace mp3skelno
