/*
 * Serves reads by offset from a file, from a window of a stream, or from regions held in memory in
 * front of another source. A cached read first looks for a region that covers the whole request,
 * then loads a read-ahead block if the request is smaller than that, and otherwise goes to the
 * source without keeping the bytes.
 */
#include "metadata/byte_source.h"

#include <algorithm>
#include <cstring>

namespace mp3skelno {

std::size_t TFileSource::ReadAt(std::int64_t offset, std::span<std::uint8_t> out) {
    if (offset < 0) {
        return 0;
    }
    return file_.ReadAtOrThrow(offset, out, path_);
}

std::size_t TStreamSource::ReadAt(std::int64_t offset, std::span<std::uint8_t> out) {
    if (offset < 0 || offset >= size_) {
        return 0;
    }
    const auto count =
        static_cast<std::size_t>(std::min<std::int64_t>(size_ - offset, std::ssize(out)));
    // The stream's position is shared with its owner, so each read seeks first and leaves it
    // behind the bytes read.
    stream_.Seek(start_ + offset);
    return stream_.Read(out.first(count));
}

std::span<const std::uint8_t> TCachedSource::Loaded(std::int64_t offset) const {
    std::span<const std::uint8_t> longest;
    for (const Region& region : std::span(regions_).first(region_count_)) {
        const std::int64_t end = region.offset + region.size;
        if (offset >= region.offset && offset < end && end - offset > std::ssize(longest)) {
            longest = {region.bytes + (offset - region.offset),
                       static_cast<std::size_t>(end - offset)};
        }
    }
    return longest;
}

void TCachedSource::Load(std::int64_t offset, std::int64_t count) {
    // The offset is clipped first so that the count's upper bound cannot be negative: in 100
    // bytes, offset 90 and count 40 become 90 and 10.
    offset = std::clamp<std::int64_t>(offset, 0, Size());
    count = std::clamp<std::int64_t>(count, 0, Size() - offset);
    if (count == 0 || std::ssize(Loaded(offset)) >= count) {
        return;
    }
    const auto bytes = static_cast<std::size_t>(count);
    Region region{offset, count, nullptr, nullptr};
    // Once all slots are taken the bytes go to the heap, since the last slot is reused and arena
    // space is not given back.
    if (region_count_ < kMaxRegions && arena_.size() - arena_used_ >= bytes) {
        region.bytes = arena_.data() + arena_used_;
        arena_used_ += bytes;
    } else {
        region.owned = std::make_unique_for_overwrite<std::uint8_t[]>(bytes);
        region.bytes = region.owned.get();
    }
    if (source_.ReadAt(offset, {region.bytes, bytes}) != bytes) {
        throw EReadError::Shrank();  // the size said these bytes exist: it shrank
    }
    if (region_count_ == kMaxRegions) {
        // Frees the replaced region's heap block, so spans that Loaded returned into it end here.
        regions_.back() = std::move(region);
    } else {
        regions_[region_count_++] = std::move(region);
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
