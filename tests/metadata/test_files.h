#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "metadata/byte_stream.h"

namespace mp3skelno::test {

using Bytes = std::vector<std::uint8_t>;

void WriteFile(const std::string& path, const Bytes& bytes);

// A sparse file of `size` bytes that starts with `head` and ends with `tail`.
void WriteSparseFile(const std::string& path, std::int64_t size, const Bytes& head,
                     const Bytes& tail = {});

// `bytes` written into `into` at `offset`, growing it as needed.
void Put(Bytes& into, std::size_t offset, const Bytes& bytes);

// A 128-byte ID3v1 block: "TAG", the five texts NUL-padded to their widths (the comment to 28,
// then a zero byte), track and genre.
Bytes Id3v1Block(const std::string& title, const std::string& artist, const std::string& album,
                 const std::string& year, const std::string& comment, std::uint8_t track,
                 std::uint8_t genre);

// An ID3v2 header (version 3 unless given) announcing a body of `body_size` bytes, and that body
// filled with `fill`.
Bytes Id3v2Tag(std::uint32_t body_size, std::uint8_t version = 3, std::uint8_t flags = 0,
               std::uint8_t fill = 0);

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
