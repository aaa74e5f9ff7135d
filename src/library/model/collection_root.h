#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "library/model/string_list.h"

namespace mp3skelno {

// A folder the user added to the collection, and whether it sat on a device of its own then:
// a drive's or a share's mount point. Unmounted, such a folder is still there, empty, on its
// parent's device; it must not be taken for a folder whose music was deleted.
struct TCollectionRoot {
    std::string Path;
    bool OwnDevice = false;

    bool operator==(const TCollectionRoot&) const = default;
};

// What a look at an added folder finds before it is walked.
enum class TRootState {
    kReachable,
    kMissing,     // not there (a drive's folder under an unmounted mount point)
    kUnreadable,  // cannot be opened: no permission, an I/O error, a share gone
    // On its parent's device, while it had a device of its own when last seen: a drive's mount
    // point, unless the walk finds the files known there (the refresh decides).
    kUnmounted,
};

// The added folders' paths, in their order.
TStringList PathsOf(std::span<const TCollectionRoot> roots);

// Whether the added folder `root` holds `path`: a file or folder below it, or the folder itself.
bool RootHolds(std::string_view root, std::string_view path);

// Of the added folders that hold `path`, the innermost (a file counts as its tracks) or the
// outermost (where the folder branch hangs it): its place in `roots`, or -1 when none does.
enum class TWhichRoot { kInnermost, kOutermost };
std::ptrdiff_t RootHolding(std::span<const TCollectionRoot> roots, std::string_view path,
                           TWhichRoot which);

// `path` as it is now, to be kept as an added folder.
TCollectionRoot MakeCollectionRoot(std::string path);

TRootState ReachRoot(const TCollectionRoot& root);

}  // namespace mp3skelno
