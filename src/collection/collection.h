#pragma once

#include <cstddef>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "collection/collection_list.h"
#include "collection/collection_store.h"
#include "collection/collection_tree.h"
#include "collection/find_files.h"
#include "collection/store_writer.h"

namespace mp3skelno {

// The files that are music to the program.
inline constexpr std::string_view kMusicMask = "*.mp3";

// Appends to `found` every MP3 file below `directory`, in FindFiles order: "Начать поиск".
void SearchMusic(const std::string& directory, TStringList& found,
                 const FindProgress& progress = {});

// What a long action reports as it goes, on the calling thread.
struct TCollectionProgress {
    std::function<void(std::size_t found)> Found;  // files found so far by a refresh's walk
    std::function<void(std::size_t count)> Count;  // files in the collection so far
};

// The music collection of a run: the list of files, the album and performer tree and the folders
// they were searched in, kept in a collection file when one is open (remembered) and only in
// memory otherwise. main creates it and hands it to the windows and the tool; the windows only
// observe its tree.
class TCollection : private TTreeObserver {
  public:
    TCollection();
    ~TCollection() override;
    TCollection(const TCollection&) = delete;
    TCollection& operator=(const TCollection&) = delete;

    // Opens the collection file at `path` and shows what it holds, reading no MP3 file; call
    // while the collection is still empty. Throws ECollectionStore, leaving the collection
    // empty and unremembered. Returns a notice for the user, empty unless a broken file was
    // moved aside.
    std::string Open(const std::string& path);
    bool Remembered() const { return store_ != nullptr; }

    const TCollectionList& List() const { return list_; }
    std::size_t Count() const { return list_.Count(); }
    const TStringList& Roots() const { return roots_; }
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
    // Searches `directory` and adds what was found.
    void AddDirectory(const std::string& directory, const TCollectionProgress& progress = {});
    // Walks every root again: new files are added, changed ones read again (their nodes take the
    // new texts and groups), vanished ones lose their nodes, emptied groups go.
    void Refresh(const TCollectionProgress& progress = {});
    // Back to the start-up state: no files, no roots, the four fixed nodes.
    void Clear();
    // Stores which nodes the user folded open or shut since the last call; the windows call it
    // once the user is done (each fold alone would be a write). Renames are stored at once.
    void SaveTree();

  private:
    // The tree's changes, written node by node into the store's open transaction. A write that
    // fails is kept for the end of the transaction: the tree's change goes on whole.
    void BeginAppend(const TTreeNode& parent, int first, int last) override;
    void EndAppend() override;
    void TextChanged(const TTreeNode& node) override;
    void BeginRemove(const TTreeNode& parent, int first, int last) override;
    void BeginMove(const TTreeNode& from, int row, const TTreeNode& to, int to_row) override;
    void EndMove() override;
    void ExpandedChanged(const TTreeNode& node) override;

    // One write to the tree's stored rows.
    struct TNodeWrite {
        enum class Kind { kPut, kRemove, kText, kExpanded } What;
        TTreeNodeRow Row;  // the whole row to put; else its Id, and its Text or Expanded
    };

    template <typename Found>
    void Add(Found&& found, const std::string& root, const TCollectionProgress& progress);
    void AppendInBatches(std::size_t first, const TCollectionProgress& progress);
    std::int64_t FileKeyOf(const TTreeNode& track) const;
    static TNodeWrite RemovalOf(std::uint32_t id);
    void PutSubtree(const TTreeNode& node);
    void RemoveSubtree(const TTreeNode& node);
    // Runs `work`, a change in memory, as one transaction of the store when there is one: the
    // jobs it posts with Write and the tree's changes during it are written, then committed, on
    // the writer's thread while the caller goes on.
    void Transaction(const std::function<void()>& work);
    // Posts `job` to the writer, after the tree's changes announced so far; nothing without a
    // store.
    void Write(TStoreWriter::Job job);
    void PostNodeWrites();
    // Waits for the writer. A failure of the store drops it (the collection goes on in memory)
    // and is thrown, once the caller's work in memory is done.
    void FinishWrites();

    TCollectionList list_;
    std::vector<TFileStamp> stamps_;  // one per path of list_
    std::vector<std::int64_t> keys_;  // one per path of list_: its key in the store, or -1
    TStringList roots_;
    TCollectionTree tree_;
    std::int64_t next_key_ = 1;  // the key of the next file stored
    std::unique_ptr<TCollectionStore> store_;
    std::unique_ptr<TStoreWriter> writer_;  // after store_: gone before it
    bool changing_ = false;                 // an add, refresh or clear is changing the tree
    bool writing_ = false;                  // a transaction is open: the tree's changes go into it
    std::vector<TNodeWrite> node_writes_;   // announced, not yet posted
    // The append or move being announced, between its Begin and its End.
    const TTreeNode* append_parent_ = nullptr;
    int append_first_ = 0;
    int append_last_ = -1;
    const TTreeNode* move_to_ = nullptr;
    int move_to_row_ = 0;
    std::uint32_t move_old_id_ = 0;
    // Folded open or shut since the last SaveTree, in order.
    std::vector<std::pair<std::uint32_t, bool>> folds_;
};

}  // namespace mp3skelno
