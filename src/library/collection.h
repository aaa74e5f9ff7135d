#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "library/model/collection_list.h"
#include "library/model/collection_root.h"
#include "library/model/collection_tree.h"
#include "library/playlist/playlist_file.h"
#include "library/scan/find_files.h"
#include "library/scan/folder_pages.h"
#include "library/scan/reader_pool.h"
#include "library/scan/refresh_plan.h"
#include "library/scan/refresh_scope.h"
#include "library/store/collection_store.h"
#include "library/store/store_writer.h"
#include "library/store/tree_writes.h"
#include "library/tag_edits.h"

namespace mp3skelno {

class TTrackReads;

// Appends to `found` every MP3 file below `directory`, in FindFiles order: "Начать поиск". Set,
// `stop` ends the walk early, keeping what it found (see FindFiles).
void SearchMusic(const std::string& directory, TStringList& found,
                 const FindProgress& progress = {}, const std::atomic<bool>* stop = nullptr);

// What a long action reports as it goes, on the calling thread.
struct TCollectionProgress {
    std::function<void(std::size_t found)> Found;  // files found so far by a refresh's walk
    std::function<void(std::size_t count)> Count;  // files in the collection so far
};

// How an add that runs in steps (TCollection::StartAdd) hands its work back to the thread that
// started it.
struct TAddSteps {
    // Called on another thread (the walk's, a reader's) when there is work for a step: the
    // starter then calls Step on its own thread. Set, no step ever waits for a read or the walk.
    std::function<void()> Ready;
    // The most files hung in the tree in one transaction; 0 for a read batch whole.
    std::size_t Slice = 0;
};

// What ImportPlaylist made of a playlist file.
struct TPlaylistImport {
    std::int64_t Id = 0;       // the new playlist's
    std::string Name;          // as it was named (see ImportPlaylist)
    std::size_t Found = 0;     // entries that named a file there when the file was read
    std::size_t NotFound = 0;  // entries kept that did not
    std::size_t WebAddressesLeftOut = 0;
};

// The music collection of a run: the list of files, the album and performer tree and the folders
// they were searched in, kept in a collection file when one is open (remembered) and only in
// memory otherwise. main creates it and hands it to the windows and the tool; the windows only
// observe its tree.
class TCollection {
  public:
    TCollection();
    ~TCollection();
    TCollection(const TCollection&) = delete;
    TCollection& operator=(const TCollection&) = delete;

    // Opens the collection file at `path` and shows what it holds, reading no MP3 file; call
    // while the collection is still empty. Throws ECollectionStore, leaving the collection
    // as it was and unremembered. Returns where a damaged file was moved aside (the collection then
    // starts empty), empty when none was.
    std::string Open(const std::string& path);
    // Shows what the collection file at `path` holds without taking it from the program that
    // owns it, and writes nothing to it: the collection stays unremembered. Throws
    // ECollectionStore when the file is not there, damaged, or of another version.
    void OpenToRead(const std::string& path);
    bool Remembered() const { return store_ != nullptr; }

    const TCollectionList& List() const { return list_; }
    std::size_t Count() const { return list_.Count(); }
    // The added folders' paths, in the order added.
    TStringList Roots() const;
    TCollectionTree& Tree() { return tree_; }
    const TCollectionTree& Tree() const { return tree_; }

    // "Добавить найденое ": merges `found`, the result of a search of `root`, into the list and
    // hangs the paths new to it in the tree, reading their tags; a long add is stored in
    // batches. Throws ECollectionStore when storing fails: the collection in memory is complete
    // and goes on unremembered. The second form takes the found paths' bytes for the list.
    void AddFound(const TStringList& found, const std::string& root,
                  const TCollectionProgress& progress = {});
    void AddFound(TStringList&& found, const std::string& root,
                  const TCollectionProgress& progress = {});
    // Searches `directory`, made absolute and normal as the dialog makes it (so a folder given
    // two ways is one folder), and adds what was found.
    void AddDirectory(const std::string& directory, const TCollectionProgress& progress = {});
    // Searches `directory` as it is given and adds what is found as AddFound adds the search's
    // result for `root`, the same list in the same order, but reading the files while the walk
    // goes on.
    void SearchAndAdd(const std::string& directory, const std::string& root,
                      const TCollectionProgress& progress = {});

