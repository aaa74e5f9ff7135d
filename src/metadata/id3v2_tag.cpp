#include "metadata/id3v2_tag.h"

#include <algorithm>
#include <array>
#include <string_view>
#include <vector>

#include "metadata/genre.h"
#include "metadata/id3v2_numbers.h"
#include "metadata/id3v2_picture.h"
#include "metadata/id3v2_text.h"
#include "metadata/tag_text.h"

namespace mp3skelno {
namespace {

// Tag header: "ID3", major version, revision, flags, a 28-bit syncsafe body size. Version 2.4
// may repeat the header as a footer ("3DI") after the body.
constexpr std::int64_t kHeaderSize = 10;
constexpr std::int64_t kFooterSize = 10;
constexpr std::uint8_t kUnsynchronisationFlag = 0x80;
constexpr std::uint8_t kExtendedHeaderFlag = 0x40;  // 2.3 and 2.4
constexpr std::uint8_t kV22CompressionFlag = 0x40;  // 2.2: a compression nobody defined
constexpr std::uint8_t kFooterFlag = 0x10;          // 2.4

// Frame format flags, the second flag byte of a 2.3 or 2.4 frame header.
constexpr std::uint8_t kV23Compressed = 0x80;
constexpr std::uint8_t kV23Encrypted = 0x40;
constexpr std::uint8_t kV23Grouped = 0x20;  // one group byte before the data
constexpr std::uint8_t kV24Grouped = 0x40;  // one group byte before the data
constexpr std::uint8_t kV24Compressed = 0x08;
constexpr std::uint8_t kV24Encrypted = 0x04;
constexpr std::uint8_t kV24Unsynchronised = 0x02;
constexpr std::uint8_t kV24DataLength = 0x01;  // a 4-byte length before the data

// A text frame is read up to this many bytes: more than the kept text can take in any encoding
// (UTF-16 spends two bytes on a character that UTF-8 writes in one), and a bound on what a
// hostile size makes the reader allocate.
constexpr std::int64_t kTextFrameReadLimit = 8 * static_cast<std::int64_t>(kMaxId3v2TextBytes);

// Unsynchronised bytes are read through in chunks of this size when they must be decoded to be
// counted (2.2 and 2.3 give frame sizes after decoding).
constexpr std::size_t kUnsyncChunk = 4096;

// A picture frame's head (encoding, MIME type, picture type, description) is looked for in this
// many bytes when only its sizes are asked for; a description longer than that is not a cover's.
constexpr std::int64_t kPictureHeadReadLimit = 2048;

struct TagHeader {
    std::uint8_t major = 0;
    std::uint8_t flags = 0;
    std::int64_t body_size = 0;
    std::int64_t total_size = 0;  // header, body and footer
};

std::optional<TagHeader> ParseTagHeader(std::span<const std::uint8_t> bytes) {
    if (bytes.size() < kHeaderSize || bytes[0] != 'I' || bytes[1] != 'D' || bytes[2] != '3' ||
        bytes[3] == 0xFF || bytes[4] == 0xFF) {
        return std::nullopt;
    }
    std::int64_t body = 0;
    for (std::size_t i = 6; i < 10; ++i) {
        if (bytes[i] >= 0x80) {
            return std::nullopt;
        }
        body = (body << 7) | bytes[i];
    }
    TagHeader header;
    header.major = bytes[3];
    header.flags = bytes[5];
    header.body_size = body;
    const bool footer = header.major == 4 && (header.flags & kFooterFlag) != 0;
    header.total_size = kHeaderSize + body + (footer ? kFooterSize : 0);
    return header;
}

// Reads the body of a tag in order. For a 2.2 or 2.3 tag written unsynchronised, sizes count
// the decoded bytes, so the cursor decodes as it goes (stepping over a frame then means reading
// through it); otherwise it reads and steps by position.
class TagCursor {
  public:
    TagCursor(TByteSource& source, std::int64_t begin, std::int64_t end, bool unsynchronised)
        : source_(source), position_(begin), end_(end), unsynchronised_(unsynchronised) {}

    std::int64_t Position() const { return position_; }
    std::int64_t End() const { return end_; }
    // The bytes left before the end of the body; decoded bytes can only be fewer.
    std::int64_t Remaining() const {
        return end_ - position_ + static_cast<std::int64_t>(chunk_.size() - chunk_at_);
    }

