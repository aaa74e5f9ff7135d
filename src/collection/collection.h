#pragma once

#include <cstddef>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "collection/collection_list.h"
#include "collection/collection_store.h"
#include "collection/collection_tree.h"
#include "collection/find_files.h"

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
    // and goes on unremembered.
    void AddFound(const TStringList& found, const std::string& root,
                  const TCollectionProgress& progress = {});
    // Searches `directory` and adds what was found.
    void AddDirectory(const std::string& directory, const TCollectionProgress& progress = {});
    // Walks every root again: new files are added, changed ones read again (their nodes take the
    // new texts and groups), vanished ones lose their nodes, emptied groups go.
    void Refresh(const TCollectionProgress& progress = {});
    // Back to the start-up state: no files, no roots, the four fixed nodes.
    void Clear();
    // Stores the tree's texts and open nodes; the windows call it after the user changed them.
    void SaveTree();

  private:
    void TextChanged(const TTreeNode& node) override;
    void BeginAppend(const TTreeNode&, int, int) override {}
    void EndAppend() override {}

    void AppendInBatches(const TStringList& paths, const TCollectionProgress& progress,
                         std::exception_ptr& failure);
    std::vector<TTreeNodeRow> TreeRows() const;
    // Runs `write` in one transaction of the store, if there is one. A failure of the store
    // drops it (the collection goes on in memory) and is kept in `failure` for the caller to
    // throw once its work in memory is done.
    void Store(std::exception_ptr& failure, const std::function<void(TCollectionStore&)>& write);
    void StoreOrThrow(const std::function<void(TCollectionStore&)>& write);

    TCollectionList list_;
    std::vector<TFileStamp> stamps_;  // one per path of list_
    TStringList roots_;
    TCollectionTree tree_;
    std::unique_ptr<TCollectionStore> store_;
    bool changing_ = false;  // a fill or a refresh is changing the tree: stored at its end
};

}  // namespace mp3skelno
