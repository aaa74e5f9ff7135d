/*
 * Gathers the tree's announced changes in node_writes_ while a transaction is open and turns them
 * into store calls on the writer's thread. Post sends the gathered writes ahead of the job it is
 * given, so the store sees both in the order they came. Rows are built when a change is announced,
 * because the job runs later, when the tree may look different. Folds outside a transaction take
 * another path: they gather in folds_ until SaveFolds.
 */
#include "library/store/tree_writes.h"

#include <utility>

namespace mp3skelno {

TTreeWrites::TTreeWrites(std::function<std::int64_t(const TTreeNode&)> file_key,
                         std::function<void()> finish)
    : file_key_(std::move(file_key)), finish_(std::move(finish)) {}

void TTreeWrites::Attach(TStoreWriter* writer) {
    writer_ = writer;
    if (writer_ == nullptr) {
        node_writes_.clear();
        folds_.clear();
    }
}

TTreeWrites::TTransaction::TTransaction(TTreeWrites& writes) : writes_(writes) {
    if (writes_.writer_ == nullptr) {
        return;
    }
    // Begin is posted before writing_ is set, so no node write is gathered until the store's Begin
    // stands ahead of it in the queue.
    writes_.Post([](TCollectionStore& store) { store.Begin(); });
    writes_.writing_ = true;
    open_ = true;
}

TTreeWrites::TTransaction::~TTransaction() {
    if (!open_) {
        return;
    }
    writes_.writing_ = false;
    writes_.node_writes_.clear();
    if (writes_.writer_ != nullptr) {
        // Goes straight to the writer, since there is no job left to send node writes ahead of:
        // they were just dropped.
        writes_.writer_->Post([](TCollectionStore& store) { store.Rollback(); });
    }
}

void TTreeWrites::TTransaction::Commit() {
    if (!open_) {
        return;
    }
    open_ = false;
    writes_.writing_ = false;
    // Post sends the node writes still gathered first, so they fall inside the transaction being
    // committed.
    writes_.Post([](TCollectionStore& store) { store.Commit(); });
}

void TTreeWrites::Post(TStoreWriter::Job job) {
    if (writer_ == nullptr) {
        return;
    }
    PostNodeWrites();
    writer_->Post(std::move(job));
}

bool TTreeWrites::SaveFolds() {
    if (folds_.empty() || writer_ == nullptr) {
        return false;
    }
    TTransaction transaction(*this);
    // The exchange leaves folds_ empty for the next call. A node shut and opened again has two
    // entries; they run in order, so the last one stands.
    Post([folds = std::exchange(folds_, {})](TCollectionStore& store) {
        for (const auto& [id, expanded] : folds) {
            store.SetNodeExpanded(id, expanded);  // a node gone since: nothing to change
        }
    });
    transaction.Commit();
    return true;
}

TTreeWrites::TNodeWrite TTreeWrites::RemovalOf(TNodeId id) {
    TNodeWrite write{TNodeWrite::Kind::kRemove, {}};
    write.Row.Id = id;
    return write;
}

// Queues the node ahead of its children. file_key_ is asked here rather than in the job, so it
// runs on the thread that changes the tree; a node without a track gets -1.
void TTreeWrites::PutSubtree(const TTreeNode& node) {
    node_writes_.push_back(
        {TNodeWrite::Kind::kPut, TTreeRows::RowOf(node, node.Track() ? file_key_(node) : -1)});
    for (const auto& child : node.Children()) {
        PutSubtree(*child);
    }
}

// Works from the leaves up, so a node's row goes only after the rows below it.
void TTreeWrites::RemoveSubtree(const TTreeNode& node) {
    for (const auto& child : node.Children()) {
        RemoveSubtree(*child);
    }
    node_writes_.push_back(RemovalOf(node.Id()));
}

void TTreeWrites::BeginAppend(const TTreeNode& parent, int first, int last) {
    append_parent_ = &parent;
    append_first_ = first;
    append_last_ = last;
}

void TTreeWrites::EndAppend() {
    if (!writing_) {
        return;
    }
    const auto& children = append_parent_->Children();
    // The new nodes are read now because BeginAppend comes before they are in place. Both bounds
    // count: rows 2 to 4 put three subtrees.
    for (int row = append_first_; row <= append_last_; ++row) {
        PutSubtree(*children[static_cast<std::size_t>(row)]);
    }
}

void TTreeWrites::BeginRemove(const TTreeNode& parent, int first, int last) {
    if (!writing_) {
        return;
    }
    // Done at the announcement, while the nodes can still be read for their ids.
    for (int row = first; row <= last; ++row) {
        RemoveSubtree(*parent.Children()[static_cast<std::size_t>(row)]);
    }
}

void TTreeWrites::BeginMove(const TTreeNode& from, int row, const TTreeNode& to, int to_row) {
    // The id is kept now because the node has another one by EndMove.
    move_old_id_ = from.Children()[static_cast<std::size_t>(row)]->Id();
    move_to_ = &to;
    move_to_row_ = to_row;
}

void TTreeWrites::EndMove() {
    if (!writing_) {
        return;
    }
    // A moved node takes a new id at the end of its new parent.
    node_writes_.push_back(RemovalOf(move_old_id_));
    PutSubtree(*move_to_->Children()[static_cast<std::size_t>(move_to_row_)]);
}

void TTreeWrites::TextChanged(const TTreeNode& node) {
    if (writing_) {
        // The -1 is no real file key: a text write uses only the row's Id and Text.
        node_writes_.push_back({TNodeWrite::Kind::kText, TTreeRows::RowOf(node, -1)});
    } else if (!changing_ && writer_ != nullptr) {
        // An in-place rename by the user: written at once, in a transaction of its own.
        {
            TTransaction transaction(*this);
            node_writes_.push_back({TNodeWrite::Kind::kText, TTreeRows::RowOf(node, -1)});
            transaction.Commit();
        }
        finish_();
    }
}

void TTreeWrites::ExpandedChanged(const TTreeNode& node) {
    if (writing_) {
        node_writes_.push_back({TNodeWrite::Kind::kExpanded, TTreeRows::RowOf(node, -1)});
    } else if (!changing_ && writer_ != nullptr) {
        folds_.emplace_back(node.Id(), node.Expanded());
    }
}

// Hands everything gathered to the writer as one job. It calls the writer itself, as Post would
// come back here, and relies on Post having checked that writer_ is not null.
void TTreeWrites::PostNodeWrites() {
    if (node_writes_.empty()) {
        return;
    }
    writer_->Post([writes = std::exchange(node_writes_, {})](TCollectionStore& store) {
        for (const TNodeWrite& write : writes) {
            switch (write.What) {
                case TNodeWrite::Kind::kPut:
                    store.PutNode(write.Row);
                    break;
                case TNodeWrite::Kind::kRemove:
                    store.RemoveNode(write.Row.Id);
                    break;
                case TNodeWrite::Kind::kText:
                    store.SetNodeText(write.Row.Id, write.Row.Text);
                    break;
                case TNodeWrite::Kind::kExpanded:
                    store.SetNodeExpanded(write.Row.Id, write.Row.Expanded);
                    break;
            }
        }
    });
}

}  // namespace mp3skelno