    // Exactly `count` decoded bytes, or false when the body ends first.
    bool Read(std::int64_t count, std::vector<std::uint8_t>& out) {
        if (count < 0 || count > Remaining()) {
            return false;
        }
        if (!unsynchronised_) {
            out.resize(static_cast<std::size_t>(count));
            if (source_.ReadAt(position_, out) != out.size()) {
                return false;
            }
            position_ += count;
            return true;
        }
        out.clear();
        return Decode(count, &out);
    }

    bool Skip(std::int64_t count) {
        if (count < 0 || count > Remaining()) {
            return false;
        }
        if (!unsynchronised_) {
            position_ += count;
            return true;
        }
        return Decode(count, nullptr);
    }

  private:
    bool Decode(std::int64_t count, std::vector<std::uint8_t>* out) {
        while (count > 0) {
            if (chunk_at_ == chunk_.size() && !Refill()) {
                return false;
            }
            const std::uint8_t byte = chunk_[chunk_at_++];
            if (after_ff_ && byte == 0) {
                after_ff_ = false;
                continue;
            }
            after_ff_ = byte == 0xFF;
            if (out != nullptr) {
                out->push_back(byte);
            }
            --count;
        }
        return true;
    }

    bool Refill() {
        const auto count =
            static_cast<std::size_t>(std::min<std::int64_t>(end_ - position_, kUnsyncChunk));
        chunk_.resize(count);
        chunk_at_ = 0;
        if (count == 0 || source_.ReadAt(position_, chunk_) != count) {
            chunk_.clear();
            return false;
        }
        position_ += static_cast<std::int64_t>(count);
        return true;
    }

