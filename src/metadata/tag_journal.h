#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace mp3skelno {

// The program's data folder: $XDG_DATA_HOME/mp3skelno, else ~/.local/share/mp3skelno. The tag
// writer keeps its journal there.
std::string ProgramDataFolder();

// FNV-1a, 64 bits: the journal's checksum.
// Not a defence against an adversary, only against a torn write.
inline constexpr std::uint64_t kFnvOffset = 0xcbf29ce484222325ULL;
inline std::uint64_t Fnv1a64(std::span<const std::uint8_t> bytes, std::uint64_t hash = kFnvOffset) {
    for (const std::uint8_t byte : bytes) {
        hash = (hash ^ byte) * 0x100000001b3ULL;
    }
    return hash;
}

// One stretch of a file an in-place write replaces: its bytes before and after.
struct TJournalRange {
    std::int64_t Offset = 0;
    std::vector<std::uint8_t> Old;
    std::vector<std::uint8_t> New;
};

// One file's part of an entry: its path, its size, and the stretches written in place.
struct TJournalFileWrite {
    std::string Path;
    std::int64_t Size = 0;
    std::vector<TJournalRange> Ranges;
};

// An open journal entry: the old and the new bytes of an in-place tag write, synced to the
// journal before the first byte of the MP3 file is written, closed once the written file is
// synced. A kill between the two leaves it open for RecoverTagJournal.
//
// A program keeps journal files of its own in the folder, one for each write under way (so one
// in all unless writes run on several threads): each is made, locked and given a lasting name
// once, then rewritten in place for every write. A write then costs one sync of the journal
// rather than three (the entry's file, its name in the folder, and its removal before the next).
// The lock tells a live program's journal from one that a kill or a power loss left behind.
class TTagJournalEntry {
  public:
    // Writes and syncs the entry (the folder made when missing); none, with errno set, when it
    // cannot be written whole.
    static std::unique_ptr<TTagJournalEntry> Open(const std::string& folder,
                                                  const std::string& path, std::int64_t file_size,
                                                  std::span<const TJournalRange> ranges);
    // One entry for the in-place writes of many files, synced once: the writes of a batch
    // share the sync that a write of its own would pay for each file.
    static std::unique_ptr<TTagJournalEntry> OpenMany(const std::string& folder,
                                                      std::span<const TJournalFileWrite> files);
    // An entry that names the new file of a whole write while it is made: a kill leaves the
    // original as it was, and the recovery removes the copy it cut. Not synced (see there).
    static std::unique_ptr<TTagJournalEntry> OpenCopy(const std::string& folder,
                                                      const std::string& copy_path);
    // Marks the entry closed: the write it guarded is done, or undone. Its file is kept for the
    // program's next write.
    bool Close();
    // Rewrites the entry to guard `files` alone, synced, and lets its file go as a kill would:
    // for writes of a batch whose old bytes could not be put back, while the batch's other files
    // keep their new bytes. False when it could not be written (the entry then guards them all).
    bool LeaveOpenFor(std::span<const TJournalFileWrite> files);
    // An entry dropped unclosed stays open and its file is let go, locked no more: the recovery
    // of any program settles it, as it would after a kill.
    ~TTagJournalEntry();
    TTagJournalEntry(const TTagJournalEntry&) = delete;
    TTagJournalEntry& operator=(const TTagJournalEntry&) = delete;

    struct TFile;  // one of the program's journal files

  private:
    // Writes an entry into one of the program's journal files in `folder`; with `synced`, it is
    // synced. None, with errno set, when it cannot be written whole.
    static std::unique_ptr<TTagJournalEntry> Start(const std::string& folder,
                                                   std::span<const TJournalFileWrite> files,
                                                   bool synced);
    explicit TTagJournalEntry(std::unique_ptr<TFile> file);
    std::unique_ptr<TFile> file_;
};

// Removes the program's idle journal files (the end of the program does it too); a file whose
// entry is open stays.
void ReleaseTagJournals();

// What the start of a program did with one file of an entry left open.
struct TJournalRecovery {
    enum class Outcome {
        kRestored,     // the old bytes are back: the file is as it was before the cut write
        kUntouched,    // the file still held the old bytes: the write had not begun
        kLeftAlone,    // the file is neither old nor cut-new (changed since): nothing written
        kFileGone,     // the file is no longer there (or cannot be opened to write)
        kUnfinished,   // the entry itself was cut while written: the file was never touched
        kFailed,       // the old bytes could not be written back; the entry stays for next time
        kCopyRemoved,  // a whole write's new file, cut before its rename, is removed
    };
    std::string Path;  // the MP3 file's (the copy's for kCopyRemoved), empty for kUnfinished
    Outcome What = Outcome::kRestored;
    std::string Reason;  // the system's reason for kFileGone and kFailed
};

// Puts back the old bytes of every file of each entry left open in `folder`, removing the journal
// files it settled; the journal files of programs still running (this one's too) are not read. Both
// programs call it at start, before anything else reads or writes a tag. Never throws for a
// file's sake; a missing folder holds no entry.
std::vector<TJournalRecovery> RecoverTagJournal(const std::string& folder);

}  // namespace mp3skelno
