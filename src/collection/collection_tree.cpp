#include "collection/collection_tree.h"

#include <algorithm>
#include <unordered_map>
#include <utility>

namespace mp3skelno {

namespace {

// The four fixed nodes of the main window's tree, as the user sees them. The two unknown nodes
// are spelled differently on purpose: that is how the program has always shown them.
constexpr const char* kAlbumsText = "Альбомы";
constexpr const char* kUnknownAlbumText = "Неивестные";
constexpr const char* kPerformersText = "Испольнители и группы";
constexpr const char* kUnknownPerformerText = "Неисвестные";

TTreeNode& AppendChild(TTreeNode& parent, std::unique_ptr<TTreeNode> child) {
    child->Parent = &parent;
    child->Row = static_cast<int>(parent.Children.size());
    parent.Children.push_back(std::move(child));
    return *parent.Children.back();
}

std::unique_ptr<TTreeNode> MakeNode(std::string text) {
    auto node = std::make_unique<TTreeNode>();
    node->Text = std::move(text);
    return node;
}

}  // namespace

// The children of one root by text: for each text, the first child in order that carries it.
// Kept exact when a child is appended or renamed, so that a fill finds a file's group in
// constant time and still picks the same node a scan from the first child would.
class TCollectionTree::GroupIndex {
  public:
    explicit GroupIndex(TTreeNode& root) : root_(root) {}

    TTreeNode* Find(const std::string& text) const {
        const auto it = first_.find(text);
        return it == first_.end() ? nullptr : it->second;
    }

    // `child` has just become the root's last child.
    void Appended(TTreeNode& child) { first_.emplace(child.Text, &child); }

    // `child` of the root has just had its text changed from `old_text`.
    void Renamed(TTreeNode& child, const std::string& old_text) {
        if (child.Text == old_text) {
            return;
        }
        const auto old_it = first_.find(old_text);
        if (old_it != first_.end() && old_it->second == &child) {
            // A later sibling with the old text, if any, is now the first to carry it.
            const auto& siblings = root_.Children;
            const auto next = std::find_if(
                siblings.begin() + child.Row + 1, siblings.end(),
                [&old_text](const std::unique_ptr<TTreeNode>& n) { return n->Text == old_text; });
            if (next == siblings.end()) {
                first_.erase(old_it);
            } else {
                old_it->second = next->get();
            }
        }
        const auto [new_it, inserted] = first_.emplace(child.Text, &child);
        if (!inserted && new_it->second->Row > child.Row) {
            new_it->second = &child;
        }
    }

  private:
    TTreeNode& root_;
    std::unordered_map<std::string, TTreeNode*> first_;
};

TCollectionTree::TCollectionTree() : top_(std::make_unique<TTreeNode>()) {
    albums_ = &AppendChild(*top_, MakeNode(kAlbumsText));
    unknown_album_ = &AppendChild(*albums_, MakeNode(kUnknownAlbumText));
    performers_ = &AppendChild(*top_, MakeNode(kPerformersText));
    unknown_performer_ = &AppendChild(*performers_, MakeNode(kUnknownPerformerText));
    album_index_ = std::make_unique<GroupIndex>(*albums_);
    album_index_->Appended(*unknown_album_);
    performer_index_ = std::make_unique<GroupIndex>(*performers_);
    performer_index_->Appended(*unknown_performer_);
}

TCollectionTree::~TCollectionTree() = default;

namespace {

// What one pass of a fill adds under one root, gathered before anything is hung in the tree so
// that the observer hears of each parent's new children as one contiguous range.
class BranchAppends {
  public:
    BranchAppends(TTreeNode& root, TTreeNode& unknown) : root_(root), unknown_(unknown) {}

    // Places a track node under the group for `key`: the fixed unknown node for an empty key,
    // else the first existing child of the root with that text, else a group new in this fill.
    template <typename FindExisting>
    void Place(const std::string& key, std::unique_ptr<TTreeNode> track,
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
            new_groups_.push_back(MakeNode(key));
            it->second = new_groups_.back().get();
        }
        AppendChild(*it->second, std::move(track));
    }

