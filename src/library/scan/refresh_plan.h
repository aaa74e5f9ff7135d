#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "library/model/collection_list.h"
#include "library/model/collection_root.h"
#include "library/scan/find_files.h"
#include "library/scan/refresh_scope.h"
#include "metadata/file_handle.h"
#include "metadata/track_record.h"

namespace mp3skelno {

// The files that are music to the program.
inline constexpr std::string_view kMusicMask = "*.mp3";

// A refresh removes at once no more than half of an added folder's tracks, or fewer than this
// many; a larger removal looks like a drive half synchronised or a mistaken deletion, and is
// asked about first.
inline constexpr std::size_t kLargeRemoval = 20;

struct TRefreshOptions {
    // Where to look; empty for every added folder, whole.
    std::vector<TRefreshScope> Scopes;
    // Asked before more than half of an added folder's tracks (and at least kLargeRemoval) are
    // removed, with the folder and the count; false keeps them, out of reach. Unset: kept.
    std::function<bool(const std::string& folder, std::size_t count)> ConfirmRemoval;
};

// What a refresh changed, for the user.
struct TRefreshSummary {
    std::size_t Added = 0;
    std::size_t Removed = 0;
    std::size_t Reread = 0;
    std::size_t Unavailable = 0;  // tracks newly out of reach
    std::size_t Returned = 0;     // tracks out of reach before, back now
    std::size_t Moved = 0;        // tracks found under another name, keeping all they had
    // Each moved track's path before and now, for the windows to follow.
    std::vector<std::pair<std::string, std::string>> MovedPaths;
    // Folders that could not be read to their end, each once: their tracks stay, out of reach.
    TStringList UnreachableFolders;
    // Large removals declined (see ConfirmRemoval): the added folder and the tracks kept.
    std::vector<std::pair<std::string, std::size_t>> KeptRemovals;
};

// What a refresh asks of the disk: the walk of a folder, the look at an added folder before it, and
// the stamp of a file. A test plans a refresh over a made-up one.
class TDisk {
  public:
    virtual ~TDisk() = default;
    // FindFiles of the music files (kMusicMask) below `folder`.
    virtual void FindMusic(const std::string& folder, bool recurse, TStringList& found,
                           const FindProgress& progress, TStringList* unread) const = 0;
    virtual TRootState Reach(const TCollectionRoot& root) const = 0;
    virtual TPathStamp Stamp(const std::string& path) const = 0;
};

// The disk as it is. Given `stop`, a walk ends early once it is set.
class TRealDisk final : public TDisk {
  public:
    explicit TRealDisk(const std::atomic<bool>* stop = nullptr) : stop_(stop) {}
    void FindMusic(const std::string& folder, bool recurse, TStringList& found,
                   const FindProgress& progress, TStringList* unread) const override;
    TRootState Reach(const TCollectionRoot& root) const override;
    TPathStamp Stamp(const std::string& path) const override;

  private:
    const std::atomic<bool>* stop_;
};

// What a refresh does to each file of the list it looked at.
struct TRefreshPlan {
    std::vector<std::size_t> Gone;     // places in the list
    std::vector<std::size_t> Changed;  // read again
    std::vector<std::size_t> Away;     // out of reach now, reachable before
    std::vector<std::size_t> Back;     // reachable now and unchanged, out of reach before
    std::vector<std::unique_ptr<TTrackRecord>> Reads;  // of Changed, in order; null: gone
    std::vector<TFileStamp> ReadStamps;
    TStringList New;           // found, not in the list yet
    TStringList OffOwnDevice;  // added folders once mount points, found on their parents'
    // A file of the list found again under a new name: the place it leaves, the path it is at
    // now, that path's stamp and, once read, what it holds (the caller's).
    struct TMove {
        std::size_t From = 0;
        std::string To;
        TFileStamp Stamp;
        std::unique_ptr<TTrackRecord> Read;
    };
    std::vector<TMove> Moved;
    // While files left (Gone holds some): the stamp of each of New, in order, as one stat found
    // it (Size -1 when none); empty otherwise.
    std::vector<TFileStamp> NewStamps;
    // Files unchanged whose stamp did not know which file it was: the stamp now (device and
    // inode), to keep.
    std::vector<std::pair<std::size_t, TFileStamp>> Identified;
};

// What a refresh's walk needs of the list, copied from it so that the walk runs on a thread of
// its own while the list is shown and played from: each file's path, stamp and whether it is out
// of reach, in the list's order. The copy is one buffer of paths; the index by path is made at
// the first IndexOf, on the thread that plans. Used by one thread at a time.
class TListSnapshot {
  public:
    TListSnapshot() = default;
    explicit TListSnapshot(const TCollectionList& list);

