#include "library/model/folder_branch.h"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "library/model/collection_tree.h"
#include "library/model/pending_children.h"
#include "metadata/file_path.h"

namespace mp3skelno {

void TFolderBranch::Swap(TFolderBranch& other) {
    std::swap(root_, other.root_);
    std::swap(roots_, other.roots_);
    std::swap(nodes_, other.nodes_);
}

// What one pass of a fill adds to the folder branch, gathered as the tree gathers a group root's:
// a folder new in this pass takes its children straight away (it arrives with them), an
// existing node's new children are announced as one range at its end.
class TFolderBranch::Appends {
  public:
    // `root` is the branch's root: the tree's own, or a new one about to be hung.
    Appends(TFolderBranch& branch, TTreeNode& root, bool root_is_new)
        : branch_(branch), root_(root) {
        if (root_is_new) {
            fresh_.emplace(&root);
        }
    }

    void Place(const TTrackEntry& track) {
        auto node = TCollectionTree::MakeTrack(track);
        node->in_folders_ = true;
        Add(FolderFor(track.Folder()), std::move(node));
    }

    // Hangs what was gathered under the existing nodes and indexes the new folders.
    void Apply() {
        for (auto& [parent, children] : existing_.Parents()) {
            branch_.tree_.AppendRange(*parent, children);
        }
        existing_ = {};
        for (const auto& [path, node] : made_) {
            branch_.nodes_.emplace(path, node);
        }
        made_.clear();
    }

  private:
    // The node of `folder`, made (with the nodes of the folders between it and its added
    // folder) when missing. The recursion is as deep as the path has folders: a few thousand
    // at most, as a path holds at most PATH_MAX bytes.
    TTreeNode& FolderFor(std::string_view folder) {
        if (const auto it = branch_.nodes_.find(folder); it != branch_.nodes_.end()) {
            return *it->second;
        }
        if (const auto it = made_.find(folder); it != made_.end()) {
            return *it->second;
        }
        const std::string_view root = branch_.OutermostRoot(folder);
        TTreeNode* parent = &root_;
        std::string_view text = folder;
        if (!root.empty() && root != folder) {
            const std::size_t slash = folder.rfind('/');
            // Below the root "/", the first folder's parent is "/" itself.
            const std::string_view above = folder.substr(0, std::max(slash, root.size()));
            parent = &FolderFor(above);
            text = folder.substr(slash + 1);
        }
        auto node = TCollectionTree::MakeNode(std::string(text));
        node->in_folders_ = true;
        TTreeNode& made = *node;
        made_.emplace(std::string(folder), &made);
        Add(*parent, std::move(node));
        return made;
    }

    void Add(TTreeNode& parent, std::unique_ptr<TTreeNode> child) {
        if (!child->track_) {
            fresh_.emplace(child.get());
        }
        if (fresh_.contains(&parent)) {
            TCollectionTree::AppendChild(parent, std::move(child));
            return;
        }
        existing_.Add(parent, std::move(child));
    }

