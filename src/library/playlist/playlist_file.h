#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace mp3skelno {

// The playlist files other players write and read. .m3u and .m3u8 are the same lines (a path or
// URI a line, #EXTINF before it); .m3u8 says UTF-8, a .m3u is whatever its writer's code page was.
enum class TPlaylistFormat { kM3u, kM3u8, kPls, kXspf };

// The format a file's name says by its extension, its case ignored; none for any other name.
std::optional<TPlaylistFormat> PlaylistFormatOfName(std::string_view path);

// One entry of a playlist, in the file's order.
struct TPlaylistEntry {
    // The local file it names, as the file system's bytes; empty when the entry names none that
    // could be read (a file URI of another host or with a bad escape, an XSPF track without a
    // location).
    std::string Path;
    bool Found = false;  // Path is a regular file (looked at when the playlist was read)
    // What the playlist says of it, UTF-8; empty when it says nothing.
    std::string Title;
    std::string Performer;
    std::string Album;
    std::int64_t DurationMs = -1;  // -1 when the playlist gives no length
    // The entry exactly as the file wrote it (its line, PLS value or XSPF location).
    std::string Text;
    friend bool operator==(const TPlaylistEntry&, const TPlaylistEntry&) = default;
};

struct TPlaylist {
    // The playlist file's name without its folder and extension, as bytes.
    std::string Name;
    std::vector<TPlaylistEntry> Entries;
    // Entries that were web addresses (http:, https:, any scheme but file:): left out.
    std::size_t WebAddressesLeftOut = 0;
};

// Why a playlist file could not be read or written; no sentence: the window and the tool word
// the kind in their languages.
struct TPlaylistError {
    enum class Kind {
        kNone,
        kUnknownFormat,  // the name has none of the extensions read (or, to write, .m3u8, .xspf)
        kOpen,           // it cannot be opened (Reason: the system's)
        kRead,           // a read failed (Reason: the system's)
        kTooLarge,       // over kLargestPlaylistFile bytes
        kBinary,         // not text: a NUL or another control byte in its first block
        kMalformed,      // an XSPF that is not well-formed XML, or one with a DTD
        kWrite,          // the new file could not be written (Reason: the system's)
    };
    Kind What = Kind::kNone;
    std::string Path;
    std::string Reason;
    explicit operator bool() const { return What != Kind::kNone; }
};

class EPlaylistError : public std::runtime_error {
  public:
    explicit EPlaylistError(TPlaylistError error);
    const TPlaylistError& Error() const { return error_; }

  private:
    TPlaylistError error_;
};

// The largest playlist file read: far above any list of tracks, far below what would fill memory.
inline constexpr std::int64_t kLargestPlaylistFile = 100 * 1024 * 1024;

// Whether a path names a regular file now; the readers take it as a parameter so that a test or
// a fuzzer can stand in for the disk.
using TIsFile = std::function<bool(const std::string& path)>;
bool IsRegularFile(const std::string& path);

// Reads the playlist file `path`, its format by its extension (or by its content where that
// plainly says another: see ParsePlaylist). Relative entries are resolved against the file's own
// folder, made absolute first. Throws EPlaylistError.
TPlaylist ReadPlaylistFile(const std::string& path, const TIsFile& is_file = IsRegularFile);

// The playlist in `bytes`, read as the file `path` (its folder resolves relative entries, its
// name names the playlist). The content decides over `format` where it starts plainly as
// another's ("[playlist]" for PLS, "<" for XSPF, "#EXTM3U" for M3U): web radio hands out PLS
// files named .m3u. Throws EPlaylistError (kBinary, kMalformed).
TPlaylist ParsePlaylist(std::string_view bytes, TPlaylistFormat format, const std::string& path,
                        const TIsFile& is_file = IsRegularFile);

// The playlist as a file of `format` (kM3u8 or kXspf) to be written at `path`: its entries'
// paths relative to the file's folder where they lie below it and read back the same (.m3u8),
// else absolute, or as file URIs (.xspf, and .m3u8 lines that would read back as something
// else). Entries not found are written all the same.
std::string RenderPlaylist(const TPlaylist& playlist, TPlaylistFormat format,
                           const std::string& path);

// Writes the playlist whole to `path` (temporary file beside it, renamed over it), its format by
// the extension: .m3u8 or .xspf. Throws EPlaylistError (kUnknownFormat, kWrite).
void WritePlaylistFile(const TPlaylist& playlist, const std::string& path);

}  // namespace mp3skelno
