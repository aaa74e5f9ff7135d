#include "library/model/collection_tree.h"

#include <algorithm>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "library/model/album_identity.h"
#include "library/model/group_nodes.h"
#include "library/model/pending_children.h"

namespace mp3skelno {

namespace {

// The four fixed nodes of the main window's tree, as the user sees them. The two unknown nodes
// are spelled differently on purpose: that is how the program has always shown them.
constexpr const char* kAlbumsText = "Альбомы";
constexpr const char* kUnknownAlbumText = "Неивестные";
constexpr const char* kPerformersText = "Испольнители и группы";
constexpr const char* kUnknownPerformerText = "Неисвестные";

}  // namespace

TTreeNode& TCollectionTree::AppendChild(TTreeNode& parent, std::unique_ptr<TTreeNode> child) {
    child->parent_ = &parent;
    auto& children = parent.Kids();
    child->row_ = static_cast<int>(children.size());
    children.push_back(std::move(child));
    return *children.back();
}

std::unique_ptr<TTreeNode> TCollectionTree::MakeNode(std::string text) {
    auto node = std::make_unique<TTreeNode>();
    node->text_ = std::make_unique<std::string>(std::move(text));
    return node;
}

std::unique_ptr<TTreeNode> TCollectionTree::MakeTrack(const TTrackEntry& track) {
    auto node = std::make_unique<TTreeNode>();
    node->track_ = track;
    return node;
}

void TCollectionTree::NewIds(TTreeNode& node) {
    node.id_ = next_id_++;
    for (const auto& child : node.Children()) {
        NewIds(*child);
    }
}

TCollectionTree::TCollectionTree(TGrouping grouping) : grouping_(grouping) {
    Clear();
}

TCollectionTree::~TCollectionTree() = default;

void TCollectionTree::Swap(TCollectionTree& other) {
    std::swap(grouping_, other.grouping_);
    std::swap(top_, other.top_);
    std::swap(albums_, other.albums_);
    std::swap(unknown_album_, other.unknown_album_);
    std::swap(performers_, other.performers_);
    std::swap(unknown_performer_, other.unknown_performer_);
    folders_.Swap(other.folders_);
    std::swap(album_index_, other.album_index_);
    std::swap(performer_index_, other.performer_index_);
    std::swap(album_keys_, other.album_keys_);
    std::swap(album_base_, other.album_base_);
    std::swap(text_albums_, other.text_albums_);
    std::swap(performer_albums_, other.performer_albums_);
    std::swap(next_id_, other.next_id_);
}
void TCollectionTree::AddObserver(TTreeObserver* observer) {
    observers_.push_back(observer);
}

void TCollectionTree::RemoveObserver(TTreeObserver* observer) {
    std::erase(observers_, observer);
}

TTreeNode& TCollectionTree::Mutable(const TTreeNode& node) {
    if (&node == top_.get()) {
        return *top_;
    }
    // Every node but the top is owned by its parent, which the tree holds as mutable.
    return *node.parent_->Children()[static_cast<std::size_t>(node.row_)];
}

TTreeNode& TCollectionTree::RootOf(const TTreeNode& track) {
    const TTreeNode* node = &track;
    while (node->parent_ != top_.get()) {
        node = node->parent_;
    }
    return Mutable(*node);
}

void TCollectionTree::AppendRange(TTreeNode& parent,
                                  std::vector<std::unique_ptr<TTreeNode>>& nodes) {
    if (nodes.empty()) {
        return;
    }
    const int first = static_cast<int>(parent.Children().size());
    const int last = first + static_cast<int>(nodes.size()) - 1;
    // Exact on a first fill (no slack per group), geometric after, so that many small fills
    // into one large group stay linear.
    auto& children = parent.Kids();
    if (children.capacity() < children.size() + nodes.size()) {
        children.reserve(std::max(children.size() + nodes.size(), children.capacity() * 2));
    }
    Tell([&](TTreeObserver& o) { o.BeginAppend(parent, first, last); });
    for (auto& node : nodes) {
        NewIds(AppendChild(parent, std::move(node)));
    }
    nodes.clear();
    Tell([](TTreeObserver& o) { o.EndAppend(); });
}

// What one pass of a fill adds under one root, gathered before anything is hung in the tree so
// that the observers hear of each parent's new children as one contiguous range.
class TCollectionTree::BranchAppends {
  public:
    BranchAppends(TTreeNode& root, TTreeNode& unknown) : root_(root), unknown_(unknown) {}

