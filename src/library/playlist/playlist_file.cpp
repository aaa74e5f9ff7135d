/*
 * Turns the bytes of an M3U, PLS or XSPF file into a TPlaylist. ReadPlaylistFile takes the format
 * from the name and loads the bytes; ParsePlaylist brings them to text without a byte-order mark,
 * lets the content overrule the format, and hands them to the reader for it. The readers gather
 * what the file says of an entry, then pass it to the one TReader, which resolves the path and
 * appends to the playlist, so the order of those calls is the order of the entries. Lines, keys
 * and values are views into the one buffer, which must outlive the parsing. Failures leave as
 * EPlaylistError, never as a partly filled playlist.
 */
#include "library/playlist/playlist_file.h"

#include <algorithm>
#include <map>
#include <span>
#include <system_error>
#include <vector>

#include "library/playlist/playlist_paths.h"
#include "library/playlist/xml_reader.h"
#include "metadata/code_page.h"
#include "metadata/code_page_detector.h"
#include "metadata/file_handle.h"
#include "metadata/file_path.h"
#include "metadata/tag_text.h"

namespace mp3skelno {
namespace {

using playlist::IsWebAddress;
using playlist::ResolveEntry;
using playlist::ResolveLocation;
using playlist::TResolved;

// Folds ASCII letters only, whatever the locale, so bytes of UTF-8 or a legacy code page pass
// unchanged.
char Lower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// The sizes are compared first because std::equal here reads as many characters of `b` as `a` has.
bool EqualNoCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                              [](char x, char y) { return Lower(x) == Lower(y); });
}

bool StartsNoCase(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() && EqualNoCase(text.substr(0, prefix.size()), prefix);
}

// Returns a view into the same buffer; a text of nothing but spaces and tabs comes back empty.
std::string_view Trim(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) {
        text.remove_prefix(1);
    }
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) {
        text.remove_suffix(1);
    }
    return text;
}

// How much of the head is looked at for binary bytes: the first block a reader gets.
constexpr std::size_t kHeadBlock = 4096;

// Text has no NUL and no control byte but tab, line breaks, form feed and the DOS end-of-file
// mark some old editors leave at the end.
bool LooksBinary(std::string_view head) {
    for (const char c : head.substr(0, kHeadBlock)) {
        // Where char is signed, a byte from 0x80 up would be negative and pass for a control byte,
        // so CP1251 or UTF-8 text would be refused as binary.
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 && byte != '\t' && byte != '\n' && byte != '\r' && byte != '\f' &&
            byte != 0x1A) {
            return true;
        }
    }
    return false;
}

// A UTF-16 playlist (Notepad's "Unicode") as UTF-8; its byte-order mark says which order.
std::optional<std::string> FromUtf16(std::string_view bytes) {
    bool big_endian = false;
    if (bytes.starts_with("\xFF\xFE")) {
        big_endian = false;
    } else if (bytes.starts_with("\xFE\xFF")) {
        big_endian = true;
    } else {
        // None means "not UTF-16", which the caller must tell from the empty string that a file
        // holding just the mark gives.
        return std::nullopt;
    }
    std::string out;
    out.reserve(bytes.size());
    // Reads two bytes, so the caller must know that `at + 1` is inside the text.
    const auto unit = [&](std::size_t at) {
        const auto a = static_cast<unsigned char>(bytes[at]);
        const auto b = static_cast<unsigned char>(bytes[at + 1]);
        return static_cast<char32_t>(big_endian ? (a << 8) | b : (b << 8) | a);
    };
    // Starts behind the two-byte mark; an odd byte at the end is dropped.
    for (std::size_t at = 2; at + 1 < bytes.size(); at += 2) {
        char32_t point = unit(at);
        if (point >= 0xD800 && point <= 0xDBFF && at + 3 < bytes.size()) {
            const char32_t low = unit(at + 2);
            if (low >= 0xDC00 && low <= 0xDFFF) {
                // Joins a surrogate pair: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 =
                // 0x1F600. The low half is then skipped on top of the loop's own step; a high half
                // without its partner leaves the next unit to be read in its own turn.
                point = 0x10000 + ((point - 0xD800) << 10) + (low - 0xDC00);
                at += 2;
            }
        }
        if (point == 0 || (point >= 0xD800 && point <= 0xDFFF)) {
            point = 0xFFFD;  // a NUL or a lone surrogate names no file
        }
        AppendUtf8(out, point);
    }
    return out;
}

