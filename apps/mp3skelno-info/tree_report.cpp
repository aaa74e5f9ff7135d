#include "tree_report.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "collection/track_filter.h"
#include "collection/tree_filter.h"
#include "collection/tree_order.h"
#include "json_text.h"
#include "metadata/tag_text.h"
#include "terminal_text.h"

namespace mp3skelno {
namespace {

// How the tree is printed: in the order of finding or in `order`, and all of it or what
// `filter` keeps.
struct TShown {
    const TTreeOrder* order = nullptr;
    const TTreeFilter* filter = nullptr;
};

// The children of `node` as they are printed.
std::vector<const TTreeNode*> ChildrenOf(const TTreeNode& node, const TShown& shown) {
    std::vector<const TTreeNode*> children;
    if (shown.order != nullptr) {
        children = shown.order->Sorted(node);
    } else {
        children.reserve(node.Children().size());
        for (const auto& child : node.Children()) {
            children.push_back(child.get());
        }
    }
    // The folder branch is the window's view, kept in the file while the window shows it; the
    // tool prints the albums and performers as it always has.
    std::erase_if(children,
                  [](const TTreeNode* child) { return TCollectionTree::InFolderBranch(*child); });
    if (shown.filter != nullptr) {
        std::erase_if(children,
                      [&](const TTreeNode* child) { return !shown.filter->Keeps(*child); });
    }
    return children;
}

void AppendText(std::string& out, const TTreeNode& node, int depth, const TShown& shown) {
    out.append(static_cast<std::size_t>(depth) * 2, ' ');
    out += TerminalText(node.Text());
    out += '\n';
    for (const TTreeNode* child : ChildrenOf(node, shown)) {
        AppendText(out, *child, depth + 1, shown);
    }
}

void AppendJson(std::string& out, const TTreeNode& node, const TShown& shown) {
    out += "{\"text\": ";
    AppendJsonString(out, node.Text());
    if (node.Track()) {
        out += ", \"path\": ";
        AppendJsonString(out, node.Track()->FileName());
        if (node.Track()->Unavailable()) {
            out += ", \"unavailable\": true";
        }
    }
    out += ", \"children\": [";
    bool first = true;
    for (const TTreeNode* child : ChildrenOf(node, shown)) {
        if (!first) {
            out += ", ";
        }
        first = false;
        AppendJson(out, *child, shown);
    }
    out += "]}";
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
    TStringList found;
    SearchMusic(directory, found);
    collection.AddFound(std::move(found), directory);
}

std::string FormatTreeText(const TCollectionTree& tree, bool sorted, std::string_view filter) {
    const TTreeOrder order(tree);
    const TTreeFilter kept(tree, TTrackFilter(filter));
    const TShown shown{sorted ? &order : nullptr, &kept};
    std::string out;
    for (const TTreeNode* root : ChildrenOf(tree.Top(), shown)) {
        AppendText(out, *root, 0, shown);
    }
    return out;
}

std::string FormatTreeJson(const TCollectionTree& tree, bool sorted, std::string_view filter) {
    const TTreeOrder order(tree);
    const TTreeFilter kept(tree, TTrackFilter(filter));
    const TShown shown{sorted ? &order : nullptr, &kept};
    std::string out = "[";
    for (const TTreeNode* root : ChildrenOf(tree.Top(), shown)) {
        if (out.size() > 1) {
            out += ", ";
        }
        AppendJson(out, *root, shown);
    }
    return out + "]";
}

}  // namespace mp3skelno
