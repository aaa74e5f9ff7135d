/*
 * Reads one file into a FileReport and writes that report as a JSON object or as labelled lines.
 * MakeFileReport gathers everything through a single ReadTrackFile call and stops early with the
 * error text set when that fails. Both writers test that error first and then give just the path
 * and the error. The cover is not looked for here: the caller fills it in between making the
 * report and writing the JSON. JSON nesting follows C++ scopes, because JsonObject writes its
 * braces in its constructor and destructor.
 */
#include "file_report.h"

#include <array>
#include <charconv>
#include <exception>
#include <string>
#include <string_view>
#include <utility>

#include "error_text.h"
#include "json_text.h"
#include "metadata/audio_info.h"
#include "metadata/code_page_detector.h"
#include "metadata/id3v2_text.h"
#include "metadata/mp3_tag.h"
#include "metadata/tag_text.h"
#include "metadata/terminal_text.h"

namespace mp3skelno {
namespace {

// One JSON object appended to a buffer that may hold earlier lines. Keys are this file's own
// ASCII names, which need no escaping.
class JsonObject {
  public:
    // Keeps a reference to the buffer, which must outlive the object. While a nested object is
    // alive, the outer one must add no key, or that key would land inside the nested braces.
    explicit JsonObject(std::string& out) : out_(out) { out_ += '{'; }
    // A copy would have a destructor too and append a second closing brace.
    JsonObject(const JsonObject&) = delete;
    JsonObject& operator=(const JsonObject&) = delete;
    // Closing here means that an early return, such as the one after an error in AppendReportJson,
    // still leaves a complete object.
    ~JsonObject() { out_ += '}'; }

    // The key of a value the caller appends itself (a nested object, null).
    std::string& Key(std::string_view key) {
        TPiece piece;
        AddKey(piece, key);
        out_.append(piece.bytes.data(), piece.size);
        // The buffer now ends in a colon and a space, so the caller must append exactly one value
        // before the next key.
        return out_;
    }
    // Key runs before the value is appended, as it is an argument of the call, so the order in the
    // buffer is right.
    void String(std::string_view key, std::string_view value) { AppendJsonString(Key(key), value); }
    void Hex(std::string_view key, std::string_view bytes) {
        Key(key) += '"';
        AppendHexBytes(out_, bytes);
        out_ += '"';
    }
    void Number(std::string_view key, std::int64_t value) {
        TPiece piece;
        AddKey(piece, key);
        char* const at = piece.bytes.data() + piece.size;
        // to_chars writes no terminator and returns the position after the last digit, so the
        // difference is the number of characters written. For "disc" with 12, not as the first
        // key, the separator, quotes, key and colon take 10 bytes and the digits bring the size to
        // 12.
        piece.size += static_cast<std::size_t>(
            std::to_chars(at, piece.bytes.data() + piece.bytes.size(), value).ptr - at);
        out_.append(piece.bytes.data(), piece.size);
    }
    void Bool(std::string_view key, bool value) {
        TPiece piece;
        AddKey(piece, key);
        const std::string_view text = value ? "true" : "false";
        text.copy(piece.bytes.data() + piece.size, text.size());
        piece.size += text.size();
        out_.append(piece.bytes.data(), piece.size);
    }

  private:
    static constexpr std::size_t kMaxKeySize = 24;  // this file's longest key is "length_source"

    // The separator, the quoted key, the colon and a short value go out in one append: a file's
    // line has some forty keys, and an append of a few bytes costs about as much as one of many.
    struct TPiece {
        // The 6 covers the comma and space before a key, its two quotes, and the colon and space
        // after it. That leaves 24 bytes for the value, and the longest 64-bit number takes 20
        // with its sign. The array is not initialised: only the first `size` bytes mean anything.
        std::array<char, kMaxKeySize + 6 + 24> bytes;  // room for any number's digits
        std::size_t size = 0;
    };
    void AddKey(TPiece& piece, std::string_view key) {
        // The separator goes before every key but the first, so an object never ends in a stray
        // comma and an empty one is just its braces.
        if (!first_) {
            piece.bytes[piece.size++] = ',';
            piece.bytes[piece.size++] = ' ';
        }
        first_ = false;
        piece.bytes[piece.size++] = '"';
        // Cuts an overlong key so that the copy stays within the array. A new key longer than
        // kMaxKeySize would appear shortened in the output, so raise the limit along with it.
        key = key.substr(0, kMaxKeySize);
        key.copy(piece.bytes.data() + piece.size, key.size());
        piece.size += key.size();
        piece.bytes[piece.size++] = '"';
        piece.bytes[piece.size++] = ':';
        piece.bytes[piece.size++] = ' ';
    }

