#include "library/scan/refresh_plan.h"

#include <algorithm>
#include <iterator>
#include <optional>
#include <unordered_map>
#include <utility>

namespace mp3skelno {
namespace {

std::string_view FolderOf(std::string_view path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? std::string_view() : path.substr(0, slash + 1);
}

// The folders of `prefixes` (each a path and a '/') that hold a file of `list`, sorted, found in
// one pass over the list: each path's own folders are looked up among them.
TStringList FoldersHoldingFiles(const TListSnapshot& list, TStringList prefixes) {
    std::sort(prefixes.begin(), prefixes.end());
    std::vector<bool> holds(prefixes.size(), false);
    std::size_t left = prefixes.size();
    for (std::size_t i = 0; i < list.Count() && left > 0; ++i) {
        const std::string_view path = list.PathAt(i);
        for (std::size_t slash = path.find('/'); slash != std::string_view::npos;
             slash = path.find('/', slash + 1)) {
            const std::string_view folder = path.substr(0, slash + 1);
            const auto it = std::lower_bound(prefixes.begin(), prefixes.end(), folder);
            if (it != prefixes.end() && *it == folder) {
                const auto k = static_cast<std::size_t>(it - prefixes.begin());
                if (!holds[k]) {
                    holds[k] = true;
                    --left;
                }
            }
        }
    }
    TStringList holding;
    for (std::size_t k = 0; k < prefixes.size(); ++k) {
        if (holds[k]) {
            holding.push_back(std::move(prefixes[k]));
        }
    }
    return holding;
}

// What the walk of a refresh saw.
struct TRefreshWalk {
    TStringList Found;              // the files on disk in the folders looked at
    TPrefixSet Whole{{}};           // folders looked at with everything below them
    std::vector<std::string> Flat;  // folders (with '/') looked at without their subfolders
    TPrefixSet Unreached{{}};       // below these nothing can be told: tracks stay
    TStringList OffOwnDevice;       // added folders once mount points, found on their parents'
};

bool Stopped(const std::atomic<bool>* stop) {
    return stop != nullptr && stop->load(std::memory_order_relaxed);
}

TRefreshWalk Walk(const TListSnapshot& list, std::span<const TCollectionRoot> roots,
                  const TDisk& disk, const TRefreshOptions& options, const FindProgress& progress,
                  TRefreshSummary& summary, const std::atomic<bool>* stop) {
    std::vector<TRefreshScope> scopes = options.Scopes;
    if (scopes.empty()) {
        for (const TCollectionRoot& root : roots) {
            scopes.push_back({root.Path, true});
        }
    }
    TRefreshWalk walk;
    TStringList whole;
    TStringList unreached;
    std::vector<const TCollectionRoot*> looked_at;  // each added folder's state once
    std::vector<TRootState> states;
    std::vector<bool> judged;  // an unmounted look settled by a walk
    const auto report_unreached = [&](std::string folder) {
        if (folder.size() > 1 && folder.ends_with('/')) {
            folder.pop_back();
        }
        if (std::find(summary.UnreachableFolders.begin(), summary.UnreachableFolders.end(),
                      folder) == summary.UnreachableFolders.end()) {
            summary.UnreachableFolders.push_back(std::move(folder));
        }
    };
    // Whether the list holds a file below an added folder: asked only of one that reads as empty,
    // then answered for every added folder at once, so that many such folders cost one pass.
    std::optional<TStringList> holding;
    const auto holds_files = [&](const std::string& root_prefix) {
        if (!holding) {
            TStringList prefixes;
            for (const TCollectionRoot& root : roots) {
                prefixes.push_back(AsPrefix(root.Path));
            }
            holding = FoldersHoldingFiles(list, std::move(prefixes));
        }
        return std::binary_search(holding->begin(), holding->end(), root_prefix);
    };
    const FindProgress found_progress = [&](std::size_t count) {
        if (progress) {
            progress(walk.Found.size() + count);
        }
    };
    for (const TRefreshScope& scope : scopes) {
        if (Stopped(stop)) {
            break;
        }
        const std::string prefix = AsPrefix(scope.Folder);
        // The added folder that holds the scope: the longest, for folders added inside others.
        const std::ptrdiff_t holding = RootHolding(roots, scope.Folder, TWhichRoot::kInnermost);
        if (holding < 0) {
            continue;  // not part of the collection
        }
        const TCollectionRoot* root = &roots[static_cast<std::size_t>(holding)];
        const auto seen = std::find(looked_at.begin(), looked_at.end(), root);
        const auto at = static_cast<std::size_t>(seen - looked_at.begin());
        if (seen == looked_at.end()) {
            looked_at.push_back(root);
            states.push_back(disk.Reach(*root));
            judged.push_back(false);
        }
        const std::string root_prefix = AsPrefix(root->Path);
        const auto out_of_reach = [&] {
            unreached.push_back(root_prefix);
            report_unreached(root->Path);
        };
        if (states[at] == TRootState::kUnmounted && judged[at]) {
            out_of_reach();  // its first scope found none of its files
            continue;
        }
        if (states[at] != TRootState::kReachable && states[at] != TRootState::kUnmounted) {
            out_of_reach();
            continue;
        }
        TStringList found;
        TStringList unread;
        disk.FindMusic(scope.Folder, scope.Recursive, found, found_progress, &unread);
        if (states[at] == TRootState::kUnmounted) {
            // Back on its parent's device: an unmounted drive's mount point holds none of the
            // files known there (at most some written to it meanwhile). One that holds them is
            // where its music is, whatever device it sat on once, and its record follows.
            judged[at] = true;
            const bool known = std::any_of(found.begin(), found.end(), [&](const std::string& p) {
                return list.IndexOf(p) >= 0;
            });
            if (!known) {
                out_of_reach();
                continue;
            }
            states[at] = TRootState::kReachable;
            walk.OffOwnDevice.push_back(root->Path);
        }
        if (found.empty() && scope.Recursive && prefix == root_prefix && holds_files(root_prefix)) {
            // An added folder that reads as empty while it held tracks is far more often a drive
            // not mounted or a share not there than music deleted to the last file.
            out_of_reach();
            continue;
        }
        for (std::string& folder : unread) {
            report_unreached(folder);
            unreached.push_back(std::move(folder));
        }
        (scope.Recursive ? whole : walk.Flat).push_back(prefix);
        walk.Found.insert(walk.Found.end(), std::make_move_iterator(found.begin()),
                          std::make_move_iterator(found.end()));
    }
    if (progress) {
        progress(walk.Found.size());
    }
    walk.Whole = TPrefixSet(std::move(whole));
    walk.Unreached = TPrefixSet(std::move(unreached));
    std::sort(walk.Flat.begin(), walk.Flat.end());
    return walk;
}

TRefreshPlan CompareStamps(const TListSnapshot& list, const TDisk& disk, TRefreshWalk& walk,
                           const std::atomic<bool>* stop) {
    // One lookup in the list's own index a path found: it is the list's, or new.
    TRefreshPlan plan;
    std::vector<bool> on_disk(list.Count(), false);
    for (std::string& path : walk.Found) {
        if (const std::ptrdiff_t i = list.IndexOf(path); i >= 0) {
            on_disk[static_cast<std::size_t>(i)] = true;
        } else {
            plan.New.push_back(std::move(path));
        }
    }
    walk.Found.clear();
    std::string buffer;  // the path as the disk is asked for it, one for every file
    for (std::size_t i = 0; i < list.Count() && !Stopped(stop); ++i) {
        const std::string_view path = list.PathAt(i);
        const bool unreached = walk.Unreached.Holds(path);
        if (!unreached && !walk.Whole.Holds(path) &&
            !std::binary_search(walk.Flat.begin(), walk.Flat.end(), FolderOf(path))) {
            continue;  // not looked at
        }
        const bool was_away = list.Unavailable(i);
        // A file that was gone when read has no nodes to mark: it stays as it is until seen.
        const bool has_nodes = list.StampAt(i).Size >= 0;
        if (unreached) {
            if (!was_away && has_nodes) {
                plan.Away.push_back(i);
            }
            continue;
        }
        if (!on_disk[i]) {
            plan.Gone.push_back(i);
            continue;
        }
        const TPathStamp stamp = disk.Stamp(buffer.assign(path));
        if (stamp.What == TPathStamp::Found::kGone) {
            plan.Gone.push_back(i);  // not there, or no regular file, since the walk
        } else if (stamp.What == TPathStamp::Found::kOutOfReach) {
            if (!was_away && has_nodes) {
                plan.Away.push_back(i);  // it may still be there
            }
        } else if (stamp.Stamp != list.StampAt(i)) {
            plan.Changed.push_back(i);
        } else {
            if (was_away) {
                plan.Back.push_back(i);
            }
            if (list.StampAt(i).Inode == 0 && stamp.Stamp.Inode != 0) {
                plan.Identified.emplace_back(i, stamp.Stamp);
            }
        }
    }
    return plan;
}

// The files gone that are files new under another name, by their device and inode: a rename in
// place, a folder renamed or moved within one file system. One stat per new file, only when
// some left.
void MatchRenames(const TListSnapshot& list, const TDisk& disk, TRefreshPlan& plan) {
    if (plan.Gone.empty() || plan.New.empty()) {
        return;
    }
    plan.NewStamps.reserve(plan.New.size());
    for (const std::string& path : plan.New) {
        const TPathStamp stamp = disk.Stamp(path);
        plan.NewStamps.push_back(stamp.What == TPathStamp::Found::kFile ? stamp.Stamp
                                                                        : TFileStamp{});
    }
    // By inode: each file gone looks up the new files of its inode alone.
    std::unordered_multimap<std::uint64_t, std::size_t> by_inode;
    for (std::size_t n = 0; n < plan.NewStamps.size(); ++n) {
        if (plan.NewStamps[n].Inode != 0) {
            by_inode.emplace(plan.NewStamps[n].Inode, n);
        }
    }
    std::vector<std::pair<std::size_t, std::size_t>> pairs;  // gone place, new place
    for (std::size_t g = 0; g < plan.Gone.size(); ++g) {
        const TFileStamp& was = list.StampAt(plan.Gone[g]);
        const auto [first, last] = by_inode.equal_range(was.Inode);
        for (auto it = first; it != last; ++it) {
            if (SameFile(was, plan.NewStamps[it->second])) {
                pairs.emplace_back(g, it->second);
            }
        }
    }
    MatchMoves(plan, pairs);
}

}  // namespace

void ConfirmLargeRemovals(const TListSnapshot& list, std::span<const TCollectionRoot> roots,
                          TRefreshPlan& plan, const TRefreshOptions& options,
                          TRefreshSummary& summary) {
    if (plan.Gone.size() < kLargeRemoval) {
        return;
    }
    // Each added folder's tracks and those of them about to go; a track counts for the longest
    // added folder that holds it.
    const auto root_of = [roots](std::string_view path) {
        return RootHolding(roots, path, TWhichRoot::kInnermost);
    };
    std::vector<std::size_t> gone_in(roots.size());
    std::vector<std::ptrdiff_t> gone_root(plan.Gone.size());
    for (std::size_t g = 0; g < plan.Gone.size(); ++g) {
        gone_root[g] = root_of(list.PathAt(plan.Gone[g]));
        if (gone_root[g] >= 0) {
            ++gone_in[static_cast<std::size_t>(gone_root[g])];
        }
    }
    std::vector<std::size_t> held_in(roots.size());
    for (std::size_t i = 0; i < list.Count(); ++i) {
        if (const std::ptrdiff_t r = root_of(list.PathAt(i)); r >= 0) {
            ++held_in[static_cast<std::size_t>(r)];
        }
    }
    std::vector<bool> keep(roots.size(), false);
    for (std::size_t r = 0; r < roots.size(); ++r) {
        if (gone_in[r] >= kLargeRemoval && gone_in[r] * 2 > held_in[r]) {
            keep[r] = !options.ConfirmRemoval || !options.ConfirmRemoval(roots[r].Path, gone_in[r]);
            if (keep[r]) {
                summary.KeptRemovals.emplace_back(roots[r].Path, gone_in[r]);
            }
        }
    }
    // The removals declined stay, out of reach, as if their folder had not been read.
    std::size_t kept = 0;
    for (std::size_t g = 0; g < plan.Gone.size(); ++g) {
        const std::size_t i = plan.Gone[g];
        if (gone_root[g] >= 0 && keep[static_cast<std::size_t>(gone_root[g])]) {
            if (!list.Unavailable(i) && list.StampAt(i).Size >= 0) {
                plan.Away.push_back(i);
            }
        } else {
            plan.Gone[kept++] = i;
        }
    }
    plan.Gone.resize(kept);
    std::sort(plan.Away.begin(), plan.Away.end());
}

void MatchMoves(TRefreshPlan& plan, const std::vector<std::pair<std::size_t, std::size_t>>& found) {
    std::vector<std::size_t> matches_of_gone(plan.Gone.size(), 0);
    std::vector<std::size_t> matches_of_new(plan.New.size(), 0);
    for (const auto& [g, n] : found) {
        ++matches_of_gone[g];
        ++matches_of_new[n];
    }
    std::vector<bool> gone_moved(plan.Gone.size(), false);
    std::vector<bool> new_moved(plan.New.size(), false);
    for (const auto& [g, n] : found) {
        if (matches_of_gone[g] == 1 && matches_of_new[n] == 1) {
            gone_moved[g] = true;
            new_moved[n] = true;
            TFileStamp stamp = n < plan.NewStamps.size() ? plan.NewStamps[n] : TFileStamp{};
            plan.Moved.push_back({plan.Gone[g], std::move(plan.New[n]), stamp, nullptr});
        }
    }
    if (plan.Moved.empty()) {
        return;
    }
    std::size_t kept = 0;
    for (std::size_t g = 0; g < plan.Gone.size(); ++g) {
        if (!gone_moved[g]) {
            plan.Gone[kept++] = plan.Gone[g];
        }
    }
    plan.Gone.resize(kept);
    kept = 0;
    for (std::size_t n = 0; n < plan.New.size(); ++n) {
        if (!new_moved[n]) {
            if (kept != n) {
                plan.New[kept] = std::move(plan.New[n]);
                if (n < plan.NewStamps.size()) {
                    plan.NewStamps[kept] = plan.NewStamps[n];
                }
            }
            ++kept;
        }
    }
    plan.New.resize(kept);
    if (!plan.NewStamps.empty()) {
        plan.NewStamps.resize(kept);
    }
}

void TRealDisk::FindMusic(const std::string& folder, bool recurse, TStringList& found,
                          const FindProgress& progress, TStringList* unread) const {
    FindFiles(folder, kMusicMask, found, recurse, progress, unread, stop_);
}

TRootState TRealDisk::Reach(const TCollectionRoot& root) const {
    return ReachRoot(root);
}

TPathStamp TRealDisk::Stamp(const std::string& path) const {
    return StampOf(path);
}

TListSnapshot::TListSnapshot(const TCollectionList& list) {
    const std::size_t count = list.Count();
    std::size_t bytes = 0;
    for (std::size_t i = 0; i < count; ++i) {
        bytes += list.At(i).FolderPrefix().size() + list.At(i).Name().size();
    }
    paths_.reserve(bytes);
    ends_.reserve(count);
    lengths_.reserve(count);
    stamps_.reserve(count);
    unavailable_.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t start = paths_.size();
        list.At(i).AppendPath(paths_);
        ends_.push_back(paths_.size());
        lengths_.push_back(static_cast<std::uint32_t>(paths_.size() - start));
        stamps_.push_back(list.StampAt(i));
        unavailable_.push_back(list.At(i).Unavailable());
    }
}

