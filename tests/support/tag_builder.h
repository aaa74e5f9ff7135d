#pragma once

// The one place the tests and the benchmark corpus build tag bytes: ID3v1 blocks, ID3v2 tags of
// versions 2.2 to 2.4 with the quirks real files carry, and MPEG audio frames to put behind them.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace mp3skelno::test {

using Bytes = std::vector<std::uint8_t>;

// A 128-byte ID3v1 block: "TAG", the five texts (raw bytes) cut or NUL-padded to their widths
// (title, artist and album 30, year 4, comment 28 then a zero byte), track, genre.
Bytes Id3v1Block(std::string_view title, std::string_view artist, std::string_view album,
                 std::string_view year = {}, std::string_view comment = {}, std::uint8_t track = 0,
                 std::uint8_t genre = 255);

// Text in an ID3v2 text encoding: 0 and 3 copy the bytes as given; 1 is UTF-16 with a byte-order
// mark (FF FE, little-endian) and 2 is UTF-16BE without one, both from UTF-8 input; `terminate`
// appends the encoding's NUL (1 or 2 bytes). UTF-8 input may spell a lone surrogate (ED A0 80 is
// U+D800) to make the unpaired UTF-16 units some taggers write; other invalid bytes become U+FFFD.
Bytes EncodeId3v2Text(std::uint8_t encoding, std::string_view utf8, bool terminate = false);

// `bytes` unsynchronised: a zero byte after every FF that is followed by 00, by a byte >= E0 or
// by nothing. For 2.4 frames that carry the per-frame flag: Frame(id, Unsynchronise(body), 0, 2).
Bytes Unsynchronise(const Bytes& bytes);

// One ID3v2 tag: header, optional extended header, frames and padding in the order they were
// added, optional 2.4 footer. Misuse (a frame ID of the wrong length, a 2.4-only feature on an
// older version, a size the format cannot hold) throws std::invalid_argument.
class Id3v2Builder {
  public:
    explicit Id3v2Builder(std::uint8_t major_version);  // 2, 3 or 4

    // Encoding byte + EncodeId3v2Text(text). Several values: join them with '\0' (in UTF-16 each
    // becomes a 2-byte NUL; the byte-order mark stays only at the start).
    Id3v2Builder& Text(std::string_view id, std::string_view text, std::uint8_t encoding = 3);
    // COMM (COM in 2.2): encoding, language, terminated description, text.
    Id3v2Builder& Comment(std::string_view description, std::string_view text,
                          std::uint8_t encoding = 3, std::string_view language = "eng");
    // A binary frame (APIC, PIC, GEOB, PRIV...) of `size` body bytes, all `fill`.
    Id3v2Builder& Binary(std::string_view id, std::size_t size, std::uint8_t fill = 0xAB);
    // APIC (PIC in 2.2): encoding, MIME type (2.2: a three-letter format such as "PNG"), picture
    // type, terminated description, the image's bytes.
    Id3v2Builder& Picture(std::string_view mime_type, std::uint8_t picture_type, const Bytes& image,
                          std::string_view description = {}, std::uint8_t encoding = 0);
    // The body Picture writes, for frames built with other flags.
    Bytes PictureBody(std::string_view mime_type, std::uint8_t picture_type,
                      std::string_view description, const Bytes& image,
                      std::uint8_t encoding = 0) const;
    // A raw body with its flags as given (the second flags byte is the format byte; 2.2 frames
    // have no flags and ignore both).
    Id3v2Builder& Frame(std::string_view id, Bytes body, std::uint8_t status_flags = 0,
                        std::uint8_t format_flags = 0);
    // Zero bytes where they are added: at the end as padding, or before a frame to hide it.
    Id3v2Builder& Padding(std::size_t zero_bytes);

    // 2.2/2.3: header flag 0x80 and the whole tag after the header unsynchronised. 2.4: header
    // flag 0x80 and each frame body unsynchronised, frame sizes counting the stored bytes.
    Id3v2Builder& Unsynchronised();
    // 2.3: flag 0x40; plain size 6 (excluding itself), 2 flag bytes, the padding's size. 2.4: flag
    // 0x40; syncsafe size 6 (including itself), one flag byte that is zero.
    Id3v2Builder& ExtendedHeader();
    // 2.4 only: flag 0x10 and a "3DI" footer after the frames and padding.
    Id3v2Builder& Footer();
    // 2.4 only: frame sizes as plain 32-bit big-endian numbers, as some taggers wrongly write.
    Id3v2Builder& PlainFrameSizes();

    // The tag's bytes; the header's size is syncsafe and excludes the header and the footer.
    Bytes Build() const;

  private:
    struct Item {
        std::string id;  // empty for padding
        Bytes body;
        std::uint8_t status_flags = 0;
        std::uint8_t format_flags = 0;
    };

    std::uint8_t version_;
    std::vector<Item> items_;
    bool unsynchronised_ = false;
    bool extended_header_ = false;
    bool footer_ = false;
    bool plain_frame_sizes_ = false;
};

// The 4-byte header of an MPEG-1 Layer III frame at 44100 Hz, stereo, no padding, no CRC, with
// the given bit rate in kbit/s.
Bytes MpegFrameHeader(int kbps = 128);

// A whole frame of that header's size (144 x bit rate / 44100 bytes; 417 at 128 kbit/s), the
// bytes after the header all `fill`.
Bytes MpegFrame(int kbps = 128, std::uint8_t fill = 0);

}  // namespace mp3skelno::test
