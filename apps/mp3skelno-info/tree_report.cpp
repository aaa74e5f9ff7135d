#include "tree_report.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "json_text.h"
#include "metadata/tag_text.h"
#include "terminal_text.h"

namespace mp3skelno {
namespace {

void AppendText(std::string& out, const TTreeNode& node, int depth) {
    out.append(static_cast<std::size_t>(depth) * 2, ' ');
    out += TerminalText(node.Text());
    out += '\n';
    for (const auto& child : node.Children()) {
        AppendText(out, *child, depth + 1);
    }
}

void AppendJson(std::string& out, const TTreeNode& node) {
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
    for (std::size_t i = 0; i < node.Children().size(); ++i) {
        if (i > 0) {
            out += ", ";
        }
        AppendJson(out, *node.Children()[i]);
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

std::string FormatTreeText(const TCollectionTree& tree) {
    std::string out;
    for (const auto& root : tree.Top().Children()) {
        AppendText(out, *root, 0);
    }
    return out;
}

std::string FormatTreeJson(const TCollectionTree& tree) {
    std::string out = "[";
    const auto& roots = tree.Top().Children();
    for (std::size_t i = 0; i < roots.size(); ++i) {
        if (i > 0) {
            out += ", ";
        }
        AppendJson(out, *roots[i]);
    }
    return out + "]";
}

}  // namespace mp3skelno
