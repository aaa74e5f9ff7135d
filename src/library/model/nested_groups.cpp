#include <algorithm>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "library/model/album_identity.h"
#include "library/model/collection_tree.h"
#include "library/model/group_nodes.h"
#include "library/model/pending_children.h"
#include "metadata/file_path.h"

// The tree's nested groupings: albums by text and performer with their discs, albums inside
// performers, and the regroup from one grouping to another.

namespace mp3skelno {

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
        if (track != nullptr) {
            track->AppendPath(key);
        }
        return key;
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
        const std::string_view at = mark_key(AlbumFolderOf(track.FolderPrefix()), mark.Base);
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
            const auto it = marks.find(mark_key(AlbumFolderOf(track.FolderPrefix()), mark.Base));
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
        // Both keys lead to the album from now on: the first album found keeps them. A key is
        // stored only when it is missing, as most tracks come to an album whose keys are known.
        TTreeNode* album = nullptr;
        bool has_performer_key = false;
        bool has_folder_key = names_performer;  // such a track has none
        if (const auto it = album_keys_.find(by('P', AlbumPerformerOf(track)));
            it != album_keys_.end()) {
            album = it->second;
            has_performer_key = true;
        }
        if (!has_folder_key) {
            if (const auto folder = album_keys_.find(by('F', AlbumFolderOf(track.FolderPrefix())));
                folder != album_keys_.end()) {
                album = album != nullptr ? album : folder->second;
                has_folder_key = true;
            }
        }
        std::unique_ptr<TTreeNode> fresh;
        if (album == nullptr) {
            fresh = MakeNode(std::string(base));
            album = fresh.get();
            album_base_[album] = std::string(base);
            auto [it, inserted] = text_albums_.try_emplace(std::string(base));
            it->second.push_back(album);
        }
        if (!has_performer_key) {
            album_keys_.emplace(by('P', AlbumPerformerOf(track)), album);
        }
        if (!has_folder_key) {
            album_keys_.emplace(by('F', AlbumFolderOf(track.FolderPrefix())), album);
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
    // Only the albums that took tracks can have changed their names, and those of a text that
    // got a new album: the others keep theirs.
    std::vector<TTreeNode*> touched;
    std::unordered_set<std::string_view> texts;
    for (const TAlbumTracks& entry : albums) {
        if (entry.Album == unknown_album_) {
            continue;
        }
        const std::string_view text = AlbumBaseOf(*entry.Album);
        if (!texts.insert(text).second) {
            continue;
        }
        if (const auto it = text_albums_.find(text); it != text_albums_.end()) {
            touched.insert(touched.end(), it->second.begin(), it->second.end());
        }
    }
    std::sort(touched.begin(), touched.end(),
              [](const TTreeNode* a, const TTreeNode* b) { return a->row_ < b->row_; });
    for (TTreeNode* album : touched) {
        NameSharedAlbum(*album, text_albums_.find(AlbumBaseOf(*album))->second.size() > 1);
    }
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
        if (node.get() != unknown_album_) {
            NameSharedAlbum(*node, count[AlbumBaseOf(*node)] > 1);
        }
    }
}

void TCollectionTree::NameSharedAlbum(TTreeNode& album, bool shared) {
    if (!NamedByGrouping(album)) {
        return;  // the user's own name stays
    }
    const std::string_view base = AlbumBaseOf(album);
    const TTrackEntry& first = *FirstTrackOf(album);
    bool with_performer = false;
    std::string_view performer;
    if (shared) {
        // A compilation is known by its text alone: it names no album performer, and is
        // marked one or holds tracks of several performers.
        bool compilation = first.AlbumArtist().empty() && first.Compilation();
        if (first.AlbumArtist().empty() && !compilation) {
            ForEachFolderTrack(album, [&](const TTreeNode& track) {
                compilation = compilation || track.track_.Artist() != first.Artist();
            });
        }
        with_performer = !compilation;
        performer = first.AlbumArtist().empty() ? first.Artist() : first.AlbumArtist();
    }
    // Compared in place: most albums already carry their name, and a fill names many.
    const std::string_view text = album.Text();
    const bool same =
        !with_performer
            ? text == base
            : text.size() == base.size() + kPerformerSeparator.size() + performer.size() &&
                  text.starts_with(base) &&
                  text.substr(base.size()).starts_with(kPerformerSeparator) &&
                  text.ends_with(performer);
    if (!same) {
        std::string wanted(base);
        if (with_performer) {
            wanted.append(kPerformerSeparator).append(performer);
        }
        *album.text_ = std::move(wanted);
        Tell([&](TTreeObserver& o) { o.TextChanged(album); });
    }
}

void TCollectionTree::RebuildNestedIndexes() {
    album_keys_.clear();
    performer_albums_.clear();
    text_albums_.clear();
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
                album_keys_.try_emplace(key, node.get());
                if (track.track_.AlbumArtist().empty()) {
                    key.assign(1, 'F').append(base).push_back('\0');
                    key.append(AlbumFolderOf(track.track_.FolderPrefix()));
                    album_keys_.try_emplace(key, node.get());
                }
            });
            text_albums_[base].push_back(node.get());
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
                    performer_albums_.try_emplace(key, child.get());
                }
            }
        }
    }
}