    // An add under way, the one path of the four above: its walk (a search's) runs on a thread of
    // its own, its reads on the readers; the list, the tree and the store change only in Step,
    // on the thread that started it. Destroyed before its end, it stops as Cancel does.
    class TAddRun;
    // AddFound's and SearchAndAdd's add, in steps. The collection must outlive the run, and
    // nothing else may change the collection until it is over.
    std::unique_ptr<TAddRun> StartAdd(TStringList found, const std::string& root,
                                      TAddSteps steps = {});
    std::unique_ptr<TAddRun> StartSearchAndAdd(const std::string& directory,
                                               const std::string& root, TAddSteps steps = {});
    // A refresh under way, the one path of Refresh: its walk runs on a thread of its own against
    // a copy of what it needs of the list, its reads on the readers; the list, the tree and the
    // store change only in Step, on the thread that started it, each change one transaction.
    // Destroyed before its end, it stops as Cancel does.
    class TRefreshRun;
    // Refresh's refresh, in steps. The collection must outlive the run, and nothing else may add
    // to, remove from, read again or clear the collection until it is over (a node renamed, a
    // play counted, a playlist changed meanwhile are kept).
    std::unique_ptr<TRefreshRun> StartRefresh(TRefreshOptions options, TAddSteps steps = {});
    // Looks at the added folders again (or the scopes of `options`): new files are added,
    // changed ones read again (their nodes take the new texts and groups), vanished ones lose
    // their nodes and emptied groups go. A track is removed only when the folder that held it
    // was read to its end: below an added folder that is missing, unreadable, unmounted or
    // empty while tracks were there, and below a folder that could not be read, tracks stay,
    // marked out of reach (TTrackEntry::Unavailable), until a refresh reaches them again.
    TRefreshSummary Refresh(const TCollectionProgress& progress = {},
                            const TRefreshOptions& options = {});
    // Back to the start-up state: no files, no roots, the four fixed nodes. The folders' chosen
    // code pages stay: they speak of files that may be added again.
    void Clear();
    // The tracks RemoveFolder(folder) would remove: those below the added folder `folder` that
    // lie below no other added folder. 0 when `folder` is not an added folder.
    std::size_t TracksOfFolder(const std::string& folder) const;
    // "Удалить папку из коллекции": takes the added folder `folder` (made absolute and normal as
    // AddDirectory makes it) out of the collection with its tracks, from the list and every
    // branch of the tree, in one transaction of the store. A track that also lies below another
    // added folder stays, as that folder's: a refresh would find it there again. Renames and
    // the folders' code pages of the tracks that stay are kept. Returns the tracks removed;
    // none when `folder` is not an added folder, and nothing changes. Throws ECollectionStore
    // as AddFound when storing fails.
    std::optional<std::size_t> RemoveFolder(const std::string& folder);

    // The code page the user chose for the texts without a stated encoding of the files right
    // in `folder`; none when they are judged.
    std::optional<TCodePage> FolderPage(std::string_view folder) const;
    // Chooses `page` (none: judged again) for the files right in each of `folders`, keeps the
    // choice in the collection file and reads those files' tags again, so that their nodes take
    // the new texts and groups at once. Files out of reach or gone keep what they show. Returns
    // the number of files read again.
    std::size_t SetFolderPage(const TStringList& folders, std::optional<TCodePage> page);
    // The tags of `paths` as they would read with `page` chosen for their folders (none: judged,
    // each file with the others of `paths` as its folder's context); nothing changes. A file
    // that cannot be read is left out.
    std::vector<TTrackRecord> PreviewCodePage(const TStringList& paths,
                                              std::optional<TCodePage> page) const;
    // A page for every read of this run, before the folders' choices (the tool's --encoding);
    // not kept.
    void SetCodePageForRun(std::optional<TCodePage> page) { pages_.SetForRun(page); }

    // "Показывать папки": turns the tree's folder branch on or off (TCollectionTree::
    // SetShowsFolders) and stores the change with the tree, which nodes are open included. A
    // user setting, not the file's: call it before Open to restore the branch as it was left.
    // A program that never calls it (the tool) keeps the branch as the file holds it.
    void SetShowsFolders(bool shows);