    // Places a track node under the group for `key`: the fixed unknown node for an empty key,
    // else the first existing child of the root with that text, else a group new in this fill,
    // which shows `name`.
    template <typename FindExisting>
    void Place(const std::string& key, std::string_view name, std::unique_ptr<TTreeNode> track,
               const FindExisting& find_existing) {
        if (key.empty()) {
            AddToExisting(unknown_, std::move(track));
            return;
        }
        if (TTreeNode* group = find_existing(key)) {
            AddToExisting(*group, std::move(track));
            return;
        }
        auto [it, inserted] = new_group_by_text_.emplace(key, nullptr);
        if (inserted) {
            new_groups_.push_back(MakeNode(std::string(name)));
            it->second = new_groups_.back().get();
        }
        AppendChild(*it->second, std::move(track));
    }

    // Hangs everything gathered, parent by parent, telling the observers of each range.
    template <typename OnNewGroup>
    void Apply(TCollectionTree& tree, OnNewGroup on_new_group) {
        auto& existing = existing_.Parents();
        std::sort(existing.begin(), existing.end(),
                  [](const auto& a, const auto& b) { return a.first->row_ < b.first->row_; });
        for (auto& [group, tracks] : existing) {
            tree.AppendRange(*group, tracks);
        }
        const std::size_t first = root_.Children().size();
        tree.AppendRange(root_, new_groups_);
        for (std::size_t i = first; i < root_.Children().size(); ++i) {
            on_new_group(*root_.Children()[i]);
        }
    }

  private:
    void AddToExisting(TTreeNode& group, std::unique_ptr<TTreeNode> track) {
        existing_.Add(group, std::move(track));
    }

