#include "file_report.h"

#include <exception>
#include <string>
#include <string_view>
#include <utility>

#include "json_text.h"
#include "metadata/audio_info.h"
#include "metadata/code_page_detector.h"
#include "metadata/id3v2_text.h"
#include "metadata/mp3_tag.h"
#include "metadata/tag_text.h"
#include "terminal_text.h"

namespace mp3skelno {
namespace {

// Keys are this file's own ASCII names, which need no escaping.
void AppendKey(std::string& out, std::string_view key) {
    if (out.size() > 1) {
        out += ", ";
    }
    out += '"';
    out += key;
    out += "\": ";
}

void AppendStringField(std::string& out, std::string_view key, std::string_view value) {
    AppendKey(out, key);
    AppendJsonString(out, value);
}

void AppendRawField(std::string& out, std::string_view key, std::string_view value) {
    AppendKey(out, key);
    // Appended piece by piece: g++ 12 at -O3 warns of a false overlap in the string sum.
    out += '"';
    out += HexBytes(value);
    out += '"';
}

void AppendNumberField(std::string& out, std::string_view key, std::int64_t value) {
    AppendKey(out, key);
    out += std::to_string(value);
}

void AppendBoolField(std::string& out, std::string_view key, bool value) {
    AppendKey(out, key);
    out += value ? "true" : "false";
}

}  // namespace

namespace {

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
    out.append(label.size() < kValueColumn - 1 ? kValueColumn - 1 - label.size() : 1, ' ');
    out += value;
    out += '\n';
}

}  // namespace

FileReport MakeFileReport(const std::string& path, std::optional<TCodePage> page, bool with_cover) {
    FileReport report;
    report.path = path;
    if (path.empty()) {
        // The library takes a blank name as "no file, length 0:00"; on the command line an empty
        // argument is a mistake to report.
        report.error = R"(Cannot open file "". No such file or directory)";
        return report;
    }
    TTrackFile file = ReadTrackFile(
        path, with_cover ? TTrackParts::kTagsLengthAndCover : TTrackParts::kTagsAndLength);
    report.is_directory = file.IsDirectory;
    if (!file.Error.empty()) {
        report.error = std::move(file.Error);
        return report;
    }
    report.record = MergeTrackRecord(file, page);
    report.id3v2 = std::move(file.Id3v2);
    report.picture = std::move(file.Picture);
    if (report.id3v2 && report.record.Encoding) {
        // The ID3v2 texts without a stated encoding as the file's judgement reads them, like the
        // merged ones, rather than each judged alone.
        const TCodePageVerdict verdict =
            page ? ForcedVerdict(*page) : TCodePageVerdict{*report.record.Encoding, true};
        TId3v2Text& v2 = *report.id3v2;
        for (auto [text, bytes] :
             {std::pair{&v2.Title, &v2.Unstated.Title}, std::pair{&v2.Artist, &v2.Unstated.Artist},
              std::pair{&v2.Album, &v2.Unstated.Album},
              std::pair{&v2.Comment, &v2.Unstated.Comment}}) {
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

void AppendId3v2(std::string& out, const std::optional<TId3v2Text>& id3v2) {
    AppendKey(out, "id3v2");
    if (!id3v2) {
        out += "null";
        return;
    }
    std::string object = "{";
    AppendStringField(object, "version", id3v2->VersionText());
    const auto text = [&object](std::string_view key, const std::string& value) {
        if (!value.empty()) {
            AppendStringField(object, key, value);
        }
    };
    text("title", id3v2->Title);
    text("artist", id3v2->Artist);
    text("album", id3v2->Album);
    text("year", id3v2->Year);
    text("comment", id3v2->Comment);
    if (!id3v2->Track.empty()) {
        AppendKey(object, "track");
        object += id3v2->Track;  // digits only
    }
    out += object + '}';
}

}  // namespace

std::string FormatReportJson(const FileReport& report) {
    std::string out;
    out.reserve(1024);  // a report with full texts fits: one allocation per line
    out += '{';
    AppendStringField(out, "path", report.path);
    if (!report.error.empty()) {
        AppendStringField(out, "error", report.error);
        return out + '}';
    }
    const TTrackRecord& record = report.record;
    const TMP3Tag& tag = record.Tag;
    AppendBoolField(out, "tag", record.HasId3v1);
    AppendStringField(out, "title", record.Title);
    AppendStringField(out, "artist", record.Artist);
    AppendStringField(out, "album", record.Album);
    AppendStringField(out, "year", record.Year);
    AppendStringField(out, "comment", record.Comment);
    std::string raw = "{";
    AppendRawField(raw, "title", tag.Title);
    AppendRawField(raw, "artist", tag.Artist);
    AppendRawField(raw, "album", tag.Album);
    AppendRawField(raw, "year", tag.Year);
    AppendRawField(raw, "comment", tag.Comment);
    AppendKey(out, "raw");
    out += raw + '}';
    AppendKey(out, "encoding");
    if (record.Encoding) {
        AppendJsonString(out, CodePageName(*record.Encoding));
    } else {
        out += "null";
    }
    AppendNumberField(out, "track", tag.Track);
    AppendNumberField(out, "genre", tag.Genre);
    AppendId3v2(out, report.id3v2);
    AppendNumberField(out, "first_frame", report.first_frame);
    AppendBoolField(out, "vbr", report.vbr);
    AppendStringField(out, "length_source", LengthSourceName(report.length_source));
    AppendNumberField(out, "duration_ms", report.duration_ms);
    AppendStringField(out, "length", report.length);
    AppendKey(out, "cover");
    if (!report.cover) {
        out += "null";
    } else {
        std::string cover = "{";
        AppendStringField(cover, "source", report.cover->source);
        AppendStringField(cover, "mime_type", report.cover->mime_type);
        AppendNumberField(cover, "size", report.cover->size);
        out += cover + '}';
    }
    return out + '}';
}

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
    AppendLine(out, "track", std::to_string(tag.Track));
    AppendLine(out, "genre", std::to_string(tag.Genre));
    AppendLine(out, "file", TerminalText(tag.FileName));
    AppendLine(out, "length", report.length);
    std::string tags = report.id3v2 ? "ID3v" + report.id3v2->VersionText() : std::string();
    if (record.HasId3v1) {
        tags += tags.empty() ? "ID3v1" : ", ID3v1";
    }
    AppendLine(out, "tag", tags.empty() ? "none" : tags);
    AppendLine(out, "first frame",
               report.first_frame < 0 ? "none" : std::to_string(report.first_frame));
    AppendLine(out, "bit rate", report.vbr ? "variable" : "constant");
    AppendLine(out, "length from", LengthSourceText(report.length_source));
    return out;
}

}  // namespace mp3skelno