    // "Группировка альбомов" and "Альбомы внутри исполнителей": regroups the tree at once
    // (TCollectionTree::Regroup) and stores it, with the grouping it is made by. A user setting,
    // as SetShowsFolders: call it before Open or OpenToRead to have the stored tree shown
    // grouped so (a tree stored under another grouping is grouped again, in memory only for
    // OpenToRead). A program that never calls it shows the grouping by texts.
    void SetGrouping(TGroupingChoice choice);
    TGroupingChoice Grouping() const { return tree_.Grouping().Choice(); }

    // Changing tags, in the steps of TTagEditBatch: Prepare here, Write on any thread, Apply
    // here. A file the collection does not hold is written as ForFiles writes it, and nothing
    // of the collection follows it.
    //
    // Each file held is written with the stamp the collection read it with (a file changed since
    // is refused: its tags are not the ones shown) and the code page chosen for its folder, else
    // the one its own tags are judged in.
    TTagEditBatch PrepareTagEdits(std::vector<TTagEdit> edits,
                                  const TTagEditSettings& settings = {}) const;
    // Puts back the tags the files of `paths` had before their first change by the program, for
    // those not changed since the last change written; the others are refused (kNothingKept,
    // kChangedSince). Waits for the store's writes.
    TTagEditBatch PrepareUndo(const TStringList& paths, const TTagEditSettings& settings = {});
    // The files the batch wrote are read again: their entries and nodes take the new texts and
    // groups at once, their rows and stamps are stored, and the tags a file had before its first
    // change are kept (those a file got back by an undo are dropped). Returns the batch's
    // results. Throws ECollectionStore as AddFound when storing fails.
    std::vector<TTagWriteResult> ApplyTagEdits(TTagEditBatch& batch);
    // The three steps on the calling thread: "Сохранить" of the tag dialog, the tool's --set.
    std::vector<TTagWriteResult> ChangeTags(std::vector<TTagEdit> edits,
                                            const TTagEditProgress& progress = {},
                                            const TTagEditSettings& settings = {});
    // "Отменить изменение тегов" and the tool's --undo, the same way.
    std::vector<TTagWriteResult> UndoTagChanges(const TStringList& paths,
                                                const TTagEditProgress& progress = {},
                                                const TTagEditSettings& settings = {});
    // Whether the tags of the file at `path` before its first change are kept.
    bool HasOriginalTags(std::string_view path) const;
    // The bytes the kept tags take, and forgetting them all (no undo is possible after).
    std::int64_t OriginalsSize() const;
    void ClearOriginals();

    // The play queue as last kept: the paths in the order they play, as the collection file
    // holds them (OpenToRead reads it too). A path may name a file the collection does not
    // hold, or no longer holds: the player judges each when it comes to play.
    const std::vector<std::string>& KeptQueue() const { return queue_; }
    // Keeps `paths` as the whole play queue, in one transaction of the store (the queue kept
    // before stays until it commits); in memory only for a collection not remembered. Throws
    // ECollectionStore as AddFound when storing fails.
    void KeepQueue(const std::vector<std::string>& paths);

