#include "ui/playlist_branch.h"

#include <algorithm>
#include <stdexcept>

#include "library/collection.h"

namespace mp3skelno {

TPlaylistBranch::TPlaylistBranch(TCollection& collection) : collection_(collection) {}

TPlaylistBranch::~TPlaylistBranch() = default;

std::vector<TPlaylistSummary> TPlaylistBranch::PlaylistList() const {
    return {};
}

void TPlaylistBranch::PlayPlaylist(std::int64_t) {
    throw std::runtime_error("no such playlist");
}

bool TPlaylistBranch::ImportPlaylistFile(const std::string&) {
    return false;
}

void TPlaylistBranch::AddObserver(TPlaylistShelfObserver* observer) {
    observers_.push_back(observer);
}

void TPlaylistBranch::RemoveObserver(TPlaylistShelfObserver* observer) {
    std::erase(observers_, observer);
}

void TPlaylistBranch::TellObservers() {
    for (TPlaylistShelfObserver* observer : observers_) {
        observer->PlaylistsChanged();
    }
}

}  // namespace mp3skelno
