#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "metadata/byte_stream.h"
#include "metadata/file_handle.h"

namespace mp3skelno {

// Bytes read by offset, as the whole-file reader sees a file: the leading tags, the frame
// search window and the trailing tags are each read where they are, never the audio between.
class TByteSource {
  public:
    virtual ~TByteSource() = default;
    virtual std::int64_t Size() const = 0;
    // Reads up to out.size() bytes at `offset`; fewer only past the end. A failing device
    // throws EReadError.
    virtual std::size_t ReadAt(std::int64_t offset, std::span<std::uint8_t> out) = 0;
};

// An open file; its reads go straight to the file with pread.
class TFileSource final : public TByteSource {
  public:
    TFileSource(const TFileHandle& file, const std::string& path) : file_(file), path_(path) {}
    std::int64_t Size() const override { return file_.Size(); }
    std::size_t ReadAt(std::int64_t offset, std::span<std::uint8_t> out) override;

  private:
    const TFileHandle& file_;
    const std::string& path_;
};

// `size` bytes of a stream from `start` on, offsets counted from `start`.
class TStreamSource final : public TByteSource {
  public:
    TStreamSource(TByteStream& stream, std::int64_t start, std::int64_t size)
        : stream_(stream), start_(start), size_(size) {}
    std::int64_t Size() const override { return size_; }
    std::size_t ReadAt(std::int64_t offset, std::span<std::uint8_t> out) override;

  private:
    TByteStream& stream_;
    std::int64_t start_;
    std::int64_t size_;
};

// A source with the few regions that a reader needs (the head, the search window, the tail)
// loaded with one read each. A small read outside them loads `read_ahead` bytes from there: the
// frames after a cover picture, the next tag's header and the frame search window behind the
// tags then come with one read. Larger reads go to the source underneath.
class TCachedSource final : public TByteSource {
  public:
    TCachedSource(TByteSource& source, std::int64_t read_ahead)
        : source_(source), read_ahead_(read_ahead) {}
    std::int64_t Size() const override { return source_.Size(); }
    std::size_t ReadAt(std::int64_t offset, std::span<std::uint8_t> out) override;

    // Holds [offset, offset + count) clipped to the source, with one read unless a loaded region
    // already covers it. A region whose size the source promised but could not give throws
    // EReadError: the file shrank while it was read.
    void Load(std::int64_t offset, std::int64_t count);
    // The loaded bytes from `offset` on, up to the end of the region that holds the most of them;
    // empty when no region holds `offset`.
    std::span<const std::uint8_t> Loaded(std::int64_t offset) const;

  private:
    struct Region {
        std::int64_t offset = 0;
        std::int64_t size = 0;
        std::uint8_t* bytes = nullptr;  // in the arena, or in `owned`
        std::unique_ptr<std::uint8_t[]> owned;
    };

    // The usual regions (a 10 KB head, a tail, one read ahead) fit here, so a typical file
    // costs no heap and touches no fresh pages. Left unzeroed: every byte used is read into.
    static constexpr std::size_t kArenaBytes = 40 * 1024;
    // The loaded regions: the ones loaded on purpose, then at most one loaded by a read
    // ahead, replaced by the next one (reading through a long tag must not pile them up).
    static constexpr std::size_t kMaxRegions = 4;

    TByteSource& source_;
    std::int64_t read_ahead_;
    std::array<Region, kMaxRegions> regions_;
    std::size_t region_count_ = 0;
    std::array<std::uint8_t, kArenaBytes> arena_;
    std::size_t arena_used_ = 0;
};

}  // namespace mp3skelno
