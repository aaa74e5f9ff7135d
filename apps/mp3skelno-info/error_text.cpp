#include "error_text.h"

namespace mp3skelno {

std::string EnglishFileError(const TFileError& error) {
    switch (error.What) {
        case TFileError::Kind::kNone:
            return {};
        case TFileError::Kind::kOpen:
            return "Cannot open file \"" + error.Path + "\". " + error.Reason;
        case TFileError::Kind::kRead:
            return "Cannot read file \"" + error.Path + "\". " + error.Reason;
        case TFileError::Kind::kShrank:
            return "Stream read error";
    }
    return {};
}

std::string EnglishCollectionError(const ECollectionStore& error) {
    using Reason = ECollectionStore::Reason;
    const std::string use = "Cannot use the collection \"" + error.path() + "\". ";
    const std::string read = "Cannot read the collection \"" + error.path() + "\". ";
    switch (error.reason()) {
        case Reason::kHeld:
            return "The collection \"" + error.path() + "\" is open in another window.";
        case Reason::kNewer:
            return "The collection \"" + error.path() +
                   "\" was written by a newer version of the program. It is left as it is; this "
                   "run remembers nothing.";
        case Reason::kRefused:
            return use + error.detail();
        case Reason::kNoFolder:
            return use + "Cannot make its folder: " + error.detail();
        case Reason::kNoLockFile:
            return use + "Cannot make its lock file: " + error.detail();
        case Reason::kNotMovedAside:
            return use + "Cannot move the broken file aside: " + error.detail();
        case Reason::kBrokenAgain:
            return "Cannot use the collection \"" + error.path() + "\".";
        case Reason::kDamaged:
            return "The collection \"" + error.path() + "\" is damaged.";
        case Reason::kReadMissing:
            return read + error.detail();
        case Reason::kReadNewer:
            return read + "It was written by a newer version of the program.";
        case Reason::kReadNotCollection:
            return read + "It is not a collection file.";
        case Reason::kReadOlder:
            return read +
                   "It was written by an older version of the program; the window or the tool's "
                   "--refresh brings it up to date.";
        case Reason::kReadDamaged:
            return read + "It is damaged or not a collection file.";
    }
    return error.what();
}

std::string EnglishMovedAside(const std::string& path, const std::string& moved_to) {
    return "The collection file \"" + path + "\" was damaged. It was moved to \"" + moved_to +
           "\"; the collection starts empty.";
}

std::string EnglishError(const std::exception& error) {
    if (const auto* store = dynamic_cast<const ECollectionStore*>(&error)) {
        return EnglishCollectionError(*store);
    }
    if (const auto* file = dynamic_cast<const EFileError*>(&error)) {
        return EnglishFileError(file->Error());
    }
    return error.what();
}

}  // namespace mp3skelno
