/*
 * Turns the core's error kinds into the sentences the tool prints. EnglishError is the way in for
 * a caught exception: it finds the exception's real type and passes its contents to the function
 * that words that type. Those functions pick the sentence by a switch over the kind and build it
 * from the path and reason the error carries. They share no state and print nothing, so the caller
 * decides where a text goes. An empty text stands for no error where a kind has such a value.
 */
#include "error_text.h"

namespace mp3skelno {

// Gives an empty string for kNone, so a caller can keep the result as its error field and test
// that for emptiness. The text for kShrank is fixed and uses neither Path nor Reason.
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
    // Reached only by a value that matches none of the cases, since each case returns.
    return {};
}

// Picks between two openings, "Cannot use" and "Cannot read", or a whole sentence of its own for
// reasons such as kHeld and kDamaged. The detail is added only where a case names it.
std::string EnglishCollectionError(const ECollectionStore& error) {
    using Reason = ECollectionStore::Reason;
    // Both openings end in a full stop and a space, so the cases append a complete sentence or the
    // bare detail. With path P and detail D, kNoFolder gives: Cannot use the collection "P".
    // Cannot make its folder: D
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
            // Spelled out instead of returning the prepared opening, which would leave a space at
            // the end with nothing after it.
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
    // An unlisted reason falls back to the exception's own text instead of an empty line.
    return error.what();
}

// Names both paths, so that the reader can find the old data under its new name.
std::string EnglishMovedAside(const std::string& path, const std::string& moved_to) {
    return "The collection file \"" + path + "\" was damaged. It was moved to \"" + moved_to +
           "\"; the collection starts empty.";
}

std::string EnglishPlaylistError(const TPlaylistError& error) {
    using Kind = TPlaylistError::Kind;
    // Ends in a colon, so the reasons appended to it begin in lower case and finish the same
    // sentence, unlike the open, read and write failures, which put the system's reason in a
    // sentence of its own.
    const std::string refused = "The playlist \"" + error.Path + "\" is refused: ";
    switch (error.What) {
        case Kind::kNone:
            return {};
        case Kind::kUnknownFormat:
            return "\"" + error.Path +
                   "\" is not a playlist file: the playlists read are .m3u, .m3u8, .pls and "
                   ".xspf files, those written .m3u8 and .xspf.";
        case Kind::kOpen:
            return "Cannot open playlist \"" + error.Path + "\". " + error.Reason;
        case Kind::kRead:
            return "Cannot read playlist \"" + error.Path + "\". " + error.Reason;
        case Kind::kTooLarge:
            return refused + "it is larger than 100 MB.";
        case Kind::kBinary:
            return refused + "it is not text.";
        case Kind::kMalformed:
            return refused + "it is not well-formed XML, or holds a DTD.";
        case Kind::kWrite:
            return "Cannot write playlist \"" + error.Path + "\". " + error.Reason;
    }
    return {};
}

// Tries the known types one after another. A dynamic_cast of a pointer yields null when the type
// does not match, so a miss simply moves on to the next test. The exception must be caught by
// reference for this to work: a copy into std::exception would lose the derived type and its
// fields.
std::string EnglishError(const std::exception& error) {
    if (const auto* playlist = dynamic_cast<const EPlaylistError*>(&error)) {
        return EnglishPlaylistError(playlist->Error());
    }
    if (const auto* store = dynamic_cast<const ECollectionStore*>(&error)) {
        return EnglishCollectionError(*store);
    }
    if (const auto* file = dynamic_cast<const EFileError*>(&error)) {
        return EnglishFileError(file->Error());
    }
    return error.what();
}

// Collects the sentence in a local instead of returning from each case, because the system's
// reason may have to follow whichever one was chosen. A new case therefore needs its break, or the
// next case overwrites its text.
std::string EnglishTagRefusal(const TTagWriteResult& result) {
    using Reason = TTagWriteResult::Reason;
    std::string text;
    switch (result.Why) {
        case Reason::kNone:
            break;
        case Reason::kGone:
            text = "There is no such file any more.";
            break;
        case Reason::kUnreadable:
            text = "It cannot be read.";
            break;
        case Reason::kChangedSince:
            text = "It was changed since its tags were read.";
            break;
        case Reason::kReadOnly:
            text = "The file is read-only.";
            break;
        case Reason::kFolderReadOnly:
            text = "Its folder does not allow the new file it must be written to.";
            break;
        case Reason::kReadOnlyFileSystem:
            text = "It is on a read-only file system.";
            break;
        case Reason::kDiskFull:
            text = "There is no room left on the disk.";
            break;
        case Reason::kHardLinks:
            text =
                "It has more than one name (hard links), and the new tag does not fit in the "
                "old one.";
            break;
        case Reason::kDamagedTag:
            text = "Its ID3v2 tag holds bytes that are no frame; it is left as it is.";
            break;
        case Reason::kInvalidText:
            text = "A text is not UTF-8.";
            break;
        case Reason::kTagTooLarge:
            text = "The tag would be larger than ID3v2 allows.";
            break;
        case Reason::kJournal:
            text = "The journal of the write cannot be written.";
            break;
        case Reason::kWriteFailed:
            text = "The device refused the write; the old tags are back.";
            break;
        case Reason::kVerifyFailed:
            text = "Read again, the file was not what was written; the old one is kept.";
            break;
        case Reason::kNothingKept:
            text = "No tags from before a change are kept for it.";
            break;
    }
    // The separating space is added only along with a reason. For kReadOnly with the reason R the
    // result is "The file is read-only. R", and without one it ends at the full stop.
    if (!result.SystemReason.empty()) {
        text += " " + result.SystemReason;
    }
    return text;
}

// The caller gets one sentence or two for each recovered entry. Only kFileGone and kFailed add the
// recovery's Reason, after the sentence that says what could not be done.
std::string EnglishJournalRecovery(const TJournalRecovery& recovery) {
    using Outcome = TJournalRecovery::Outcome;
    const std::string path = "\"" + recovery.Path + "\"";
    switch (recovery.What) {
        case Outcome::kRestored:
            return "The tags of " + path +
                   " are put back as they were before an interrupted write.";
        case Outcome::kUntouched:
            return "An interrupted write of the tags of " + path +
                   " had not begun; the file is as it was.";
        case Outcome::kLeftAlone:
            return "An interrupted write of the tags of " + path +
                   " is not put back: the file was changed since.";
        case Outcome::kFileGone:
            return "An interrupted write of the tags of " + path +
                   " cannot be put back: the file is gone. " + recovery.Reason;
        case Outcome::kUnfinished:
            // Names no path, unlike the other outcomes.
            return "An interrupted write's journal entry was incomplete; no file was touched.";
        case Outcome::kFailed:
            return "The tags of " + path +
                   " cannot be put back now; it is tried again next time. " + recovery.Reason;
        case Outcome::kCopyRemoved:
            return "The unfinished copy " + path + " of an interrupted write is removed.";
    }
    return {};
}

}  // namespace mp3skelno
