/*
 * Reads an ID3v2 tag of version 2.2, 2.3 or 2.4 into a list of frames, and writes 2.3 and 2.4 tags
 * from such frames. ParseId3v2Frames undoes unsynchronisation and skips the extended header, so
 * frames hold plain data. A 2.2 list has to pass through ConvertV22Frames before RenderId3v2Tag
 * can write it, since its IDs have three letters. RenderId3v2Tag takes its buffer size from
 * RenderedId3v2Size, and the two must agree byte for byte because the writer fills a fixed buffer.
 */
#include "metadata/id3v2_frames.h"

#include <algorithm>
#include <array>
#include <stdexcept>
#include <string_view>

#include "metadata/id3v2_numbers.h"

namespace mp3skelno {
namespace {

constexpr std::size_t kHeaderSize = 10;
constexpr std::size_t kFooterSize = 10;
constexpr std::uint8_t kUnsynchronisationFlag = 0x80;
constexpr std::uint8_t kExtendedHeaderFlag = 0x40;
// The same bit as kExtendedHeaderFlag: in a 2.2 header it means compression, so the major version
// has to be known before the bit is read.
constexpr std::uint8_t kV22CompressionFlag = 0x40;
constexpr std::uint8_t kFooterFlag = 0x10;
// Set in a 2.4 frame's own flags, unlike kUnsynchronisationFlag, which sits in the tag header.
constexpr std::uint16_t kV24UnsynchronisedFrame = 0x0002;
// Sizes a syncsafe number of four bytes can hold.
constexpr std::int64_t kMaxSyncsafe = (std::int64_t{1} << 28) - 1;

bool AllZero(std::span<const std::uint8_t> bytes) {
    return std::all_of(bytes.begin(), bytes.end(), [](std::uint8_t b) { return b == 0; });
}

// True where a frame list may go on or end: the end of the frames, a frame ID, or zero padding
// to the end. The reader's rule for 2.4 sizes written as plain numbers, so both read alike.
bool LandsOnFrameBoundary(std::span<const std::uint8_t> frames, std::size_t offset) {
    if (offset == frames.size()) {
        return true;
    }
    if (offset > frames.size()) {
        return false;
    }
    // A tail shorter than a frame header cannot start a frame, so it passes only as zeros.
    if (offset + kHeaderSize <= frames.size() && IsFrameId(frames.subspan(offset, 4))) {
        return true;
    }
    return AllZero(frames.subspan(offset));
}

// Chooses between two readings of a 2.4 frame size, because some writers store a plain number
// where the standard wants a syncsafe one. Bytes 00 00 01 00 mean 128 as syncsafe and 256 as
// plain; the reading that ends on a frame boundary wins, syncsafe first. Below 128 both agree.
// When neither lands, the syncsafe value is returned, or nothing if there is none, and the caller
// checks it against the body. The caller must ensure that a whole ten-byte header lies at `at`.
std::optional<std::size_t> V24FrameSize(std::span<const std::uint8_t> frames, std::size_t at) {
    const auto bytes = frames.subspan(at + 4, 4);
    const auto syncsafe = Syncsafe(bytes);
    const std::uint32_t plain = BigEndian(bytes);
    const std::size_t data = at + kHeaderSize;
    if (syncsafe && *syncsafe == plain) {
        return plain;
    }
    if (syncsafe && LandsOnFrameBoundary(frames, data + *syncsafe)) {
        return *syncsafe;
    }
    if (LandsOnFrameBoundary(frames, data + plain)) {
        return plain;
    }
    return syncsafe;
}

// 2.2 IDs with a 2.3 frame of the same layout; PIC is converted apart.
struct TIdMap {
    std::string_view v22;
    std::string_view v23;
};
// An ID that is not in this table is dropped by ConvertV22Frames.
constexpr std::array<TIdMap, 64> kV22Ids = {{
    {"BUF", "RBUF"}, {"CNT", "PCNT"}, {"COM", "COMM"}, {"CRA", "AENC"}, {"EQU", "EQUA"},
    {"ETC", "ETCO"}, {"GEO", "GEOB"}, {"IPL", "IPLS"}, {"MCI", "MCDI"}, {"MLL", "MLLT"},
    {"POP", "POPM"}, {"REV", "RVRB"}, {"RVA", "RVAD"}, {"SLT", "SYLT"}, {"STC", "SYTC"},
    {"TAL", "TALB"}, {"TBP", "TBPM"}, {"TCM", "TCOM"}, {"TCO", "TCON"}, {"TCR", "TCOP"},
    {"TDA", "TDAT"}, {"TDY", "TDLY"}, {"TEN", "TENC"}, {"TFT", "TFLT"}, {"TIM", "TIME"},
    {"TKE", "TKEY"}, {"TLA", "TLAN"}, {"TLE", "TLEN"}, {"TMT", "TMED"}, {"TOA", "TOPE"},
    {"TOF", "TOFN"}, {"TOL", "TOLY"}, {"TOR", "TORY"}, {"TOT", "TOAL"}, {"TP1", "TPE1"},
    {"TP2", "TPE2"}, {"TP3", "TPE3"}, {"TP4", "TPE4"}, {"TPA", "TPOS"}, {"TPB", "TPUB"},
    {"TRC", "TSRC"}, {"TRD", "TRDA"}, {"TRK", "TRCK"}, {"TSI", "TSIZ"}, {"TSS", "TSSE"},
    {"TT1", "TIT1"}, {"TT2", "TIT2"}, {"TT3", "TIT3"}, {"TXT", "TEXT"}, {"TXX", "TXXX"},
    {"TYE", "TYER"}, {"UFI", "UFID"}, {"ULT", "USLT"}, {"WAF", "WOAF"}, {"WAR", "WOAR"},
    {"WAS", "WOAS"}, {"WCM", "WCOM"}, {"WCP", "WCOP"}, {"WPB", "WPUB"}, {"WXX", "WXXX"},
    {"TCP", "TCMP"}, {"TS2", "TSO2"}, {"TSA", "TSOA"}, {"TSP", "TSOP"},
}};

// PIC: encoding, a three-letter image format, picture type, description. APIC has a MIME type
// ended by a NUL in the format's place.
std::optional<std::vector<std::uint8_t>> PictureFromV22(const std::vector<std::uint8_t>& data) {
    // One encoding byte, three format letters and the picture type are the least a PIC frame can
    // hold.
    if (data.size() < 5) {
        return std::nullopt;
    }
    std::string format(data.begin() + 1, data.begin() + 4);
    for (char& c : format) {
        c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    }
    if (format == "-->") {
        return std::nullopt;  // a link to a picture elsewhere: 2.3 has no such form
    }
    // "JPG" becomes "image/jpeg", since "image/jpg" is not the registered name; other formats are
    // appended in lower case, so "PNG" gives "image/png".
    const std::string mime = format == "jpg" ? "image/jpeg" : "image/" + format;
    std::vector<std::uint8_t> out;
    out.reserve(data.size() + mime.size());
    out.push_back(data[0]);
    out.insert(out.end(), mime.begin(), mime.end());
    out.push_back(0);
    // Picture type, description and image bytes have the same layout in both versions and are
    // copied unchanged.
    out.insert(out.end(), data.begin() + 4, data.end());
    return out;
}

// Writes into a buffer of the tag's final size, each byte at its place.
class TTagOut {
  public:
    // The size must cover everything that will be put, as Put does not grow the buffer.
    explicit TTagOut(std::size_t size) : bytes_(size, 0) {}
    void Put(std::uint8_t byte) { bytes_[at_++] = byte; }
    void Put(std::span<const std::uint8_t> bytes) {
        std::copy(bytes.begin(), bytes.end(), bytes_.begin() + static_cast<std::ptrdiff_t>(at_));
        at_ += bytes.size();
    }
    void BigEndian(std::uint32_t value) {
        for (int shift = 24; shift >= 0; shift -= 8) {
            Put(static_cast<std::uint8_t>(value >> shift));
        }
    }
    // Seven bits to a byte, highest first, leaving the top bit clear: 300 = 2 * 128 + 44 is
    // written as 00 00 02 2C, where BigEndian writes 00 00 01 2C.
    void Syncsafe(std::int64_t value) {
        if (value < 0 || value > kMaxSyncsafe) {
            throw std::length_error("ID3v2 size beyond 256 MiB");
        }
        for (int shift = 21; shift >= 0; shift -= 7) {
            Put(static_cast<std::uint8_t>((value >> shift) & 0x7F));
        }
    }
    std::vector<std::uint8_t> Take() { return std::move(bytes_); }  // the rest stays zero: padding