    std::size_t Count() const { return stamps_.size(); }
    std::string_view PathAt(std::size_t i) const {
        return std::string_view(paths_).substr(ends_[i] - lengths_[i], lengths_[i]);
    }
    const TFileStamp& StampAt(std::size_t i) const { return stamps_[i]; }
    bool Unavailable(std::size_t i) const { return unavailable_[i]; }
    std::ptrdiff_t IndexOf(std::string_view path) const;

  private:
    std::string paths_;
    std::vector<std::size_t> ends_;
    std::vector<std::uint32_t> lengths_;
    std::vector<TFileStamp> stamps_;
    std::vector<bool> unavailable_;
    mutable std::unordered_map<std::string_view, std::size_t> index_;
};

// Takes out of `plan.Gone` and `plan.New` each pair of `found` (a place in Gone, a place in
// New: one file under two names) into `plan.Moved`; only pairs that match one to one: a file
// gone that matches two new ones, or a new one matched by two gone, stays as it is.
void MatchMoves(TRefreshPlan& plan, const std::vector<std::pair<std::size_t, std::size_t>>& found);

// Plans a refresh of `list`, whose added folders are `roots`: walks the folders `options` names
// (every added folder when none), compares each file's stamp with the list's and holds back the
// large removals that ConfirmRemoval declines; reads no file. `progress` gets the count found so
// far; `summary` the folders that could not be read and the removals kept. The reads of the
// changed files (Reads, ReadStamps) are the caller's. WalkForRefresh and ConfirmLargeRemovals
// in turn.
TRefreshPlan PlanRefresh(const TCollectionList& list, std::span<const TCollectionRoot> roots,
                         const TDisk& disk, const TRefreshOptions& options,
                         const FindProgress& progress, TRefreshSummary& summary);
// The long part of a plan, which asks nothing of the user: the walk and the look at the stamps,
// the files renamed found by their inodes. ConfirmRemoval is not called. `stop`, once set, ends
// the walk early; the plan is then of no use.
TRefreshPlan WalkForRefresh(const TListSnapshot& list, std::span<const TCollectionRoot> roots,
                            const TDisk& disk, const TRefreshOptions& options,
                            const FindProgress& progress, TRefreshSummary& summary,
                            const std::atomic<bool>* stop = nullptr);
// Holds back the large removals of `plan` that options.ConfirmRemoval declines, asking it once
// for each added folder that loses more than half its tracks (and at least kLargeRemoval): the
// tracks stay, out of reach, and the folder is told in summary.KeptRemovals.
void ConfirmLargeRemovals(const TListSnapshot& list, std::span<const TCollectionRoot> roots,
                          TRefreshPlan& plan, const TRefreshOptions& options,
                          TRefreshSummary& summary);

// A sorted list of folder prefixes (each a path and a '/'), none inside another, that answers
// whether a path lies below one of them in a binary search: of such prefixes only the greatest
// not above the path can be its prefix.
class TPrefixSet {
  public:
    explicit TPrefixSet(TStringList prefixes) : prefixes_(std::move(prefixes)) {
        std::sort(prefixes_.begin(), prefixes_.end());
        std::size_t kept = 0;
        for (std::size_t i = 0; i < prefixes_.size(); ++i) {
            if (kept == 0 || !prefixes_[i].starts_with(prefixes_[kept - 1])) {
                if (i != kept) {
                    prefixes_[kept] = std::move(prefixes_[i]);
                }
                ++kept;
            }
        }
        prefixes_.resize(kept);
    }
    bool Holds(std::string_view path) const {
        auto it = std::upper_bound(prefixes_.begin(), prefixes_.end(), path,
                                   [](std::string_view p, const std::string& e) { return p < e; });
        return it != prefixes_.begin() && path.starts_with(*--it);
    }
    bool Empty() const { return prefixes_.empty(); }

  private:
    TStringList prefixes_;
};

inline std::string AsPrefix(std::string folder) {
    if (!folder.ends_with('/')) {
        folder.push_back('/');
    }
    return folder;
}

}  // namespace mp3skelno
