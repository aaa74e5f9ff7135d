#include "tree_report.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "collection/tree_order.h"
#include "json_text.h"
#include "metadata/tag_text.h"
#include "terminal_text.h"

namespace mp3skelno {
namespace {

// The children of `node` as they are printed: in the order of finding, or in `order`.
std::vector<const TTreeNode*> ChildrenOf(const TTreeNode& node, const TTreeOrder* order) {
    if (order != nullptr) {
        return order->Sorted(node);
    }
    std::vector<const TTreeNode*> children;
    children.reserve(node.Children().size());
    for (const auto& child : node.Children()) {
        children.push_back(child.get());
    }
    return children;
}

void AppendText(std::string& out, const TTreeNode& node, int depth, const TTreeOrder* order) {
    out.append(static_cast<std::size_t>(depth) * 2, ' ');
    out += TerminalText(node.Text());
    out += '\n';
    for (const TTreeNode* child : ChildrenOf(node, order)) {
        AppendText(out, *child, depth + 1, order);
    }
}

void AppendJson(std::string& out, const TTreeNode& node, const TTreeOrder* order) {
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
    for (const TTreeNode* child : ChildrenOf(node, order)) {
        if (!first) {
            out += ", ";
        }
        first = false;
        AppendJson(out, *child, order);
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

std::string FormatTreeText(const TCollectionTree& tree, bool sorted) {
    const TTreeOrder order(tree);
    std::string out;
    for (const TTreeNode* root : ChildrenOf(tree.Top(), sorted ? &order : nullptr)) {
        AppendText(out, *root, 0, sorted ? &order : nullptr);
    }
    return out;
}

std::string FormatTreeJson(const TCollectionTree& tree, bool sorted) {
    const TTreeOrder order(tree);
    std::string out = "[";
    for (const TTreeNode* root : ChildrenOf(tree.Top(), sorted ? &order : nullptr)) {
        if (out.size() > 1) {
            out += ", ";
        }
        AppendJson(out, *root, sorted ? &order : nullptr);
    }
    return out + "]";
}

}  // namespace mp3skelno
