/*
 * Lays out tag and audio bytes field by field. The builder's adding methods append to one ordered
 * item list or set a flag, and return the builder so that calls chain; misuse they can detect
 * throws at once. Build reads that state without changing it and completes the body first, because
 * the header in front must state the body's final size. Text goes through EncodeId3v2Text, which
 * for UTF-16 turns UTF-8 into code points and those into 16-bit units.
 */
#include "tag_builder.h"

#include <algorithm>
#include <stdexcept>
#include <utility>

namespace mp3skelno::test {
namespace {

constexpr std::size_t kHeaderSize = 10;             // "ID3", version, revision, flags, size
constexpr std::uint32_t kSyncsafeLimit = 1u << 28;  // four bytes of seven bits
constexpr std::uint8_t kUnsynchronisedFlag = 0x80;
constexpr std::uint8_t kExtendedHeaderFlag = 0x40;
constexpr std::uint8_t kFooterFlag = 0x10;

void Require(bool condition, const std::string& what) {
    if (!condition) {
        throw std::invalid_argument("Id3v2Builder: " + what);
    }
}

// Writes the low `bytes` bytes, highest first: 200 in four bytes is 00 00 00 C8. Higher bits are
// dropped without a check, so a caller with a narrow field must test the value first.
void AppendBigEndian(Bytes& out, std::uint32_t value, int bytes) {
    for (int shift = 8 * (bytes - 1); shift >= 0; shift -= 8) {
        out.push_back(static_cast<std::uint8_t>(value >> shift));
    }
}

// Puts seven bits in each of four bytes and leaves the top bit clear, so no size byte can be FF
// and look like an audio sync. 1000 = 7 x 128 + 104 becomes 00 00 07 68; 2^28 and above throw.
void AppendSyncsafe(Bytes& out, std::size_t value) {
    Require(value < kSyncsafeLimit, "size " + std::to_string(value) + " is not syncsafe");
    for (int shift = 21; shift >= 0; shift -= 7) {
        out.push_back(static_cast<std::uint8_t>((value >> shift) & 0x7F));
    }
}

void Append(Bytes& out, const Bytes& bytes) {
    out.insert(out.end(), bytes.begin(), bytes.end());
}

// Decodes UTF-8 leniently: surrogates encoded as three bytes come through as themselves, so that
// a test can spell an unpaired one; anything else malformed is U+FFFD.
std::vector<char32_t> CodePoints(std::string_view utf8) {
    std::vector<char32_t> out;
    for (std::size_t i = 0; i < utf8.size();) {
        const auto lead = static_cast<unsigned char>(utf8[i]);
        // Length 0 marks a byte that cannot start a character: the continuation bytes 80 to BF,
        // and C0 and C1, which could only begin overlong forms.
        const int length = lead < 0x80    ? 1
                           : lead >= 0xF0 ? 4
                           : lead >= 0xE0 ? 3
                           : lead >= 0xC2 ? 2
                                          : 0;
        // The length is checked against the end of the text before the following bytes are read,
        // so a sequence cut short becomes a replacement and not an overrun.
        if (length == 0 || lead > 0xF4 || i + length > utf8.size()) {
            out.push_back(0xFFFD);
            ++i;
            continue;
        }
        // The shift leaves just the payload bits of the lead: for three bytes 7F >> 3 is 0F, so ED
        // A0 80 starts at 0D, grows to 360 and ends as D800 (all hexadecimal).
        char32_t code = length == 1 ? lead : lead & (0x7F >> length);
        bool valid = true;
        for (int k = 1; k < length; ++k) {
            const auto next = static_cast<unsigned char>(utf8[i + k]);
            valid = valid && (next & 0xC0) == 0x80;
            code = (code << 6) | (next & 0x3F);
        }
        // Indexed by length: the smallest code point that needs that many bytes. Anything lower is
        // an overlong form, such as E0 80 80 for zero.
        constexpr char32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
        if (!valid || code < kSmallest[length] || code > 0x10FFFF) {
            out.push_back(0xFFFD);
            // Only the lead is skipped, so the bytes after it are examined again on their own: E0
            // 80 80 yields three replacements, not one.
            ++i;
            continue;
        }
        out.push_back(code);
        i += static_cast<std::size_t>(length);
    }
    return out;
}

void AppendUtf16(Bytes& out, std::string_view utf8, bool big_endian) {
    const auto unit = [&](char32_t value) {
        const auto high = static_cast<std::uint8_t>(value >> 8);
        const auto low = static_cast<std::uint8_t>(value);
        out.push_back(big_endian ? high : low);
        out.push_back(big_endian ? low : high);
    };
    for (const char32_t code : CodePoints(utf8)) {
        // Code points beyond 16 bits are split into a surrogate pair, ten bits each after taking
        // off 0x10000: U+1F600 leaves F600, which gives D83D and DE00. A lone surrogate from the
        // input is below the limit and is written as a single unit.
        if (code >= 0x10000) {
            unit(0xD800 + ((code - 0x10000) >> 10));
            unit(0xDC00 + ((code - 0x10000) & 0x3FF));
        } else {
            unit(code);
        }
    }
}

Bytes AsBytes(std::string_view text) {
    return Bytes(text.begin(), text.end());
}

}  // namespace

Bytes Id3v1Block(std::string_view title, std::string_view artist, std::string_view album,
                 std::string_view year, std::string_view comment, std::uint8_t track,
                 std::uint8_t genre) {
    Bytes block(128, 0);
    std::copy_n("TAG", 3, block.begin());
    const auto field = [&block](std::size_t offset, std::size_t width, std::string_view text) {
        // A text as wide as its field or wider fills it with no NUL at the end; a shorter one
        // leaves the block's zeros as padding.
        std::copy_n(text.begin(), std::min(width, text.size()),
                    block.begin() + static_cast<std::ptrdiff_t>(offset));
    };
    field(3, 30, title);
    field(33, 30, artist);
    field(63, 30, album);
    field(93, 4, year);
    field(97, 28, comment);  // byte 125 stays zero: the ID3v1.1 mark that 126 is a track
    block[126] = track;
    block[127] = genre;
    return block;
}

Bytes EncodeId3v2Text(std::uint8_t encoding, std::string_view utf8, bool terminate) {
    Bytes out;
    const bool utf16 = encoding == 1 || encoding == 2;
    // The mark is written even for an empty text, and it has to agree with the byte order passed
    // to AppendUtf16 below, which is big-endian for encoding 2 alone.
    if (encoding == 1) {
        out = {0xFF, 0xFE};
    }
    if (utf16) {
        AppendUtf16(out, utf8, encoding == 2);
    } else {
        out = AsBytes(utf8);
    }
    if (terminate) {
        out.insert(out.end(), utf16 ? 2 : 1, 0);
    }
    return out;
}

// Decides by the original bytes, not by the zeros it inserts. FF E0 becomes FF 00 E0, which breaks
// up a false sync, and FF 00 becomes FF 00 00, so that a reader dropping one zero after FF gets
// the original back; FF 12 stays as it is.
Bytes Unsynchronise(const Bytes& bytes) {
    Bytes out;
    out.reserve(bytes.size() + bytes.size() / 64);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        out.push_back(bytes[i]);
        // A trailing FF is followed by whatever comes next in the file, so it is marked too.
        if (bytes[i] == 0xFF &&
            (i + 1 == bytes.size() || bytes[i + 1] == 0 || bytes[i + 1] >= 0xE0)) {
            out.push_back(0);
        }
    }
    return out;
}