    TTreeNode& root_;
    TTreeNode& unknown_;
    TPendingChildren existing_;
    std::vector<std::unique_ptr<TTreeNode>> new_groups_;
    std::unordered_map<std::string, TTreeNode*> new_group_by_text_;
};

void TCollectionTree::FillFromRecords(std::vector<std::unique_ptr<TTrackRecord>> records) {
    std::vector<TTrackEntry> tracks;
    tracks.reserve(records.size());
    TFolderTable folders;  // the files of a folder share it; the folders outlive the table
    for (auto& record : records) {
        if (record) {
            tracks.emplace_back(*record, &folders);
            record.reset();  // what the tree keeps is in the entry: the record can go now
        }
    }
    FillFromTracks(tracks);
}

void TCollectionTree::FillFromTracks(const std::vector<TTrackEntry>& tracks) {
    FillGroups(tracks);
    folders_.Fill(tracks);
}

void TCollectionTree::FillGroups(const std::vector<TTrackEntry>& tracks) {
    // Performers first, then albums; the two track nodes of a file share one entry.
    if (PerformerAlbums()) {
        FillPerformerAlbums(tracks);
    } else {
        FillFlat(*performers_, *unknown_performer_, *performer_index_, TGroupBranch::kPerformers,
                 tracks);
    }
    if (AlbumsByIdentity()) {
        FillAlbumsByIdentity(tracks);
    } else {
        FillFlat(*albums_, *unknown_album_, *album_index_, TGroupBranch::kAlbums, tracks);
    }
}

void TCollectionTree::FillFlat(TTreeNode& root, TTreeNode& unknown, GroupIndex& index,
                               TGroupBranch branch, const std::vector<TTrackEntry>& tracks) {
    BranchAppends appends(root, unknown);
    for (const TTrackEntry& track : tracks) {
        appends.Place(std::string(grouping_.KeyOf(branch, track)), grouping_.NameOf(branch, track),
                      MakeTrack(track),
                      [&index](const std::string& key) { return index.Find(key); });
    }
    appends.Apply(*this, [&index](TTreeNode& group) { index.Appended(group); });
}

const TTreeNode* TCollectionTree::AlbumTrackOf(std::string_view path) const {
    const TTreeNode* found = nullptr;
    ForEachFolderTrack(*albums_, [&](const TTreeNode& track) {
        if (found == nullptr && track.track_.HasPath(path)) {
            found = &track;
        }
    });
    return found;
}

std::vector<const TTreeNode*> TCollectionTree::TrackNodesOf(std::string_view path) const {
    std::vector<const TTreeNode*> found;
    std::vector<const TTreeNode*> pending{top_.get()};
    while (!pending.empty()) {
        const TTreeNode* node = pending.back();
        pending.pop_back();
        if (node->Track() != nullptr) {
            if (node->Track()->HasPath(path)) {
                found.push_back(node);
            }
            continue;
        }
        for (const std::unique_ptr<TTreeNode>& child : node->Children()) {
            pending.push_back(child.get());
        }
    }
    return found;
}

void TCollectionTree::SetShowsFolders(bool shows) {
    if (shows == ShowsFolders()) {
        return;
    }
    const int row = static_cast<int>(top_->Children().size());
    if (shows) {
        std::unique_ptr<TTreeNode> branch = folders_.Build(*albums_);
        Tell([&](TTreeObserver& o) { o.BeginAppend(*top_, row, row); });
        TTreeNode& root = AppendChild(*top_, std::move(branch));
        NewIds(root);
        folders_.Attach(root);
        Tell([](TTreeObserver& o) { o.EndAppend(); });
        return;
    }
    Tell([&](TTreeObserver& o) { o.BeginRemove(*top_, row - 1, row - 1); });
    top_->Kids().pop_back();
    folders_.Detach();
    Tell([](TTreeObserver& o) { o.EndRemove(); });
}

bool TCollectionTree::RenameNode(const TTreeNode& target, std::string text) {
    TTreeNode& node = Mutable(target);
    if (node.in_folders_) {
        return false;
    }
    const bool blank = std::all_of(text.begin(), text.end(),
                                   [](char c) { return static_cast<unsigned char>(c) <= ' '; });
    if (blank && !node.track_) {
        return false;  // a group without a name would be an empty row that holds tracks
    }
    std::string old_text(node.Text());
    // A track renamed to nothing shows its title again: an empty row could not be found again.
    if (node.track_ && (blank || text == node.track_.Title())) {
        node.text_.reset();
    } else if (node.text_) {
        *node.text_ = std::move(text);
    } else {
        node.text_ = std::make_unique<std::string>(std::move(text));
    }
    if (node.parent_ == albums_) {
        album_index_->Renamed(node, old_text);
    } else if (node.parent_ == performers_) {
        performer_index_->Renamed(node, old_text);
    }
    Tell([&](TTreeObserver& o) { o.TextChanged(node); });
    return true;
}

void TCollectionTree::SetExpanded(const TTreeNode& target, bool expanded) {
    TTreeNode& node = Mutable(target);
    if (node.Expanded() == expanded) {
        return;
    }
    node.expanded_ = expanded ? 1 : 0;
    Tell([&](TTreeObserver& o) { o.ExpandedChanged(node); });
}

void TCollectionTree::RemoveRows(TTreeNode& parent, std::vector<int> rows) {
    // From the last range to the first, so that each announced range is still where it was.
    // FIXME: each range moves the siblings behind it; thousands of scattered removals in one
    // group of a hundred thousand tracks cost seconds. A view needs a consistent tree after
    // every range, so a single compaction would need one removal announced per kept run.
    std::sort(rows.begin(), rows.end());
    auto& children = parent.Kids();
    std::size_t end = rows.size();
    while (end > 0) {
        std::size_t begin = end - 1;
        while (begin > 0 && rows[begin - 1] + 1 == rows[begin]) {
            --begin;
        }
        const int first = rows[begin];
        const int last = rows[end - 1];
        Tell([&](TTreeObserver& o) { o.BeginRemove(parent, first, last); });
        children.erase(children.begin() + first, children.begin() + last + 1);
        for (std::size_t i = static_cast<std::size_t>(first); i < children.size(); ++i) {
            children[i]->row_ = static_cast<int>(i);
        }
        Tell([](TTreeObserver& o) { o.EndRemove(); });
        end = begin;
    }
}

void TCollectionTree::RemoveEmptyGroups(TTreeNode& root) {
    std::vector<int> rows;
    for (const auto& group : root.Children()) {
        if (group.get() != unknown_album_ && group.get() != unknown_performer_ &&
            group->Children().empty() && !group->track_) {
            rows.push_back(group->row_);
        }
    }
    if (!rows.empty()) {
        RemoveRows(root, std::move(rows));
    }
}

void TCollectionTree::RebuildIndexes() {
    album_index_->Rebuild();
    performer_index_->Rebuild();
    RebuildNestedIndexes();
}
void TCollectionTree::PruneGroups(TTreeNode& parent,
                                  const std::function<bool(std::string_view path)>& gone) {
    // Depth first, so that a group emptied below is seen empty here; an album keeps its disc
    // groups when one disc is left, as a view showing them does not jump.
    std::vector<int> rows;
    std::string path;
    for (const auto& child : parent.Children()) {
        if (child->track_) {
            if (gone(child->track_.WritePath(path))) {
                rows.push_back(child->row_);
            }
            continue;
        }
        PruneGroups(*child, gone);
        if (child->Children().empty() && child.get() != unknown_album_ &&
            child.get() != unknown_performer_) {
            rows.push_back(child->row_);
        }
    }
    if (!rows.empty()) {
        RemoveRows(parent, std::move(rows));
    }
}

void TCollectionTree::RemoveTracks(const std::function<bool(std::string_view path)>& gone) {
    for (TTreeNode* root : {performers_, albums_}) {
        PruneGroups(*root, gone);
    }
    RebuildIndexes();
    if (AlbumsByIdentity()) {
        NameSharedAlbums();
    }
    folders_.RemoveTracks(gone);
}

void TCollectionTree::AnnounceTrackStates(
    const std::function<bool(std::string_view path)>& changed) {
    std::string path;
    for (const TTreeNode* root : {albums_, performers_}) {
        ForEachFolderTrack(*root, [&](TTreeNode& track) {
            if (changed(track.track_.WritePath(path))) {
                Tell([&](TTreeObserver& o) { o.TrackStateChanged(track); });
            }
        });
    }
    if (ShowsFolders()) {
        ForEachFolderTrack(*FoldersNode(), [&](TTreeNode& track) {
            if (changed(track.track_.WritePath(path))) {
                Tell([&](TTreeObserver& o) { o.TrackStateChanged(track); });
            }
        });
    }
}

TTreeNode& TCollectionTree::GroupFor(TTreeNode& root, const TTrackEntry& track) {
    const bool performers = &root == performers_;
    const TGroupBranch branch = performers ? TGroupBranch::kPerformers : TGroupBranch::kAlbums;
    const std::string key(grouping_.KeyOf(branch, track));
    if (key.empty()) {
        return performers ? *unknown_performer_ : *unknown_album_;
    }
    GroupIndex& index = performers ? *performer_index_ : *album_index_;
    if (TTreeNode* group = index.Find(key)) {
        return *group;
    }
    const int row = static_cast<int>(root.Children().size());
    Tell([&](TTreeObserver& o) { o.BeginAppend(root, row, row); });
    TTreeNode& group = AppendChild(root, MakeNode(std::string(grouping_.NameOf(branch, track))));
    NewIds(group);
    Tell([](TTreeObserver& o) { o.EndAppend(); });
    index.Appended(group);
    return group;
}

void TCollectionTree::UpdateTracks(const std::vector<TTrackEntry>& tracks) {
    std::vector<std::string> paths;
    paths.reserve(tracks.size());
    std::unordered_map<std::string_view, std::size_t> by_path;
    for (std::size_t i = 0; i < tracks.size(); ++i) {
        by_path.emplace(paths.emplace_back(tracks[i].Path()), i);
    }
    std::string path;
    for (TTreeNode* root : {performers_, albums_}) {
        const TGroupBranch branch =
            root == performers_ ? TGroupBranch::kPerformers : TGroupBranch::kAlbums;
        if (root == performers_ ? PerformerAlbums() : AlbumsByIdentity()) {
            UpdateNested(*root, branch, by_path, tracks);
            continue;
        }
        std::vector<std::pair<TTreeNode*, const TTrackEntry*>> moves;
        for (const auto& group : root->Children()) {
            for (const auto& track : group->Children()) {
                if (!track->track_) {
                    continue;
                }
                const auto it = by_path.find(track->track_.WritePath(path));
                if (it == by_path.end()) {
                    continue;
                }
                const TTrackEntry& entry = tracks[it->second];
                if (grouping_.KeyOf(branch, track->track_) != grouping_.KeyOf(branch, entry)) {
                    moves.emplace_back(track.get(), &entry);
                }
                // The node shows the new title, a rename of it included.
                const bool text_changed = track->Text() != entry.Title();
                track->track_ = entry;
                track->text_.reset();
                if (text_changed) {
                    Tell([&](TTreeObserver& o) { o.TextChanged(*track); });
                }
            }
        }
        for (const auto& [track, entry] : moves) {
            TTreeNode& to = GroupFor(*root, *entry);
            TTreeNode& from = *track->parent_;
            if (&to == &from) {
                continue;
            }
            MoveNode(*track, to);
        }
        RemoveEmptyGroups(*root);
    }
    RebuildIndexes();
    if (ShowsFolders()) {
        // A file stays where it lies: its node takes the new entry, its name is the same.
        ForEachFolderTrack(*FoldersNode(), [&](TTreeNode& track) {
            if (const auto it = by_path.find(track.track_.WritePath(path)); it != by_path.end()) {
                track.track_ = tracks[it->second];
            }
        });
    }
}
void TCollectionTree::Clear() {
    if (top_) {
        RemoveTracks([](std::string_view) { return true; });
        const std::pair<TTreeNode*, const char*> fixed[] = {
            {albums_, kAlbumsText},
            {unknown_album_, kUnknownAlbumText},
            {performers_, kPerformersText},
            {unknown_performer_, kUnknownPerformerText}};
        for (const auto& [node, text] : fixed) {
            if (node->Text() != text) {
                RenameNode(*node, text);
            }
            SetExpanded(*node, false);
        }
        if (ShowsFolders()) {
            SetExpanded(*FoldersNode(), false);
        }
        // Only the fixed nodes are left: their ids start again, as in a new tree.
        next_id_ = 1;
        for (const auto& root : top_->Children()) {
            NewIds(*root);
        }
        return;
    }
    top_ = std::make_unique<TTreeNode>();
    albums_ = &AppendChild(*top_, MakeNode(kAlbumsText));
    unknown_album_ = &AppendChild(*albums_, MakeNode(kUnknownAlbumText));
    performers_ = &AppendChild(*top_, MakeNode(kPerformersText));
    unknown_performer_ = &AppendChild(*performers_, MakeNode(kUnknownPerformerText));
    for (TTreeNode* root : {albums_, performers_}) {
        NewIds(*root);
    }
    album_index_ = std::make_unique<GroupIndex>(*albums_);
    performer_index_ = std::make_unique<GroupIndex>(*performers_);
}
std::string_view TCollectionTree::FixedText(const TTreeNode& node) const {
    const std::pair<const TTreeNode*, const char*> fixed[] = {
        {albums_, kAlbumsText},
        {unknown_album_, kUnknownAlbumText},
        {performers_, kPerformersText},
        {unknown_performer_, kUnknownPerformerText},
        {FoldersNode(), TFolderBranch::kRootText}};
    for (const auto& [fixed_node, text] : fixed) {
        if (&node == fixed_node) {
            return text;
        }
    }
    return {};
}

void TCollectionTree::Adopt(std::unique_ptr<TTreeNode> top, TNodeId next_id) {
    const bool shows_folders = ShowsFolders();
    if (top->Children().size() == 3 && !shows_folders) {
        top->Kids().pop_back();
    }
    top_ = std::move(top);
    albums_ = top_->Children()[0].get();
    unknown_album_ = albums_->Children()[0].get();
    performers_ = top_->Children()[1].get();
    unknown_performer_ = performers_->Children()[0].get();
    album_index_ = std::make_unique<GroupIndex>(*albums_);
    performer_index_ = std::make_unique<GroupIndex>(*performers_);
    album_base_.clear();
    RebuildNestedIndexes();
    next_id_ = next_id;
    folders_.Adopt(top_->Children().size() == 3 ? top_->Children()[2].get() : nullptr);
    if (shows_folders && !ShowsFolders()) {
        // Stored while the branch was off: made afresh, its folders all shut.
        TTreeNode& root = AppendChild(*top_, folders_.Build(*albums_));
        NewIds(root);
        folders_.Attach(root);
    }
}

}  // namespace mp3skelno