// Splits into views without their line breaks. "a\n\nb" gives "a", "" and "b"; a break at the very
// end adds no empty line.
std::vector<std::string_view> LinesOf(std::string_view text) {
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        // CRLF, LF, and the old Mac's lone CR.
        const std::size_t end = text.find_first_of("\r\n");
        lines.push_back(text.substr(0, end));
        if (end == std::string_view::npos) {
            break;
        }
        // CRLF is taken as one break; cutting one character at a time would put an empty line
        // after each line of a Windows file.
        text.remove_prefix(end + (text.substr(end).starts_with("\r\n") ? 2 : 1));
    }
    return lines;
}

bool IsBlank(std::string_view line) {
    return Trim(line).empty();
}

// Seconds as a playlist writes them ("215", "215.4", "-1") in milliseconds; -1 for none.
std::int64_t SecondsToMs(std::string_view text) {
    text = Trim(text);
    std::int64_t whole = 0;
    std::size_t at = 0;
    while (at < text.size() && text[at] >= '0' && text[at] <= '9') {
        // Checked before the multiplication, so `whole` can reach 10000000009 at most, and that
        // times 1000 still fits in 64 bits.
        if (whole > 1000000000) {
            return -1;  // longer than any recording
        }
        whole = whole * 10 + (text[at++] - '0');
    }
    // No leading digit, as in "", "-1" or ".5", means no length.
    if (at == 0) {
        return -1;
    }
    std::int64_t ms = whole * 1000;
    if (at < text.size() && text[at] == '.') {
        // Each digit after the point weighs a tenth of the one before: "215.4" gives 215000 + 4 *
        // 100 = 215400. From the fourth digit on the scale is 0, so "215.4567" is cut to 215456.
        // Whatever follows the number is ignored.
        std::int64_t scale = 100;
        for (++at; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at) {
            ms += (text[at] - '0') * scale;
            scale /= 10;
        }
    }
    return ms;
}

// "Performer - Title", as Winamp shows a track and writes it into #EXTINF and PLS titles; a text
// without " - " is the title alone.
void SplitDisplayTitle(const std::string& text, TPlaylistEntry& entry) {
    const std::size_t dash = text.find(" - ");
    if (dash == std::string::npos) {
        entry.Title = std::string(Trim(text));
        return;
    }
    // The first dash splits, so "A - B - C" gives the performer "A" and the title "B - C".
    entry.Performer = std::string(Trim(std::string_view(text).substr(0, dash)));
    entry.Title = std::string(Trim(std::string_view(text).substr(dash + 3)));
}

// The code page of a line-based playlist's texts: UTF-8 when all of it is, else judged from its
// entries and titles together (old Windows playlists are CP1251, as their tags are).
TCodePage PageOfLines(std::string_view text, const std::vector<std::string_view>& texts) {
    // The whole file is tested, not just `texts`: one invalid byte in a comment line is enough to
    // have the page judged.
    if (IsValidUtf8(text)) {
        return TCodePage::kUtf8;
    }
    return DetectCodePage(texts).PageToUse();
}

// Decides text by text: valid UTF-8 is kept even when the page judged for the file is another.
// Invalid bytes in a file taken as UTF-8 are repaired by ToValidUtf8 instead of converted.
std::string Decoded(std::string_view bytes, TCodePage page) {
    return IsValidUtf8(bytes)
               ? std::string(bytes)
               : (page == TCodePage::kUtf8 ? ToValidUtf8(bytes) : DecodeCodePage(bytes, page));
}

// Appends entries to the playlist and resolves their paths. It keeps references to the folder, the
// file test and the playlist, so all three must outlive it. Web addresses are counted and get no
// entry.
class TReader {
  public:
    TReader(const std::string& folder, const TIsFile& is_file, TPlaylist& into)
        : folder_(folder), is_file_(is_file), into_(into) {}

