#pragma once

#include <cstdint>
#include <string_view>

#include "library/model/track_entry.h"

namespace mp3skelno {

// The two branches of the tree that group tracks.
enum class TGroupBranch : std::uint8_t { kPerformers, kAlbums };

// What makes an album group: its text alone, or its text and its album's performer.
enum class TAlbumIdentity : std::uint8_t { kTitle, kTitleAndPerformer };

// The user's choice of grouping ("Группировка альбомов", "Альбомы внутри исполнителей"): a
// setting of the window, and the tool's options.
struct TGroupingChoice {
    TAlbumIdentity Albums = TAlbumIdentity::kTitle;
    bool PerformerAlbums = false;  // album groups between a performer and its tracks
    friend bool operator==(const TGroupingChoice&, const TGroupingChoice&) = default;
};

// Which group of each branch a track belongs to, and the group's shown name: handed to the tree,
// which hangs and moves tracks by it and holds no rule of its own. A plain value with a function
// a branch, so that a fill of a million tracks pays no virtual call per track.
class TGrouping {
  public:
    using TKeyOf = std::string_view (*)(const TTrackEntry& track);

    // A track belongs to the group whose text is its performer's (or album's) merged text, to
    // the branch's unknown group when that is empty.
    static TGrouping ByTexts() { return TGrouping(&ArtistOf, &AlbumOf); }
    // The grouping the user chose.
    static TGrouping For(TGroupingChoice choice) {
        TGrouping grouping = ByTexts();
        grouping.choice_ = choice;
        return grouping;
    }
    TGroupingChoice Choice() const { return choice_; }

    // The key of the track's group in `branch`; empty: the branch's unknown group. Groups are
    // found by their shown text, so that a renamed group gathers the tracks of its new name.
    std::string_view KeyOf(TGroupBranch branch, const TTrackEntry& track) const {
        return key_of_[static_cast<int>(branch)](track);
    }
    // The text a new group for the track shows.
    std::string_view NameOf(TGroupBranch branch, const TTrackEntry& track) const {
        return KeyOf(branch, track);
    }

  private:
    TGrouping(TKeyOf performer, TKeyOf album) : key_of_{performer, album} {}
    static std::string_view ArtistOf(const TTrackEntry& track) { return track.Artist(); }
    static std::string_view AlbumOf(const TTrackEntry& track) { return track.Album(); }

    TKeyOf key_of_[2];
    TGroupingChoice choice_;
};

}  // namespace mp3skelno
