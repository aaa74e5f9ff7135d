#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "metadata/code_page.h"
#include "metadata/file_handle.h"
#include "metadata/tag_writer.h"

namespace mp3skelno {

// One file's change: its path and the fields to change in it.
struct TTagEdit {
    std::string Path;
    TTagChanges Changes;
};

// Called after each file with the count of files done; false stops the batch before the next
// file: those written stay written, the rest are untouched.
using TTagEditProgress = TTagEditProgressFn;

// What every file of a batch is written with.
struct TTagEditSettings {
    std::uint8_t NewTagVersion = 3;           // for a file without ID3v2: 3 or 4
    bool LeaveId3v1 = false;                  // TTagWriteOptions::LeaveId3v1
    std::string JournalFolder;                // empty for ProgramDataFolder()
    TBatchSync Sync = TBatchSync::kEachFile;  // how the in-place writes are made to last
};

// The files of one change of tags, in three steps so that the slow one can leave the window's
// thread:
//  - made on the thread that owns the collection (TCollection::PrepareTagEdits or PrepareUndo),
//    with what the collection knows of each file: the stamp it was read with, the code page the
//    user chose for its folder, the tags to put back for an undo; or made by ForFiles for files
//    no collection holds;
//  - Write, on any thread: only the files are touched, never the collection, which the owner's
//    thread may go on reading meanwhile (but must not change);
//  - TCollection::ApplyTagEdits on the owner's thread again: the files written are read again,
//    and their entries, nodes and stored rows follow, with what an undo needs.
class TTagEditBatch {
  public:
    // Files written as they are on disk now: each file's stamp is the one its first look finds,
    // its code page the one judged from its own tags, else `page`.
    static TTagEditBatch ForFiles(std::vector<TTagEdit> edits, const TTagEditSettings& settings,
                                  std::optional<TCodePage> page = std::nullopt);

    std::size_t Count() const { return items_.size(); }
    // Writes the files in order (once), through WriteTags: the in-place writes of a few dozen
    // files share one journal sync. A file that the preparation already refused keeps its
    // refusal and is not opened.
    void Write(const TTagEditProgress& progress = {});
    // A result for each file written or refused so far, in the batch's order: all of them
    // unless the batch was stopped.
    const std::vector<TTagWriteResult>& Results() const { return results_; }
    bool Stopped() const { return stopped_; }

  private:
    friend class TCollection;

    struct TItem {
        std::string Path;
        TTagChanges Changes;
        TTagWriteOptions Options;
        bool Restore = false;  // an undo: Id3v2 and Id3v1 are put back
        std::vector<std::uint8_t> Id3v2;
        std::vector<std::uint8_t> Id3v1;
        // Judged from the file's own tags when the write begins: no page is chosen for it.
        bool JudgePage = false;
        std::optional<TTagWriteResult::Reason> Refusal;  // known before any write
    };
    std::vector<TItem> items_;
    TBatchSync sync_ = TBatchSync::kEachFile;
    std::vector<TTagWriteResult> results_;
    bool stopped_ = false;
    bool written_ = false;
};

// What a batch with `progress` does from start to end on the calling thread, for files that no
// collection holds (the tool without a collection).
std::vector<TTagWriteResult> ChangeFileTags(std::vector<TTagEdit> edits,
                                            const TTagEditSettings& settings,
                                            std::optional<TCodePage> page = std::nullopt,
                                            const TTagEditProgress& progress = {});

}  // namespace mp3skelno
