#pragma once

#include <QObject>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "play/playlist_shelf.h"

namespace mp3skelno {

class TCollection;

// The user's playlists in the window: the "Плейлисты" branch of TV1, and what remote controls
// see of them (TPlaylistShelf).
class TPlaylistBranch : public QObject, public TPlaylistShelf {
    Q_OBJECT

  public:
    explicit TPlaylistBranch(TCollection& collection);
    ~TPlaylistBranch() override;

    // TPlaylistShelf
    std::vector<TPlaylistSummary> PlaylistList() const override;
    std::optional<std::int64_t> ActivePlaylist() const override { return active_; }
    void PlayPlaylist(std::int64_t id) override;
    bool ImportPlaylistFile(const std::string& path) override;
    void AddObserver(TPlaylistShelfObserver* observer) override;
    void RemoveObserver(TPlaylistShelfObserver* observer) override;

  private:
    void TellObservers();

    TCollection& collection_;
    std::optional<std::int64_t> active_;
    std::vector<TPlaylistShelfObserver*> observers_;
};

}  // namespace mp3skelno
