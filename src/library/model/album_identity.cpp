/*
 * Works out disc numbers, album folders and album performers from a track's tags and path.
 * DiscOfName parses a single name and is the shared base: SplitDiscMark tries it on tails of an
 * album text, AlbumFolderOf and DiscOf on a folder's name. A disc of 0 means none was found, and
 * DiscOf alone turns that into 1. Split texts and folders are views into the caller's text, which
 * must outlive them.
 */
#include "library/model/album_identity.h"

#include <array>

namespace mp3skelno {
namespace {

bool IsAsciiSpace(char c) {
    return c == ' ' || c == '_' || c == '-' || c == '.' || c == '\t';
}

// `text` starts with `word`, ASCII letters compared without case.
bool StartsWithWord(std::string_view text, std::string_view word) {
    if (text.size() < word.size()) {
        return false;
    }
    for (std::size_t i = 0; i < word.size(); ++i) {
        char c = text[i];
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
        if (c != word[i]) {
            return false;
        }
    }
    return true;
}

}  // namespace

int DiscOfName(std::string_view name) {
    while (!name.empty() && (name.front() == '(' || name.front() == '[' || name.front() == ' ')) {
        name.remove_prefix(1);
    }
    while (!name.empty() && (name.back() == ')' || name.back() == ']' || name.back() == ' ')) {
        name.remove_suffix(1);
    }
    // The Cyrillic word in its three usual spellings: the tags hold no case folding of their own.
    static constexpr std::array<std::string_view, 6> kWords = {"cd",   "disc", "disk",
                                                               "диск", "Диск", "ДИСК"};
    for (const std::string_view word : kWords) {
        if (!StartsWithWord(name, word)) {
            continue;
        }
        // The first word that fits decides, and what follows it must be digits to the end.
        // "disk_03" leaves "03" and gives 3; "Discography" leaves "ography" and gives 0.
        std::string_view rest = name.substr(word.size());
        while (!rest.empty() && IsAsciiSpace(rest.front())) {
            rest.remove_prefix(1);
        }
        // A disc number of one to three digits: "CD 2001" is a year, not a disc.
        if (rest.empty() || rest.size() > 3) {
            return 0;
        }
        int disc = 0;
        for (const char c : rest) {
            if (c < '0' || c > '9') {
                return 0;
            }
            disc = disc * 10 + (c - '0');
        }
        return disc;
    }
    return 0;
}

TDiscMark SplitDiscMark(std::string_view album) {
    // Every mark ends in its number or its bracket: most texts are turned away here.
    if (album.empty() || !((album.back() >= '0' && album.back() <= '9') || album.back() == ')' ||
                           album.back() == ']')) {
        return {album, 0};
    }
    auto separates = [](char c) {
        return c == ' ' || c == ',' || c == '-' || c == '(' || c == '[';
    };
    // A mark can start only where a separator is followed by another character, and the whole tail
    // must parse. In "Album (CD1)" that is i = 7: begin steps back to 6, "(CD1)" gives 1 and the
    // base is trimmed to "Album".
    for (std::size_t i = 1; i < album.size(); ++i) {
        if (!separates(album[i - 1]) || separates(album[i])) {
            continue;
        }
        std::size_t begin = i;
        if (album[i - 1] == '(' || album[i - 1] == '[') {
            --begin;  // the bracket is the mark's
        }
        const int disc = DiscOfName(album.substr(begin));
        if (disc <= 0) {
            continue;
        }
        std::string_view base = album.substr(0, begin);
        while (!base.empty() && (base.back() == ' ' || base.back() == ',' || base.back() == '-')) {
            base.remove_suffix(1);
        }
        // A text that is nothing but a mark, such as "(CD1)", is left whole with disc 0.
        if (!base.empty()) {
            return {base, disc};
        }
    }
    return {album, 0};
}

std::string_view AlbumFolderOf(std::string_view path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string_view::npos) {
        return {};
    }
    const std::string_view folder = path.substr(0, slash);
    const std::size_t above = folder.rfind('/');
    // A disc folder with no parent in the path stays the album's folder: "CD1/01.mp3" gives "CD1".
    if (above != std::string_view::npos && DiscOfName(folder.substr(above + 1)) > 0) {
        return folder.substr(0, above);
    }
    return folder;
}

std::string_view AlbumPerformerOf(const TTrackEntry& track) {
    if (!track.AlbumArtist().empty()) {
        return track.AlbumArtist();
    }
    return track.Compilation() ? kVariousPerformers : track.Artist();
}

int DiscOf(const TTrackEntry& track) {
    if (track.Disc() > 0) {
        return track.Disc();
    }
    const std::string_view path = track.FolderPrefix();  // the path up to its last '/'
    const std::size_t slash = path.rfind('/');
    // A prefix of just "/" names no folder. A disc folder without a parent still counts here:
    // "CD2/" gives 2.
    if (slash != std::string_view::npos && slash > 0) {
        const std::string_view folder = path.substr(0, slash);
        const std::size_t above = folder.rfind('/');
        if (const int disc =
                DiscOfName(above == std::string_view::npos ? folder : folder.substr(above + 1));
            disc > 0) {
            return disc;
        }
    }
    if (const int disc = SplitDiscMark(track.Album()).Disc; disc > 0) {
        return disc;
    }
    return 1;
}

}  // namespace mp3skelno