    // A line or PLS value naming an entry; `info` what the playlist said of it before.
    void AddText(std::string_view text, TCodePage page, TPlaylistEntry info) {
        if (IsWebAddress(text)) {
            ++into_.WebAddressesLeftOut;
            return;
        }
        // An empty `converted` tells ResolveEntry that there is no second reading to try;
        // otherwise it tries the raw bytes first and the converted text after them.
        const std::string converted = page == TCodePage::kUtf8 || IsValidUtf8(text)
                                          ? std::string()
                                          : DecodeCodePage(text, page);
        TResolved resolved = ResolveEntry(text, converted, folder_, is_file_);
        // Path is filled even when no file was found, with the reading ResolveEntry keeps, so
        // Found must be looked at before the path is relied on.
        info.Path = std::move(resolved.Path);
        info.Found = resolved.Found;
        // The raw bytes, not the decoded text, so this need not be valid UTF-8.
        info.Text = std::string(text);
        into_.Entries.push_back(std::move(info));
    }

    // The XSPF counterpart of AddText: the location is a URI reference, so its escapes are decoded
    // and no code page comes into it. An empty location still adds an entry, with an empty Path,
    // so the track's title is not lost.
    void AddLocation(std::string_view location, TPlaylistEntry info) {
        location = Trim(location);
        info.Text = std::string(location);
        if (IsWebAddress(location)) {
            ++into_.WebAddressesLeftOut;
            return;
        }
        if (!location.empty()) {
            TResolved resolved = ResolveLocation(location, folder_, is_file_);
            info.Path = std::move(resolved.Path);
            info.Found = resolved.Found;
        }
        into_.Entries.push_back(std::move(info));
    }

  private:
    const std::string& folder_;
    const TIsFile& is_file_;
    TPlaylist& into_;
};

// `judge`: the file names no code page (.m3u), so one is judged unless all of it is UTF-8.
void ReadM3u(std::string_view text, bool judge, TReader& reader) {
    // The lines are walked twice when the page is judged: it must be known before the first title
    // is decoded, and it is judged from all the texts together.
    const std::vector<std::string_view> lines = LinesOf(text);
    TCodePage page = TCodePage::kUtf8;
    if (judge) {
        std::vector<std::string_view> texts;
        for (const std::string_view line : lines) {
            if (StartsNoCase(line, "#EXTINF:")) {
                // Only the title after the comma counts for the judging; without a comma this is
                // an empty view.
                texts.push_back(line.substr(
                    line.find(',') == std::string_view::npos ? line.size() : line.find(',') + 1));
            } else if (!line.starts_with('#')) {
                texts.push_back(line);
            }
        }
        page = PageOfLines(text, texts);
    }
    // What the last #EXTINF said, waiting for its entry. Blank lines and other # lines leave it
    // waiting, a second #EXTINF replaces it, and the next entry line uses it up, even one that is
    // a web address.
    std::optional<TPlaylistEntry> info;
    for (const std::string_view line : lines) {
        if (IsBlank(line)) {
            continue;
        }
        if (StartsNoCase(line, "#EXTINF:")) {
            // #EXTINF:<seconds>[ attributes],<display title>: the comma after the attributes,
            // whose quoted values may hold commas of their own.
            std::string_view rest = line.substr(8);
            // In `215 group="a,b",X - Y` the comma between a and b is passed over because `quoted`
            // is set there, and the title is "X - Y". If a quote is never closed, no comma is
            // found and only the length is kept.
            std::size_t comma = std::string_view::npos;
            bool quoted = false;
            for (std::size_t i = 0; i < rest.size(); ++i) {
                if (rest[i] == '"') {
                    quoted = !quoted;
                } else if (rest[i] == ',' && !quoted) {
                    comma = i;
                    break;
                }
            }
            TPlaylistEntry entry;
            // Ends at the first space, tab or comma, so attributes after the number do not reach
            // SecondsToMs.
            const std::string_view seconds = rest.substr(0, rest.find_first_of(" \t,"));
            entry.DurationMs = seconds.starts_with('-') ? -1 : SecondsToMs(seconds);
            if (comma != std::string_view::npos) {
                SplitDisplayTitle(Decoded(rest.substr(comma + 1), page), entry);
            }
            info = std::move(entry);
            continue;
        }
        if (line.starts_with('#')) {
            continue;  // #EXTM3U, #EXTGRP, #PLAYLIST and other programs' notes
        }
        reader.AddText(line, page, info.value_or(TPlaylistEntry{}));
        info.reset();
    }
}