Id3v2Builder::Id3v2Builder(std::uint8_t major_version) : version_(major_version) {
    Require(version_ >= 2 && version_ <= 4, "version 2." + std::to_string(version_));
}

Id3v2Builder& Id3v2Builder::Text(std::string_view id, std::string_view text,
                                 std::uint8_t encoding) {
    Bytes body{encoding};
    Append(body, EncodeId3v2Text(encoding, text));
    return Frame(id, std::move(body));
}

Id3v2Builder& Id3v2Builder::Comment(std::string_view description, std::string_view text,
                                    std::uint8_t encoding, std::string_view language) {
    Bytes body{encoding};
    Bytes code = AsBytes(language.substr(0, 3));
    // The language field is exactly three bytes with no terminator, so a short code is padded with
    // spaces: "ru" is stored as "ru ".
    code.resize(3, ' ');
    Append(body, code);
    // Description and text are encoded separately, so with encoding 1 each carries its own
    // byte-order mark. The terminator is what tells a reader where the text begins.
    Append(body, EncodeId3v2Text(encoding, description, true));
    Append(body, EncodeId3v2Text(encoding, text));
    return Frame(version_ == 2 ? "COM" : "COMM", std::move(body));
}

Id3v2Builder& Id3v2Builder::Binary(std::string_view id, std::size_t size, std::uint8_t fill) {
    return Frame(id, Bytes(size, fill));
}

