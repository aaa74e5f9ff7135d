/*
 * Builds the rows of a directory list and prepares the paths they start from. NormalizeDirectory
 * yields the absolute form, without empty or dotted steps, that PathLines splits at each '/';
 * ReadDirectoryLines takes those ancestor rows and adds the subdirectories one level below.
 * WorkingDirectory returns an absolute path in every case, so it can serve as the base for
 * normalizing.
 */
#include "library/scan/directory_lines.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <system_error>

#include "library/scan/find_files.h"
#include "metadata/tag_text.h"

namespace mp3skelno {
namespace {

// unique_ptr does not call its deleter for null, so a failed opendir never reaches closedir.
struct DirCloser {
    void operator()(DIR* dir) const { closedir(dir); }
};

// Adds no second '/' below the root: "/" and "a" give "/a".
std::string JoinPath(std::string_view dir, std::string_view name) {
    std::string path(dir);
    if (path.empty() || path.back() != '/') {
        path += '/';
    }
    path += name;
    return path;
}

bool IsDirectoryEntry(const dirent& entry, const std::string& path) {
    if (entry.d_type == DT_DIR) {
        return true;
    }
    if (entry.d_type != DT_LNK && entry.d_type != DT_UNKNOWN) {
        return false;
    }
    // A link is listed when it leads to a directory; some file systems give no type at all.
    struct stat info {};
    // stat follows the link, so a dangling one fails here and is left out.
    return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool NameLess(const TDirectoryLine& a, const TDirectoryLine& b) {
    const auto folded_less = [](char x, char y) {
        // Compared as unsigned, so that bytes of non-ASCII letters sort after ASCII whether or not
        // char is signed.
        return static_cast<unsigned char>(FoldAsciiCase(x)) <
               static_cast<unsigned char>(FoldAsciiCase(y));
    };
    if (std::lexicographical_compare(a.Name.begin(), a.Name.end(), b.Name.begin(), b.Name.end(),
                                     folded_less)) {
        return true;
    }
    if (std::lexicographical_compare(b.Name.begin(), b.Name.end(), a.Name.begin(), a.Name.end(),
                                     folded_less)) {
        return false;
    }
    return a.Name < b.Name;  // names that differ in case only: a fixed order all the same
}

}  // namespace

// "/a/b" gives "/" at level 0, "/a" at 1 and "/a/b" at 2; for "/" the loop does not run and the
// root stands alone.
std::vector<TDirectoryLine> PathLines(const std::string& directory) {
    std::vector<TDirectoryLine> lines;
    lines.push_back({"/", "/", 0, true});
    int level = 0;
    for (std::size_t start = 1; start < directory.size();) {
        std::size_t end = directory.find('/', start);
        if (end == std::string::npos) {
            end = directory.size();
        }
        lines.push_back(
            {directory.substr(0, end), directory.substr(start, end - start), ++level, true});
        start = end + 1;
    }
    return lines;
}

std::vector<TDirectoryLine> ReadDirectoryLines(const std::string& directory) {
    std::unique_ptr<DIR, DirCloser> dir(opendir(directory.c_str()));
    if (!dir) {
        throw std::system_error(errno, std::generic_category(),
                                "Не удаётся открыть каталог \"" + ToValidUtf8(directory) + "\"");
    }

    std::vector<TDirectoryLine> lines = PathLines(directory);
    const int level = lines.back().Level;

    // An index rather than an iterator, since push_back may move the vector's storage. Sorting
    // starts here to keep the ancestors on top, in path order.
    const std::size_t first_child = lines.size();
    while (const dirent* entry = readdir(dir.get())) {
        // A view into readdir's entry, which the next call may overwrite; the line pushed below
        // holds copies.
        const std::string_view name = entry->d_name;
        if (name == "." || name == "..") {
            continue;
        }
        std::string path = JoinPath(directory, name);
        if (IsDirectoryEntry(*entry, path)) {
            lines.push_back({std::move(path), std::string(name), level + 1, false});
        }
    }
    std::sort(lines.begin() + static_cast<std::ptrdiff_t>(first_child), lines.end(), NameLess);
    return lines;
}

// "../b" against "/x/a" is joined to "/x/a/../b"; the ".." drops "a", giving "/x/b". An empty path
// gives the base itself.
std::string NormalizeDirectory(std::string_view path, std::string_view base) {
    std::string joined =
        (!path.empty() && path.front() == '/') ? std::string(path) : JoinPath(base, path);
    std::vector<std::string_view> parts;
    const std::string_view view = joined;
    for (std::size_t start = 0; start <= view.size();) {
        std::size_t end = view.find('/', start);
        if (end == std::string_view::npos) {
            end = view.size();
        }
        const std::string_view part = view.substr(start, end - start);
        if (part == "..") {
            // At the root ".." has nothing to drop and stays there.
            if (!parts.empty()) {
                parts.pop_back();
            }
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        start = end + 1;
    }
    std::string result;
    for (const std::string_view part : parts) {
        result += '/';
        result += part;
    }
    return result.empty() ? std::string("/") : result;
}

std::string WorkingDirectory() {
    std::string buffer(256, '\0');
    // ERANGE means the buffer is too small, so it doubles (256, 512, ...) until the path fits;
    // another error ends the search.
    while (getcwd(buffer.data(), buffer.size()) == nullptr) {
        if (errno != ERANGE) {
            return "/";
        }
        buffer.resize(buffer.size() * 2);
    }
    // Cuts off the unused rest of the buffer behind the terminating NUL.
    buffer.resize(buffer.find('\0'));
    // Linux names a directory outside the process's root "(unreachable)/...".
    return buffer.starts_with('/') ? buffer : std::string("/");
}

}  // namespace mp3skelno
