#pragma once

#include <string_view>

#include "library/model/track_entry.h"

namespace mp3skelno {

// What the album grouping reads of a track beyond its album's text: which disc of its album it
// is and whose album it is. Plain functions of one track, so that the tree, its order and the
// tool agree without sharing state.

// The album performer shown for a compilation tagged without one.
inline constexpr std::string_view kVariousPerformers = "Разные исполнители";

// The disc a folder's or a text's name stands for: "CD1", "CD 2", "Disc 1", "disk_3", "Диск 2",
// "(CD1)", "[Disc 2]"; 0 for any other name.
int DiscOfName(std::string_view name);

// An album text with its disc mark taken off ("Album (CD1)", "Album [Disc 2]", "Альбом, диск 1"):
// the text before the mark and the disc; the whole text and 0 when it ends in no mark.
struct TDiscMark {
    std::string_view Base;
    int Disc = 0;
};
TDiscMark SplitDiscMark(std::string_view album);

// The folder that holds the album of the file at `path`: the file's own folder, or its parent
// when the folder is named as a disc ("Album/CD1/01.mp3" lies in "Album").
std::string_view AlbumFolderOf(std::string_view path);

// The performer the album of `track` is by: its album performer when the tags name one, else
// kVariousPerformers when it is marked a compilation, else its own performer.
std::string_view AlbumPerformerOf(const TTrackEntry& track);

// The disc of its album `track` is on: the tags' disc number, else its folder's disc name, else
// its album text's disc mark, else 1: an album without disc marks is one disc.
int DiscOf(const TTrackEntry& track);

}  // namespace mp3skelno