// Collects all keys first and adds entries afterwards, since a title or length may stand before
// its file and the code page is judged from all values. A repeated key overwrites the earlier
// value.
void ReadPls(std::string_view text, TReader& reader) {
    struct TPlsEntry {
        std::string_view file;
        std::string_view title;
        std::string_view length;
    };
    // The map's order decides the playlist's: File2 written above File1 still comes second. Gaps
    // in the numbers do no harm.
    std::map<std::uint32_t, TPlsEntry> entries;  // by their number: the file's own order
    std::vector<std::string_view> texts;
    for (const std::string_view line : LinesOf(text)) {
        // Splits at the first equals sign, so "File1=a=b.mp3" keeps "a=b.mp3" whole.
        const std::size_t equals = line.find('=');
        if (equals == std::string_view::npos) {
            continue;  // [playlist] and blank lines
        }
        const std::string_view key = Trim(line.substr(0, equals));
        const std::string_view value = Trim(line.substr(equals + 1));
        std::string_view* field = nullptr;
        // Matches a key made of the prefix and one to nine digits, and points `field` at that
        // entry's member. Nine digits at most keep the number below 2^32. "File" alone and
        // "NumberOfEntries" match nothing; "File01" and "File1" are the same entry.
        const auto number_of = [&](std::string_view prefix, std::string_view TPlsEntry::*member) {
            if (!StartsNoCase(key, prefix) || key.size() == prefix.size() ||
                key.size() - prefix.size() > 9) {
                return false;
            }
            std::uint32_t number = 0;
            for (const char c : key.substr(prefix.size())) {
                if (c < '0' || c > '9') {
                    return false;
                }
                number = number * 10 + static_cast<std::uint32_t>(c - '0');
            }
            // Creates the entry if the number is new, which is how a title without a file gets
            // into the map.
            field = &(entries[number].*member);
            return true;
        };
        // The file names and titles are judged for the code page, not the lengths.
        if (number_of("File", &TPlsEntry::file) || number_of("Title", &TPlsEntry::title)) {
            *field = value;
            texts.push_back(value);
        } else if (number_of("Length", &TPlsEntry::length)) {
            *field = value;
        }
    }
    const TCodePage page = PageOfLines(text, texts);
    for (const auto& [number, entry] : entries) {
        if (entry.file.empty()) {
            continue;  // a title or length without its file
        }
        TPlaylistEntry info;
        if (!entry.title.empty()) {
            SplitDisplayTitle(Decoded(entry.title, page), info);
        }
        // A missing Length is an empty view here and gives -1, as a negative one does.
        info.DurationMs = entry.length.starts_with('-') ? -1 : SecondsToMs(entry.length);
        reader.AddText(entry.file, page, std::move(info));
    }
}

// The XSPF elements read: playlist > trackList > track > location, title, creator, album,
// duration; a track's first of each.
class TXspfHandler : public playlist::TXmlHandler {
  public:
    explicit TXspfHandler(TReader& reader) : reader_(reader) {}

    // Depth counts from 1 at the root, so path_[0] and path_[1] hold the names around a track by
    // the time InTrackList is asked at depth 3.
    void Start(std::string_view name, std::size_t depth) override {
        if (depth <= 3) {
            path_[depth - 1] = name;
            if (depth == 3 && InTrackList()) {
                track_ = TTrack{};
            }
        }
        // Cleared for every element, so text inside a child of a field, or after that child, is
        // not added to the field.
        field_ = nullptr;
        if (depth == 4 && track_) {
            for (std::size_t i = 0; i < std::size(kFields); ++i) {
                // Bit i of `seen` stands for row i of kFields. A second title finds bit 1 set,
                // `field_` stays null, and Text drops its content.
                if (name == kFields[i].first && (track_->seen & (1u << i)) == 0) {
                    field_ = &((*track_).*kFields[i].second);
                    track_->seen |= 1u << i;
                }
            }
        }
    }

