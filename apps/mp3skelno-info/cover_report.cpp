#include "cover_report.h"

#include "metadata/file_handle.h"
#include "metadata/file_path.h"
#include "metadata/folder_cover.h"
#include "metadata/track_picture.h"

namespace mp3skelno {

std::optional<CoverReport> CoverFinder::Find(const std::string& path, bool has_id3v2) {
    if (has_id3v2) {
        if (const auto picture = ReadTrackPicture(path, TPictureRead::kSizes)) {
            return CoverReport{"embedded", picture->MimeType, picture->Size};
        }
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
    folders_.emplace(folder, cover);
    return cover;
}

}  // namespace mp3skelno