    TFolderBranch& branch_;
    TTreeNode& root_;
    std::unordered_set<const TTreeNode*> fresh_;  // folder nodes not yet in the tree
    TPendingChildren existing_;
    std::unordered_map<std::string, TTreeNode*, PathHash, std::equal_to<>> made_;
};

std::unique_ptr<TTreeNode> TFolderBranch::Build(const TTreeNode& albums) {
    auto branch = TCollectionTree::MakeNode(kRootText);
    branch->in_folders_ = true;
    // Every file has one node in the album branch; ids keep the order in which they were hung.
    std::vector<const TTreeNode*> tracks;
    auto gather = [&](auto& self, const TTreeNode& node) -> void {
        for (const auto& child : node.Children()) {
            if (child->track_) {
                tracks.push_back(child.get());
            } else {
                self(self, *child);  // an album's discs
            }
        }
    };
    gather(gather, albums);
    std::sort(tracks.begin(), tracks.end(),
              [](const TTreeNode* a, const TTreeNode* b) { return a->id_ < b->id_; });
    nodes_.clear();
    Appends folders(*this, *branch, true);
    for (const TTreeNode* track : tracks) {
        folders.Place(track->track_);
    }
    folders.Apply();
    return branch;
}

std::string_view TFolderBranch::OutermostRoot(std::string_view folder) const {
    const std::ptrdiff_t r = RootHolding(roots_, folder, TWhichRoot::kOutermost);
    return r < 0 ? std::string_view() : roots_[static_cast<std::size_t>(r)].Path;
}

bool TFolderBranch::PlacedByRoots() const {
    // A first-level node is an added folder, or a folder below none that holds only files.
    for (const auto& node : root_->Children()) {
        const std::string_view root = OutermostRoot(node->Text());
        if (root.empty() ? std::any_of(node->Children().begin(), node->Children().end(),
                                       [](const auto& child) { return !child->track_; })
                         : root != node->Text()) {
            return false;
        }
    }
    return true;
}

void TFolderBranch::SetRoots(std::vector<std::string> roots) {
    roots_.clear();
    for (std::string& root : roots) {
        roots_.push_back({std::move(root)});
    }
    if (root_ != nullptr && !PlacedByRoots()) {
        Regroup();
    }
}

void TFolderBranch::Regroup() {
    std::vector<TTrackEntry> tracks;
    auto gather = [&](auto& self, const TTreeNode& node) -> void {
        for (const auto& child : node.Children()) {
            if (child->track_) {
                tracks.push_back(child->track_);
            } else {
                self(self, *child);
            }
        }
    };
    gather(gather, *root_);
    Empty();
    nodes_.clear();
    Appends folders(*this, *root_, false);
    for (const TTrackEntry& track : tracks) {
        folders.Place(track);
    }
    folders.Apply();
}

void TFolderBranch::Empty() {
    std::vector<int> rows(root_->Children().size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        rows[i] = static_cast<int>(i);
    }
    if (!rows.empty()) {
        tree_.RemoveRows(*root_, std::move(rows));  // one range: the first-level folders, whole
    }
}

// True when nothing in `folder` stays: then nothing was removed below it, for its parent to
// remove it whole (one announcement instead of one per folder inside). Otherwise the tracks that
// went and the folders left empty are removed here.
bool TFolderBranch::Prune(TTreeNode& folder,
                          const std::function<bool(std::string_view path)>& gone) {
    std::vector<int> rows;
    bool nothing_stays = true;
    std::string path;
    for (const auto& child : folder.Children()) {
        const bool goes = child->track_ ? gone(child->track_.WritePath(path)) : Prune(*child, gone);
        if (goes) {
            rows.push_back(child->row_);
        } else {
            nothing_stays = false;
        }
    }
    if (nothing_stays) {
        return true;
    }
    if (!rows.empty()) {
        tree_.RemoveRows(folder, std::move(rows));
    }
    return false;
}

void TFolderBranch::RebuildIndex() {
    nodes_.clear();
    if (root_ == nullptr) {
        return;
    }
    auto index = [&](auto& self, TTreeNode& node, const std::string& path) -> void {
        nodes_.emplace(path, &node);
        for (const auto& child : node.Children()) {
            if (!child->track_) {
                std::string below = path;
                if (!below.ends_with('/')) {
                    below += '/';
                }
                self(self, *child, below.append(child->Text()));
            }
        }
    };
    for (const auto& node : root_->Children()) {
        index(index, *node, std::string(node->Text()));
    }
}

void TFolderBranch::Attach(TTreeNode& root) {
    root_ = &root;
}

void TFolderBranch::Adopt(TTreeNode* root) {
    root_ = root;
    RebuildIndex();
    if (root_ != nullptr && !PlacedByRoots()) {
        Regroup();
    }
}

void TFolderBranch::Detach() {
    root_ = nullptr;
    nodes_.clear();
}

void TFolderBranch::Fill(const std::vector<TTrackEntry>& tracks) {
    if (root_ == nullptr) {
        return;
    }
    Appends folders(*this, *root_, false);
    for (const TTrackEntry& track : tracks) {
        folders.Place(track);
    }
    folders.Apply();
}

void TFolderBranch::RemoveTracks(const std::function<bool(std::string_view path)>& gone) {
    if (root_ != nullptr && Prune(*root_, gone)) {
        Empty();  // every track went: the branch's root stays
    }
    RebuildIndex();
}

}  // namespace mp3skelno
