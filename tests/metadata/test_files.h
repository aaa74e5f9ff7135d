#pragma once

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "metadata/byte_source.h"
#include "metadata/byte_stream.h"
#include "tag_builder.h"

namespace mp3skelno::test {

void WriteFile(const std::string& path, const Bytes& bytes);

// A sparse file of `size` bytes that starts with `head` and ends with `tail`.
void WriteSparseFile(const std::string& path, std::int64_t size, const Bytes& head,
                     const Bytes& tail = {});

// `bytes` written into `into` at `offset`, growing it as needed.
void Put(Bytes& into, std::size_t offset, const Bytes& bytes);

// A stream of declared size whose bytes are `head`, then zeros: large sizes without memory. It
// counts its Read calls.
class SparseStream final : public TByteStream {
  public:
    SparseStream(Bytes head, std::int64_t size) : head_(std::move(head)), size_(size) {}
    std::int64_t GetPosition() const override { return position_; }
    std::int64_t GetSize() const override { return size_; }
    void Seek(std::int64_t position) override { position_ = position; }
    std::size_t Read(std::span<std::uint8_t> out) override;
    int reads() const { return reads_; }

  private:
    Bytes head_;
    std::int64_t size_;
    std::int64_t position_ = 0;
    int reads_ = 0;
};

// Bytes in memory that count the reads made of them and the bytes they gave.
class CountingSource final : public TByteSource {
  public:
    explicit CountingSource(Bytes bytes) : bytes_(std::move(bytes)) {}
    std::int64_t Size() const override { return std::ssize(bytes_); }
    std::size_t ReadAt(std::int64_t offset, std::span<std::uint8_t> out) override {
        ++reads_;
        if (offset < 0 || offset >= Size()) {
            return 0;
        }
        const auto count = std::min(out.size(), bytes_.size() - static_cast<std::size_t>(offset));
        std::copy_n(bytes_.begin() + offset, count, out.begin());
        bytes_read_ += static_cast<std::int64_t>(count);
        return count;
    }
    int reads() const { return reads_; }
    std::int64_t bytes_read() const { return bytes_read_; }

  private:
    Bytes bytes_;
    int reads_ = 0;
    std::int64_t bytes_read_ = 0;
};

}  // namespace mp3skelno::test