    // The user's playlists, kept in the collection file (OpenToRead reads them too) or for the run
    // only when it is not remembered. The collection changes them only when one of the calls
    // below is made, each change one transaction of the store (what was kept before stays until
    // it commits); a caller that shows them reads them again after its call. The calls throw
    // ECollectionStore as AddFound when storing fails; one given an id, index or place that does
    // not exist returns false (or none) and changes nothing.
    //
    // An entry is a path: it stays, with the texts it was kept with, when its file leaves the
    // collection or goes out of reach, and is that file again when it comes back. HeldTrack says
    // whether the collection holds an entry's file; one it does not is the caller's to read
    // (or to find missing) on its own, and is not added to the collection by being in a
    // playlist.
    //
    // Names are UTF-8 and each is one playlist's: a name taken by another playlist gets " (2)",
    // " (3)" ... after it, the first free.
    const std::vector<TStoredPlaylist>& Playlists() const { return playlists_; }
    const TStoredPlaylist* Playlist(std::int64_t id) const;
    // The first playlist named exactly `name`, or none.
    const TStoredPlaylist* PlaylistNamed(std::string_view name) const;
    // The track of the file at `path` when the collection holds it (it may be out of reach:
    // TTrackEntry::Unavailable), else none.
    const TTrackEntry* HeldTrack(std::string_view path) const;
    // The same for the path of `track`, never made.
    const TTrackEntry* HeldTrack(const TTrackEntry& track) const;
    // "Новый плейлист": an empty playlist, last in the order, named `name` (made free). Its id.
    std::int64_t NewPlaylist(std::string_view name);
    // The name the playlist got (made free among the others'), none when there is no `id`.
    std::optional<std::string> RenamePlaylist(std::int64_t id, std::string_view name);
    bool DeletePlaylist(std::int64_t id);
    // Inserts entries for `paths` before the entry at `at` (at the end when `at` is the number of
    // entries or more). An entry of a file the collection holds keeps the file's texts, so that
    // it is named still when the file is gone.
    bool AddToPlaylist(std::int64_t id, const std::vector<std::string>& paths,
                       std::size_t at = static_cast<std::size_t>(-1));
    // Removes the entries at `indices` (each once; any order). False when one is out of range.
    bool RemoveFromPlaylist(std::int64_t id, const std::vector<std::size_t>& indices);
    // Moves the entry at `from` so that it stands at `to` afterwards (as Alt+Up and Alt+Down
    // and a drop move a queue's).
    bool MoveInPlaylist(std::int64_t id, std::size_t from, std::size_t to);
    // Reads the playlist file `file` (ReadPlaylistFile) into a new playlist, last in the order,
    // named by the file's name without its extension (bytes that are not UTF-8 read as a tag's
    // are), made free. Entries not found are kept with what the file said of them; web
    // addresses are left out and counted. Throws EPlaylistError when the file cannot be read, and
    // nothing changes; waits for the store, and throws ECollectionStore when storing fails.
    TPlaylistImport ImportPlaylist(const std::string& file);
    // Writes the playlist `id` to `file` (WritePlaylistFile: its format by the extension, .m3u8
    // or .xspf, written whole). An entry of a file the collection holds is written with the
    // file's texts as the collection reads them now, the others with their kept ones. False when
    // there is no `id`; throws EPlaylistError when the file cannot be written (nothing is
    // written then).
    bool ExportPlaylist(std::int64_t id, const std::string& file) const;
    // The file at `path` was listened to once more, at `when` (seconds since 1970 UTC): its play
    // count and last time, shown by its entry at once and kept in one transaction of the store.
    // False, and nothing kept, for a file the collection does not hold. Throws ECollectionStore
    // as AddFound when storing fails.
    bool RecordPlay(std::string_view path, std::int64_t when);

    // Stores which nodes the user folded open or shut since the last call; the windows call it
    // once the user is done (each fold alone would be a write). Renames are stored at once.
    void SaveTree();

  private:
    class Changing;
    struct TShown;

    class Adding;

