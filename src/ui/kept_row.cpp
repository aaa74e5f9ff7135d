#include "ui/kept_row.h"

#include <QAbstractItemView>

#include "library/model/collection_tree.h"
#include "ui/collection_tree_model.h"
#include "ui/proxy_chain.h"

namespace mp3skelno {
namespace {

const TTreeNode* FirstTrackBelow(const TTreeNode& node) {
    if (node.Track() != nullptr) {
        return &node;
    }
    for (const auto& child : node.Children()) {
        if (const TTreeNode* track = FirstTrackBelow(*child)) {
            return track;
        }
    }
    return nullptr;
}

int BranchOf(const TTreeNode& node) {
    const TTreeNode* at = &node;
    while (at->Parent() != nullptr && at->Parent()->Parent() != nullptr) {
        at = at->Parent();
    }
    return at->Parent() == nullptr ? -1 : at->Row();
}

// 0 for a root, 1 for the groups that hang from it, and so on.
int DepthOf(const TTreeNode& node) {
    int depth = -1;
    for (const TTreeNode* at = &node; at->Parent() != nullptr; at = at->Parent()) {
        ++depth;
    }
    return depth;
}

}  // namespace

TKeptRow::TKeptRow(QAbstractItemView& view, const TCollectionTree& tree)
    : view_(&view), tree_(tree), chosen_(BelowProxies(*view.model(), view.currentIndex())) {
    model_ = qobject_cast<const TCollectionTreeModel*>(chosen_.model());
    if (model_ == nullptr || !chosen_.isValid()) {
        return;
    }
    const TTreeNode& node = model_->NodeAt(chosen_);
    branch_ = BranchOf(node);
    depth_ = DepthOf(node);
    is_track_ = node.Track() != nullptr;
    if (const TTreeNode* track = FirstTrackBelow(node)) {
        track_file_ = track->Track()->Path();
    }
}

void TKeptRow::Restore() {
    if (view_ == nullptr || model_ == nullptr || branch_ < 0) {
        return;
    }
    QModelIndex place = chosen_;
    if (!place.isValid() && !track_file_.empty()) {
        // A walk over the tree, once, after the user applied a change.
        for (const TTreeNode* track : tree_.TrackNodesOf(track_file_)) {
            if (BranchOf(*track) != branch_) {
                continue;
            }
            // A track made anew is itself; a group, the track's group as deep as the chosen
            // one stood (the album, not a disc of it), or its nearest when the tree grew
            // shallower there.
            const TTreeNode* at = track;
            if (!is_track_) {
                at = track->Parent();
                for (int depth = DepthOf(*at); depth > depth_; --depth) {
                    at = at->Parent();
                }
            }
            place = model_->IndexOf(*at);
            break;
        }
    }
    const QModelIndex shown = ThroughProxies(*view_->model(), place);
    if (!shown.isValid()) {
        return;
    }
    if (shown != view_->currentIndex()) {
        view_->setCurrentIndex(shown);
    }
    view_->scrollTo(shown);
}

}  // namespace mp3skelno
