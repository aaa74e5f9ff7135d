#include "library/model/collection_tree.h"

#include <algorithm>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "library/model/album_identity.h"
#include "library/model/pending_children.h"

namespace mp3skelno {

namespace {

// The four fixed nodes of the main window's tree, as the user sees them. The two unknown nodes
// are spelled differently on purpose: that is how the program has always shown them.
constexpr const char* kAlbumsText = "Альбомы";
constexpr const char* kUnknownAlbumText = "Неивестные";
constexpr const char* kPerformersText = "Испольнители и группы";
constexpr const char* kUnknownPerformerText = "Неисвестные";

// The separator of an album's text and its performer when two albums share the text.
constexpr std::string_view kPerformerSeparator = " — ";

// Every track node below `node`, depth first: any branch, at any depth.
template <typename Visit>
void ForEachFolderTrack(const TTreeNode& node, const Visit& visit) {
    for (const auto& child : node.Children()) {
        if (child->Track() != nullptr) {
            visit(*child);
        } else {
            ForEachFolderTrack(*child, visit);
        }
    }
}

// The first track below a group, which speaks for the group's album, performer or disc.
const TTrackEntry* FirstTrackOf(const TTreeNode& node) {
    for (const TTreeNode* at = &node; !at->Children().empty(); at = at->Children()[0].get()) {
        if (const TTrackEntry* track = at->Children()[0]->Track()) {
            return track;
        }
    }
    return nullptr;
}

std::string DiscName(const TTrackEntry& track) {
    if (!track.DiscTitle().empty()) {
        return std::string(track.DiscTitle());
    }
    return "Диск " + std::to_string(DiscOf(track));
}

// Whether a track's place in a nested branch may have changed with its new tags.
bool PlaceChanged(const TTrackEntry& a, const TTrackEntry& b) {
    return a.Artist() != b.Artist() || a.Album() != b.Album() ||
           a.AlbumArtist() != b.AlbumArtist() || a.Compilation() != b.Compilation() ||
           a.Disc() != b.Disc() || a.DiscTitle() != b.DiscTitle();
}

// The group's text is one the grouping gives, not one the user typed.
bool NamedByGrouping(const TTreeNode& group) {
    const TTrackEntry* first = FirstTrackOf(group);
    if (first == nullptr) {
        return true;
    }
    const std::string_view text = group.Text();
    const std::string_view base = SplitDiscMark(first->Album()).Base;
    return text == first->Artist() || text == first->Album() || text == base ||
           text == DiscName(*first) ||
           (text.starts_with(base) && text.substr(base.size()).starts_with(kPerformerSeparator));
}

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

template <typename Call>
void TCollectionTree::Tell(const Call& call) {
    for (TTreeObserver* observer : observers_) {
        call(*observer);
    }
}

// The children of one root by text: for each text, the first child in order that carries it.
// Kept exact when a child is appended or renamed, and rebuilt after removals, so that a fill
// finds a file's group in constant time and still picks the same node a scan from the first
// child would.
class TCollectionTree::GroupIndex {
  public:
    explicit GroupIndex(TTreeNode& root) : root_(root) { Rebuild(); }

    TTreeNode* Find(const std::string& text) const {
        const auto it = first_.find(text);
        return it == first_.end() ? nullptr : it->second;
    }

    // `child` has just become the root's last child.
    void Appended(TTreeNode& child) { first_.emplace(child.Text(), &child); }

    void Rebuild() {
        first_.clear();
        for (const auto& child : root_.Children()) {
            first_.emplace(child->Text(), child.get());
        }
    }

