/*
 * Keeps a code page per folder plus one that overrides them all for a run, and separately settles
 * records whose page was only guessed. The settling works in two passes: confident single-byte
 * verdicts are first counted per folder and per album within a folder, then each unsure record is
 * read again in the winning page. All counting ends before the first record is read again, so the
 * outcome does not depend on the order of the records.
 */
#include "library/scan/folder_pages.h"

#include <array>
#include <unordered_map>
#include <vector>

namespace mp3skelno {

std::optional<TCodePage> TFolderPages::PageOf(std::string_view path) const {
    if (run_) {
        return run_;
    }
    return FolderPage(FolderOfFile(path));
}

std::optional<TCodePage> TFolderPages::FolderPage(std::string_view folder) const {
    // The map's transparent comparison lets a string_view be looked up without building a string.
    if (const auto found = folders_.find(folder); found != folders_.end()) {
        return found->second;
    }
    return std::nullopt;
}

void TFolderPages::Set(const std::string& folder, std::optional<TCodePage> page) {
    if (page) {
        folders_.insert_or_assign(folder, *page);
    } else {
        folders_.erase(folder);
    }
}

namespace {

constexpr std::size_t kPages = std::size(kAllCodePages);
using TVotes = std::array<std::size_t, kPages>;

// A confident verdict for a single-byte page: one that says something about its neighbours.
bool Votes(const TTrackRecord& record) {
    return record.Encoding && record.EncodingConfident && *record.Encoding != TCodePage::kUtf8;
}

bool Unsure(const TTrackRecord& record) {
    return record.Encoding && !record.EncodingConfident;
}

// The album as the tag holds it: the same bytes however they were read.
std::string_view AlbumKey(const TTrackRecord& record) {
    constexpr std::size_t kAlbum = 2;
    return !record.Unstated[kAlbum].empty() ? std::string_view(record.Unstated[kAlbum])
                                            : std::string_view(record.Album);
}

std::optional<TCodePage> Winner(const TVotes& votes) {
    // With votes {0, 3, 3} index 1 wins, since 3 > 3 fails for index 2; with all zeros the count
    // at `best` is 0 and there is no winner.
    std::size_t best = 0;
    for (std::size_t i = 1; i < kPages; ++i) {
        if (votes[i] > votes[best]) {
            best = i;  // a tie keeps the page listed first
        }
    }
    return votes[best] > 0 ? std::optional(kAllCodePages[best]) : std::nullopt;
}

}  // namespace

void SettleUnsureCodePages(std::span<std::unique_ptr<TTrackRecord>> records) {
    std::vector<TTrackRecord*> unsure;
    for (const auto& record : records) {
        if (record && Unsure(*record)) {
            unsure.push_back(record.get());
        }
    }
    if (unsure.empty()) {
        return;  // the common case: nothing to count
    }
    // The keys are views, so the path text behind them has to outlive this map; the album keys are
    // put together here and therefore own their bytes.
    std::unordered_map<std::string_view, TVotes> by_folder;
    std::unordered_map<std::string, TVotes> by_album;  // folder, NUL, album bytes
    const auto album_of = [](const TTrackRecord& record) {
        std::string key(FolderOfFile(record.FileName()));
        // A path cannot contain NUL, so folder "a" with album "bc" never makes the same key as
        // folder "ab" with album "c".
        key += '\0';
        key += AlbumKey(record);
        return key;
    };
    for (const auto& record : records) {
        if (record && Votes(*record)) {
            // The enum's value serves as the index here and Winner turns it back through
            // kAllCodePages, so that array must list the pages in the order of their values.
            const auto page = static_cast<std::size_t>(*record->Encoding);
            ++by_folder[FolderOfFile(record->FileName())][page];
            ++by_album[album_of(*record)][page];
        }
    }
    for (TTrackRecord* record : unsure) {
        std::optional<TCodePage> page;
        if (const auto album = by_album.find(album_of(*record)); album != by_album.end()) {
            page = Winner(album->second);
        }
        // An album entry exists only once it has a vote, so the folder is asked only when no
        // confident file shares the album. Two votes in the album thus outweigh five for another
        // page in the folder.
        if (!page) {
            if (const auto folder = by_folder.find(FolderOfFile(record->FileName()));
                folder != by_folder.end()) {
                page = Winner(folder->second);
            }
        }
        if (page) {
            ReadAgainInCodePage(*record, *page);
        }
    }
}

}  // namespace mp3skelno
