#include "metadata/byte_source.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <system_error>

namespace mp3skelno {

std::size_t TFileSource::ReadAt(std::int64_t offset, std::span<std::uint8_t> out) {
    if (offset < 0) {
        return 0;
    }
    const std::int64_t got = file_.ReadAt(offset, out);
    if (got < 0) {
        throw EReadError("Cannot read file \"" + path_ + "\". " +
                         std::system_category().message(errno));
    }
    return static_cast<std::size_t>(got);
}

std::size_t TStreamSource::ReadAt(std::int64_t offset, std::span<std::uint8_t> out) {
    if (offset < 0 || offset >= size_) {
        return 0;
    }
    const auto count =
        static_cast<std::size_t>(std::min<std::int64_t>(size_ - offset, std::ssize(out)));
    stream_.Seek(start_ + offset);
    return stream_.Read(out.first(count));
}

std::span<const std::uint8_t> TCachedSource::Loaded(std::int64_t offset) const {
    std::span<const std::uint8_t> longest;
    for (const Region& region : regions_) {
        const auto held = std::ssize(region.bytes);
        if (offset >= region.offset && offset < region.offset + held &&
            region.offset + held - offset > std::ssize(longest)) {
            longest =
                std::span(region.bytes).subspan(static_cast<std::size_t>(offset - region.offset));
        }
    }
    return longest;
}

void TCachedSource::Load(std::int64_t offset, std::int64_t count) {
    offset = std::clamp<std::int64_t>(offset, 0, Size());
    count = std::clamp<std::int64_t>(count, 0, Size() - offset);
    if (count == 0 || std::ssize(Loaded(offset)) >= count) {
        return;
    }
    Region region{offset, std::vector<std::uint8_t>(static_cast<std::size_t>(count))};
    if (std::ssize(region.bytes) !=
        static_cast<std::int64_t>(source_.ReadAt(offset, region.bytes))) {
        throw EReadError("Stream read error");  // the size said these bytes exist: it shrank
    }
    if (regions_.size() == kMaxRegions) {
        regions_.back() = std::move(region);
    } else {
        regions_.push_back(std::move(region));
    }
}

std::size_t TCachedSource::ReadAt(std::int64_t offset, std::span<std::uint8_t> out) {
    if (out.empty()) {
        return 0;
    }
    const auto held = Loaded(offset);
    if (held.size() >= out.size()) {
        std::memcpy(out.data(), held.data(), out.size());
        return out.size();
    }
    if (std::ssize(out) < read_ahead_ && offset >= 0 && offset < Size()) {
        Load(offset, read_ahead_);
        const auto loaded = Loaded(offset);
        const std::size_t count = std::min(loaded.size(), out.size());
        std::memcpy(out.data(), loaded.data(), count);
        return count;
    }
    return source_.ReadAt(offset, out);
}

}  // namespace mp3skelno
