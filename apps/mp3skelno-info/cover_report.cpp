/*
 * Picks a track's cover: the picture in its own tag wins, else its folder's image, searched for at
 * the folder's first request and remembered.
 */
#include "cover_report.h"

#include "metadata/file_handle.h"
#include "metadata/file_path.h"
#include "metadata/folder_cover.h"

namespace mp3skelno {

std::optional<CoverReport> CoverFinder::Find(const std::string& path,
                                             const std::optional<TId3v2Picture>& embedded) {
    if (embedded) {
        return CoverReport{"embedded", embedded->MimeType, embedded->Size};
    }
    const std::string folder = std::string(FolderOfFile(path));
    const auto known = folders_.find(folder);
    if (known != folders_.end()) {
        return known->second;
    }
    std::optional<CoverReport> cover;
    if (std::string image = FindFolderCover(folder); !image.empty()) {
        const TPathStamp stamp = StampOf(image);
        if (stamp.What == TPathStamp::Found::kFile) {
            cover = CoverReport{image, FolderCoverMimeType(image), stamp.Stamp.Size};
        }
    }
    // A folder without a usable image is stored too, as an empty optional, so its next track skips
    // the search.
    folders_.emplace(folder, cover);
    return cover;
}

}  // namespace mp3skelno