    TByteSource& source_;
    std::int64_t position_;
    std::int64_t end_;
    bool unsynchronised_;
    std::vector<std::uint8_t> chunk_;
    std::size_t chunk_at_ = 0;
    bool after_ff_ = false;
};

enum class Field {
    kNone,
    kTitle,
    kArtist,
    kAlbum,
    kRecordingTime,
    kYear,
    kComment,
    kTrack,
    kAlbumArtist,
    kDisc,
    kCompilation,
    kGenre,
    kDiscTitle
};

// A frame ID as one number (a 2.2 ID's fourth byte 0), so that finding a frame's field is one
// switch rather than a string comparison per known ID.
constexpr std::uint32_t IdCode(std::string_view id) {
    std::uint32_t code = 0;
    for (std::size_t i = 0; i < 4; ++i) {
        code = (code << 8) | (i < id.size() ? static_cast<std::uint8_t>(id[i]) : 0u);
    }
    return code;
}

Field FieldOf(std::string_view id) {
    switch (IdCode(id)) {
        case IdCode("TIT2"):
        case IdCode("TT2"):
            return Field::kTitle;
        case IdCode("TPE1"):
        case IdCode("TP1"):
            return Field::kArtist;
        case IdCode("TALB"):
        case IdCode("TAL"):
            return Field::kAlbum;
        case IdCode("TDRC"):
            return Field::kRecordingTime;
        case IdCode("TYER"):
        case IdCode("TYE"):
            return Field::kYear;
        case IdCode("COMM"):
        case IdCode("COM"):
            return Field::kComment;
        case IdCode("TRCK"):
        case IdCode("TRK"):
            return Field::kTrack;
        case IdCode("TPE2"):
        case IdCode("TP2"):
            return Field::kAlbumArtist;
        case IdCode("TPOS"):
        case IdCode("TPA"):
            return Field::kDisc;
        case IdCode("TCMP"):
        case IdCode("TCP"):  // iTunes' own 2.2 name
            return Field::kCompilation;
        case IdCode("TCON"):
        case IdCode("TCO"):
            return Field::kGenre;
        case IdCode("TSST"):  // 2.4's, but some 2.3 taggers write it too
            return Field::kDiscTitle;
        default:
            return Field::kNone;
    }
}

// The first `count` characters of a UTF-8 text.
std::string FirstCharacters(const std::string& text, std::size_t count) {
    std::size_t end = 0;
    while (end < text.size() && count > 0) {
        ++end;
        while (end < text.size() && (static_cast<std::uint8_t>(text[end]) & 0xC0) == 0x80) {
            ++end;
        }
        --count;
    }
    return text.substr(0, end);
}

std::string_view Trimmed(std::string_view text) {
    const auto blank = [](char c) { return c == ' ' || c == '\t'; };
    while (!text.empty() && blank(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && blank(text.back())) {
        text.remove_suffix(1);
    }
    return text;
}

// "3/12" gives "3", "07" gives "7"; anything that is not a number before the slash gives "".
std::string TrackNumber(std::string_view text) {
    text = Trimmed(text.substr(0, text.find('/')));
    constexpr std::size_t kMaxDigits = 9;  // keeps the number an int
    if (text.empty() || text.size() > kMaxDigits ||
        !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        return {};
    }
    return std::to_string(std::stoi(std::string(text)));
}

// One side of "n/m": the number, or 0 when it is missing, not digits alone, or beyond
// kMaxPartNumber. Taggers write "1/", "/2" and worse; neither side spoils the other.
int PartNumber(std::string_view text) {
    text = Trimmed(text);
    if (text.empty()) {
        return 0;
    }
    int number = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') {
            return 0;
        }
        number = number * 10 + (c - '0');
        if (number > kMaxPartNumber) {
            return 0;  // checked at each digit, so no text can overflow it
        }
    }
    return number;
}

struct TPartOf {
    int Number = 0;
    int Count = 0;
};

TPartOf PartOf(std::string_view text) {
    const std::size_t slash = text.find('/');
    if (slash == std::string_view::npos) {
        return {PartNumber(text), 0};
    }
    return {PartNumber(text.substr(0, slash)), PartNumber(text.substr(slash + 1))};
}

// Collects the wanted frames of one tag, first non-empty value of each field winning.
class TextCollector {
  public:
    void Add(Field field, std::span<const std::uint8_t> body) {
        switch (field) {
            case Field::kTitle:
                KeepJudged(text_.Title, text_.Unstated.Title, text_.Repaired.Title, body);
                break;
            case Field::kArtist:
                KeepJudged(text_.Artist, text_.Unstated.Artist, text_.Repaired.Artist, body);
                break;
            case Field::kAlbum:
                KeepJudged(text_.Album, text_.Unstated.Album, text_.Repaired.Album, body);
                break;
            case Field::kRecordingTime:
                Keep(recording_year_, FirstCharacters(DecodeId3v2Text(body), 4));
                break;
            case Field::kYear:
                Keep(year_, DecodeId3v2Text(body));
                break;
            case Field::kTrack:
                if (text_.Track.empty()) {
                    const std::string_view value = FirstValue(body);
                    text_.Track = TrackNumber(value);
                    text_.Tracks = PartOf(value).Count;
                }
                break;
            case Field::kAlbumArtist:
                KeepJudged(text_.AlbumArtist, text_.Unstated.AlbumArtist,
                           text_.Repaired.AlbumArtist, body);
                break;
            case Field::kDiscTitle:
                KeepJudged(text_.DiscTitle, text_.Unstated.DiscTitle, text_.Repaired.DiscTitle,
                           body);
                break;
            case Field::kDisc:
                if (!disc_seen_) {
                    const TPartOf disc = PartOf(FirstValue(body));
                    text_.Disc = disc.Number;
                    text_.Discs = disc.Count;
                    disc_seen_ = disc.Number != 0 || disc.Count != 0;
                }
                break;
            case Field::kCompilation:
                text_.Compilation = text_.Compilation || Trimmed(FirstValue(body)) == "1";
                break;
            case Field::kGenre:
                if (text_.Genre.empty()) {
                    text_.Genre = GenreOfContentType(FirstValue(body));
                }
                break;
            case Field::kComment:
                // The first plain comment wins over all after it, and a described one is kept
                // only while there is none; the texts that cannot be kept are not decoded.
                if (plain_comment_.Text.empty()) {
                    AddComment(DecodeId3v2Comment(
                        body, other_comment_.Text.empty() ? PlainOrNotITunes : PlainOnly));
                }
                break;
            case Field::kNone:
                break;
        }
    }

    TId3v2Text Finish(std::uint8_t major) {
        text_.MajorVersion = major;
        text_.Year = !recording_year_.empty() ? recording_year_ : year_;
        const bool plain = !plain_comment_.Text.empty();
        text_.Comment = plain ? plain_comment_.Text : other_comment_.Text;
        text_.Unstated.Comment = plain ? plain_comment_.Unstated : other_comment_.Unstated;
        text_.Repaired.Comment = plain ? plain_comment_.Repair : other_comment_.Repair;
        return std::move(text_);
    }