    // Closing a track turns what was gathered into an entry. `field_` points into `track_`, so it
    // is cleared before the track is reset.
    void End(std::string_view, std::size_t depth) override {
        field_ = nullptr;
        if (depth == 3 && track_) {
            TPlaylistEntry info;
            info.Title = ToValidUtf8(Trim(track_->title));
            info.Performer = ToValidUtf8(Trim(track_->creator));
            info.Album = ToValidUtf8(Trim(track_->album));
            const std::string_view duration = Trim(track_->duration);
            // Only digits, and 15 at most, reach std::stoll, which would throw on anything it
            // cannot read or hold. Otherwise DurationMs stays -1. The value is already in
            // milliseconds and is not scaled.
            if (!duration.empty() &&
                duration.find_first_not_of("0123456789") == std::string_view::npos &&
                duration.size() <= 15) {
                info.DurationMs = std::stoll(std::string(duration));
            }
            reader_.AddLocation(track_->location, std::move(info));
            track_.reset();
        }
    }

    // Appends rather than assigns, because one element's text may arrive in several pieces.
    void Text(std::string_view text, bool raw, std::size_t depth) override {
        if (field_ == nullptr || depth != 4) {
            return;
        }
        if (raw) {
            field_->append(text);
        } else if (!playlist::DecodeXmlText(text, *field_)) {
            // Only remembered here, as the handler cannot stop the walk; ParsePlaylist must ask
            // Bad() afterwards.
            bad_ = true;
        }
    }

    bool Bad() const { return bad_; }

  private:
    struct TTrack {
        std::string location, title, creator, album, duration;
        unsigned seen = 0;
    };
    // A row's place is its bit in TTrack::seen, so there may be no more rows than an unsigned has
    // bits.
    static constexpr std::pair<std::string_view, std::string TTrack::*> kFields[] = {
        {"location", &TTrack::location}, {"title", &TTrack::title},
        {"creator", &TTrack::creator},   {"album", &TTrack::album},
        {"duration", &TTrack::duration},
    };

    bool InTrackList() const { return path_[0] == "playlist" && path_[1] == "trackList"; }

    TReader& reader_;
    // Views of the names passed to Start, so those must stay valid until the walk ends.
    std::string_view path_[3];
    std::optional<TTrack> track_;
    std::string* field_ = nullptr;
    bool bad_ = false;
};

// "/a.b/mix.old.m3u" gives "mix.old". A name whose only dot is its first character, such as
// ".m3u", is kept whole.
std::string NameOf(std::string_view path) {
    const std::size_t slash = path.rfind('/');
    std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    const std::size_t dot = name.rfind('.');
    return std::string(dot == std::string_view::npos || dot == 0 ? name : name.substr(0, dot));
}

[[noreturn]] void Refuse(TPlaylistError::Kind kind, const std::string& path,
                         std::string reason = {}) {
    throw EPlaylistError(TPlaylistError{kind, path, std::move(reason)});
}

}  // namespace

// The base class is initialised first, so the message is built from `error` before it is moved
// into the member.
EPlaylistError::EPlaylistError(TPlaylistError error)
    : std::runtime_error(error.Reason.empty() ? error.Path : error.Path + ": " + error.Reason),
      error_(std::move(error)) {}

std::optional<TPlaylistFormat> PlaylistFormatOfName(std::string_view path) {
    const std::size_t dot = path.rfind('.');
    // A dot followed by a slash belongs to a folder: "/a.b/mix" has no extension.
    if (dot == std::string_view::npos || path.find('/', dot) != std::string_view::npos) {
        return std::nullopt;
    }
    const std::string_view extension = path.substr(dot + 1);
    static constexpr std::pair<std::string_view, TPlaylistFormat> kExtensions[] = {
        {"m3u", TPlaylistFormat::kM3u},
        {"m3u8", TPlaylistFormat::kM3u8},
        {"pls", TPlaylistFormat::kPls},
        {"xspf", TPlaylistFormat::kXspf},
    };
    for (const auto& [name, format] : kExtensions) {
        if (EqualNoCase(extension, name)) {
            return format;
        }
    }
    return std::nullopt;
}

bool IsRegularFile(const std::string& path) {
    return StampOf(path).What == TPathStamp::Found::kFile;
}