    std::string& out_;
    bool first_ = true;
};

}  // namespace

namespace {

// The wording for the readable lines; the JSON takes its value from LengthSourceName instead, so a
// change here does not reach scripts that read the JSON.
const char* LengthSourceText(TLengthSource source) {
    switch (source) {
        case TLengthSource::kXing:
            return "Xing header (variable bit rate)";
        case TLengthSource::kVbri:
            return "VBRI header (variable bit rate)";
        case TLengthSource::kInfo:
            return "Info header (constant bit rate)";
        case TLengthSource::kCbr:
            return "first frame's bit rate";
        case TLengthSource::kNone:
            break;
    }
    return "none";
}

void AppendLine(std::string& out, std::string_view label, std::string_view value) {
    out += "  ";
    out += label;
    out += ':';
    constexpr std::size_t kValueColumn = 13;  // the longest label, "first frame:", and a space
    // Pads after the colon so that values line up: "title" has 5 letters and gets 12 - 5 = 7
    // spaces, "first frame" has 11 and gets 1. A label of 12 or more also gets 1, and the test
    // keeps the unsigned subtraction from wrapping round.
    out.append(label.size() < kValueColumn - 1 ? kValueColumn - 1 - label.size() : 1, ' ');
    out += value;
    out += '\n';
}

}  // namespace

// Takes the tags, the length and, if asked, the picture from one read, merges the two tags, then
// decodes the ID3v2 texts again so that they agree with the merged ones. After an error the fields
// not yet reached keep their defaults.
FileReport MakeFileReport(const std::string& path, std::optional<TCodePage> page, bool with_cover) {
    FileReport report;
    report.path = path;
    if (path.empty()) {
        // The library takes a blank name as "no file, length 0:00"; on the command line an empty
        // argument is a mistake to report.
        report.error = EnglishFileError({TFileError::Kind::kOpen, "", "No such file or directory"});
        return report;
    }
    TTrackFile file = ReadTrackFile(
        path, with_cover ? TTrackParts::kTagsLengthAndCover : TTrackParts::kTagsAndLength);
    // Copied before the error test, because the caller checks it on a failed report too, to tell a
    // folder from a file that cannot be read.
    report.is_directory = file.IsDirectory;
    if (file.Error) {
        report.error = EnglishFileError(file.Error);
        return report;
    }
    // The merge must come before the ID3v2 texts are moved into the report on the next line, as it
    // still reads them from `file`.
    report.record = MergeTrackRecord(std::move(file.Id3v1), file.HasId3v1, file.Id3v2, page);
    report.id3v2 = std::move(file.Id3v2);
    report.picture = std::move(file.Picture);
    if (report.id3v2 && report.record.Encoding) {
        // The ID3v2 texts without a stated encoding as the file's judgement reads them, like the
        // merged ones, rather than each judged alone.
        const TCodePageVerdict verdict =
            page ? ForcedVerdict(*page) : TCodePageVerdict{*report.record.Encoding, true};
        TId3v2Text& v2 = *report.id3v2;
        // Each pair joins a text to the raw bytes it came from. Writing through the pointer
        // changes the report itself; the year and the track are not decoded again.
        for (auto [text, bytes] :
             {std::pair{&v2.Title, &v2.Unstated.Title}, std::pair{&v2.Artist, &v2.Unstated.Artist},
              std::pair{&v2.Album, &v2.Unstated.Album},
              std::pair{&v2.Comment, &v2.Unstated.Comment}}) {
            // A text without such bytes keeps what the read gave it. The others are trimmed before
            // they are cut, so blanks at the ends do not use up the byte limit.
            if (!bytes->empty()) {
                *text = std::string(
                    CutUtf8(TrimTagText(DecodeTagText(*bytes, verdict)), kMaxId3v2TextBytes));
            }
        }
    }
    report.first_frame = file.Audio.FirstFrame;
    report.vbr = file.Audio.IsVBR;
    report.length_source = file.Audio.LengthSource;
    report.duration_ms = file.Audio.Duration;
    report.length = FormatTrackLength(file.Audio.Duration);
    return report;
}

namespace {

void AppendId3v2(JsonObject& out, const std::optional<TId3v2Text>& id3v2) {
    // The key is written first because both outcomes need it: either null or an object follows.
    std::string& key = out.Key("id3v2");
    if (!id3v2) {
        key += "null";
        return;
    }
    JsonObject object(key);
    object.String("version", id3v2->VersionText());
    // Leaves empty texts out, so a missing key means an empty field here, while the merged texts
    // of the outer object are written even when empty.
    const auto text = [&object](std::string_view name, const std::string& value) {
        if (!value.empty()) {
            object.String(name, value);
        }
    };
    text("title", id3v2->Title);
    text("artist", id3v2->Artist);
    text("album", id3v2->Album);
    text("year", id3v2->Year);
    text("comment", id3v2->Comment);
    if (!id3v2->Track.empty()) {
        object.Key("track") += id3v2->Track;  // digits only
    }
}

}  // namespace

// The order of the calls is the order of the keys in the line. The newline is left to the caller.
void AppendReportJson(std::string& out, const FileReport& report) {
    JsonObject object(out);
    object.String("path", report.path);
    if (!report.error.empty()) {
        object.String("error", report.error);
        return;
    }
    const TTrackRecord& record = report.record;
    const TMP3Tag& tag = record.Tag;
    object.Bool("tag", record.HasId3v1);
    object.String("title", record.Title);
    object.String("artist", record.Artist);
    object.String("album", record.Album);
    object.String("year", record.Year);
    object.String("comment", record.Comment);
    object.String("album_artist", record.AlbumArtist);
    object.Number("disc", record.Disc);
    object.Number("discs", record.Discs);
    object.Number("tracks", record.Tracks);
    object.Bool("compilation", record.Compilation);
    object.String("genre", record.Genre);
    {
        // The enclosing block ends this object, and so writes its closing brace, before the outer
        // object goes on with "encoding".
        JsonObject raw(object.Key("raw"));
        raw.Hex("title", tag.Title);
        raw.Hex("artist", tag.Artist);
        raw.Hex("album", tag.Album);
        raw.Hex("year", tag.Year);
        raw.Hex("comment", tag.Comment);
        // The genre is a single number, viewed as a string of one byte to fit Hex: genre 17 comes
        // out as "11". The view points at this local, which is fine because Hex appends at once.
        const char genre = static_cast<char>(tag.Genre);
        raw.Hex("genre", std::string_view(&genre, 1));
    }
    if (record.Encoding) {
        object.String("encoding", CodePageName(*record.Encoding));
    } else {
        object.Key("encoding") += "null";
    }
    object.Number("track", tag.Track);
    AppendId3v2(object, report.id3v2);
    object.Number("first_frame", report.first_frame);
    object.Bool("vbr", report.vbr);
    object.String("length_source", LengthSourceName(report.length_source));
    object.Number("duration_ms", report.duration_ms);
    object.String("length", report.length);
    if (!report.cover) {
        object.Key("cover") += "null";
    } else {
        // Destroyed before the outer object, so its brace closes first.
        JsonObject cover(object.Key("cover"));
        cover.String("source", report.cover->source);
        cover.String("mime_type", report.cover->mime_type);
        cover.Number("size", report.cover->size);
    }
}

// Texts that come from the file or its path pass through TerminalText, as they may hold control
// characters; numbers and fixed words are added directly.
std::string FormatReportText(const FileReport& report) {
    std::string out = TerminalText(report.path) + '\n';
    if (!report.error.empty()) {
        AppendLine(out, "error", TerminalText(report.error));
        return out;
    }
    const TTrackRecord& record = report.record;
    const TMP3Tag& tag = record.Tag;
    AppendLine(out, "title", TerminalText(record.Title));
    AppendLine(out, "performer", TerminalText(record.Artist));
    AppendLine(out, "album", TerminalText(record.Album));
    AppendLine(out, "year", TerminalText(record.Year));
    AppendLine(out, "comment", TerminalText(record.Comment));
    // The merged track number, whereas "track" in the JSON is the one from the ID3v1 tag.
    AppendLine(out, "track", std::to_string(record.Track));
    AppendLine(out, "genre", std::to_string(tag.Genre));
    AppendLine(out, "file", TerminalText(tag.FileName));
    AppendLine(out, "length", report.length);
    // Lists the tags found, ID3v2 first; the comma is added only when both are there, and an empty
    // list is shown as "none".
    std::string tags = report.id3v2 ? "ID3v" + report.id3v2->VersionText() : std::string();
    if (record.HasId3v1) {
        tags += tags.empty() ? "ID3v1" : ", ID3v1";
    }
    AppendLine(out, "tag", tags.empty() ? "none" : tags);
    // A negative position, the default in FileReport, means that no frame was found. The JSON
    // gives the number as it is.
    AppendLine(out, "first frame",
               report.first_frame < 0 ? "none" : std::to_string(report.first_frame));
    AppendLine(out, "bit rate", report.vbr ? "variable" : "constant");
    AppendLine(out, "length from", LengthSourceText(report.length_source));
    return out;
}

}  // namespace mp3skelno