  private:
    // The first value of a number's, a mark's or a genre's frame; most are short ASCII, read
    // without decoding. Valid until the next call.
    std::string_view FirstValue(std::span<const std::uint8_t> body) {
        if (const auto ascii = ShortAsciiFirstValue(body, ascii_)) {
            return *ascii;
        }
        decoded_ = DecodeId3v2FirstValue(body);
        return decoded_;
    }

    static void Keep(std::string& slot, std::string value) {
        if (slot.empty()) {
            slot = std::move(value);
        }
    }

    // The text with the bytes it was judged from, both from the first frame that gives one.
    static void KeepJudged(std::string& slot, std::string& unstated, TTextRepair& repair,
                           std::span<const std::uint8_t> body) {
        if (slot.empty()) {
            slot = DecodeId3v2Text(body, &unstated, &repair);
        }
    }

    // The comment a person wrote has no description; iTunes keeps its own data (normalisation,
    // gapless figures in hex) in comments described "iTunNORM", "iTunSMPB" and so on.
    static bool IsITunes(std::string_view description) { return description.starts_with("iTun"); }
    static bool PlainOrNotITunes(std::string_view description) { return !IsITunes(description); }
    static bool PlainOnly(std::string_view description) { return description.empty(); }

    void AddComment(TId3v2Comment comment) {
        if (!comment.Valid || comment.Text.empty()) {
            return;
        }
        if (comment.Description.empty()) {
            KeepComment(plain_comment_, std::move(comment));
        } else if (!IsITunes(comment.Description)) {
            KeepComment(other_comment_, std::move(comment));
        }
    }

    TId3v2Text text_;
    bool disc_seen_ = false;
    std::array<char, 64> ascii_{};  // FirstValue's
    std::string decoded_;
    std::string recording_year_;
    std::string year_;
    static void KeepComment(TId3v2Comment& slot, TId3v2Comment comment) {
        if (slot.Text.empty()) {
            slot = std::move(comment);
        }
    }

    TId3v2Comment plain_comment_;
    TId3v2Comment other_comment_;
};

class FrameParser {
  public:
    FrameParser(TByteSource& source, const TagHeader& header, std::int64_t tag_start)
        : source_(source),
          header_(header),
          body_end_(std::min(tag_start + kHeaderSize + header.body_size, source.Size())),
          cursor_(source, tag_start + kHeaderSize, body_end_,
                  header.major < 4 && (header.flags & kUnsynchronisationFlag) != 0) {}

    TId3v2Text Parse() {
        if (!(header_.major == 2 && (header_.flags & kV22CompressionFlag) != 0) &&
            SkipExtendedHeader()) {
            ParseFrames();
        }
        return collector_.Finish(header_.major);
    }

    // The front cover, else the first picture; read only when ReadId3v2Picture asks.
    std::optional<TId3v2Picture> FindPicture(TPictureRead what) {
        std::optional<TId3v2Picture> chosen;
        if ((header_.major == 2 && (header_.flags & kV22CompressionFlag) != 0) ||
            !SkipExtendedHeader()) {
            return chosen;
        }
        const std::string_view picture_id = header_.major == 2 ? "PIC" : "APIC";
        std::vector<std::uint8_t> body;
        WalkFrames([&](std::string_view name, std::int64_t size, std::uint8_t format) {
            if (name != picture_id || !IsPlain(format) || size > kMaxPictureFrameBytes) {
                return cursor_.Skip(size);
            }
            const std::int64_t read =
                what == TPictureRead::kBytes ? size : std::min(size, kPictureHeadReadLimit);
            if (!cursor_.Read(read, body) || !cursor_.Skip(size - read)) {
                return false;
            }
            const std::size_t prefix = FramePrefix(format);
            std::optional<TId3v2Picture> found =
                PictureOf(FrameData(body, format), size - static_cast<std::int64_t>(prefix), what);
            if (found && (!chosen || found->PictureType == kFrontCoverPicture)) {
                chosen = std::move(found);
            }
            return !(chosen && chosen->PictureType == kFrontCoverPicture);
        });
        return chosen;
    }

