#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "metadata/code_page.h"
#include "metadata/file_handle.h"
#include "metadata/id3v2_frames.h"
#include "metadata/mp3_tag.h"

namespace mp3skelno {

// The fields the tag writer can change.
enum class TTagField {
    kTitle,
    kArtist,
    kAlbum,
    kAlbumArtist,
    kYear,
    kTrack,
    kDisc,
    kGenre,
    kComment
};

// What to do with one field: leave it, set it to a UTF-8 text, or remove it.
struct TFieldChange {
    enum class Kind { kKeep, kSet, kRemove };
    Kind What = Kind::kKeep;
    std::string Text;  // with kSet; the track and the disc as "n" or "n/m"
    static TFieldChange Set(std::string text) { return {Kind::kSet, std::move(text)}; }
    static TFieldChange Remove() { return {Kind::kRemove, {}}; }
};

// A change set: each field left as it is unless asked.
struct TTagChanges {
    std::array<TFieldChange, 9> Fields;  // by TTagField
    TFieldChange& operator[](TTagField field) { return Fields[static_cast<std::size_t>(field)]; }
    const TFieldChange& operator[](TTagField field) const {
        return Fields[static_cast<std::size_t>(field)];
    }
};

struct TTagWriteOptions {
    // The stamp the file had when its tags were read; a file whose stamp differs now is refused.
    std::optional<TFileStamp> Stamp;
    // The code page the ID3v1 texts were judged to be in: changed fields are written in it.
    TCodePage Id3v1Page = TCodePage::kWindows1251;
    // Id3v1Page is judged here from the tags the write reads, as MergeTrackRecord judges a file,
    // so that a file no collection knows is opened once, not once to judge and once to write.
    bool JudgeId3v1Page = false;
    // The version of a tag given to a file without one (2.3: what Windows and car stereos read).
    std::uint8_t NewTagVersion = 3;
    // Where the journal of in-place writes is kept; empty for ProgramDataFolder().
    std::string JournalFolder;
    // The ID3v1 tag stays as it is whatever the changes: a conversion to Unicode gives the
    // ID3v2 tag the texts, and the players that read only ID3v1 keep what they showed.
    bool LeaveId3v1 = false;
};

// What became of one file. The core says no sentence: the window and the tool word the kinds.
struct TTagWriteResult {
    enum class Outcome { kWritten, kUnchanged, kRefused };
    enum class Reason {
        kNone,
        kGone,                // no regular file by that name any more
        kUnreadable,          // it could not be opened or read
        kChangedSince,        // its stamp is not the one it had when read
        kReadOnly,            // no write permission on the file
        kFolderReadOnly,      // a whole write needs a new file beside it, and the folder refuses
        kReadOnlyFileSystem,  // mounted read-only
        kDiskFull,            // no room (or quota) for the copy, or for the journal
        kHardLinks,           // more than one name, and the tag does not fit in place
        kDamagedTag,          // bytes in its tag that are no frame: keeping every frame is not sure
        kInvalidText,         // a text that is not UTF-8
        kTagTooLarge,         // beyond what an ID3v2 tag can hold
        kJournal,             // the journal entry could not be written (the file is untouched)
        kWriteFailed,         // the device refused a write; the old bytes are back
        kVerifyFailed,        // read again, the file was not what was written; the old is kept
        kNothingKept,         // an undo of a file whose tags as they were are not kept
    };
    Outcome What = Outcome::kUnchanged;
    Reason Why = Reason::kNone;
    std::string Path;
    std::string SystemReason;  // the system's own reason, where it gave one
    bool InPlace = false;      // written over the old tag's bytes (else the file written whole)
    // The tags as they were before the write, for an undo: the leading ID3v2 tags' bytes and
    // the ID3v1 block (empty where there was none).
    std::vector<std::uint8_t> OldId3v2;
    std::vector<std::uint8_t> OldId3v1;
    // Changed fields the ID3v1 tag kept as they were: its code page could not hold the text (or
    // the track was no number up to 255, or the genre a text it has no number for).
    std::vector<TTagField> Id3v1Kept;
    // Frames that did not survive: 2.2 frames without a 2.3 form, frames marked to be dropped on
    // a tag change, and the frames of older tags stacked behind the first.
    std::vector<std::string> DroppedFrames;
};

// The new tags for a change set, worked out from the tags' bytes alone; what WriteTag writes.
struct TTagPlan {
    TTagWriteResult::Reason Refusal = TTagWriteResult::Reason::kNone;
    bool Id3v2Changed = false;
    std::uint8_t Version = 0;  // of the new tag: 3 or 4
    std::vector<TId3v2Frame> Frames;
    bool Id3v1Changed = false;
    std::array<std::uint8_t, kTagBlockSize> Id3v1{};
    std::vector<TTagField> Id3v1Kept;
    std::vector<std::string> DroppedFrames;
};

// `leading_tags`: the ID3v2 tags a file starts with (empty when none); `id3v1`: its ID3v1 block.
TTagPlan PlanTagChange(std::span<const std::uint8_t> leading_tags,
                       const std::optional<std::array<std::uint8_t, kTagBlockSize>>& id3v1,
                       const TTagChanges& changes, const TTagWriteOptions& options);

// Writes the changes into the MP3 file at `path`: in place through the journal when the new tag
// fits in the old one and its padding, else the whole file to a new file beside it, renamed over
// it. The audio is never changed, and the file is read again after the write. Never throws for
// the file's sake: each failure is a refusal that leaves the file as it was.
TTagWriteResult WriteTag(const std::string& path, const TTagChanges& changes,
                         const TTagWriteOptions& options);

// Called after each file of a batch with the count of files done; false stops the batch before
// the next file.
using TTagEditProgressFn = std::function<bool(std::size_t done)>;

// How the in-place writes of a batch are made to last before their journal entry is closed: a
// sync of each file (their writeback started together first), or one sync of each file system
// that holds them (syncfs, which also waits for whatever else is waiting on that file system).
enum class TBatchSync { kEachFile, kFileSystem };

// One file of a batch: the write WriteTag makes, or with Restore the one RestoreTags makes. The
// path, the changes and the options must outlive the call.
struct TTagWriteJob {
    const std::string* Path = nullptr;
    const TTagChanges* Changes = nullptr;  // none for an undo
    const TTagWriteOptions* Options = nullptr;
    bool Restore = false;
    std::span<const std::uint8_t> Id3v2;  // RestoreTags's id3v2 and id3v1
    std::span<const std::uint8_t> Id3v1;
    // Refused already, before any write: the file is not opened.
    std::optional<TTagWriteResult::Reason> Refusal;
};

// Writes the files of `jobs` in order, each as WriteTag or RestoreTags would, with the same
// checks and results, but the in-place writes of a few dozen files at a time share one journal
// entry, synced once, and are made to last together (`sync`) before it is closed: a write costs
// about one sync rather than two. A kill at any moment leaves each file old or new once the
// journal has been read. A file named twice is written twice, the second change over the first.
// `progress` false stops the batch before the next file: the results are those of the files
// before it (all of the batch unless stopped), each written or refused.
std::vector<TTagWriteResult> WriteTags(std::span<const TTagWriteJob> jobs,
                                       const TTagEditProgressFn& progress = {},
                                       TBatchSync sync = TBatchSync::kEachFile);

// Puts the tags a write took away back into the file at `path`, byte for byte: `id3v2` (a
// TTagWriteResult's OldId3v2, empty for a file that had none) replaces the leading tags, and
// `id3v1` (its OldId3v1) the ID3v1 block, when both the file and `id3v1` have one. The same
// write as WriteTag's, in place through the journal when the sizes match, else whole, with the
// same checks; the audio is never changed. options.Stamp is the stamp the file had once written.
TTagWriteResult RestoreTags(const std::string& path, std::span<const std::uint8_t> id3v2,
                            std::span<const std::uint8_t> id3v1, const TTagWriteOptions& options);

}  // namespace mp3skelno
