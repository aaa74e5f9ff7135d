/*
 * Picks a folder's cover by name in one pass over its entries. CoverRank turns a name into a
 * number, and FindFolderCover keeps the lowest-ranked path that StampOf reports as a file. The
 * MIME type is told from the path's ending alone, without opening the image.
 */
#include "metadata/folder_cover.h"

#include <dirent.h>

#include <array>
#include <memory>
#include <string_view>

#include "metadata/file_handle.h"

namespace mp3skelno {
namespace {

struct DirCloser {
    void operator()(DIR* dir) const { closedir(dir); }
};

constexpr std::array<std::string_view, 3> kStems = {"cover", "folder", "front"};
constexpr std::array<std::string_view, 2> kExtensions = {".jpg", ".png"};

bool SameIgnoringAsciiCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i])) {
            return false;
        }
    }
    return true;
}

// The rank of a name among the cover names (lower is preferred), or -1.
int CoverRank(std::string_view name) {
    for (std::size_t stem = 0; stem < kStems.size(); ++stem) {
        for (std::size_t ext = 0; ext < kExtensions.size(); ++ext) {
            // The length test comes first: substr past the end of a shorter name would throw.
            if (name.size() == kStems[stem].size() + kExtensions[ext].size() &&
                SameIgnoringAsciiCase(name.substr(0, kStems[stem].size()), kStems[stem]) &&
                SameIgnoringAsciiCase(name.substr(kStems[stem].size()), kExtensions[ext])) {
                // The stem outweighs the extension: "cover.png" gives 0 * 2 + 1 = 1, "folder.jpg"
                // 1 * 2 + 0 = 2.
                return static_cast<int>(stem * kExtensions.size() + ext);
            }
        }
    }
    return -1;
}

}  // namespace

std::string FindFolderCover(const std::string& folder) {
    const std::unique_ptr<DIR, DirCloser> dir(opendir(folder.empty() ? "." : folder.c_str()));
    if (!dir) {
        return {};
    }
    std::string best;
    int best_rank = -1;
    const std::string prefix = folder.empty() || folder.ends_with('/') ? folder : folder + '/';
    while (const dirent* entry = readdir(dir.get())) {
        const int rank = CoverRank(entry->d_name);
        // Tested before StampOf, so names that cannot win cost no call; on equal ranks the file
        // listed first stays.
        if (rank < 0 || (best_rank >= 0 && rank >= best_rank)) {
            continue;
        }
        // Followed through links; a folder named cover.jpg is no cover.
        std::string path = prefix + entry->d_name;
        if (StampOf(path).What == TPathStamp::Found::kFile) {
            best = std::move(path);
            // Set only for a file, so a directory named cover.jpg does not shut out folder.png.
            best_rank = rank;
        }
    }
    return best;
}

std::string FolderCoverMimeType(const std::string& path) {
    // A path under four characters is compared whole, as the unsigned subtraction would wrap.
    return SameIgnoringAsciiCase(
               std::string_view(path).substr(path.size() < 4 ? 0 : path.size() - 4), ".png")
               ? "image/png"
               : "image/jpeg";
}

}  // namespace mp3skelno