    // `root`, when not empty and not added yet, becomes an added folder.
    void AddRoot(const std::string& root);
    static std::int64_t KeyOf(const TCollectionList& list, const TTreeNode& track);
    static std::string GroupingName(TGroupingChoice choice);
    static std::optional<TGroupingChoice> GroupingByName(std::string_view name);
    std::int64_t FileKeyOf(const TTreeNode& track) const;
    // Builds what a stored collection shows, aside: the collection's own members stay as they
    // are until Take swaps the result in, so that an open that fails changes nothing.
    void Build(TStoredCollection&& stored, TShown& shown) const;
    void Take(TShown& shown);
    // The steps of a refresh.
    // Keeps whether each of the added folders `paths` sits on a device of its own.
    void StoreOwnDevice(const TStringList& paths, bool own);
    void ReadAgain(TRefreshPlan& plan);
    // Reads of `paths` on the readers, `ready` called once they are all done; none for no paths.
    std::unique_ptr<TTrackReads> StartReads(TStringList paths, const std::function<void()>& ready);
    // The places in plan.New of the files new to the list that may be copies of files gone (see
    // MatchCopies' comment), and the sizes of the files gone.
    std::vector<std::size_t> CopyCandidates(const TRefreshPlan& plan) const;
    // Those of the candidates whose reads match a file gone join plan.Moved, with their reads.
    void MatchCopies(TRefreshPlan& plan, const std::vector<std::size_t>& candidates,
                     std::vector<std::unique_ptr<TTrackRecord>> reads,
                     const std::vector<TFileStamp>& stamps);
    // Each file of plan.Moved takes its new path in place: its row, key and store row, its
    // nodes with the user's names, its places in the kept queue.
    void MoveFiles(TRefreshPlan& plan, TRefreshSummary& summary);
    void MarkOrRemove(TRefreshPlan& plan, TRefreshSummary& summary);
    // The places in the list of the tracks that removing the added folder `folder` removes.
    std::vector<bool> KeptWithout(const std::string& folder) const;
    // Runs `work`, a change in memory, as one transaction of the store when there is one: the
    // jobs it posts with Write and the tree's changes during it are written, then committed, on
    // the writer's thread while the caller goes on; rolled back if `work` throws.
    void Transaction(const std::function<void()>& work);
    // Posts `job` to the writer, after the tree's changes announced so far; nothing without a
    // store.
    void Write(TStoreWriter::Job job);
    // Waits for the writer. A failure of the store drops it (the collection goes on in memory)
    // and is thrown, once the caller's work in memory is done.
    void FinishWrites();

    // Lets the entries, nodes and rows of the files of `plan.Changed` follow their reads
    // (ReadAgain's); a file that could not be read keeps what it shows. The count read again.
    std::size_t UpdateFromReads(TRefreshPlan& plan);

    // What is kept of a file's tags before its first change; the bytes themselves are in the
    // collection file, and only in memory for a collection that is not remembered.
    struct TOriginal {
        TFileStamp Written;
        std::int64_t Bytes = 0;
        std::shared_ptr<const TStoredOriginalTags> Tags;  // without a store
    };
    std::unordered_map<std::int64_t, TOriginal> originals_;  // by file key
    std::vector<std::string> queue_;                         // KeptQueue's
    std::vector<TStoredPlaylist> playlists_;                 // Playlists'
    std::int64_t next_playlist_ = 1;                         // the id of the next playlist made

    TStoredPlaylist* FindPlaylist(std::int64_t id);
    // `name` or, when another playlist than `id` has it, the first free "name (n)".
    std::string FreeName(std::string_view name, std::int64_t id) const;
    // Makes `playlist` last in the order and stores it.
    std::int64_t PutPlaylist(TStoredPlaylist playlist);
    // Stores the entries of the playlist `playlist`, whole.
    void StoreEntries(const TStoredPlaylist& playlist);

    // The tag readers of every add and refresh of the run, started at the first.
    TReaderPool& Readers();
    std::unique_ptr<TReaderPool> readers_;
    TCollectionList list_;
    std::vector<TCollectionRoot> roots_;
    TFolderPages pages_;  // the code pages the user chose, by folder
    TCollectionTree tree_;
    std::int64_t next_key_ = 1;    // the key of the next file stored
    bool folders_chosen_ = false;  // SetShowsFolders was called
    TGroupingChoice grouping_;     // SetGrouping's, for a tree opened later
    std::unique_ptr<TCollectionStore> store_;
    std::unique_ptr<TStoreWriter> writer_;  // after store_: gone before it
    TTreeWrites tree_writes_;               // observes tree_, posts to writer_
};

class TCollection::TAddRun {
    friend class TCollection::TRefreshRun;

  public:
    enum class TState {
        kWaiting,  // nothing ready: Ready will be called when there is
        kMore,     // the step's time was used with work ready: step again soon
        kOver,     // every file found is hung (or the run was cancelled): Finish
    };

    ~TAddRun();
    TAddRun(const TAddRun&) = delete;
    TAddRun& operator=(const TAddRun&) = delete;