std::ptrdiff_t TListSnapshot::IndexOf(std::string_view path) const {
    if (index_.empty() && Count() > 0) {
        index_.reserve(Count());
        for (std::size_t i = 0; i < Count(); ++i) {
            index_.emplace(PathAt(i), i);
        }
    }
    const auto it = index_.find(path);
    return it == index_.end() ? -1 : static_cast<std::ptrdiff_t>(it->second);
}

TRefreshPlan WalkForRefresh(const TListSnapshot& list, std::span<const TCollectionRoot> roots,
                            const TDisk& disk, const TRefreshOptions& options,
                            const FindProgress& progress, TRefreshSummary& summary,
                            const std::atomic<bool>* stop) {
    TRefreshWalk walk = Walk(list, roots, disk, options, progress, summary, stop);
    TRefreshPlan plan = CompareStamps(list, disk, walk, stop);
    plan.OffOwnDevice = std::move(walk.OffOwnDevice);
    if (!Stopped(stop)) {
        MatchRenames(list, disk, plan);
    }
    return plan;
}

TRefreshPlan PlanRefresh(const TCollectionList& list, std::span<const TCollectionRoot> roots,
                         const TDisk& disk, const TRefreshOptions& options,
                         const FindProgress& progress, TRefreshSummary& summary) {
    const TListSnapshot snapshot(list);
    TRefreshPlan plan = WalkForRefresh(snapshot, roots, disk, options, progress, summary);
    ConfirmLargeRemovals(snapshot, roots, plan, options, summary);
    return plan;
}

}  // namespace mp3skelno
