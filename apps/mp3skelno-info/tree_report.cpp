#include "tree_report.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>
#include <span>
#include <vector>

#include "json_text.h"
#include "library/search/track_filter.h"
#include "library/search/tree_filter.h"
#include "library/search/tree_order.h"
#include "metadata/tag_text.h"
#include "metadata/terminal_text.h"

namespace mp3skelno {
namespace {

// Prints the tree in blocks: in the order of finding or in `order`, and all of it or what
// `filter` keeps. The text goes to the sink whenever a block is full, so that a large tree is
// never held twice, once as nodes and once as text.
class TreePrinter {
  public:
    TreePrinter(const TTreeOrder* order, const TTreeFilter* filter, const TTextSink& sink,
                bool plays = false)
        : order_(order), filter_(filter), sink_(sink), plays_(plays) {
        out_.reserve(kBlock + 4096);
    }
    TreePrinter(const TreePrinter&) = delete;
    TreePrinter& operator=(const TreePrinter&) = delete;

    void Text(const TTreeNode& node, std::size_t depth) {
        out_.append(depth * 2, ' ');
        AppendTerminalText(out_, node.Text());
        out_ += '\n';
        Pass();
        for (const TTreeNode* child : Children(node, depth + 1)) {
            Text(*child, depth + 1);
        }
    }

    void Json(const TTreeNode& node, std::size_t depth) {
        out_ += "{\"text\": ";
        AppendJsonString(out_, node.Text());
        if (node.Track()) {
            out_ += ", \"path\": ";
            AppendJsonString(out_, node.Track()->WritePath(path_));
            if (node.Track()->Unavailable()) {
                out_ += ", \"unavailable\": true";
            }
            if (plays_) {
                const TPlayStats stats = node.Track()->Stats();
                out_ += ", \"plays\": ";
                out_ += std::to_string(stats.Plays);
                out_ += ", \"last_played\": ";
                AppendJsonTime(out_, stats.LastPlayed);
                out_ += ", \"added\": ";
                AppendJsonTime(out_, stats.Added);
            }
        }
        out_ += ", \"children\": [";
        Pass();
        bool first = true;
        for (const TTreeNode* child : Children(node, depth + 1)) {
            if (!first) {
                out_ += ", ";
            }
            first = false;
            Json(*child, depth + 1);
        }
        out_ += "]}";
    }

    // The roots as printed.
    std::span<const TTreeNode* const> Roots(const TTreeNode& top) { return Children(top, 0); }

    std::string& Out() { return out_; }
    // Hands the rest on.
    void Finish() {
        sink_(out_);
        out_.clear();
    }

  private:
    static constexpr std::size_t kBlock = 64 * 1024;

    // Hands a full block on.
    void Pass() {
        if (out_.size() >= kBlock) {
            sink_(out_);
            out_.clear();
        }
    }

    // The children of `node` as they are printed, in a list kept for their depth (0 for the
    // roots): the tree is a few levels deep, so the lists are made once however many nodes it
    // has.
    std::span<const TTreeNode* const> Children(const TTreeNode& node, std::size_t depth) {
        if (children_.size() <= depth) {
            children_.resize(depth + 1);
        }
        std::vector<const TTreeNode*>& children = children_[depth];
        children.clear();
        if (order_ != nullptr) {
            children = order_->Sorted(node);
        } else {
            for (const auto& child : node.Children()) {
                children.push_back(child.get());
            }
        }
        // The folder branch is the window's view, kept in the file while the window shows it;
        // the tool prints the albums and performers as it always has.
        std::erase_if(children, [](const TTreeNode* child) {
            return TCollectionTree::InFolderBranch(*child);
        });
        if (filter_ != nullptr) {
            std::erase_if(children,
                          [this](const TTreeNode* child) { return !filter_->Keeps(*child); });
        }
        return children;
    }

    const TTreeOrder* order_;
    const TTreeFilter* filter_;
    const TTextSink& sink_;
    bool plays_;  // track objects say what was played of their file and when it came
    std::string out_;
    std::string path_;                                     // a track's path, made in place for each
    std::vector<std::vector<const TTreeNode*>> children_;  // by depth
};

// What `query` keeps of `tree`; none for a query that keeps everything, which needs no layout of
// the whole tree to ask.
std::optional<TTreeFilter> FilterFor(const TCollectionTree& tree, std::string_view query) {
    const TTrackFilter filter(query);
    if (filter.Empty()) {
        return std::nullopt;
    }
    return std::optional<TTreeFilter>(std::in_place, tree, filter);
}

}  // namespace

std::string DirectoryError(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NONBLOCK);
    if (fd >= 0) {
        ::close(fd);
        return {};
    }
    return "Cannot read directory \"" + path + "\". " + std::strerror(errno);
}

TStringList FindMp3Files(const std::string& directory) {
    TStringList found;
    SearchMusic(directory, found);
    return found;
}

void FillTreeFromDirectory(const std::string& directory, TCollection& collection) {
    // Paths as the search found them, below the directory as given: this tree is printed, not
    // kept, and its paths read as the user typed the directory.
    collection.SearchAndAdd(directory, directory);
}

void WriteTreeText(const TCollectionTree& tree, bool sorted, std::string_view filter,
                   const TTextSink& sink) {
    const TTreeOrder order(tree);
    const std::optional<TTreeFilter> kept = FilterFor(tree, filter);
    TreePrinter printer(sorted ? &order : nullptr, kept ? &*kept : nullptr, sink);
    for (const TTreeNode* root : printer.Roots(tree.Top())) {
        printer.Text(*root, 0);
    }
    printer.Finish();
}

void WriteTreeJson(const TCollectionTree& tree, bool sorted, std::string_view filter,
                   const TTextSink& sink, bool plays) {
    const TTreeOrder order(tree);
    const std::optional<TTreeFilter> kept = FilterFor(tree, filter);
    TreePrinter printer(sorted ? &order : nullptr, kept ? &*kept : nullptr, sink, plays);
    printer.Out() += '[';
    bool first = true;
    for (const TTreeNode* root : printer.Roots(tree.Top())) {
        if (!first) {
            printer.Out() += ", ";
        }
        first = false;
        printer.Json(*root, 0);
    }
    printer.Out() += "]\n";
    printer.Finish();
}

std::string FormatTreeText(const TCollectionTree& tree, bool sorted, std::string_view filter) {
    std::string text;
    WriteTreeText(tree, sorted, filter, [&text](std::string_view block) { text += block; });
    return text;
}

std::string FormatTreeJson(const TCollectionTree& tree, bool sorted, std::string_view filter,
                           bool plays) {
    std::string json;
    WriteTreeJson(
        tree, sorted, filter, [&json](std::string_view block) { json += block; }, plays);
    json.pop_back();  // the line's end, which the printed form has
    return json;
}

}  // namespace mp3skelno