Bytes Id3v2Builder::PictureBody(std::string_view mime_type, std::uint8_t picture_type,
                                std::string_view description, const Bytes& image,
                                std::uint8_t encoding) const {
    Bytes body{encoding};
    // The 2.2 format field has a fixed width and needs no terminator, hence the strict length
    // check; the later MIME type varies in length and is closed by a NUL.
    if (version_ == 2) {
        Require(mime_type.size() == 3, "a 2.2 picture's format has three letters");
        Append(body, AsBytes(mime_type));
    } else {
        Append(body, AsBytes(mime_type));
        body.push_back(0);
    }
    body.push_back(picture_type);
    Append(body, EncodeId3v2Text(encoding, description, true));
    Append(body, image);
    return body;
}

Id3v2Builder& Id3v2Builder::Picture(std::string_view mime_type, std::uint8_t picture_type,
                                    const Bytes& image, std::string_view description,
                                    std::uint8_t encoding) {
    return Frame(version_ == 2 ? "PIC" : "APIC",
                 PictureBody(mime_type, picture_type, description, image, encoding));
}

Id3v2Builder& Id3v2Builder::Frame(std::string_view id, Bytes body, std::uint8_t status_flags,
                                  std::uint8_t format_flags) {
    // The frame helpers all end here, so this one check covers them. It also refuses an empty ID,
    // which is reserved for padding items.
    Require(id.size() == (version_ == 2 ? 3u : 4u),
            "frame ID \"" + std::string(id) + "\" in a 2." + std::to_string(version_) + " tag");
    items_.push_back({std::string(id), std::move(body), status_flags, format_flags});
    return *this;
}

Id3v2Builder& Id3v2Builder::Padding(std::size_t zero_bytes) {
    items_.push_back({{}, Bytes(zero_bytes, 0), 0, 0});
    return *this;
}

Id3v2Builder& Id3v2Builder::Unsynchronised() {
    unsynchronised_ = true;
    return *this;
}

Id3v2Builder& Id3v2Builder::ExtendedHeader() {
    Require(version_ >= 3, "no extended header in 2.2");
    extended_header_ = true;
    return *this;
}

Id3v2Builder& Id3v2Builder::Footer() {
    Require(version_ == 4, "a footer only in 2.4");
    footer_ = true;
    return *this;
}

Id3v2Builder& Id3v2Builder::PlainFrameSizes() {
    Require(version_ == 4, "plain frame sizes are the 2.4 fault");
    plain_frame_sizes_ = true;
    return *this;
}