    // Takes the paths found so far and hangs the files whose reads are done, a slice (one
    // transaction of the store) at a time, until nothing is ready or `time` is used up.
    TState Step(std::chrono::nanoseconds time);
    // Stops the walk and drops the reads in flight: the files hung so far stay, in found order,
    // stored as they are shown, and the rest are not in the list. The run is over.
    void Cancel();
    bool Cancelled() const { return cancelled_; }
    // The paths the walk found so far; a list's count for a list.
    std::size_t Found() const;
    // The files in the collection so far, the reads done of the batch to be hung next counted.
    std::size_t Count() const;
    // Once over: waits for the store's writes, and throws ECollectionStore when storing failed
    // (the collection in memory is as shown, and goes on unremembered). Call once.
    void Finish();

  private:
    friend class TCollection;
    struct TWalk;

    TAddRun(TCollection& collection, const std::string& root, TAddSteps steps);
    void StartWalk(const std::string& directory);
    // Steps until over, waiting for the walk and the reads: the blocking forms.
    void Run(const TCollectionProgress& progress);
    // Hands the paths found to the add while its reads have room, until `deadline`.
    void Feed(std::chrono::steady_clock::time_point deadline);
    bool PathsWaiting() const;
    void StopWalk();

    TCollection& collection_;
    TAddSteps steps_;
    TCollectionProgress progress_;  // Run's; the add holds a reference to it
    std::unique_ptr<Adding> adding_;
    TStringList found_;  // a list's paths, handed over from next_found_ on
    std::size_t next_found_ = 0;
    std::unique_ptr<TWalk> walk_;
    bool paths_over_ = false;  // every path found was handed to the add
    bool over_ = false;
    bool cancelled_ = false;
    bool finished_ = false;
};

class TCollection::TRefreshRun {
  public:
    using TState = TAddRun::TState;

    ~TRefreshRun();
    TRefreshRun(const TRefreshRun&) = delete;
    TRefreshRun& operator=(const TRefreshRun&) = delete;

    // Once the walk is over, asks ConfirmRemoval about the large removals and starts the reads of
    // the files changed and moved; once they are read, applies the plan a transaction at a time
    // (the moves, the files read again, the removals and the marks of what is out of reach),
    // then hangs the new files as a stepped add does, a slice at a time, until nothing is ready
    // or `time` is used up.
    TState Step(std::chrono::nanoseconds time);
    // Stops the run. Stopped before the plan is applied, nothing changes; stopped while it is,
    // the transactions done stay (the add keeps the files it hung) and a later refresh does the
    // rest. The run is over.
    void Cancel();
    bool Cancelled() const { return cancelled_; }
    // Whether the walk is over (and so Found final).
    bool Walked() const;
    // The files the walk found so far.
    std::size_t Found() const;
    // The files in the collection so far.
    std::size_t Count() const;
    // Once over: waits for the store's writes and gives what was changed; throws
    // ECollectionStore when storing failed, as Refresh. Call once.
    TRefreshSummary Finish();

  private:
    friend class TCollection;
    struct TWalk;
    enum class TPhase { kWalking, kReading, kUpdating, kRemoving, kAdding, kOver };

    TRefreshRun(TCollection& collection, TRefreshOptions options, TAddSteps steps);
    // Steps until over, the walk on the calling thread, waiting for the reads: the blocking form.
    TRefreshSummary Run(const TCollectionProgress& progress);
    // Advances a phase; false when it waits (for the walk, the reads) and `wait` is not set.
    bool Advance(bool wait);
    void TakeWalk();
    bool ReadsDone() const;
    void ApplyMoves();
    void ApplyReads();
    void Over();

    TCollection& collection_;
    TRefreshOptions options_;
    TAddSteps steps_;
    TCollectionProgress progress_;
    std::unique_ptr<TWalk> walk_;
    TRefreshPlan plan_;
    TRefreshSummary summary_;
    std::vector<std::size_t> candidates_;  // of copies, in plan_.New
    std::unique_ptr<TTrackReads> copies_;
    std::unique_ptr<TTrackReads> moved_;
    std::unique_ptr<TTrackReads> changed_;
    std::size_t found_ = 0;  // the walk's count, once it is over
    TStringList learnt_;     // added folders first seen on a device of their own
    std::unique_ptr<TAddRun> add_;
    std::size_t count_before_add_ = 0;
    TPhase phase_ = TPhase::kWalking;
    bool stepping_ = false;
    bool cancelled_ = false;
    bool finished_ = false;
};

}  // namespace mp3skelno
