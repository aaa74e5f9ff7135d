#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "metadata/file_handle.h"

namespace mp3skelno {

// A seekable source of bytes: what TAudioInfo reads a stream's start from. TFileStream is the
// one place that opens files for analysis; TMemoryStream serves tests and fuzzing.
class TByteStream {
  public:
    virtual ~TByteStream() = default;
    virtual std::int64_t GetPosition() const = 0;
    virtual std::int64_t GetSize() const = 0;
    virtual void Seek(std::int64_t position) = 0;
    // Reads up to out.size() bytes at the position and advances it; returns the bytes read,
    // fewer only at the end of the stream. A failing device throws EReadError.
    virtual std::size_t Read(std::span<std::uint8_t> out) = 0;
};

// A regular file opened read-only. Anything else (missing, a directory, a FIFO, a socket, a
// device) is an open error; opening never blocks. The error carries the path and the system's
// reason.
class TFileStream final : public TByteStream {
  public:
    explicit TFileStream(const std::string& path);  // throws EFOpenError
    TFileStream(const TFileStream&) = delete;
    TFileStream& operator=(const TFileStream&) = delete;

    std::int64_t GetPosition() const override { return position_; }
    std::int64_t GetSize() const override { return file_.Size(); }
    void Seek(std::int64_t position) override { position_ = position; }
    std::size_t Read(std::span<std::uint8_t> out) override;

  private:
    std::string path_;
    TFileHandle file_;
    std::int64_t position_ = 0;
};

// Bytes held by the caller, as a stream; for tests and fuzzing.
class TMemoryStream final : public TByteStream {
  public:
    explicit TMemoryStream(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
    std::int64_t GetPosition() const override { return position_; }
    std::int64_t GetSize() const override { return static_cast<std::int64_t>(bytes_.size()); }
    void Seek(std::int64_t position) override { position_ = position; }
    std::size_t Read(std::span<std::uint8_t> out) override;

  private:
    std::span<const std::uint8_t> bytes_;
    std::int64_t position_ = 0;
};

}  // namespace mp3skelno