    // `child` of the root has just had its text changed from `old_text`.
    void Renamed(TTreeNode& child, const std::string& old_text) {
        if (child.Text() == old_text) {
            return;
        }
        const auto old_it = first_.find(old_text);
        if (old_it != first_.end() && old_it->second == &child) {
            // A later sibling with the old text, if any, is now the first to carry it.
            const auto& siblings = root_.Children();
            const auto next = std::find_if(
                siblings.begin() + child.row_ + 1, siblings.end(),
                [&old_text](const std::unique_ptr<TTreeNode>& n) { return n->Text() == old_text; });
            if (next == siblings.end()) {
                first_.erase(old_it);
            } else {
                old_it->second = next->get();
            }
        }
        const auto [new_it, inserted] = first_.emplace(child.Text(), &child);
        if (!inserted && new_it->second->row_ > child.row_) {
            new_it->second = &child;
        }
    }

  private:
    TTreeNode& root_;
    std::unordered_map<std::string, TTreeNode*> first_;
};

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
    std::swap(performer_albums_, other.performer_albums_);
    std::swap(next_id_, other.next_id_);
}

void TCollectionTree::Regroup(TGrouping grouping) {
    if (grouping.Choice() == grouping_.Choice()) {
        grouping_ = grouping;
        return;
    }
    // The tracks in the order they were found: every file has one node in the album branch,
    // and ids keep the order in which nodes were hung (a track moved since comes later).
    std::vector<const TTreeNode*> nodes;
    ForEachFolderTrack(*albums_, [&](const TTreeNode& track) { nodes.push_back(&track); });
    std::sort(nodes.begin(), nodes.end(),
              [](const TTreeNode* a, const TTreeNode* b) { return a->id_ < b->id_; });
    std::vector<TTrackEntry> tracks;
    tracks.reserve(nodes.size());
    for (const TTreeNode* node : nodes) {
        tracks.push_back(node->track_);
    }

    // What the user made of the nodes: a group is the same node in both groupings when it
    // stands in the same branch at the same depth and its first track is the same file; a
    // track node is its file's in its branch.
    struct TKept {
        std::optional<std::string> Text;
        bool Expanded = false;
    };
    std::unordered_map<std::string, TKept> kept;
    auto key_of = [](int branch, std::size_t depth, const TTreeNode& node) {
        const TTrackEntry* track = node.track_ ? &node.track_ : FirstTrackOf(node);
        std::string key(1, static_cast<char>('0' + branch));
        key.append(node.track_ ? "t" : std::to_string(depth)).push_back('/');
        return key.append(track != nullptr ? track->FileName() : std::string_view());
    };
    auto walk = [&](auto& self, int branch, std::size_t depth, const TTreeNode& parent,
                    const auto& visit) -> void {
        for (const auto& child : parent.Children()) {
            if (child.get() != unknown_album_ && child.get() != unknown_performer_) {
                visit(key_of(branch, depth, *child), *child);
            }
            if (!child->track_) {
                self(self, branch, depth + 1, *child, visit);
            }
        }
    };
    const TTreeNode* const roots[] = {performers_, albums_};
    for (int branch = 0; branch < 2; ++branch) {
        walk(walk, branch, 1, *roots[branch], [&](std::string key, const TTreeNode& node) {
            const bool renamed = node.track_ ? node.text_ != nullptr : !NamedByGrouping(node);
            if (renamed || node.Expanded()) {
                kept[std::move(key)] = {
                    renamed ? std::optional<std::string>(node.Text()) : std::nullopt,
                    node.Expanded()};
            }
        });
    }

    // Announced as each root's groups removed and the new ones appended; the fixed unknown
    // groups stay, emptied and filled again.
    for (TTreeNode* root : {performers_, albums_}) {
        TTreeNode& unknown = root == performers_ ? *unknown_performer_ : *unknown_album_;
        std::vector<int> rows;
        for (const auto& child : unknown.Children()) {
            rows.push_back(child->row_);
        }
        if (!rows.empty()) {
            RemoveRows(unknown, std::move(rows));
        }
        rows.clear();
        for (const auto& child : root->Children()) {
            if (child.get() != &unknown) {
                rows.push_back(child->row_);
            }
        }
        if (!rows.empty()) {
            RemoveRows(*root, std::move(rows));
        }
    }
    grouping_ = grouping;
    album_base_.clear();
    RebuildIndexes();
    FillGroups(tracks);

    if (kept.empty()) {
        return;
    }
    for (int branch = 0; branch < 2; ++branch) {
        walk(walk, branch, 1, *roots[branch], [&](const std::string& key, const TTreeNode& node) {
            const auto it = kept.find(key);
            if (it == kept.end()) {
                return;
            }
            if (it->second.Text) {
                RenameNode(node, *it->second.Text);
            }
            if (it->second.Expanded) {
                SetExpanded(node, true);
            }
        });
    }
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
    for (auto& record : records) {
        if (record) {
            tracks.emplace_back(*record);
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

// What one pass of a nested fill adds, as TFolderBranch gathers it: a group new in this pass
// takes its children straight away (it arrives with them), an existing node's new children are
// announced as one range at its end.
class TCollectionTree::NestedAppends {
  public:
    explicit NestedAppends(TCollectionTree& tree) : tree_(tree) {}

    TTreeNode& NewGroup(TTreeNode& parent, std::string text) {
        auto node = MakeNode(std::move(text));
        TTreeNode& made = *node;
        Add(parent, std::move(node));
        fresh_.emplace(&made);
        return made;
    }
    void Add(TTreeNode& parent, std::unique_ptr<TTreeNode> child) {
        if (fresh_.contains(&parent)) {
            AppendChild(parent, std::move(child));
        } else {
            existing_.Add(parent, std::move(child));
        }
    }
    bool Fresh(const TTreeNode& node) const { return fresh_.contains(&node); }
    void Apply() {
        for (auto& [parent, children] : existing_.Parents()) {
            tree_.AppendRange(*parent, children);
        }
        existing_ = {};
        fresh_.clear();
    }

  private:
    TCollectionTree& tree_;
    std::unordered_set<const TTreeNode*> fresh_;
    TPendingChildren existing_;
};

void TCollectionTree::FillPerformerAlbums(const std::vector<TTrackEntry>& tracks) {
    NestedAppends appends(*this);
    std::vector<TTreeNode*> new_performers;
    std::unordered_map<std::string_view, TTreeNode*> new_by_text;
    std::string key;  // the performer node's address, then the album's text
    for (const TTrackEntry& track : tracks) {
        const std::string_view text = grouping_.KeyOf(TGroupBranch::kPerformers, track);
        TTreeNode* performer = unknown_performer_;
        if (!text.empty()) {
            performer = performer_index_->Find(std::string(text));
            if (performer == nullptr) {
                auto [it, inserted] = new_by_text.emplace(text, nullptr);
                if (inserted) {
                    it->second = &appends.NewGroup(
                        *performers_,
                        std::string(grouping_.NameOf(TGroupBranch::kPerformers, track)));
                    new_performers.push_back(it->second);
                }
                performer = it->second;
            }
        }
        // A track with no album text stays right under its performer.
        TTreeNode* parent = performer;
        if (!track.Album().empty()) {
            key.assign(reinterpret_cast<const char*>(&performer), sizeof performer);
            key.append(track.Album());
            auto it = performer_albums_.find(std::string_view(key));
            if (it == performer_albums_.end()) {
                TTreeNode& album = appends.NewGroup(*performer, std::string(track.Album()));
                it = performer_albums_.emplace(key, &album).first;
            }
            parent = it->second;
        }
        appends.Add(*parent, MakeTrack(track));
    }
    appends.Apply();
    for (TTreeNode* performer : new_performers) {
        performer_index_->Appended(*performer);
    }
}

// A greedy rule in the order the tracks come: a track joins the first album of its text whose
// album performer is its own, or, when it names no album performer, the first album of its
// text that lies in its album folder; else it starts an album. A text's disc mark is taken off
// when another track of the same fill in the same album folder carries the text with another
// disc's mark. What it does not catch: discs of one album whose marks arrive in different
// fills (the second disc of a later add starts an album of its marked text), and an album
// performer spelt two ways.
void TCollectionTree::FillAlbumsByIdentity(const std::vector<TTrackEntry>& tracks) {
    std::string key;
    // The discs seen per album folder and marked text: the first and whether another came.
    struct TMarks {
        int First = 0;
        bool Several = false;
    };
    std::unordered_map<std::string, TMarks, TKeyHash, std::equal_to<>> marks;
    auto mark_key = [&key](std::string_view folder, std::string_view base) -> std::string_view {
        key.assign(folder).push_back('\0');
        key.append(base);
        return key;
    };
    for (const TTrackEntry& track : tracks) {
        const TDiscMark mark = SplitDiscMark(track.Album());
        if (mark.Disc == 0) {
            continue;
        }
        const std::string_view at = mark_key(AlbumFolderOf(track.FileName()), mark.Base);
        auto it = marks.find(at);
        if (it == marks.end()) {
            marks.emplace(at, TMarks{mark.Disc, false});
        } else if (it->second.First != mark.Disc) {
            it->second.Several = true;
        }
    }

    // Each album's new tracks, albums in the order first met.
    struct TAlbumTracks {
        TTreeNode* Album;
        std::unique_ptr<TTreeNode> Fresh;  // an album new in this fill, not yet hung
        std::vector<const TTrackEntry*> Tracks;
    };
    std::vector<TAlbumTracks> albums;
    std::unordered_map<const TTreeNode*, std::size_t> slot_of;
    auto slot = [&](TTreeNode* album, std::unique_ptr<TTreeNode> fresh) -> TAlbumTracks& {
        const auto [it, inserted] = slot_of.emplace(album, albums.size());
        if (inserted) {
            albums.push_back({album, std::move(fresh), {}});
        }
        return albums[it->second];
    };
    for (const TTrackEntry& track : tracks) {
        std::string_view base = track.Album();
        if (const TDiscMark mark = SplitDiscMark(base); mark.Disc != 0) {
            const auto it = marks.find(mark_key(AlbumFolderOf(track.FileName()), mark.Base));
            if (it != marks.end() && it->second.Several) {
                base = mark.Base;
            }
        }
        if (base.empty()) {
            slot(unknown_album_, nullptr).Tracks.push_back(&track);
            continue;
        }
        const bool names_performer = !track.AlbumArtist().empty();
        auto by = [&](char kind, std::string_view what) -> std::string_view {
            key.assign(1, kind).append(base).push_back('\0');
            key.append(what);
            return key;
        };
        TTreeNode* album = nullptr;
        if (const auto it = album_keys_.find(by('P', AlbumPerformerOf(track)));
            it != album_keys_.end()) {
            album = it->second;
        } else if (!names_performer) {
            if (const auto folder = album_keys_.find(by('F', AlbumFolderOf(track.FileName())));
                folder != album_keys_.end()) {
                album = folder->second;
            }
        }
        std::unique_ptr<TTreeNode> fresh;
        if (album == nullptr) {
            fresh = MakeNode(std::string(base));
            album = fresh.get();
            album_base_[album] = std::string(base);
        }
        // Both keys lead to the album from now on: the first album found keeps them.
        album_keys_.emplace(by('P', AlbumPerformerOf(track)), album);
        if (!names_performer) {
            album_keys_.emplace(by('F', AlbumFolderOf(track.FileName())), album);
        }
        slot(album, std::move(fresh)).Tracks.push_back(&track);
    }

    NestedAppends appends(*this);
    for (TAlbumTracks& entry : albums) {
        TTreeNode& album = *entry.Album;
        if (&album == unknown_album_) {
            for (const TTrackEntry* track : entry.Tracks) {
                appends.Add(album, MakeTrack(*track));
            }
            continue;
        }
        if (entry.Fresh) {
            // A new album of several discs arrives with its disc groups, in the discs' order.
            std::vector<int> discs;
            for (const TTrackEntry* track : entry.Tracks) {
                discs.push_back(DiscOf(*track));
            }
            std::vector<int> distinct = discs;
            std::sort(distinct.begin(), distinct.end());
            distinct.erase(std::unique(distinct.begin(), distinct.end()), distinct.end());
            if (distinct.size() == 1) {
                for (const TTrackEntry* track : entry.Tracks) {
                    AppendChild(album, MakeTrack(*track));
                }
            } else {
                std::vector<TTreeNode*> groups;
                for (const int disc : distinct) {
                    const auto first = std::find(discs.begin(), discs.end(), disc);
                    groups.push_back(&AppendChild(
                        album,
                        MakeNode(DiscName(
                            *entry.Tracks[static_cast<std::size_t>(first - discs.begin())]))));
                }
                for (std::size_t i = 0; i < entry.Tracks.size(); ++i) {
                    const auto at = std::lower_bound(distinct.begin(), distinct.end(), discs[i]);
                    AppendChild(*groups[static_cast<std::size_t>(at - distinct.begin())],
                                MakeTrack(*entry.Tracks[i]));
                }
            }
            appends.Add(*albums_, std::move(entry.Fresh));
            continue;
        }
        // An album in the tree: its tracks stand right under it while it has one disc.
        bool by_discs = !album.Children().front()->track_;
        if (!by_discs) {
            const int disc = DiscOf(album.Children().front()->track_);
            by_discs = std::any_of(entry.Tracks.begin(), entry.Tracks.end(),
                                   [disc](const TTrackEntry* t) { return DiscOf(*t) != disc; });
            if (by_discs) {
                SplitIntoDiscs(album);
            }
        }
        if (!by_discs) {
            for (const TTrackEntry* track : entry.Tracks) {
                appends.Add(album, MakeTrack(*track));
            }
            continue;
        }
        std::vector<std::pair<int, TTreeNode*>> groups;
        for (const auto& child : album.Children()) {
            if (const TTrackEntry* first = FirstTrackOf(*child)) {
                groups.emplace_back(DiscOf(*first), child.get());
            }
        }
        for (const TTrackEntry* track : entry.Tracks) {
            const int disc = DiscOf(*track);
            auto it = std::find_if(groups.begin(), groups.end(),
                                   [disc](const auto& g) { return g.first == disc; });
            if (it == groups.end()) {
                groups.emplace_back(disc, &appends.NewGroup(album, DiscName(*track)));
                it = groups.end() - 1;
            }
            appends.Add(*it->second, MakeTrack(*track));
        }
    }
    appends.Apply();
    NameSharedAlbums();
}

void TCollectionTree::MoveNode(TTreeNode& node, TTreeNode& to) {
    TTreeNode& from = *node.parent_;
    const int row = node.row_;
    const int to_row = static_cast<int>(to.Children().size());
    Tell([&](TTreeObserver& o) { o.BeginMove(from, row, to, to_row); });
    auto& siblings = from.Kids();
    std::unique_ptr<TTreeNode> moving = std::move(siblings[static_cast<std::size_t>(row)]);
    siblings.erase(siblings.begin() + row);
    for (std::size_t i = static_cast<std::size_t>(row); i < siblings.size(); ++i) {
        siblings[i]->row_ = static_cast<int>(i);
    }
    NewIds(AppendChild(to, std::move(moving)));
    Tell([](TTreeObserver& o) { o.EndMove(); });
}

void TCollectionTree::SplitIntoDiscs(TTreeNode& album) {
    // The disc groups arrive empty after the tracks, then each track moves into its own, so
    // that a view and the store follow the tracks instead of losing them.
    std::vector<std::unique_ptr<TTreeNode>> groups;
    std::vector<int> discs;
    for (const auto& child : album.Children()) {
        const int disc = DiscOf(child->track_);
        if (std::find(discs.begin(), discs.end(), disc) == discs.end()) {
            discs.push_back(disc);
            groups.push_back(MakeNode(DiscName(child->track_)));
        }
    }
    const std::size_t tracks = album.Children().size();
    AppendRange(album, groups);
    for (std::size_t i = 0; i < tracks; ++i) {
        TTreeNode& track = *album.Children()[0];
        const auto at = std::find(discs.begin(), discs.end(), DiscOf(track.track_));
        MoveNode(track,
                 *album.Children()[tracks - i + static_cast<std::size_t>(at - discs.begin())]);
    }
}

std::string_view TCollectionTree::AlbumBaseOf(const TTreeNode& album) const {
    const auto it = album_base_.find(&album);
    return it == album_base_.end() ? album.Text() : std::string_view(it->second);
}

void TCollectionTree::NameSharedAlbums() {
    std::unordered_map<std::string_view, int> count;
    for (const auto& album : albums_->Children()) {
        if (album.get() != unknown_album_) {
            ++count[AlbumBaseOf(*album)];
        }
    }
    for (const auto& node : albums_->Children()) {
        TTreeNode& album = *node;
        if (&album == unknown_album_ || !NamedByGrouping(album)) {
            continue;  // the user's own name stays
        }
        const std::string_view base = AlbumBaseOf(album);
        std::string wanted(base);
        if (count[base] > 1) {
            // A compilation is known by its text alone: it names no album performer, and is
            // marked one or holds tracks of several performers.
            const TTrackEntry& first = *FirstTrackOf(album);
            bool compilation = first.AlbumArtist().empty() && first.Compilation();
            if (first.AlbumArtist().empty() && !compilation) {
                ForEachFolderTrack(album, [&](const TTreeNode& track) {
                    compilation = compilation || track.track_.Artist() != first.Artist();
                });
            }
            if (!compilation) {
                wanted.append(kPerformerSeparator)
                    .append(first.AlbumArtist().empty() ? first.Artist() : first.AlbumArtist());
            }
        }
        if (album.Text() != wanted) {
            *album.text_ = std::move(wanted);
            Tell([&](TTreeObserver& o) { o.TextChanged(album); });
        }
    }
}

const TTreeNode* TCollectionTree::AlbumTrackOf(std::string_view path) const {
    const TTreeNode* found = nullptr;
    ForEachFolderTrack(*albums_, [&](const TTreeNode& track) {
        if (found == nullptr && track.track_.FileName() == path) {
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
            if (node->Track()->FileName() == path) {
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

void TCollectionTree::RebuildNestedIndexes() {
    album_keys_.clear();
    performer_albums_.clear();
    std::unordered_map<const TTreeNode*, std::string> bases;
    std::string key;
    if (AlbumsByIdentity()) {
        for (const auto& node : albums_->Children()) {
            const TTreeNode& album = *node;
            if (&album == unknown_album_ || FirstTrackOf(album) == nullptr) {
                continue;
            }
            // An album node's key comes from its tracks, not its text, which the user may have
            // changed: a disc mark was taken off when its tracks' texts differ.
            std::string base;
            if (const auto it = album_base_.find(&album); it != album_base_.end()) {
                base = std::move(it->second);
            } else {
                const std::string_view first = FirstTrackOf(album)->Album();
                bool same = true;
                ForEachFolderTrack(album, [&](const TTreeNode& track) {
                    same = same && track.track_.Album() == first;
                });
                base = same ? first : SplitDiscMark(first).Base;
            }
            ForEachFolderTrack(album, [&](const TTreeNode& track) {
                key.assign(1, 'P').append(base).push_back('\0');
                key.append(AlbumPerformerOf(track.track_));
                album_keys_.emplace(key, node.get());
                if (track.track_.AlbumArtist().empty()) {
                    key.assign(1, 'F').append(base).push_back('\0');
                    key.append(AlbumFolderOf(track.track_.FileName()));
                    album_keys_.emplace(key, node.get());
                }
            });
            bases.emplace(&album, std::move(base));
        }
    }
    album_base_ = std::move(bases);
    if (PerformerAlbums()) {
        for (const auto& performer : performers_->Children()) {
            for (const auto& child : performer->Children()) {
                if (const TTrackEntry* first = FirstTrackOf(*child); !child->track_ && first) {
                    const TTreeNode* owner = performer.get();
                    key.assign(reinterpret_cast<const char*>(&owner), sizeof owner);
                    key.append(first->Album());
                    performer_albums_.emplace(key, child.get());
                }
            }
        }
    }
}

void TCollectionTree::PruneGroups(TTreeNode& parent,
                                  const std::function<bool(std::string_view path)>& gone) {
    // Depth first, so that a group emptied below is seen empty here; an album keeps its disc
    // groups when one disc is left, as a view showing them does not jump.
    std::vector<int> rows;
    for (const auto& child : parent.Children()) {
        if (child->track_) {
            if (gone(child->track_.FileName())) {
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
    for (const TTreeNode* root : {albums_, performers_}) {
        ForEachFolderTrack(*root, [&](TTreeNode& track) {
            if (changed(track.track_.FileName())) {
                Tell([&](TTreeObserver& o) { o.TrackStateChanged(track); });
            }
        });
    }
    if (ShowsFolders()) {
        ForEachFolderTrack(*FoldersNode(), [&](TTreeNode& track) {
            if (changed(track.track_.FileName())) {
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
    std::unordered_map<std::string_view, std::size_t> by_path;
    for (std::size_t i = 0; i < tracks.size(); ++i) {
        by_path.emplace(tracks[i].FileName(), i);
    }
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
                const auto it = by_path.find(track->track_.FileName());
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
            if (const auto it = by_path.find(track.track_.FileName()); it != by_path.end()) {
                track.track_ = tracks[it->second];
            }
        });
    }
}

void TCollectionTree::UpdateNested(TTreeNode& root, TGroupBranch branch,
                                   const std::unordered_map<std::string_view, std::size_t>& by_path,
                                   const std::vector<TTrackEntry>& tracks) {
    // A track whose place may change leaves its groups and is hung again as a fill hangs it:
    // the groups it needs (a disc, an album inside its performer) are made on the way, and the
    // one it left goes when emptied. The others take their new entries where they are.
    std::vector<TTrackEntry> moving;
    std::unordered_set<std::string_view> moving_paths;
    ForEachFolderTrack(root, [&](TTreeNode& track) {
        const auto it = by_path.find(track.track_.FileName());
        if (it == by_path.end()) {
            return;
        }
        const TTrackEntry& entry = tracks[it->second];
        if (PlaceChanged(track.track_, entry)) {
            moving.push_back(entry);
            moving_paths.insert(entry.FileName());
            return;
        }
        const bool text_changed = track.Text() != entry.Title();
        track.track_ = entry;
        track.text_.reset();
        if (text_changed) {
            Tell([&](TTreeObserver& o) { o.TextChanged(track); });
        }
    });
    if (moving.empty()) {
        return;
    }
    PruneGroups(root, [&](std::string_view path) { return moving_paths.contains(path); });
    RebuildIndexes();
    if (branch == TGroupBranch::kPerformers) {
        FillPerformerAlbums(moving);
    } else {
        FillAlbumsByIdentity(moving);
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

int TCollectionTree::DiscGroupNumber(const TTreeNode& node) const {
    if (node.Track() != nullptr || node.parent_ == nullptr || node.parent_->parent_ != albums_) {
        return 0;
    }
    const TTrackEntry* first = FirstTrackOf(node);
    if (first == nullptr || !first->DiscTitle().empty()) {
        return 0;
    }
    const int disc = DiscOf(*first);
    return node.Text() == DiscName(*first) ? disc : 0;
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