  private:
    // `data` from the frame's start, all of it with kBytes; `stored` the data's bytes in the file.
    std::optional<TId3v2Picture> PictureOf(std::span<const std::uint8_t> data, std::int64_t stored,
                                           TPictureRead what) const {
        // The head is looked for where a read of sizes alone looks, so both find the same.
        const auto head =
            ParsePictureHead(data.first(std::min<std::size_t>(data.size(), kPictureHeadReadLimit)),
                             header_.major == 2);
        if (!head) {
            return std::nullopt;
        }
        TId3v2Picture picture;
        picture.MimeType = head->MimeType;
        picture.PictureType = head->PictureType;
        if (what == TPictureRead::kBytes) {
            picture.Bytes.assign(data.begin() + static_cast<std::ptrdiff_t>(head->Size),
                                 data.end());
            picture.Size = std::ssize(picture.Bytes);
        } else {
            picture.Size = stored - static_cast<std::int64_t>(head->Size);
        }
        if (picture.Size <= 0) {
            return std::nullopt;
        }
        return picture;
    }

    bool SkipExtendedHeader() {
        if (header_.major < 3 || (header_.flags & kExtendedHeaderFlag) == 0) {
            return true;
        }
        std::vector<std::uint8_t> size_bytes;
        if (!cursor_.Read(4, size_bytes)) {
            return false;
        }
        if (header_.major == 3) {
            return cursor_.Skip(BigEndian(size_bytes));  // 2.3: the size leaves itself out
        }
        const auto size = Syncsafe(size_bytes);  // 2.4: the size counts itself
        return size && *size >= 4 && cursor_.Skip(*size - 4);
    }

    void ParseFrames() {
        std::vector<std::uint8_t> body;
        WalkFrames([&](std::string_view name, std::int64_t size, std::uint8_t format) {
            const Field field = FieldOf(name);
            if (field == Field::kNone || !IsPlain(format)) {
                return cursor_.Skip(size);
            }
            const std::int64_t read = std::min(size, kTextFrameReadLimit);
            if (!cursor_.Read(read, body) || !cursor_.Skip(size - read)) {
                return false;
            }
            collector_.Add(field, FrameData(body, format));
            return true;
        });
    }

    // Calls `visit(id, size, format)` with the cursor at each frame's data, until the frames
    // end or `visit` answers false; `visit` reads or skips exactly `size` bytes. Sizes are
    // checked against what remains of the tag before `visit` sees them.
    template <typename Visit>
    void WalkFrames(Visit visit) {
        const bool v22 = header_.major == 2;
        const std::int64_t id_size = v22 ? 3 : 4;
        const std::int64_t frame_header_size = v22 ? 6 : 10;
        std::vector<std::uint8_t> frame_header;
        while (cursor_.Remaining() >= frame_header_size) {
            if (!cursor_.Read(frame_header_size, frame_header)) {
                return;
            }
            const auto bytes = std::span<const std::uint8_t>(frame_header);
            const auto id = bytes.first(static_cast<std::size_t>(id_size));
            if (id[0] == 0 || !IsFrameId(id)) {
                return;  // padding, or bytes that are not a frame: the frames end here
            }
            std::int64_t size = 0;
            std::uint8_t format = 0;
            if (v22) {
                size = BigEndian(bytes.subspan(3, 3));
            } else if (header_.major == 3) {
                size = BigEndian(bytes.subspan(4, 4));
                format = bytes[9];
            } else {
                const auto chosen = V24FrameSize(bytes.subspan(4, 4));
                if (!chosen) {
                    return;
                }
                size = *chosen;
                format = bytes[9];
            }
            if (size > cursor_.Remaining()) {
                return;  // overruns the tag
            }
            const std::string_view name(reinterpret_cast<const char*>(id.data()), id.size());
            if (!visit(name, size, format)) {
                return;
            }
        }
    }

    // Compressed or encrypted frames are not read: their text would need a codec or a key.
    bool IsPlain(std::uint8_t format) const {
        if (header_.major == 3) {
            return (format & (kV23Compressed | kV23Encrypted)) == 0;
        }
        if (header_.major == 4) {
            return (format & (kV24Compressed | kV24Encrypted)) == 0;
        }
        return true;
    }

    // The frame's data without the group byte and data-length field in front of it, and
    // resynchronised where a 2.4 frame was stored unsynchronised.
    std::span<const std::uint8_t> FrameData(std::vector<std::uint8_t>& body, std::uint8_t format) {
        const std::size_t skip = FramePrefix(format);
        if (skip >= body.size()) {
            return {};
        }
        body.erase(body.begin(), body.begin() + static_cast<std::ptrdiff_t>(skip));
        if (header_.major == 4 &&
            ((header_.flags & kUnsynchronisationFlag) != 0 || (format & kV24Unsynchronised) != 0)) {
            body = Resynchronise(body);
        }
        return body;
    }