TPlaylist ParsePlaylist(std::string_view bytes, TPlaylistFormat format, const std::string& path,
                        const TIsFile& is_file) {
    // Must live to the end of the function, as `bytes` becomes a view of it.
    std::optional<std::string> utf16 = FromUtf16(bytes);
    if (utf16) {
        bytes = *utf16;
        if (format == TPlaylistFormat::kM3u) {
            format = TPlaylistFormat::kM3u8;  // its code page is named now
        }
    } else if (bytes.starts_with("\xEF\xBB\xBF")) {
        bytes.remove_prefix(3);
    }
    // Comes after the conversion, since plain Latin text in UTF-16 has a NUL in every other byte
    // and would be refused.
    if (LooksBinary(bytes)) {
        Refuse(TPlaylistError::Kind::kBinary, path);
    }
    // The content decides where it plainly names another format than the name does.
    const std::string_view head =
        bytes.substr(std::min(bytes.find_first_not_of(" \t\r\n"), bytes.size()));
    // For an empty or blank file `head` is empty, no test matches, and the format from the name
    // stands.
    if (StartsNoCase(head, "[playlist]")) {
        format = TPlaylistFormat::kPls;
    } else if (head.starts_with('<')) {
        // An #EXTM3U header leaves .m3u8 alone, since its text is taken as UTF-8 without judging;
        // under any other name the file becomes kM3u and its page is judged.
        format = TPlaylistFormat::kXspf;
    } else if (StartsNoCase(head, "#EXTM3U") && format != TPlaylistFormat::kM3u8) {
        format = TPlaylistFormat::kM3u;
    }

    TPlaylist playlist;
    playlist.Name = NameOf(path);
    // A named variable because TReader keeps a reference to it. A path without a folder resolves
    // its entries against ".".
    const std::string folder(FolderOfFile(path).empty() ? "." : FolderOfFile(path));
    TReader reader(folder, is_file, playlist);
    switch (format) {
        case TPlaylistFormat::kM3u:
            ReadM3u(bytes, true, reader);
            break;
        case TPlaylistFormat::kM3u8:
            ReadM3u(bytes, false, reader);
            break;
        case TPlaylistFormat::kPls:
            ReadPls(bytes, reader);
            break;
        case TPlaylistFormat::kXspf: {
            TXspfHandler handler(reader);
            // Tracks read before the error are already in `playlist`; the throw discards them with
            // it.
            if (!playlist::WalkXml(bytes, handler) || handler.Bad()) {
                Refuse(TPlaylistError::Kind::kMalformed, path);
            }
            break;
        }
    }
    return playlist;
}

// The extension is checked before the file is opened, so a file with an unknown one is refused
// whatever its content.
TPlaylist ReadPlaylistFile(const std::string& given, const TIsFile& is_file) {
    const std::optional<TPlaylistFormat> format = PlaylistFormatOfName(given);
    if (!format) {
        Refuse(TPlaylistError::Kind::kUnknownFormat, given);
    }
    const TFileHandle file(given);
    if (!file.IsOpen()) {
        Refuse(TPlaylistError::Kind::kOpen, given, file.Reason());
    }
    // Must come before the buffer is allocated, as the size decides how much memory is taken.
    if (file.Size() > kLargestPlaylistFile) {
        Refuse(TPlaylistError::Kind::kTooLarge, given);
    }
    std::string bytes(static_cast<std::size_t>(file.Size()), '\0');
    const std::int64_t got =
        file.ReadAt(0, std::span(reinterpret_cast<std::uint8_t*>(bytes.data()), bytes.size()));
    if (got < 0) {
        // Reads errno, so no other call may come between the failed read and this one.
        Refuse(TPlaylistError::Kind::kRead, given, std::system_category().message(errno));
    }
    // If fewer bytes came than the size promised, the rest of the buffer is still NULs, which
    // LooksBinary could take for a binary file.
    bytes.resize(static_cast<std::size_t>(got));
    try {
        // The path is made absolute first, so entries resolved against its folder do not depend on
        // the current directory later.
        return ParsePlaylist(bytes, *format, playlist::AbsolutePath(given), is_file);
    } catch (const EPlaylistError& error) {
        Refuse(error.Error().What, given, error.Error().Reason);  // named as the caller named it
    }
}

}  // namespace mp3skelno
