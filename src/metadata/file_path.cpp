#include "metadata/file_path.h"

namespace mp3skelno {

std::string_view FolderOfFile(std::string_view path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string_view::npos) {
        return {};
    }
    return path.substr(0, slash == 0 ? 1 : slash);
}

}  // namespace mp3skelno