    // The bytes before a frame's data: the group byte and the 2.4 data-length field.
    std::size_t FramePrefix(std::uint8_t format) const {
        if (header_.major == 3 && (format & kV23Grouped) != 0) {
            return 1;
        }
        if (header_.major == 4) {
            return ((format & kV24Grouped) != 0 ? 1 : 0) + ((format & kV24DataLength) != 0 ? 4 : 0);
        }
        return 0;
    }

    // 2.4 sizes are syncsafe, but some taggers wrote plain 32-bit sizes into 2.4 tags. Where the
    // two readings differ, the one that lands on the next frame (or on the end of the frames) is
    // taken; the syncsafe one when both or neither do.
    std::optional<std::int64_t> V24FrameSize(std::span<const std::uint8_t> bytes) {
        const auto syncsafe = Syncsafe(bytes);
        const std::int64_t plain = BigEndian(bytes);
        if (syncsafe && *syncsafe == plain) {
            return plain;
        }
        const std::int64_t data_start = cursor_.Position();
        if (syncsafe && LandsOnFrameBoundary(data_start + *syncsafe)) {
            return *syncsafe;
        }
        if (LandsOnFrameBoundary(data_start + plain)) {
            return plain;
        }
        if (syncsafe) {
            return *syncsafe;
        }
        return std::nullopt;
    }

    // True at the end of the body, at a valid frame ID, or at padding: zero bytes from there to
    // the end of the body (a lone zero byte inside a picture is not padding).
    bool LandsOnFrameBoundary(std::int64_t offset) {
        if (offset == body_end_) {
            return true;
        }
        if (offset > body_end_) {
            return false;
        }
        std::array<std::uint8_t, 4> id{};
        if (offset + 10 <= body_end_ && source_.ReadAt(offset, id) == id.size() && IsFrameId(id)) {
            return true;
        }
        std::array<std::uint8_t, 512> chunk{};
        for (std::int64_t at = offset; at < body_end_;) {
            const auto count =
                static_cast<std::size_t>(std::min<std::int64_t>(body_end_ - at, std::ssize(chunk)));
            if (source_.ReadAt(at, std::span(chunk).first(count)) != count) {
                return false;
            }
            if (std::any_of(chunk.begin(), chunk.begin() + static_cast<std::ptrdiff_t>(count),
                            [](std::uint8_t b) { return b != 0; })) {
                return false;
            }
            at += static_cast<std::int64_t>(count);
        }
        return true;
    }

    TByteSource& source_;
    const TagHeader& header_;
    std::int64_t body_end_;
    TagCursor cursor_;
    TextCollector collector_;
};

}  // namespace

std::string TId3v2Text::VersionText() const {
    return "2." + std::to_string(MajorVersion);
}

TId3v2Tags ReadId3v2Tags(TByteSource& source, bool read_text, int max_tags) {
    TId3v2Tags tags;
    const std::int64_t size = source.Size();
    std::int64_t position = 0;
    std::array<std::uint8_t, kHeaderSize> bytes{};
    max_tags = std::min(max_tags, kMaxStackedId3v2Tags);
    while (tags.Count < max_tags && position + kHeaderSize <= size) {
        if (source.ReadAt(position, bytes) != bytes.size()) {
            break;
        }
        const auto header = ParseTagHeader(bytes);
        if (!header) {
            break;
        }
        if (tags.Count == 0 && read_text && header->major >= 2 && header->major <= 4) {
            tags.First = FrameParser(source, *header, position).Parse();
        }
        position += header->total_size;
        ++tags.Count;
    }
    tags.End = std::min(position, size);
    return tags;
}

}  // namespace mp3skelno

namespace mp3skelno {

std::optional<TId3v2Picture> ReadId3v2Picture(TByteSource& source, TPictureRead what) {
    std::array<std::uint8_t, kHeaderSize> bytes{};
    if (source.ReadAt(0, bytes) != bytes.size()) {
        return std::nullopt;
    }
    const auto header = ParseTagHeader(bytes);
    if (!header || header->major < 2 || header->major > 4) {
        return std::nullopt;
    }
    return FrameParser(source, *header, 0).FindPicture(what);
}

}  // namespace mp3skelno