  private:
    std::vector<std::uint8_t> bytes_;
    std::size_t at_ = 0;
};

}  // namespace

// Gives nullopt when the header is unusable or the tag is cut off. Once frames are being read,
// damage only clears Complete, and the frames found before it are kept.
std::optional<TId3v2FrameList> ParseId3v2Frames(std::span<const std::uint8_t> bytes) {
    if (bytes.size() < kHeaderSize || bytes[0] != 'I' || bytes[1] != 'D' || bytes[2] != '3') {
        return std::nullopt;
    }
    const std::uint8_t major = bytes[3];
    const std::uint8_t flags = bytes[5];
    const auto body_size = Syncsafe(bytes.subspan(6, 4));
    // A revision byte of 0xFF never occurs in a valid header. The body size leaves out the ten
    // header bytes, so they are added before comparing with what is there.
    if (major < 2 || major > 4 || bytes[4] == 0xFF || !body_size ||
        (major == 2 && (flags & kV22CompressionFlag) != 0) ||
        kHeaderSize + *body_size > bytes.size()) {
        return std::nullopt;
    }
    TId3v2FrameList list;
    list.MajorVersion = major;
    const bool footer = major == 4 && (flags & kFooterFlag) != 0;
    // TagSize is the space the tag takes in the file, footer included, though the stored size
    // leaves the footer out.
    list.TagSize = static_cast<std::int64_t>(kHeaderSize + *body_size + (footer ? kFooterSize : 0));
    if (list.TagSize > std::ssize(bytes)) {
        return std::nullopt;  // its footer cut off: not a whole tag
    }
    const bool unsynchronised = (flags & kUnsynchronisationFlag) != 0;
    std::span<const std::uint8_t> body = bytes.subspan(kHeaderSize, *body_size);
    // 2.2 and 2.3 unsynchronise the whole body, sizes counting the decoded bytes; 2.4 each frame.
    std::vector<std::uint8_t> decoded;
    // Must come before the extended header and the frames are read, because their sizes count
    // decoded bytes. `decoded` lives as long as `body`, which points into it.
    if (major < 4 && unsynchronised) {
        decoded = Resynchronise(body);
        body = decoded;
    }
    if (major >= 3 && (flags & kExtendedHeaderFlag) != 0) {
        if (body.size() < 4) {
            return std::nullopt;
        }
        std::size_t skip = 0;
        if (major == 3) {
            // A stored size of 6 skips 10 bytes: the four of the size field and the six it counts.
            skip = 4 + std::size_t{BigEndian(body.first(4))};  // 2.3: the size leaves itself out
        } else {
            const auto size = Syncsafe(body.first(4));  // 2.4: it counts itself
            if (!size || *size < 4) {
                return std::nullopt;
            }
            skip = *size;
        }
        if (skip > body.size()) {
            return std::nullopt;
        }
        body = body.subspan(skip);
    }
    const bool v22 = major == 2;
    const std::size_t header_size = v22 ? 6 : 10;
    std::size_t at = 0;
    while (at + header_size <= body.size()) {
        const auto id = body.subspan(at, v22 ? 3 : 4);
        // No frame ID starts with a zero byte, so this is where padding begins.
        if (id[0] == 0) {
            break;
        }
        if (!IsFrameId(id)) {
            list.Complete = false;
            return list;
        }
        std::optional<std::size_t> size;
        std::uint16_t frame_flags = 0;
        if (v22) {
            size = BigEndian(body.subspan(at + 3, 3));
        } else if (major == 3) {
            size = BigEndian(body.subspan(at + 4, 4));
        } else {
            size = V24FrameSize(body, at);
        }
        if (!v22) {
            frame_flags = static_cast<std::uint16_t>((body[at + 8] << 8) | body[at + 9]);
        }
        // Subtraction cannot wrap, since the loop condition keeps at + header_size within the
        // body. It also keeps `at` from passing the end.
        if (!size || *size > body.size() - at - header_size) {
            list.Complete = false;
            return list;
        }
        TId3v2Frame frame;
        frame.Id.assign(id.begin(), id.end());
        const auto data = body.subspan(at + header_size, *size);
        // The header flag covers every frame, the frame flag just its own. The frame's bit is
        // cleared after decoding, so that it does not claim an encoding the data no longer has.
        if (major == 4 && (unsynchronised || (frame_flags & kV24UnsynchronisedFrame) != 0)) {
            frame.Data = Resynchronise(data);
            frame_flags &= static_cast<std::uint16_t>(~kV24UnsynchronisedFrame);
        } else {
            frame.Data.assign(data.begin(), data.end());
        }
        frame.Flags = frame_flags;
        list.Frames.push_back(std::move(frame));
        at += header_size + *size;
    }
    // Whatever follows the last frame must be zero padding; other bytes there mean the list may
    // not be the whole tag.
    list.Complete = AllZero(body.subspan(std::min(at, body.size())));
    return list;
}

// Keeps the frame order and gives every frame zero flags, as 2.2 frames have none. `dropped` is
// appended to, once for each lost frame, so an ID can appear in it repeatedly. TagSize stays that
// of the source tag, not of a rendered 2.3 one.
TId3v2FrameList ConvertV22Frames(const TId3v2FrameList& list, std::vector<std::string>& dropped) {
    TId3v2FrameList out;
    out.MajorVersion = 3;
    out.TagSize = list.TagSize;
    out.Complete = list.Complete;
    for (const TId3v2Frame& frame : list.Frames) {
        if (frame.Id == "PIC") {
            if (auto data = PictureFromV22(frame.Data)) {
                out.Frames.push_back({"APIC", 0, std::move(*data)});
            } else {
                dropped.push_back(frame.Id);
            }
            continue;
        }
        const auto* found = std::find_if(kV22Ids.begin(), kV22Ids.end(),
                                         [&](const TIdMap& map) { return map.v22 == frame.Id; });
        if (found == kV22Ids.end()) {
            dropped.push_back(frame.Id);
            continue;
        }
        out.Frames.push_back({std::string(found->v23), 0, frame.Data});
    }
    return out;
}

// Header and frames without padding. Both written versions use ten-byte frame headers, so the
// version makes no difference: one frame with 20 data bytes gives 10 + 10 + 20 = 40.
std::int64_t RenderedId3v2Size(std::uint8_t, std::span<const TId3v2Frame> frames) {
    std::int64_t size = kHeaderSize;
    for (const TId3v2Frame& frame : frames) {
        size += static_cast<std::int64_t>(kHeaderSize + frame.Data.size());
    }
    return size;
}

// Every frame ID must be four bytes long, because the computed size counts on ten-byte frame
// headers. Padding is the number of zero bytes left after the last frame.
std::vector<std::uint8_t> RenderId3v2Tag(std::uint8_t major_version,
                                         std::span<const TId3v2Frame> frames,
                                         std::int64_t padding) {
    if (major_version != 3 && major_version != 4) {
        throw std::invalid_argument("only 2.3 and 2.4 tags are written");
    }
    const std::int64_t size = RenderedId3v2Size(major_version, frames) + padding;
    if (size - static_cast<std::int64_t>(kHeaderSize) > kMaxSyncsafe) {
        throw std::length_error("ID3v2 tag beyond 256 MiB");
    }
    TTagOut out(static_cast<std::size_t>(size));
    // Header flags are zero: the tag is written without unsynchronisation, extended header or
    // footer.
    const std::uint8_t head[] = {'I', 'D', '3', major_version, 0, 0};
    out.Put(head);
    // The stored size excludes the header but includes padding: a 40-byte tag with 100 bytes of
    // padding stores 130.
    out.Syncsafe(size - static_cast<std::int64_t>(kHeaderSize));
    for (const TId3v2Frame& frame : frames) {
        out.Put(std::span(reinterpret_cast<const std::uint8_t*>(frame.Id.data()), frame.Id.size()));
        // 2.3 frame sizes are plain 32-bit numbers, 2.4 ones syncsafe.
        if (major_version == 3) {
            out.BigEndian(static_cast<std::uint32_t>(frame.Data.size()));
        } else {
            out.Syncsafe(static_cast<std::int64_t>(frame.Data.size()));
        }
        out.Put(static_cast<std::uint8_t>(frame.Flags >> 8));
        out.Put(static_cast<std::uint8_t>(frame.Flags));
        out.Put(frame.Data);
    }
    return out.Take();
}

}  // namespace mp3skelno
