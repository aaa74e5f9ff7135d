/*
 * Turns "file:" URIs into paths in the file system's bytes and back, and splits a URI list into
 * its entries. LocalPathOfUri checks scheme and length, then the host, then the leading slash,
 * cuts off query and fragment, and only then decodes escapes. A step that fails gives nullopt,
 * never a partial path. FileUriFor escapes every byte outside a small ASCII set. No function here
 * touches the disk or keeps state.
 */
#include "metadata/file_uri.h"

#include <climits>

namespace mp3skelno {
namespace {

// Takes both letter cases; -1 marks a character that is no hex digit, which LocalPathOfUri tests
// for.
int HexValue(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

char Lower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size()) {
        return false;
    }
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        if (Lower(text[i]) != Lower(prefix[i])) {
            return false;
        }
    }
    return true;
}

// Characters a path keeps as they are in a URI; everything else is escaped.
bool Unreserved(unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '.' || c == '_' || c == '~' || c == '/';
}

// The longest URI that can name a path under the limit: every byte escaped, and a host.
constexpr std::size_t kLongestUri = 3 * PATH_MAX + 64;

}  // namespace

bool PathTooLong(std::string_view path) {
    return path.size() >= PATH_MAX;
}

std::optional<std::string> LocalPathOfUri(std::string_view uri) {
    constexpr std::string_view kScheme = "file:";
    // The length is tested before anything is copied or decoded.
    if (!StartsWithNoCase(uri, kScheme) || uri.size() > kLongestUri) {
        return std::nullopt;
    }
    std::string_view rest = uri.substr(kScheme.size());
    if (rest.starts_with("//")) {
        rest.remove_prefix(2);
        const std::size_t slash = rest.find('/');
        if (slash == std::string_view::npos) {
            return std::nullopt;
        }
        const std::string_view host = rest.substr(0, slash);
        constexpr std::string_view kThisMachine = "localhost";
        // The size test matters: StartsWithNoCase alone would also take "localhost.example".
        if (!host.empty() &&
            !(host.size() == kThisMachine.size() && StartsWithNoCase(host, kThisMachine))) {
            return std::nullopt;
        }
        rest.remove_prefix(slash);
    }
    if (!rest.starts_with('/')) {
        return std::nullopt;  // "file:music/a.mp3" names no absolute path
    }
    // Cut before decoding, so that an escaped "%23" becomes a '#' in the name instead of ending
    // it.
    rest = rest.substr(0, rest.find_first_of("?#"));
    std::string path;
    path.reserve(rest.size());
    for (std::size_t i = 0; i < rest.size(); ++i) {
        if (rest[i] != '%') {
            path.push_back(rest[i]);
            continue;
        }
        // Both digits must lie inside the text: in "/a%4", i + 2 is 4, the size, so both read as
        // -1 and the URI is refused. "%41" gives 4 * 16 + 1 = 65, 'A'.
        const int high = i + 2 < rest.size() ? HexValue(rest[i + 1]) : -1;
        const int low = i + 2 < rest.size() ? HexValue(rest[i + 2]) : -1;
        if (high < 0 || low < 0) {
            return std::nullopt;
        }
        const char byte = static_cast<char>(high * 16 + low);
        if (byte == '\0') {
            return std::nullopt;  // no file name holds a NUL
        }
        path.push_back(byte);
        i += 2;
    }
    if (PathTooLong(path)) {
        return std::nullopt;
    }
    return path;
}

std::string FileUriFor(std::string_view path) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string uri = "file://";
    uri.reserve(uri.size() + path.size() * 3);
    for (const char c : path) {
        // Unsigned, so the shift gives a table index from 0 to 15: 0xE9 becomes "%E9".
        const auto byte = static_cast<unsigned char>(c);
        if (Unreserved(byte)) {
            uri.push_back(c);
        } else {
            uri.push_back('%');
            uri.push_back(kHex[byte >> 4]);
            uri.push_back(kHex[byte & 0xF]);
        }
    }
    return uri;
}

std::vector<std::string> UrisOfList(std::string_view list) {
    std::vector<std::string> uris;
    while (!list.empty()) {
        const std::size_t end = list.find('\n');
        std::string_view line = list.substr(0, end);
        // A last line without '\n' empties the list; npos + 1 would wrap to 0 and repeat that line
        // forever.
        list = end == std::string_view::npos ? std::string_view() : list.substr(end + 1);
        if (!line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
        }
        if (!line.empty() && line.front() != '#') {
            uris.emplace_back(line);
        }
    }
    return uris;
}

}  // namespace mp3skelno
