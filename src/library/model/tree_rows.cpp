#include "library/model/tree_rows.h"

#include <algorithm>
#include <utility>

namespace mp3skelno {

namespace {

// A path of PATH_MAX (4096) bytes names at most 2048 folders: a stored folder branch deeper than
// that is not one this program wrote.
constexpr int kMaxFolderDepth = 2048;
// Groups stand one or two deep below a branch root.
constexpr int kMaxGroupDepth = 2;

// The branches each file's track nodes stand in, for the check that every file stands once in
// each. Files are keys that mostly follow each other: the branches are marked in a table over
// the keys' range as the nodes come, unless the range is much larger than the tracks (a
// collection whose files mostly left), when a pair per node is sorted at the end.
class TFilesMet {
  public:
    explicit TFilesMet(const std::vector<TTreeNodeRow>& rows) {
        std::int64_t high = -1;
        std::uint64_t tracks = 0;
        for (const TTreeNodeRow& row : rows) {
            if (row.File >= 0) {
                first_ = tracks == 0 ? row.File : std::min(first_, row.File);
                high = std::max(high, row.File);
                ++tracks;
            }
        }
        const std::uint64_t span = tracks == 0 ? 0 : static_cast<std::uint64_t>(high - first_);
        if (span < 4 * tracks) {
            table_.assign(tracks == 0 ? 0 : static_cast<std::size_t>(span) + 1, 0);
        } else {
            sparse_ = true;
            placed_.reserve(tracks);
        }
    }

    // A node of `file` in `branch`; false when the file stood there already.
    bool Meet(std::int64_t file, int branch) {
        if (sparse_) {
            placed_.emplace_back(file, branch);
            return true;
        }
        std::uint8_t& mark = table_[static_cast<std::size_t>(file - first_)];
        const auto bit = static_cast<std::uint8_t>(1u << branch);
        if ((mark & bit) != 0) {
            return false;
        }
        mark |= bit;
        return true;
    }

    // Every file met stands in each of the `branches` branches, once.
    bool OncePerBranch(std::size_t branches) {
        if (!sparse_) {
            const auto all = static_cast<std::uint8_t>((1u << branches) - 1);
            return std::all_of(table_.begin(), table_.end(),
                               [all](std::uint8_t mark) { return mark == 0 || mark == all; });
        }
        // In order, every file comes once per branch, in the branches' order.
        std::sort(placed_.begin(), placed_.end());
        for (std::size_t i = 0; i < placed_.size(); i += branches) {
            for (std::size_t b = 0; b < branches; ++b) {
                if (i + b >= placed_.size() || placed_[i + b].first != placed_[i].first ||
                    placed_[i + b].second != static_cast<int>(b)) {
                    return false;
                }
            }
        }
        return true;
    }

