#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <utility>
#include <vector>

#include "library/model/collection_tree.h"
#include "library/model/tree_rows.h"
#include "library/store/store_writer.h"

namespace mp3skelno {

// Turns the collection tree's changes into writes to the collection file. Inside a transaction
// each change the tree announces becomes a node write, posted to the writer ahead of the
// transaction's next job; outside one, a rename by the user is written at once, and folds are
// kept until SaveFolds. Without a writer nothing is written.
class TTreeWrites : public TTreeObserver {
  public:
    // `file_key` names a track node's file in the store; `finish` waits for the writer and
    // throws its failure, as the collection does after each change.
    TTreeWrites(std::function<std::int64_t(const TTreeNode&)> file_key,
                std::function<void()> finish);

    // The writer of the open collection file; null when there is none (or no more).
    void Attach(TStoreWriter* writer);
    // An add, refresh or clear is changing the tree: a rename or fold then is its own doing,
    // not the user's.
    void SetChanging(bool changing) { changing_ = changing; }

    // Posts `job` to the writer, after the tree's changes announced so far.
    void Post(TStoreWriter::Job job);
    // Writes the folds since the last call, in a transaction of its own; false when none.
    bool SaveFolds();

    // One transaction of the store: begun on construction, its node writes and jobs posted as
    // they come, committed by Commit. Left any other way (an exception in the work) it is rolled
    // back, and the changes announced but not yet posted are dropped, so the file stays as of
    // the last commit and the next transaction begins afresh. Nothing without a writer.
    class TTransaction {
      public:
        explicit TTransaction(TTreeWrites& writes);
        ~TTransaction();
        TTransaction(const TTransaction&) = delete;
        TTransaction& operator=(const TTransaction&) = delete;
        void Commit();

      private:
        TTreeWrites& writes_;
        bool open_ = false;
    };

  private:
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
    static TNodeWrite RemovalOf(TNodeId id);
    void PutSubtree(const TTreeNode& node);
    void RemoveSubtree(const TTreeNode& node);
    void PostNodeWrites();

    std::function<std::int64_t(const TTreeNode&)> file_key_;
    std::function<void()> finish_;
    TStoreWriter* writer_ = nullptr;       // the collection's; null without a file
    bool changing_ = false;                // see SetChanging
    bool writing_ = false;                 // a transaction is open: changes go into it
    std::vector<TNodeWrite> node_writes_;  // announced, not yet posted
    // The append or move being announced, between its Begin and its End.
    const TTreeNode* append_parent_ = nullptr;
    int append_first_ = 0;
    int append_last_ = -1;
    const TTreeNode* move_to_ = nullptr;
    int move_to_row_ = 0;
    TNodeId move_old_id_ = 0;
    // Folded open or shut since the last SaveFolds, in order.
    std::vector<std::pair<TNodeId, bool>> folds_;
};

}  // namespace mp3skelno
