#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <map>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "library/scan/refresh_scope.h"

namespace mp3skelno {

// Watches the folders added to the collection ("roots") and every folder below them with Linux
// inotify, and turns what happened in them into the parts of the collection to look at again.
// It only reacts: nothing runs while nothing changes, and the owner reads when Fd() is readable
// (the window's TCollectionWatcher does, through a TFolderWatchNotifier). Paths are the file
// system's bytes; folders are walked as the folder search walks them (links to folders followed,
// no folder twice), so every folder the collection can hold files from is watched.
//
// Two things leave changes unseen, and are reported for the window to say so: the system's limit
// of watches (fs.inotify.max_user_watches; then watching stops adding folders, and LimitReached
// is set), and network and FUSE file systems, where changes made on other machines raise no
// events (such folders are not watched at all, see FoldersWithoutEvents).
//
// Built with Reach::kFolderItself, it watches each root alone and nothing below it: what the
// add-music dialog needs to follow the folders in the one folder it shows, which may be "/".
class TFolderWatcher {
  public:
    static constexpr std::size_t kSystemLimit = std::numeric_limits<std::size_t>::max();

    // How far below a root the watches go.
    enum class Reach {
        // Every folder below each root, as the collection needs.
        kTrees,
        // Each root alone: folders made, removed or moved in it are still named, but never
        // walked or watched. A root on a file system without events is watched all the same
        // (one watch costs nothing, and the changes made on this machine are seen) and still
        // reported.
        kFolderItself,
    };

    // `max_watches` below kSystemLimit makes the watcher behave as if the system's limit were
    // reached once it holds that many watches, which a test cannot arrange otherwise.
    explicit TFolderWatcher(std::size_t max_watches = kSystemLimit);
    explicit TFolderWatcher(Reach reach, std::size_t max_watches = kSystemLimit);
    ~TFolderWatcher();
    TFolderWatcher(const TFolderWatcher&) = delete;
    TFolderWatcher& operator=(const TFolderWatcher&) = delete;

    // The inotify descriptor (non-blocking), readable when ReadChanges has something to give;
    // -1 when the system would not give one (too many instances: LimitReached is then set).
    int Fd() const { return fd_; }

    // Watches `root` and every folder below it (with kFolderItself, `root` alone); a trailing '/'
    // of `root` is dropped. Walks the whole tree at once, on the caller's thread. A root that
    // cannot be opened now is kept as a root without watching anything; a root that went away
    // (removed, moved, its disk unmounted) stays one, unwatched. Either is taken up by a later call
    // once it is there, and by a walk of all the roots after an overflow. A root watched already
    // costs nothing.
    void Watch(const std::string& root);
    // Stops watching `root` and the folders below it that no other root reaches. The other roots
    // are walked again, since one folder has one watch however many roots reach it.
    void Unwatch(const std::string& root);
    // Watches exactly `roots`: new ones (and ones not watched, see Watch) are walked, and when any
    // is dropped the rest are walked again as Unwatch does (once, however many are dropped).
    void SetRoots(const std::vector<std::string>& roots);
    // Stops watching everything and forgets the roots and the reported conditions.
    void Clear();

    // Reads every pending event and gives what must be looked at again, coalesced (see
    // watch/coalesce_scopes.h); empty when nothing that matters happened. New folders are watched
    // before this returns, folders gone are forgotten.
    //  - a file named "*.mp3" (ASCII letters in any case) created, written, removed, renamed or
    //    touched in folder D: {D, false};
    //  - a folder (or a link to one) made or moved into D: {D/name, true}, and it is watched
    //    (with kTrees);
    //  - a folder removed or moved out of D: {D/name, true}, and its watches are dropped (a link
    //    to a folder only when the folder was watched through it, so never with kFolderItself);
    //  - a watched folder itself removed, moved or unmounted (a root too): {folder, true};
    //  - events lost because the queue overflowed: {root, true} for every root, and the roots
    //    are walked again so that folders made meanwhile are watched.
    std::vector<TRefreshScope> ReadChanges();

    // The system's limit of watches was met: some folders are not watched. Stays set until
    // Clear, or until the roots are walked again from scratch (Unwatch, SetRoots dropping a
    // root, an overflow) and all of them fit.
    bool LimitReached() const { return limit_reached_; }
    // Roots, and folders mounted below them, whose file system (NFS, SMB/CIFS, FUSE but not over
    // a local disk, Coda, AFS, 9P, Ceph, ...) does not report changes made elsewhere; they are not
    // watched (a walk of a share at every start would cost what it cannot give). In the order
    // met.
    const std::vector<std::string>& FoldersWithoutEvents() const { return without_events_; }
    const std::vector<std::string>& Roots() const { return roots_; }
    // How many folders are watched.
    std::size_t WatchCount() const { return folders_.size(); }

  private:
    void WatchTree(const std::string& folder);
    // Walks the roots again from scratch and drops the watches none of them reaches any more.
    void Rewatch();
    // Adds a watch on the open folder `dir_fd` named `path`; false when it is watched already or
    // cannot be watched.
    bool AddWatch(int dir_fd, const std::string& path);
    void Forget(int wd);
    // Forgets `path` and every folder below it; with `remove`, drops their kernel watches too
    // (needed when they live on elsewhere, as a folder moved out does).
    void ForgetTree(const std::string& path, bool remove);
    void HandleEvent(int wd, std::uint32_t mask, std::string_view name,
                     std::vector<TRefreshScope>& scopes);

    int fd_ = -1;
    Reach reach_;
    std::size_t max_watches_;
    std::vector<std::string> roots_;                // as given, without a trailing '/'
    std::unordered_map<int, std::string> folders_;  // watch descriptor -> folder path
    std::map<std::string, int> watches_;            // folder path -> watch descriptor, sorted
                                                    // so that a folder's tree is one range
    std::vector<std::string> without_events_;
    bool limit_reached_ = false;
};

}  // namespace mp3skelno