    // Hangs everything gathered, parent by parent, telling `observer` of each range.
    template <typename OnNewGroup>
    void Apply(TTreeObserver* observer, OnNewGroup on_new_group) {
        std::sort(existing_.begin(), existing_.end(),
                  [](const auto& a, const auto& b) { return a.first->Row < b.first->Row; });
        for (auto& [group, tracks] : existing_) {
            AppendRange(*group, tracks, observer);
        }
        const std::size_t first = root_.Children.size();
        AppendRange(root_, new_groups_, observer);
        for (std::size_t i = first; i < root_.Children.size(); ++i) {
            on_new_group(*root_.Children[i]);
        }
    }

  private:
    void AddToExisting(TTreeNode& group, std::unique_ptr<TTreeNode> track) {
        auto [it, inserted] = existing_slot_.emplace(&group, existing_.size());
        if (inserted) {
            existing_.emplace_back(&group, std::vector<std::unique_ptr<TTreeNode>>());
        }
        existing_[it->second].second.push_back(std::move(track));
    }

    static void AppendRange(TTreeNode& parent, std::vector<std::unique_ptr<TTreeNode>>& nodes,
                            TTreeObserver* observer) {
        if (nodes.empty()) {
            return;
        }
        const int first = static_cast<int>(parent.Children.size());
        const int last = first + static_cast<int>(nodes.size()) - 1;
        // Exact on a first fill (no slack per group), geometric after, so that many small fills
        // into one large group stay linear.
        auto& children = parent.Children;
        if (children.capacity() < children.size() + nodes.size()) {
            children.reserve(std::max(children.size() + nodes.size(), children.capacity() * 2));
        }
        if (observer != nullptr) {
            observer->BeginAppend(parent, first, last);
        }
        for (auto& node : nodes) {
            AppendChild(parent, std::move(node));
        }
        nodes.clear();
        if (observer != nullptr) {
            observer->EndAppend();
        }
    }

    TTreeNode& root_;
    TTreeNode& unknown_;
    std::vector<std::pair<TTreeNode*, std::vector<std::unique_ptr<TTreeNode>>>> existing_;
    std::unordered_map<TTreeNode*, std::size_t> existing_slot_;
    std::vector<std::unique_ptr<TTreeNode>> new_groups_;
    std::unordered_map<std::string, TTreeNode*> new_group_by_text_;
};

}  // namespace

void TCollectionTree::FillCollectionTree(const TStringList& paths, const FillProgress& progress) {
    // Each file's tags are read once, into a record of its own: a file that is gone gets no
    // node, instead of inheriting the fields of the file read before it.
    std::vector<std::unique_ptr<TTrackRecord>> records;
    records.reserve(paths.size());
    for (std::size_t i = 0; i < paths.size(); ++i) {
        auto record = std::make_unique<TTrackRecord>();
        if (!paths[i].empty() && ReadTrackRecord(*record, paths[i])) {
            records.push_back(std::move(record));
        }
        if (progress) {
            progress(i + 1);
        }
    }

    // Performers first, then albums; each track node owns a copy of the record, the album
    // branch taking the one that was read.
    BranchAppends performers(*performers_, *unknown_performer_);
    for (const auto& record : records) {
        auto track = MakeNode(record->Title);
        track->Data = std::make_unique<TTrackRecord>(*record);
        performers.Place(record->Artist, std::move(track),
                         [this](const std::string& key) { return performer_index_->Find(key); });
    }
    BranchAppends albums(*albums_, *unknown_album_);
    for (auto& record : records) {
        auto track = MakeNode(record->Title);
        std::string key = record->Album;
        track->Data = std::move(record);
        albums.Place(key, std::move(track),
                     [this](const std::string& k) { return album_index_->Find(k); });
    }
    records.clear();

    performers.Apply(observer_, [this](TTreeNode& group) { performer_index_->Appended(group); });
    albums.Apply(observer_, [this](TTreeNode& group) { album_index_->Appended(group); });
}

void TCollectionTree::RenameNode(TTreeNode& node, std::string text) {
    std::string old_text = std::exchange(node.Text, std::move(text));
    if (node.Parent == albums_) {
        album_index_->Renamed(node, old_text);
    } else if (node.Parent == performers_) {
        performer_index_->Renamed(node, old_text);
    }
    if (observer_ != nullptr) {
        observer_->TextChanged(node);
    }
}

}  // namespace mp3skelno
