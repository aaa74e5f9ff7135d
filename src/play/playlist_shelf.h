#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace mp3skelno {

// A playlist as a remote control lists it: its id, which stays the same across renames and runs,
// and its name (UTF-8).
struct TPlaylistSummary {
    std::int64_t id = 0;
    std::string name;

    bool operator==(const TPlaylistSummary&) const = default;
};

class TPlaylistShelfObserver {
  public:
    // A playlist came, went, was renamed, or began or ceased to be the one playing.
    virtual void PlaylistsChanged() = 0;

  protected:
    ~TPlaylistShelfObserver() = default;
};

// The user's playlists as the program offers them to remote controls (MPRIS): listed, played, and
// a playlist file imported. The window keeps them; the requests throw an exception carrying the
// user's message when they fail.
class TPlaylistShelf {
  public:
    // In the user's order, as the window's "Плейлисты" branch lists them.
    virtual std::vector<TPlaylistSummary> PlaylistList() const = 0;
    // The playlist the playing track was started from; none when nothing plays from one.
    virtual std::optional<std::int64_t> ActivePlaylist() const = 0;
    // Shows the playlist's first entry and plays on through the playlist. Throws when there is no
    // playlist `id` or nothing in it can be played.
    virtual void PlayPlaylist(std::int64_t id) = 0;
    // Imports the file at `path` when its name is that of a playlist file and answers true;
    // false, doing nothing, for any other name. Throws when the file is refused.
    virtual bool ImportPlaylistFile(const std::string& path) = 0;

    virtual void AddObserver(TPlaylistShelfObserver* observer) = 0;
    virtual void RemoveObserver(TPlaylistShelfObserver* observer) = 0;

  protected:
    ~TPlaylistShelf() = default;
};

}  // namespace mp3skelno
