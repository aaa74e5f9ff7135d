// The playlist readers (M3U, PLS, XSPF and its XML reader) on any bytes, the first byte choosing
// the format the name would say. What must hold: a read ends in entries or a refusal as a kind,
// never a crash; every title is valid UTF-8; and with every path taken for a file, the entries
// written as .m3u8 and as .xspf read back to the same paths.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "library/playlist/playlist_file.h"
#include "metadata/tag_text.h"

using namespace mp3skelno;

namespace {

void Check(bool condition) {
    if (!condition) {
        std::abort();
    }
}

bool Everything(const std::string&) {
    return true;
}

bool Nothing(const std::string&) {
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) {
        return 0;
    }
    constexpr TPlaylistFormat kFormats[] = {TPlaylistFormat::kM3u, TPlaylistFormat::kM3u8,
                                            TPlaylistFormat::kPls, TPlaylistFormat::kXspf};
    const TPlaylistFormat format = kFormats[data[0] % 4];
    const std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);
    const std::string path = "/music/lists/list.m3u";
    TPlaylist playlist;
    try {
        ParsePlaylist(bytes, format, path, Nothing);  // every reading tried: none is found
        playlist = ParsePlaylist(bytes, format, path, Everything);
    } catch (const EPlaylistError& error) {
        Check(error.Error().What != TPlaylistError::Kind::kNone);
        return 0;
    }
    for (const TPlaylistEntry& entry : playlist.Entries) {
        Check(IsValidUtf8(entry.Title) && IsValidUtf8(entry.Performer) && IsValidUtf8(entry.Album));
        Check(entry.Path.empty() || entry.Path.front() == '/');
    }
    for (const TPlaylistFormat written : {TPlaylistFormat::kM3u8, TPlaylistFormat::kXspf}) {
        const std::string out =
            written == TPlaylistFormat::kXspf ? "/music/out.xspf" : "/music/out.m3u8";
        const TPlaylist again =
            ParsePlaylist(RenderPlaylist(playlist, written, out), written, out, Everything);
        std::size_t at = 0;
        for (const TPlaylistEntry& entry : playlist.Entries) {
            if (entry.Path.empty()) {
                continue;  // what named no path goes out as it came, and may read as another
            }
            while (at < again.Entries.size() && again.Entries[at].Path != entry.Path) {
                ++at;
            }
            Check(at < again.Entries.size());
            ++at;
        }
    }
    return 0;
}
