#include "metadata/mp3_tag.h"

#include <string_view>
#include <utility>

#include "metadata/tag_text.h"
#include "metadata/track_file.h"

namespace mp3skelno {
namespace {

// Byte layout of an ID3v1 block: "TAG", then the texts, then the track and genre bytes. The
// comment takes 29 bytes so that an ID3v1.1 comment ends at its zero byte (offset 125), while a
// v1.0 comment loses its 30th byte to the track.
struct TagField {
    std::size_t offset;
    std::size_t count;
};
constexpr TagField kTitleField{3, 30};
constexpr TagField kArtistField{33, 30};
constexpr TagField kAlbumField{63, 30};
constexpr TagField kYearField{93, 4};
constexpr TagField kCommentField{97, 29};
constexpr std::size_t kTrackOffset = 126;
constexpr std::size_t kGenreOffset = 127;

constexpr std::size_t kTitleCapacity = decltype(TMP3Tag::Title)::capacity();

std::string_view FieldText(std::span<const std::uint8_t, kTagBlockSize> block, TagField field) {
    const auto* first = reinterpret_cast<const char*>(block.data()) + field.offset;
    return TrimTagText(std::string_view(first, field.count));
}

// The file's name without its directory and without its last extension: a.b.mp3 gives a.b, a
// name with no dot stays whole, .mp3 gives an empty name.
std::string_view NameWithoutExtension(std::string_view path) {
    const std::size_t slash = path.rfind('/');
    std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    const std::size_t dot = name.rfind('.');
    if (dot != std::string_view::npos) {
        name = name.substr(0, dot);
    }
    return name;
}

// At most `limit` bytes of `name`. A UTF-8 name (what Linux file names are) is cut at a character
// boundary, since half a character would turn the whole title into something else on display;
// a name in another encoding is cut at `limit` bytes.
std::string_view CutName(std::string_view name, std::size_t limit) {
    if (name.size() <= limit) {
        return name;
    }
    return IsValidUtf8(name) ? CutUtf8(name, limit) : name.substr(0, limit);
}

}  // namespace

std::string_view TrimTagText(std::string_view text) {
    while (!text.empty() && (text.back() == '\0' || text.back() == ' ')) {
        text.remove_suffix(1);
    }
    return text;
}

void SetTagDefaults(TMP3Tag& tag, const std::string& path) {
    tag.FileName = path;
    tag.Title = CutName(NameWithoutExtension(path), kTitleCapacity);
    tag.Artist = "Unknown";
    tag.Album = "Unknown";
    tag.Year = "";
    tag.Comment = "";
    tag.Genre = 255;
    tag.Track = 0;
}

bool ParseTagBlock(std::span<const std::uint8_t, kTagBlockSize> block, TMP3Tag& tag) {
    if (block[0] != 'T' || block[1] != 'A' || block[2] != 'G') {
        return false;
    }
    tag.Title = FieldText(block, kTitleField);
    tag.Artist = FieldText(block, kArtistField);
    tag.Album = FieldText(block, kAlbumField);
    tag.Year = FieldText(block, kYearField);
    tag.Comment = FieldText(block, kCommentField);
    tag.Track = block[kTrackOffset];
    tag.Genre = block[kGenreOffset];
    return true;
}

bool ReadMP3Tag(TMP3Tag& tag, const std::string& path) {
    try {
        // One open, one fstat, one 128-byte read at the end: the whole-file reader asked for
        // the ID3v1 tag only.
        TTrackFile file = ReadTrackFile(path, TTrackParts::kId3v1);
        if (file.Status == TFileHandle::OpenStatus::kNoSuchFile) {
            return false;
        }
        tag = std::move(file.Id3v1);
        return file.HasId3v1;
    } catch (...) {
        // Only copies of the path can throw (out of memory); the reader answers false.
        return false;
    }
}

}  // namespace mp3skelno