Bytes Id3v2Builder::Build() const {
    // Summed up front because the 2.3 extended header states the padding's size before the frames
    // are written. Padding placed between frames counts too.
    std::size_t padding = 0;
    for (const Item& item : items_) {
        padding += item.id.empty() ? item.body.size() : 0;
    }

    Bytes body;
    if (extended_header_ && version_ == 3) {
        AppendBigEndian(body, 6, 4);
        body.insert(body.end(), {0, 0});
        AppendBigEndian(body, static_cast<std::uint32_t>(padding), 4);
    } else if (extended_header_) {
        // The six are the four size bytes themselves, the byte that counts the flag bytes (1) and
        // the one flag byte.
        AppendSyncsafe(body, 6);
        body.insert(body.end(), {1, 0});
    }
    for (const Item& item : items_) {
        if (item.id.empty()) {
            Append(body, item.body);
            continue;
        }
        // 2.4 unsynchronises frame by frame, so that a frame's size is what it stores.
        const Bytes& stored =
            unsynchronised_ && version_ == 4 ? Unsynchronise(item.body) : item.body;
        Append(body, AsBytes(item.id));
        if (version_ == 2) {
            // Checked here because the size field has three bytes and AppendBigEndian would
            // silently cut a larger number.
            Require(stored.size() < (1u << 24), "a 2.2 frame of " + std::to_string(stored.size()));
            AppendBigEndian(body, static_cast<std::uint32_t>(stored.size()), 3);
        } else {
            // Both forms agree below 128 and part from there: 200 is 00 00 01 48 syncsafe and 00
            // 00 00 C8 plain. A fixture for the plain form needs a body of at least 128 bytes to
            // differ.
            if (version_ == 4 && !plain_frame_sizes_) {
                AppendSyncsafe(body, stored.size());
            } else {
                AppendBigEndian(body, static_cast<std::uint32_t>(stored.size()), 4);
            }
            body.push_back(item.status_flags);
            body.push_back(item.format_flags);
        }
        Append(body, stored);
    }
    // Must come after the frames are complete and before the tag size is taken: frame headers and
    // the extended header are covered too, frame sizes keep counting the original bytes, and the
    // tag size counts the inserted zeros.
    if (unsynchronised_ && version_ < 4) {
        body = Unsynchronise(body);
    }

    const std::uint8_t flags = (unsynchronised_ ? kUnsynchronisedFlag : 0) |
                               (extended_header_ ? kExtendedHeaderFlag : 0) |
                               (footer_ ? kFooterFlag : 0);
    Bytes tag = {'I', 'D', '3', version_, 0, flags};
    AppendSyncsafe(tag, body.size());
    Append(tag, body);
    // The footer repeats the header's version, flags and size under the reversed mark. It goes
    // straight into the tag, not the body, so the size leaves it out.
    if (footer_) {
        Append(tag, {'3', 'D', 'I', version_, 0, flags});
        AppendSyncsafe(tag, body.size());
    }
    return tag;
}

Bytes MpegFrameHeader(int kbps) {
    // The MPEG-1 Layer III bit rates by index; 0 (free format) and 15 (forbidden) are not offered.
    constexpr int kKbps[] = {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320};
    // Starting at index 1 makes a request for 0 fail like any unlisted rate. The index still
    // counts from the table's start: 128 is the ninth, so the third header byte is 90.
    const auto* found = std::find(std::begin(kKbps) + 1, std::end(kKbps), kbps);
    if (found == std::end(kKbps)) {
        throw std::invalid_argument("no MPEG-1 Layer III bit rate of " + std::to_string(kbps));
    }
    const auto index = static_cast<std::uint8_t>(found - std::begin(kKbps));
    // FF FB: sync, MPEG-1, Layer III, no CRC; then the bit rate index over 44100 Hz, no padding;
    // then stereo with no mode extension or other flags.
    return {0xFF, 0xFB, static_cast<std::uint8_t>(index << 4), 0x00};
}

Bytes MpegFrame(int kbps, std::uint8_t fill) {
    Bytes frame = MpegFrameHeader(kbps);
    // Integer division drops the fraction: 18432000 / 44100 is 417.96 and gives 417. Growing the
    // vector keeps the four header bytes and fills only what follows.
    frame.resize(static_cast<std::size_t>(144 * kbps * 1000 / 44100), fill);
    return frame;
}

}  // namespace mp3skelno::test
