#include "file_report.h"

#include <exception>
#include <string_view>

#include "json_text.h"
#include "metadata/audio_info.h"
#include "metadata/tag_text.h"
#include "terminal_text.h"

namespace mp3skelno {
namespace {

void AppendKey(std::string& out, std::string_view key) {
    if (out.size() > 1) {
        out += ", ";
    }
    AppendJsonString(out, key);
    out += ": ";
}

void AppendStringField(std::string& out, std::string_view key, std::string_view value) {
    AppendKey(out, key);
    AppendJsonString(out, value);
}

void AppendRawField(std::string& out, std::string_view key, std::string_view value) {
    AppendKey(out, key);
    out += std::string(R"(")") + HexBytes(value) + '"';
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

FileReport MakeFileReport(const std::string& path) {
    FileReport report;
    report.path = path;
    if (path.empty()) {
        // The library takes a blank name as "no file, length 0:00"; on the command line an empty
        // argument is a mistake to report.
        report.error = R"(Cannot open file "". No such file or directory)";
        return report;
    }
    TAudioInfo info;
    try {
        info.ReadFromFile(path);
    } catch (const std::exception& error) {
        report.error = error.what();
        return report;
    }
    report.has_tag = ReadMP3Tag(report.tag, path);
    report.first_frame = info.FirstFrame;
    report.vbr = info.IsVBR;
    report.duration_ms = info.Duration;
    report.length = FormatTrackLength(info.Duration);
    return report;
}

std::string FormatReportJson(const FileReport& report) {
    std::string out = "{";
    AppendStringField(out, "path", report.path);
    if (!report.error.empty()) {
        AppendStringField(out, "error", report.error);
        return out + '}';
    }
    const TMP3Tag& tag = report.tag;
    AppendBoolField(out, "tag", report.has_tag);
    AppendStringField(out, "title", DecodeTagText(tag.Title));
    AppendStringField(out, "artist", DecodeTagText(tag.Artist));
    AppendStringField(out, "album", DecodeTagText(tag.Album));
    AppendStringField(out, "year", DecodeTagText(tag.Year));
    AppendStringField(out, "comment", DecodeTagText(tag.Comment));
    std::string raw = "{";
    AppendRawField(raw, "title", tag.Title);
    AppendRawField(raw, "artist", tag.Artist);
    AppendRawField(raw, "album", tag.Album);
    AppendRawField(raw, "year", tag.Year);
    AppendRawField(raw, "comment", tag.Comment);
    AppendKey(out, "raw");
    out += raw + '}';
    AppendNumberField(out, "track", tag.Track);
    AppendNumberField(out, "genre", tag.Genre);
    AppendNumberField(out, "first_frame", report.first_frame);
    AppendBoolField(out, "vbr", report.vbr);
    AppendNumberField(out, "duration_ms", report.duration_ms);
    AppendStringField(out, "length", report.length);
    return out + '}';
}

std::string FormatReportText(const FileReport& report) {
    std::string out = TerminalText(report.path) + '\n';
    if (!report.error.empty()) {
        AppendLine(out, "error", TerminalText(report.error));
        return out;
    }
    const TMP3Tag& tag = report.tag;
    AppendLine(out, "title", TerminalText(DecodeTagText(tag.Title)));
    AppendLine(out, "performer", TerminalText(DecodeTagText(tag.Artist)));
    AppendLine(out, "album", TerminalText(DecodeTagText(tag.Album)));
    AppendLine(out, "year", TerminalText(DecodeTagText(tag.Year)));
    AppendLine(out, "comment", TerminalText(DecodeTagText(tag.Comment)));
    AppendLine(out, "track", std::to_string(tag.Track));
    AppendLine(out, "genre", std::to_string(tag.Genre));
    AppendLine(out, "file", TerminalText(tag.FileName));
    AppendLine(out, "length", report.length);
    AppendLine(out, "tag", report.has_tag ? "ID3v1" : "none");
    AppendLine(out, "first frame",
               report.first_frame < 0 ? "none" : std::to_string(report.first_frame));
    AppendLine(out, "bit rate", report.vbr ? "variable (Xing)" : "constant");
    return out;
}

}  // namespace mp3skelno
