#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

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

}  // namespace mp3skelno::test
