#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "collection/find_files.h"
#include "metadata/track_record.h"

namespace mp3skelno {

// A node of the collection tree: display text (UTF-8), children in order, and a record of its
// own on track nodes only. Nodes are never removed or moved, so Parent and Row stay true.
struct TTreeNode {
    std::string Text;
    std::unique_ptr<TTrackRecord> Data;  // track nodes only
    TTreeNode* Parent = nullptr;
    int Row = 0;  // place among the parent's children
    std::vector<std::unique_ptr<TTreeNode>> Children;
};

// Told of appends so that a view can follow without a reset. Appends are announced as
// contiguous ranges of new children of one parent; a new node arrives with its children.
class TTreeObserver {
  public:
    virtual ~TTreeObserver() = default;
    virtual void BeginAppend(const TTreeNode& parent, int first, int last) = 0;
    virtual void EndAppend() = 0;
    virtual void TextChanged(const TTreeNode& node) = 0;
};

// Called with the number of files read so far during a fill.
using FillProgress = std::function<void(std::size_t done)>;

// The album and performer tree: two roots, each with its fixed unknown child, then one group
// node per album or performer in order of first appearance, each holding its track nodes.
class TCollectionTree {
  public:
    TCollectionTree();
    ~TCollectionTree();
    TCollectionTree(const TCollectionTree&) = delete;
    TCollectionTree& operator=(const TCollectionTree&) = delete;

    // The invisible node whose children are the two roots.
    const TTreeNode& Top() const { return *top_; }

    TTreeNode& AlbumsNode() { return *albums_; }
    TTreeNode& UnknownAlbumNode() { return *unknown_album_; }
    TTreeNode& PerformersNode() { return *performers_; }
    TTreeNode& UnknownPerformerNode() { return *unknown_performer_; }

    void SetObserver(TTreeObserver* observer) { observer_ = observer; }

    // Hangs a track node for every path under its performer group and its album group (group
    // keys: the merged performer and album texts, compared exactly with the node texts, the
    // fixed unknown children included); a path whose file is gone gets no node. Reads each
    // file's tags once, never its frames. Never expands or selects.
    void FillCollectionTree(const TStringList& paths, const FillProgress& progress = {});

    // The in-place edit of a node's text; later fills compare with the new text.
    void RenameNode(TTreeNode& node, std::string text);

  private:
    class GroupIndex;
    std::unique_ptr<TTreeNode> top_;
    TTreeNode* albums_ = nullptr;
    TTreeNode* unknown_album_ = nullptr;
    TTreeNode* performers_ = nullptr;
    TTreeNode* unknown_performer_ = nullptr;
    std::unique_ptr<GroupIndex> album_index_;
    std::unique_ptr<GroupIndex> performer_index_;
    TTreeObserver* observer_ = nullptr;
};

}  // namespace mp3skelno