  private:
    std::int64_t first_ = 0;
    bool sparse_ = false;
    std::vector<std::uint8_t> table_;                   // by key - first_: a bit per branch
    std::vector<std::pair<std::int64_t, int>> placed_;  // sparse: file and branch of each node
};

}  // namespace

TTreeNodeRow TTreeRows::RowOf(const TTreeNode& node, std::int64_t file) {
    const TNodeId id = node.id_;
    const TNodeId parent = node.parent_ != nullptr ? node.parent_->id_ : 0u;
    return {id, parent, node.text_ ? std::optional<std::string>(*node.text_) : std::nullopt,
            node.track_ ? file : -1, node.Expanded()};
}

std::vector<TTreeNodeRow> TTreeRows::Of(
    const TCollectionTree& tree, const std::function<std::int64_t(const TTreeNode&)>& file_of) {
    std::vector<TTreeNodeRow> rows;
    auto add = [&](auto& self, const TTreeNode& node) -> void {
        rows.push_back(RowOf(node, node.track_ ? file_of(node) : -1));
        for (const auto& child : node.Children()) {
            self(self, *child);
        }
    };
    for (const auto& root : tree.Top().Children()) {
        add(add, *root);
    }
    return rows;
}

bool TTreeRows::Restore(TCollectionTree& tree, std::vector<TTreeNodeRow> rows,
                        const std::function<TTrackEntry(std::int64_t file)>& track_of) {
    // In the order of ids, every parent comes before its children and siblings come in order.
    std::sort(rows.begin(), rows.end(),
              [](const TTreeNodeRow& a, const TTreeNodeRow& b) { return a.Id < b.Id; });
    auto top = std::make_unique<TTreeNode>();
    std::vector<TTreeNode*> made;  // in the order of rows, so found by id with a binary search
    std::vector<int> depth;
    std::vector<std::uint8_t> branch_of;  // a TBranch
    made.reserve(rows.size());
    depth.reserve(rows.size());
    branch_of.reserve(rows.size());
    TFilesMet met(rows);
    constexpr TNodeId kMaxId = (TNodeId{1} << 63) - 1;
    for (std::size_t r = 0; r < rows.size(); ++r) {
        TTreeNodeRow& row = rows[r];  // its text is taken; its id stays for the children
        if (row.Id == 0 || row.Id > kMaxId || (r > 0 && rows[r - 1].Id == row.Id) ||
            row.Parent >= row.Id) {
            return false;
        }
        TTreeNode* parent = top.get();
        int level = 0;
        int branch = static_cast<int>(top->Children().size());
        if (row.Parent != 0) {
            const auto end = rows.begin() + static_cast<std::ptrdiff_t>(r);
            const auto it =
                std::lower_bound(rows.begin(), end, row.Parent,
                                 [](const TTreeNodeRow& a, TNodeId id) { return a.Id < id; });
            if (it == end || it->Id != row.Parent) {
                return false;
            }
            const auto p = static_cast<std::size_t>(it - rows.begin());
            parent = made[p];
            level = depth[p] + 1;
            branch = branch_of[p];
        }
        // Roots, then groups, then tracks, with at most one level of groups inside the groups
        // (an album's discs, a performer's albums) and tracks beside those; in the folder
        // branch, folders in folders, tracks in folders: nothing else has a place in the tree.
        const bool is_track = row.File >= 0;
        const bool in_folders = branch == kFolderBranch;
        if (branch >= kBranchCount || parent->track_ ||
            (in_folders ? level > kMaxFolderDepth || (is_track && level < 2)
                        : level > kMaxGroupDepth + 1 || (is_track ? level < 2 : level > 2))) {
            return false;
        }
        std::unique_ptr<TTreeNode> node;
        if (is_track) {
            TTrackEntry track = track_of(row.File);
            if (!track) {
                return false;
            }
            if (!met.Meet(row.File, branch)) {
                return false;
            }
            node = TCollectionTree::MakeTrack(track);
            if (!in_folders && row.Text && *row.Text != track.Title()) {
                node->text_ = std::make_unique<std::string>(std::move(*row.Text));
            }
        } else {
            node = TCollectionTree::MakeNode(row.Text ? std::move(*row.Text) : std::string());
        }
        node->in_folders_ = in_folders;
        node->expanded_ = row.Expanded ? 1 : 0;
        node->id_ = row.Id;
        made.push_back(&TCollectionTree::AppendChild(*parent, std::move(node)));
        depth.push_back(level);
        branch_of.push_back(static_cast<std::uint8_t>(branch));
    }
    // A group inside a group holds tracks: it is made with its first and goes with its last.
    for (std::size_t r = 0; r < made.size(); ++r) {
        if (depth[r] == 2 && branch_of[r] != kFolderBranch && !made[r]->track_ &&
            made[r]->Children().empty()) {
            return false;
        }
    }
    const std::size_t branches = top->Children().size();
    // Both group branches, each led by its fixed unknown group.
    const auto& roots = top->Children();
    if (branches < kFolderBranch || roots[kAlbumBranch]->Children().empty() ||
        roots[kPerformerBranch]->Children().empty() || roots[kAlbumBranch]->Children()[0]->track_ ||
        roots[kPerformerBranch]->Children()[0]->track_) {
        return false;
    }
    if (!met.OncePerBranch(branches)) {
        return false;
    }
    tree.Adopt(std::move(top), rows.empty() ? 1 : rows.back().Id + 1);
    return true;
}

}  // namespace mp3skelno
