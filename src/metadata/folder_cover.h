#pragma once

#include <string>

namespace mp3skelno {

// The cover a folder keeps beside its tracks: cover, folder or front (in that order), .jpg before
// .png, the name in any case. The full path of a regular file, or empty when there is none or
// the folder cannot be read. One listing of the folder (empty: the current one); names are
// compared as bytes.
std::string FindFolderCover(const std::string& folder);

// "image/jpeg" or "image/png", by a folder cover's extension.
std::string FolderCoverMimeType(const std::string& path);

}  // namespace mp3skelno