void TCollectionTree::UpdateNested(TTreeNode& root, TGroupBranch branch,
                                   const std::unordered_map<std::string_view, std::size_t>& by_path,
                                   const std::vector<TTrackEntry>& tracks) {
    // A track whose place may change leaves its groups and is hung again as a fill hangs it:
    // the groups it needs (a disc, an album inside its performer) are made on the way, and the
    // one it left goes when emptied. The others take their new entries where they are.
    std::vector<TTrackEntry> moving;
    std::unordered_set<std::string, TKeyHash, std::equal_to<>> moving_paths;
    std::string path;
    ForEachFolderTrack(root, [&](TTreeNode& track) {
        const auto it = by_path.find(track.track_.WritePath(path));
        if (it == by_path.end()) {
            return;
        }
        const TTrackEntry& entry = tracks[it->second];
        if (PlaceChanged(track.track_, entry)) {
            moving.push_back(entry);
            moving_paths.insert(entry.Path());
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
        NameSharedAlbums();  // the albums the moving tracks left may share their text no more
    }
}

void TCollectionTree::MoveTracks(const std::vector<TTrackMove>& moves) {
    if (moves.empty()) {
        return;
    }
    std::unordered_map<std::string_view, const TTrackEntry*> by_path;  // the old path's entry
    std::unordered_set<std::string_view> old_paths;
    std::vector<TTrackEntry> entries;
    entries.reserve(moves.size());
    for (const TTrackMove& move : moves) {
        by_path.emplace(move.From, &move.To);
        old_paths.insert(move.From);
        entries.push_back(move.To);
    }
    const auto was_moved = [&old_paths](std::string_view path) { return old_paths.contains(path); };
    std::string path;
    for (TTreeNode* root : {performers_, albums_}) {
        const TGroupBranch branch =
            root == performers_ ? TGroupBranch::kPerformers : TGroupBranch::kAlbums;
        const bool nested = root == performers_ ? PerformerAlbums() : AlbumsByIdentity();
        // A node hung anew keeps the name the user gave the one it replaces.
        std::unordered_map<std::string, std::string, TKeyHash, std::equal_to<>>
            names;  // by the new path
        std::vector<TTrackEntry> rehung;
        std::vector<std::pair<TTreeNode*, const TTrackEntry*>> regrouped;
        ForEachFolderTrack(*root, [&](TTreeNode& track) {
            const auto it = by_path.find(track.track_.WritePath(path));
            if (it == by_path.end()) {
                return;
            }
            const TTrackEntry& entry = *it->second;
            if (nested &&
                (PlaceChanged(track.track_, entry) || AlbumFolderOf(track.track_.FolderPrefix()) !=
                                                          AlbumFolderOf(entry.FolderPrefix()))) {
                if (track.text_) {
                    names.emplace(entry.Path(), *track.text_);
                }
                rehung.push_back(entry);
                return;
            }
            if (!nested &&
                grouping_.KeyOf(branch, track.track_) != grouping_.KeyOf(branch, entry)) {
                regrouped.emplace_back(&track, &entry);
            }
            const std::string before(track.Text());
            track.track_ = entry;  // the user's name stays
            if (track.Text() != before) {
                Tell([&](TTreeObserver& o) { o.TextChanged(track); });
            }
        });
        for (const auto& [track, entry] : regrouped) {
            TTreeNode& to = GroupFor(*root, *entry);
            if (&to != track->parent_) {
                MoveNode(*track, to);
            }
        }
        if (!regrouped.empty()) {
            RemoveEmptyGroups(*root);
        }
        if (!rehung.empty()) {
            PruneGroups(*root, was_moved);
            RebuildIndexes();
            if (branch == TGroupBranch::kPerformers) {
                FillPerformerAlbums(rehung);
            } else {
                FillAlbumsByIdentity(rehung);
                NameSharedAlbums();
            }
            ForEachFolderTrack(*root, [&](TTreeNode& track) {
                const auto name = names.find(track.track_.WritePath(path));
                if (name != names.end() && !track.text_) {
                    track.text_ = std::make_unique<std::string>(name->second);
                    Tell([&](TTreeObserver& o) { o.TextChanged(track); });
                }
            });
        }
    }
    RebuildIndexes();
    if (ShowsFolders()) {
        // Each folder a file left that was open: its new folder opens too, as a folder renamed
        // is the same folder to the user.
        std::unordered_map<std::string_view, std::string_view> new_folder;
        for (const TTrackMove& move : moves) {
            new_folder.emplace(FolderOfFile(move.From), move.To.Folder());
        }
        std::vector<std::string> opened;
        ForEachFolderTrack(*FoldersNode(), [&](const TTreeNode& track) {
            const auto it = new_folder.find(track.track_.Folder());
            if (it != new_folder.end() && was_moved(track.track_.WritePath(path)) &&
                track.parent_->Expanded()) {
                opened.emplace_back(it->second);
            }
        });
        folders_.RemoveTracks(was_moved);
        folders_.Fill(entries);
        std::sort(opened.begin(), opened.end());
        opened.erase(std::unique(opened.begin(), opened.end()), opened.end());
        ForEachFolderTrack(*FoldersNode(), [&](const TTreeNode& track) {
            if (std::binary_search(opened.begin(), opened.end(), track.track_.Folder()) &&
                !track.parent_->Expanded()) {
                for (const TTreeNode* at = track.parent_; at != nullptr && at != FoldersNode();
                     at = at->parent_) {
                    SetExpanded(*at, true);
                }
            }
        });
    }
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

}  // namespace mp3skelno
