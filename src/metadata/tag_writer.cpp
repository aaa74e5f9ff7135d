#include "metadata/tag_writer.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <random>
#include <stdexcept>
#include <string_view>
#include <system_error>

#include "metadata/byte_source.h"
#include "metadata/id3v2_tag.h"
#include "metadata/id3v2_text.h"
#include "metadata/tag_journal.h"
#include "metadata/tag_text.h"
#include "metadata/track_file.h"
#include "metadata/track_record.h"
#include "metadata/trailing_tags.h"

namespace mp3skelno {
namespace {

using Reason = TTagWriteResult::Reason;
using Bytes = std::vector<std::uint8_t>;

enum Encoding : std::uint8_t { kLatin1 = 0, kUtf16 = 1, kUtf8 = 3 };

// A comment the writer adds says its language is unknown ("XXX", as the format asks then): it
// cannot tell the language of a text the user typed, and a wrong "eng" or "rus" would mislead a
// player that picks comments by language. A replaced comment keeps its frame's language.
constexpr std::string_view kUnknownLanguage = "XXX";

// A whole write gives the new tag room to grow in place next time: 1 to 4 KiB, but never more
// than 1 % of the file, so a short file does not grow by a large share.
constexpr std::int64_t kMaxWholeWritePadding = 4096;
constexpr std::int64_t kCopyChunk = 1 << 20;
constexpr std::int64_t kId3v1Size = static_cast<std::int64_t>(kTagBlockSize);
// Names tried for a whole write's copy before the folder is taken to refuse new files.
constexpr int kCopyNameAttempts = 8;

// The hash of a stretch of audio that a whole write must copy unchanged: four independent lanes
// of 64-bit words (the rounds of XXH64), so that hashing keeps up with reading from the page
// cache; a byte-wise hash cost more than the copy itself. Fed the same chunks, the copy must
// give the hash the original gave. Not a defence against an adversary.
class TAudioHash {
  public:
    void Add(std::span<const std::uint8_t> bytes) {
        std::size_t at = 0;
        for (; at + 32 <= bytes.size(); at += 32) {
            for (std::size_t lane = 0; lane < 4; ++lane) {
                std::uint64_t word = 0;
                std::memcpy(&word, bytes.data() + at + lane * 8, 8);
                lanes_[lane] = Round(lanes_[lane], word);
            }
        }
        for (; at < bytes.size(); ++at) {
            lanes_[0] = Round(lanes_[0], bytes[at]);
        }
        lanes_[1] = Round(lanes_[1], bytes.size());
    }
    friend bool operator==(const TAudioHash&, const TAudioHash&) = default;

  private:
    static std::uint64_t Round(std::uint64_t lane, std::uint64_t word) {
        lane += word * 0xC2B2AE3D27D4EB4FULL;
        lane = (lane << 31) | (lane >> 33);
        return lane * 0x9E3779B185EBCA87ULL;
    }
    std::array<std::uint64_t, 4> lanes_{1, 2, 3, 4};
};

// Six letters and digits, as mkstemp gives them.
std::string RandomSuffix(std::random_device& random) {
    static constexpr std::string_view kLetters =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    std::string suffix(6, 'X');
    for (char& c : suffix) {
        c = kLetters[random() % kLetters.size()];
    }
    return suffix;
}

bool IsAscii(std::string_view text) {
    return std::all_of(text.begin(), text.end(),
                       [](char c) { return static_cast<std::uint8_t>(c) < 0x80; });
}

void AppendUtf16Le(Bytes& out, std::string_view text) {
    out.insert(out.end(), {0xFF, 0xFE});
    while (!text.empty()) {
        const TUtf8Char c = DecodeUtf8Char(text);
        text.remove_prefix(c.Length);
        const auto unit = [&](char32_t u) {
            out.push_back(static_cast<std::uint8_t>(u));
            out.push_back(static_cast<std::uint8_t>(u >> 8));
        };
        if (c.Point >= 0x10000) {
            unit(0xD800 + ((c.Point - 0x10000) >> 10));
            unit(0xDC00 + ((c.Point - 0x10000) & 0x3FF));
        } else {
            unit(c.Point);
        }
    }
}

// 2.4 writes UTF-8; 2.3 Latin-1 for ASCII (read by everything) and UTF-16 with a byte-order
// mark for the rest, since 2.3 knows no UTF-8.
std::uint8_t EncodingFor(std::uint8_t version, std::string_view text) {
    return version == 4 ? kUtf8 : IsAscii(text) ? kLatin1 : kUtf16;
}

void AppendEncoded(Bytes& out, std::uint8_t encoding, std::string_view text) {
    if (encoding == kUtf16) {
        AppendUtf16Le(out, text);
    } else {
        out.insert(out.end(), text.begin(), text.end());
    }
}

TId3v2Frame TextFrame(std::string id, std::uint8_t version, std::string_view text) {
    const std::uint8_t encoding = EncodingFor(version, text);
    TId3v2Frame frame{std::move(id), 0, {encoding}};
    AppendEncoded(frame.Data, encoding, text);
    return frame;
}

// Encoding, language, an empty description ended by the encoding's NUL, the text.
TId3v2Frame CommentFrame(std::uint8_t version, std::string_view language, std::string_view text) {
    const std::uint8_t encoding = EncodingFor(version, text);
    TId3v2Frame frame{"COMM", 0, {encoding}};
    frame.Data.insert(frame.Data.end(), language.begin(), language.end());
    if (encoding == kUtf16) {
        frame.Data.insert(frame.Data.end(), {0xFF, 0xFE, 0, 0});
    } else {
        frame.Data.push_back(0);
    }
    AppendEncoded(frame.Data, encoding, text);
    return frame;
}

std::string_view FrameIdOf(TTagField field, std::uint8_t version) {
    switch (field) {
        case TTagField::kTitle:
            return "TIT2";
        case TTagField::kArtist:
            return "TPE1";
        case TTagField::kAlbum:
            return "TALB";
        case TTagField::kAlbumArtist:
            return "TPE2";
        case TTagField::kYear:
            return version == 4 ? "TDRC" : "TYER";
        case TTagField::kTrack:
            return "TRCK";
        case TTagField::kDisc:
            return "TPOS";
        case TTagField::kGenre:
            return "TCON";
        case TTagField::kComment:
            return "COMM";
    }
    return {};
}

// The frames a field's change replaces or removes: its own frame; for the year both year frames
// (the reader takes TDRC first in any version, so a TYER alone would not show); for a comment
// set, the comments without description (the one the reader shows first), for a comment removed
// every comment the reader could show, so none is left in its place.
bool IsFieldFrame(const TId3v2Frame& frame, TTagField field, TFieldChange::Kind kind,
                  std::uint8_t version) {
    if (field == TTagField::kYear) {
        return frame.Id == "TYER" || frame.Id == "TDRC";
    }
    if (field != TTagField::kComment) {
        return frame.Id == FrameIdOf(field, version);
    }
    if (frame.Id != "COMM") {
        return false;
    }
    const TId3v2Comment comment = DecodeId3v2Comment(frame.Data);
    if (kind == TFieldChange::Kind::kSet) {
        return comment.Valid && comment.Description.empty();
    }
    return !(comment.Valid && std::string_view(comment.Description).starts_with("iTun"));
}

// The frame's text when its encoding states it and the reader took it as stored; none for bytes
// whose code page is judged (a Latin-1 mark on CP1251 bytes) or that read right only once mended
// (CP1251 as Latin-1 code points in UTF-16, UTF-16 without a byte-order mark): such a frame does
// not hold the text it reads as, and setting it to that text stores it in Unicode.
std::optional<std::string> FrameText(const TId3v2Frame& frame) {
    std::string unstated;
    std::string text;
    TTextRepair repair = TTextRepair::kNone;
    if (frame.Id == "COMM") {
        TId3v2Comment comment = DecodeId3v2Comment(frame.Data);
        text = std::move(comment.Text);
        unstated = std::move(comment.Unstated);
        repair = comment.Repair;
    } else {
        text = DecodeId3v2Text(frame.Data, &unstated, &repair);
    }
    return unstated.empty() && repair == TTextRepair::kNone
               ? std::optional<std::string>(std::move(text))
               : std::nullopt;
}

// Applies one field's change to the frames; true when they changed.
bool ApplyField(std::vector<TId3v2Frame>& frames, std::uint8_t version, TTagField field,
                const TFieldChange& change) {
    if (change.What == TFieldChange::Kind::kKeep) {
        return false;
    }
    std::vector<std::size_t> found;
    for (std::size_t i = 0; i < frames.size(); ++i) {
        if (IsFieldFrame(frames[i], field, change.What, version)) {
            found.push_back(i);
        }
    }
    const std::string_view id = FrameIdOf(field, version);
    if (change.What == TFieldChange::Kind::kSet && found.size() == 1 && frames[found[0]].Id == id &&
        FrameText(frames[found[0]]) == change.Text) {
        return false;  // it already holds that text
    }
    if (change.What == TFieldChange::Kind::kRemove && found.empty()) {
        return false;
    }
    std::size_t erase_from = 0;
    if (change.What == TFieldChange::Kind::kSet) {
        TId3v2Frame frame;
        if (field == TTagField::kComment) {
            const Bytes* old = found.empty() ? nullptr : &frames[found[0]].Data;
            const std::string_view language =
                old != nullptr && old->size() >= 4
                    ? std::string_view(reinterpret_cast<const char*>(old->data()) + 1, 3)
                    : kUnknownLanguage;
            frame = CommentFrame(version, std::string(language), change.Text);
        } else {
            frame = TextFrame(std::string(id), version, change.Text);
        }
        if (found.empty()) {
            frames.push_back(std::move(frame));
            return true;
        }
        frames[found[0]] = std::move(frame);  // in the old frame's place
        erase_from = 1;
    }
    for (std::size_t i = found.size(); i-- > erase_from;) {
        frames.erase(frames.begin() + static_cast<std::ptrdiff_t>(found[i]));
    }
    return true;
}

// ID3v1 layout: "TAG", title, artist, album (30 each), year (4), comment (30, or 28 and a zero
// byte before the track in ID3v1.1), genre.
struct TId3v1Slot {
    TTagField Field;
    std::size_t Offset;
    std::size_t Width;
};
constexpr std::size_t kCommentOffset = 97;
constexpr std::size_t kTrackMarkOffset = 125;
constexpr std::size_t kTrackOffset = 126;
constexpr std::size_t kGenreOffset = 127;
constexpr std::uint8_t kNoGenre = 255;

// The track number of "n" or "n/m" when ID3v1.1's one byte can hold it.
std::optional<std::uint8_t> Id3v1Track(std::string_view text) {
    text = text.substr(0, text.find('/'));
    if (text.empty() || text.size() > 3 ||
        !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        return std::nullopt;
    }
    const int number = std::stoi(std::string(text));
    if (number < 1 || number > 255) {
        return std::nullopt;
    }
    return static_cast<std::uint8_t>(number);
}

void ApplyId3v1(std::array<std::uint8_t, kTagBlockSize>& block, const TTagChanges& changes,
                TCodePage page, std::vector<TTagField>& kept) {
    const TFieldChange& track = changes[TTagField::kTrack];
    if (track.What == TFieldChange::Kind::kSet) {
        if (const auto number = Id3v1Track(track.Text)) {
            block[kTrackMarkOffset] = 0;
            block[kTrackOffset] = *number;
        } else {
            kept.push_back(TTagField::kTrack);
        }
    } else if (track.What == TFieldChange::Kind::kRemove && block[kTrackMarkOffset] == 0) {
        block[kTrackOffset] = 0;
    }
    const bool has_track = block[kTrackMarkOffset] == 0 && block[kTrackOffset] != 0;
    const TId3v1Slot slots[] = {
        {TTagField::kTitle, 3, 30},
        {TTagField::kArtist, 33, 30},
        {TTagField::kAlbum, 63, 30},
        {TTagField::kYear, 93, 4},
        {TTagField::kComment, kCommentOffset, has_track ? std::size_t{28} : std::size_t{30}},
    };
    for (const TId3v1Slot& slot : slots) {
        const TFieldChange& change = changes[slot.Field];
        if (change.What == TFieldChange::Kind::kKeep) {
            continue;
        }
        std::string bytes;
        if (change.What == TFieldChange::Kind::kSet) {
            auto encoded = EncodeCodePage(change.Text, page);
            if (!encoded) {
                kept.push_back(slot.Field);
                continue;
            }
            bytes = page == TCodePage::kUtf8 ? std::string(CutUtf8(*encoded, slot.Width))
                                             : encoded->substr(0, slot.Width);
        }
        std::fill_n(block.begin() + static_cast<std::ptrdiff_t>(slot.Offset), slot.Width, 0);
        std::copy(bytes.begin(), bytes.end(),
                  block.begin() + static_cast<std::ptrdiff_t>(slot.Offset));
    }
    const TFieldChange& genre = changes[TTagField::kGenre];
    if (genre.What == TFieldChange::Kind::kRemove) {
        block[kGenreOffset] = kNoGenre;
    } else if (genre.What == TFieldChange::Kind::kSet) {
        kept.push_back(TTagField::kGenre);  // its number needs the genre list of the reader
    }
}

// The IDs of the frames of the tags stacked after the first, which a change leaves out.
void AddStackedFrames(std::span<const std::uint8_t> rest, std::vector<std::string>& dropped) {
    for (int i = 0; i < kMaxStackedId3v2Tags && !rest.empty(); ++i) {
        const auto list = ParseId3v2Frames(rest);
        if (!list || list->TagSize <= 0) {
            dropped.emplace_back("ID3v2");  // a tag the frame reader could not read whole
            return;
        }
        for (const TId3v2Frame& frame : list->Frames) {
            dropped.push_back(frame.Id);
        }
        rest = rest.subspan(std::min<std::size_t>(rest.size(), list->TagSize));
    }
}

std::string SystemReason(int error) {
    return std::system_category().message(error);
}

Reason ReasonOfErrno(int error, Reason otherwise) {
    switch (error) {
        case ENOSPC:
        case EDQUOT:
            return Reason::kDiskFull;
        case EROFS:
            return Reason::kReadOnlyFileSystem;
        case EACCES:
        case EPERM:
            return otherwise == Reason::kFolderReadOnly ? otherwise : Reason::kReadOnly;
        case ENOENT:
            return Reason::kGone;
        default:
            return otherwise;
    }
}

// The bytes of [offset, offset + size) of an open file; false when it ends first or fails.
bool ReadWhole(const TFileHandle& file, std::int64_t offset, std::int64_t size, Bytes& out) {
    out.resize(static_cast<std::size_t>(size));
    return file.ReadAt(offset, out) == size;
}

// The exact tag bytes an undo puts back.
struct TRestore {
    std::span<const std::uint8_t> Id3v2;
    std::span<const std::uint8_t> Id3v1;
};

class TWrite {
  public:
    TWrite(const std::string& path, const TTagChanges& changes, const TTagWriteOptions& options,
           const TRestore* restore = nullptr)
        : path_(path),
          changes_(changes),
          options_(options),
          restore_(restore),
          journal_folder_(options.JournalFolder.empty() ? ProgramDataFolder()
                                                        : options.JournalFolder),
          file_(path, TFileHandle::Access::kReadWrite) {
        result_.Path = path;
    }

    TTagWriteResult Run() {
        switch (Prepare()) {
            case TStep::kInPlace:
                return InPlace();
            case TStep::kWhole:
                return Whole();
            case TStep::kDone:
                break;
        }
        return result_;
    }

    // What is left to do once the file is read and its new tags planned: nothing (the result is
    // known), the write in place, or the whole write.
    enum class TStep { kDone, kInPlace, kWhole };

    // Reads the file and plans its write; nothing is written yet.
    TStep Prepare() {
        if (!file_.IsOpen()) {
            result_.SystemReason = file_.Reason();
            return Done(file_.Status() == TFileHandle::OpenStatus::kNoSuchFile
                            ? Refuse(Reason::kGone)
                            : Refuse(ReasonOfErrno(file_.OpenErrno(), Reason::kUnreadable)));
        }
        if (options_.Stamp && file_.Stamp() != *options_.Stamp) {
            return Done(Refuse(Reason::kChangedSince));
        }
        // Root may write a file marked read-only; the mark is the user's wish all the same.
        if ((file_.Mode() & 0222) == 0) {
            return Done(Refuse(Reason::kReadOnly));
        }
        size_ = file_.Size();
        std::optional<std::array<std::uint8_t, kTagBlockSize>> id3v1;
        try {
            TFileSource source(file_, path_);
            const TId3v2Tags tags = ReadId3v2Tags(source, false);
            if (!ReadWhole(file_, 0, tags.End, leading_)) {
                return Done(Refuse(Reason::kUnreadable, errno));
            }
            std::array<std::uint8_t, kTagBlockSize> block{};
            if (size_ - kId3v1Size >= tags.End &&
                source.ReadAt(size_ - kId3v1Size, block) == block.size() && block[0] == 'T' &&
                block[1] == 'A' && block[2] == 'G') {
                id3v1 = block;
            }
            audio_end_ = FindAudioEnd(source, tags.End);
        } catch (const EFileError& error) {
            result_.SystemReason = error.Error().Reason;
            return Done(Refuse(Reason::kUnreadable));
        }
        if (restore_) {
            return Restore(id3v1);
        }
        const bool judge = options_.JudgeId3v1Page && id3v1 && !options_.LeaveId3v1;
        TTagWriteOptions judged;
        if (judge) {
            judged = options_;
            judged.Id3v1Page = JudgedId3v1Page(*id3v1);
        }
        plan_ = PlanTagChange(leading_, id3v1, changes_, judge ? judged : options_);
        result_.Id3v1Kept = plan_.Id3v1Kept;
        if (plan_.Refusal != Reason::kNone) {
            return Done(Refuse(plan_.Refusal));
        }
        if (!plan_.Id3v2Changed && !plan_.Id3v1Changed) {
            result_.What = TTagWriteResult::Outcome::kUnchanged;
            return TStep::kDone;
        }
        result_.DroppedFrames = plan_.DroppedFrames;
        result_.OldId3v2 = leading_;
        if (id3v1) {
            old_id3v1_.assign(id3v1->begin(), id3v1->end());
            result_.OldId3v1 = old_id3v1_;
        }
        const std::int64_t old_size = std::ssize(leading_);
        try {
            if (!plan_.Id3v2Changed) {
                return InPlaceStep();
            }
            const std::int64_t needed = RenderedId3v2Size(plan_.Version, plan_.Frames);
            if (old_size > 0 && needed <= old_size) {
                tag_ = RenderId3v2Tag(plan_.Version, plan_.Frames, old_size - needed);
                return InPlaceStep();
            }
            if (file_.LinkCount() > 1) {
                // A new file would part it from its other names.
                return Done(Refuse(Reason::kHardLinks));
            }
            tag_ = RenderId3v2Tag(plan_.Version, plan_.Frames,
                                  std::min(kMaxWholeWritePadding, size_ / 100));
        } catch (const std::length_error&) {
            return Done(Refuse(Reason::kTagTooLarge));
        }
        return TStep::kWhole;
    }

    const TTagWriteResult& Result() const { return result_; }
    const std::string& JournalFolder() const { return journal_folder_; }
    const TFileHandle& File() const { return file_; }

    // A batch's steps of an in-place write, around the journal entry it shares with the
    // batch's other files: the new bytes written (not synced), then, once the batch's files are
    // synced, checked. Each false has its refusal in the result and the old bytes back.
    TJournalFileWrite JournalPart() const { return {path_, size_, ranges_}; }
    std::size_t JournalBytes() const {
        std::size_t bytes = 0;
        for (const TJournalRange& range : ranges_) {
            bytes += range.Old.size() + range.New.size();
        }
        return bytes;
    }
    bool WriteNew() {
        for (const TJournalRange& range : ranges_) {
            if (!file_.WriteAt(range.Offset, range.New)) {
                return Fail(Refuse(ReasonOfErrno(errno, Reason::kWriteFailed), errno));
            }
        }
        return true;
    }
    // After a failed sync of the batch's files (`error`), for a file written by WriteNew.
    bool FailSync(int error) {
        return Fail(Refuse(ReasonOfErrno(error, Reason::kWriteFailed), error));
    }
    bool Check() {
        if (!Verify(file_, ranges_)) {
            return Fail(Refuse(Reason::kVerifyFailed));
        }
        result_.What = TTagWriteResult::Outcome::kWritten;
        return true;
    }
    TTagWriteResult WriteWhole() { return Whole(); }
    // The refusal of a batch's in-place write whose journal entry could not be written.
    void RefuseJournal(int error) { Refuse(JournalReason(error), error); }
    // The old bytes could not be put back after a refusal: the journal must go on guarding it.
    bool NotPutBack() const { return not_put_back_; }

  private:
    // The page the file's texts read in now: the tags' bytes alone, read from memory.
    TCodePage JudgedId3v1Page(const std::array<std::uint8_t, kTagBlockSize>& id3v1) const {
        Bytes tags = leading_;
        tags.insert(tags.end(), id3v1.begin(), id3v1.end());
        const TTrackRecord record =
            MergeTrackRecord(ReadTrackBytes(tags, path_, TTrackParts::kTags));
        return record.Encoding.value_or(options_.Id3v1Page);
    }

    TStep Done(const TTagWriteResult&) const { return TStep::kDone; }

    TStep InPlaceStep() {
        result_.InPlace = true;
        ranges_ = Ranges();
        return TStep::kInPlace;
    }

    bool Fail(const TTagWriteResult&) {
        not_put_back_ = !PutBack(ranges_);
        return false;
    }

    static Reason JournalReason(int error) {
        return error == ENOSPC || error == EDQUOT ? Reason::kDiskFull : Reason::kJournal;
    }

    // The old bytes are the plan: written as they are, checked byte for byte.
    TStep Restore(const std::optional<std::array<std::uint8_t, kTagBlockSize>>& id3v1) {
        tag_.assign(restore_->Id3v2.begin(), restore_->Id3v2.end());
        plan_.Id3v2Changed = tag_ != leading_;
        if (id3v1 && restore_->Id3v1.size() == kTagBlockSize) {
            std::copy(restore_->Id3v1.begin(), restore_->Id3v1.end(), plan_.Id3v1.begin());
            plan_.Id3v1Changed = plan_.Id3v1 != *id3v1;
        }
        if (!plan_.Id3v2Changed && !plan_.Id3v1Changed) {
            result_.What = TTagWriteResult::Outcome::kUnchanged;
            return TStep::kDone;
        }
        result_.OldId3v2 = leading_;
        if (id3v1) {
            old_id3v1_.assign(id3v1->begin(), id3v1->end());
            result_.OldId3v1 = old_id3v1_;
        }
        if (!plan_.Id3v2Changed || tag_.size() == leading_.size()) {
            return InPlaceStep();
        }
        if (file_.LinkCount() > 1) {
            return Done(Refuse(Reason::kHardLinks));
        }
        return TStep::kWhole;
    }

    TTagWriteResult Refuse(Reason why, int error = 0) {
        result_.What = TTagWriteResult::Outcome::kRefused;
        result_.Why = why;
        if (error != 0) {
            result_.SystemReason = SystemReason(error);
        }
        return result_;
    }

    std::vector<TJournalRange> Ranges() const {
        std::vector<TJournalRange> ranges;
        if (plan_.Id3v2Changed) {
            ranges.push_back({0, leading_, tag_});
        }
        if (plan_.Id3v1Changed) {
            ranges.push_back(
                {size_ - kId3v1Size, old_id3v1_, Bytes(plan_.Id3v1.begin(), plan_.Id3v1.end())});
        }
        return ranges;
    }

    // Writes the old bytes back after a failed or wrong write; true when they are back and synced.
    bool PutBack(const std::vector<TJournalRange>& ranges) const {
        bool back = true;
        for (const TJournalRange& range : ranges) {
            back = file_.WriteAt(range.Offset, range.Old) && back;
        }
        return file_.Sync() && back;
    }

    TTagWriteResult InPlace() {
        const std::vector<TJournalRange>& ranges = ranges_;
        auto entry = TTagJournalEntry::Open(JournalFolder(), path_, size_, ranges);
        if (!entry) {
            const int error = errno;
            return Refuse(JournalReason(error), error);
        }
        bool written = true;
        for (const TJournalRange& range : ranges) {
            written = written && file_.WriteAt(range.Offset, range.New);
        }
        written = written && file_.Sync();
        if (!written) {
            const int error = errno;
            if (PutBack(ranges)) {
                entry->Close();  // else the entry stays, and the next start puts the bytes back
            }
            return Refuse(ReasonOfErrno(error, Reason::kWriteFailed), error);
        }
        if (!Verify(file_, ranges)) {
            if (PutBack(ranges)) {
                entry->Close();
            }
            return Refuse(Reason::kVerifyFailed);
        }
        entry->Close();
        result_.What = TTagWriteResult::Outcome::kWritten;
        return result_;
    }

    // Read again: the written stretches hold what was written, and the tag reads as one tag of
    // the frames planned, ending where the old tags ended.
    bool Verify(const TFileHandle& file, const std::vector<TJournalRange>& ranges) const {
        Bytes back;
        for (const TJournalRange& range : ranges) {
            if (!ReadWhole(file, range.Offset, std::ssize(range.New), back) || back != range.New) {
                return false;
            }
        }
        return plan_.Id3v2Changed && !restore_ ? VerifyTag(file) : true;
    }

    bool VerifyTag(const TFileHandle& file) const {
        TFileSource source(file, path_);
        const TId3v2Tags tags = ReadId3v2Tags(source, true, 1);
        Bytes back;
        if (tags.Count != 1 || tags.End != std::ssize(tag_) || !tags.First ||
            tags.First->MajorVersion != plan_.Version || !ReadWhole(file, 0, tags.End, back)) {
            return false;
        }
        const auto list = ParseId3v2Frames(back);
        return list && list->Complete && list->Frames == plan_.Frames;
    }

    TTagWriteResult Whole() {
        // A path through a symbolic link names the file it leads to: the new file goes beside
        // that one and takes its name, so the link stays a link.
        std::error_code error;
        const std::filesystem::path real = std::filesystem::canonical(path_, error);
        const std::string target = error ? path_ : real.string();
        const std::size_t slash = target.rfind('/');
        const std::string folder = slash == std::string::npos ? "." : target.substr(0, slash);
        const std::string name = slash == std::string::npos ? target : target.substr(slash + 1);
        // The copy is named in the journal before it is made, so that a kill at any moment
        // leaves no copy once the journal is read. Hidden, and unique by a random suffix.
        std::string temp_path;
        std::unique_ptr<TTagJournalEntry> entry;
        std::optional<TFileHandle> temp;
        std::random_device random;
        for (int attempt = 0; attempt < kCopyNameAttempts; ++attempt) {
            temp_path = folder + "/." + name + "." + RandomSuffix(random);
            entry = TTagJournalEntry::OpenCopy(JournalFolder(), temp_path);
            if (!entry) {
                const int error = errno;
                return Refuse(JournalReason(error), error);
            }
            temp.emplace(temp_path, TFileHandle::TCreateNew{});
            if (temp->IsOpen() || temp->OpenErrno() != EEXIST) {
                break;
            }
            entry->Close();
            temp.reset();
        }
        struct TCloseAtEnd {
            std::unique_ptr<TTagJournalEntry>& entry;
            ~TCloseAtEnd() {
                if (entry) {
                    entry->Close();
                }
            }
        } close_entry{entry};
        if (!temp || !temp->IsOpen()) {
            const int error = temp ? temp->OpenErrno() : EEXIST;
            return Refuse(ReasonOfErrno(error, Reason::kFolderReadOnly), error);
        }
        struct TRemoveUnlessKept {
            const std::string& path;
            bool kept = false;
            ~TRemoveUnlessKept() {
                if (!kept) {
                    RemoveFile(path);
                }
            }
        } guard{temp_path};

        const std::int64_t audio_from = std::ssize(leading_);
        const std::int64_t copy_end = size_ - (old_id3v1_.empty() ? 0 : kId3v1Size);
        if (!temp->WriteAt(0, tag_)) {
            return Refuse(ReasonOfErrno(errno, Reason::kWriteFailed), errno);
        }
        // The audio and the trailing tags, the audio hashed as it passes: the copy must hash the
        // same.
        TAudioHash audio_hash;
        Bytes chunk;
        const std::int64_t shift = std::ssize(tag_) - audio_from;
        for (std::int64_t at = audio_from; at < copy_end;) {
            const std::int64_t count = std::min(kCopyChunk, copy_end - at);
            if (!ReadWhole(file_, at, count, chunk)) {
                return Refuse(Reason::kUnreadable, errno);
            }
            const std::int64_t audio = std::clamp<std::int64_t>(audio_end_ - at, 0, count);
            audio_hash.Add(std::span(chunk).first(static_cast<std::size_t>(audio)));
            if (!temp->WriteAt(at + shift, chunk)) {
                return Refuse(ReasonOfErrno(errno, Reason::kWriteFailed), errno);
            }
            at += count;
        }
        const std::int64_t tail_at = copy_end + shift;
        std::vector<TJournalRange> ranges{{0, {}, tag_}};
        if (!old_id3v1_.empty()) {
            ranges.push_back(
                {tail_at,
                 {},
                 plan_.Id3v1Changed ? Bytes(plan_.Id3v1.begin(), plan_.Id3v1.end()) : old_id3v1_});
            if (!temp->WriteAt(tail_at, ranges.back().New)) {
                return Refuse(ReasonOfErrno(errno, Reason::kWriteFailed), errno);
            }
        }
        if (!temp->Sync() || !temp->TakeModeOf(file_)) {
            return Refuse(ReasonOfErrno(errno, Reason::kWriteFailed), errno);
        }
        // Read again from the copy, opened anew (a handle knows the size it had when opened):
        // the tags as planned, the audio as it was.
        const TFileHandle copy(temp_path);
        TAudioHash copy_hash;
        const std::int64_t audio_size = audio_end_ - audio_from;
        for (std::int64_t at = 0; at < audio_size;) {
            const std::int64_t count = std::min(kCopyChunk, audio_size - at);
            if (!ReadWhole(copy, std::ssize(tag_) + at, count, chunk)) {
                return Refuse(Reason::kVerifyFailed, errno);
            }
            copy_hash.Add(chunk);
            at += count;
        }
        if (!(copy_hash == audio_hash) || !Verify(copy, ranges)) {
            return Refuse(Reason::kVerifyFailed);
        }
        // Someone may have written the file while it was copied, or put another in its place.
        const TPathStamp now = StampOf(target);
        if (file_.FreshStamp() != file_.Stamp() || now.What != TPathStamp::Found::kFile ||
            now.Stamp != file_.Stamp()) {
            return Refuse(Reason::kChangedSince);
        }
        if (!RenameFile(temp_path, target)) {
            return Refuse(ReasonOfErrno(errno, Reason::kWriteFailed), errno);
        }
        guard.kept = true;
        // The new name lasts a power loss only once the folder is synced. Failing that, the file
        // is replaced all the same: no refusal could take that back.
        SyncFolder(folder);
        result_.What = TTagWriteResult::Outcome::kWritten;
        return result_;
    }

    const std::string& path_;
    const TTagChanges& changes_;
    const TTagWriteOptions& options_;
    const TRestore* restore_;
    const std::string journal_folder_;
    TTagWriteResult result_;
    const TFileHandle file_;
    std::int64_t size_ = 0;
    std::int64_t audio_end_ = 0;
    Bytes leading_;
    Bytes old_id3v1_;
    Bytes tag_;
    TTagPlan plan_;
    std::vector<TJournalRange> ranges_;  // of an in-place write
    bool not_put_back_ = false;
};

}  // namespace

TTagPlan PlanTagChange(std::span<const std::uint8_t> leading_tags,
                       const std::optional<std::array<std::uint8_t, kTagBlockSize>>& id3v1,
                       const TTagChanges& changes, const TTagWriteOptions& options) {
    TTagPlan plan;
    for (const TFieldChange& change : changes.Fields) {
        if (change.What == TFieldChange::Kind::kSet && !IsValidUtf8(change.Text)) {
            plan.Refusal = Reason::kInvalidText;
            return plan;
        }
    }
    std::vector<TId3v2Frame> frames;
    std::vector<std::string> dropped;
    std::uint8_t version = options.NewTagVersion == 4 ? 4 : 3;
    std::uint16_t discard_flag = 0;
    std::int64_t first_size = 0;
    if (!leading_tags.empty()) {
        auto list = ParseId3v2Frames(leading_tags);
        if (!list || !list->Complete) {
            plan.Refusal = Reason::kDamagedTag;
            return plan;
        }
        first_size = list->TagSize;
        version = list->MajorVersion;
        if (version == 2) {
            list = ConvertV22Frames(*list, dropped);  // 2.2 is read, and written as 2.3
            version = 3;
        } else {
            discard_flag = version == 3 ? kV23TagAlterDiscard : kV24TagAlterDiscard;
        }
        frames = std::move(list->Frames);
    }
    bool changed = false;
    for (std::size_t i = 0; i < changes.Fields.size(); ++i) {
        changed =
            ApplyField(frames, version, static_cast<TTagField>(i), changes.Fields[i]) || changed;
    }
    if (changed) {
        std::erase_if(frames, [&](const TId3v2Frame& frame) {
            if ((frame.Flags & discard_flag) == 0) {
                return false;
            }
            dropped.push_back(frame.Id);
            return true;
        });
        AddStackedFrames(leading_tags.subspan(
                             std::min(leading_tags.size(), static_cast<std::size_t>(first_size))),
                         dropped);
        plan.Id3v2Changed = true;
        plan.Version = version;
        plan.Frames = std::move(frames);
        plan.DroppedFrames = std::move(dropped);
    }
    if (id3v1 && !options.LeaveId3v1) {
        plan.Id3v1 = *id3v1;
        ApplyId3v1(plan.Id3v1, changes, options.Id3v1Page, plan.Id3v1Kept);
        plan.Id3v1Changed = plan.Id3v1 != *id3v1;
    }
    return plan;
}

namespace {

TTagWriteResult RunWrite(const std::string& path, const TTagChanges& changes,
                         const TTagWriteOptions& options, const TRestore* restore) {
    try {
        return TWrite(path, changes, options, restore).Run();
    } catch (const std::bad_alloc&) {
        TTagWriteResult result;
        result.Path = path;
        result.What = TTagWriteResult::Outcome::kRefused;
        result.Why = Reason::kTagTooLarge;
        return result;
    }
}

}  // namespace

namespace {

// A batch's files are written in chunks: the in-place writes of a chunk share one journal entry,
// synced once. The bounds keep the entry's bytes and the files held open modest.
constexpr std::size_t kChunkFiles = 64;
constexpr std::size_t kChunkJournalBytes = std::size_t{4} << 20;

TTagWriteResult Refused(const std::string& path, Reason why) {
    TTagWriteResult result;
    result.Path = path;
    result.What = TTagWriteResult::Outcome::kRefused;
    result.Why = why;
    return result;
}

class TBatchWrite {
  public:
    TBatchWrite(const TTagEditProgressFn& progress, TBatchSync sync)
        : progress_(progress), sync_(sync) {}

    std::vector<TTagWriteResult> Run(std::span<const TTagWriteJob> jobs) {
        for (const TTagWriteJob& job : jobs) {
            if (stopped_) {
                break;
            }
            Add(job);
        }
        Flush();
        return std::move(results_);
    }

  private:
    struct TItem {
        std::unique_ptr<TRestore> Restore;  // where TWrite finds it
        std::unique_ptr<TWrite> Write;
        TWrite::TStep Step = TWrite::TStep::kDone;
        std::optional<TTagWriteResult> Known;  // the result, when no write is left to do
    };

    void Add(const TTagWriteJob& job) {
        static const TTagChanges kNoChanges;
        TItem item;
        if (job.Refusal) {
            item.Known = Refused(*job.Path, *job.Refusal);
            Keep(std::move(item));
            return;
        }
        try {
            if (job.Restore) {
                item.Restore = std::make_unique<TRestore>(TRestore{job.Id3v2, job.Id3v1});
            }
            const auto open = [&] {
                item.Write =
                    std::make_unique<TWrite>(*job.Path, job.Changes ? *job.Changes : kNoChanges,
                                             *job.Options, item.Restore.get());
            };
            open();
            // A file the chunk writes already (named twice, or by two of its names) is read
            // again once that write is done, so that its second change starts from the first.
            if (Holds(item.Write->File()) || (folder_ && item.Write->JournalFolder() != *folder_)) {
                item.Write.reset();
                Flush();
                open();
            }
            item.Step = item.Write->Prepare();
        } catch (const std::bad_alloc&) {
            item.Write.reset();
            item.Known = Refused(*job.Path, Reason::kTagTooLarge);
        }
        if (item.Write && item.Step == TWrite::TStep::kInPlace) {
            const std::size_t bytes = item.Write->JournalBytes();
            if (!chunk_.empty() && journal_bytes_ + bytes > kChunkJournalBytes) {
                Flush();
            }
            journal_bytes_ += bytes;
        }
        Keep(std::move(item));
    }

    void Keep(TItem item) {
        if (!folder_ && item.Write) {
            folder_ = item.Write->JournalFolder();
        }
        chunk_.push_back(std::move(item));
        if (chunk_.size() >= kChunkFiles) {
            Flush();
        }
    }

    bool Holds(const TFileHandle& file) const {
        return file.IsOpen() && std::any_of(chunk_.begin(), chunk_.end(), [&](const TItem& item) {
                   return item.Write && item.Step != TWrite::TStep::kDone &&
                          item.Write->File().Identity() == file.Identity();
               });
    }

    // The chunk's in-place writes: one journal entry, synced; each file's new bytes, with the
    // whole writes in their turn; the files made to last; each checked; the entry closed.
    void Flush() {
        std::vector<TJournalFileWrite> parts;
        std::vector<TItem*> in_place;
        for (TItem& item : chunk_) {
            if (item.Write && item.Step == TWrite::TStep::kInPlace) {
                in_place.push_back(&item);
                parts.push_back(item.Write->JournalPart());
            }
        }
        std::unique_ptr<TTagJournalEntry> entry;
        if (!in_place.empty()) {
            entry = TTagJournalEntry::OpenMany(*folder_, parts);
            if (!entry) {
                const int error = errno;
                for (TItem* item : in_place) {
                    item->Write->RefuseJournal(error);
                    item->Step = TWrite::TStep::kDone;
                }
                in_place.clear();
            }
        }
        std::size_t walked = 0;
        std::vector<TItem*> written;
        for (TItem& item : chunk_) {
            if (stopped_) {
                break;  // the rest of the chunk untouched: their entries find the old bytes
            }
            if (item.Write && item.Step == TWrite::TStep::kInPlace) {
                if (item.Write->WriteNew()) {
                    written.push_back(&item);
                }
            } else if (item.Write && item.Step == TWrite::TStep::kWhole) {
                try {
                    item.Known = item.Write->WriteWhole();
                } catch (const std::bad_alloc&) {
                    item.Known = Refused(item.Write->Result().Path, Reason::kTagTooLarge);
                }
            }
            ++walked;
            if (progress_ && !progress_(results_.size() + walked)) {
                stopped_ = true;
            }
        }
        MakeLasting(written);
        std::vector<TJournalFileWrite> still_open;
        for (TItem* item : written) {
            item->Write->Check();
        }
        for (TItem* item : in_place) {
            if (item->Write->NotPutBack()) {
                still_open.push_back(item->Write->JournalPart());
            }
        }
        if (entry) {
            if (still_open.empty()) {
                entry->Close();
            } else {
                entry->LeaveOpenFor(still_open);
            }
        }
        for (std::size_t i = 0; i < walked; ++i) {
            TItem& item = chunk_[i];
            results_.push_back(item.Known ? std::move(*item.Known) : item.Write->Result());
        }
        chunk_.clear();
        folder_.reset();
        journal_bytes_ = 0;
    }

    // The written files synced: each, or each file system they are on once. A failed sync of a
    // file system may be any of its files': each written there is taken back. Each file is the
    // default: measured, it was the faster, and a file system's sync also waits for whatever
    // any other program has left to write there.
    void MakeLasting(std::vector<TItem*>& written) {
        std::vector<TItem*> lasting;
        if (sync_ == TBatchSync::kEachFile) {
            // Every file's writeback under way first, so that the syncs after it wait for one
            // round of the device's writes rather than one each.
            for (TItem* item : written) {
                item->Write->File().StartWriteback();
            }
            for (TItem* item : written) {
                if (item->Write->File().Sync()) {
                    lasting.push_back(item);
                } else {
                    item->Write->FailSync(errno);
                }
            }
        } else {
            std::vector<std::pair<std::uint64_t, int>> devices;  // each device's sync: its errno
            for (TItem* item : written) {
                const std::uint64_t device = item->Write->File().Identity().Device;
                auto found = std::find_if(devices.begin(), devices.end(),
                                          [&](const auto& d) { return d.first == device; });
                if (found == devices.end()) {
                    const bool synced = item->Write->File().SyncFileSystem();
                    devices.emplace_back(device, synced ? 0 : errno);
                    found = devices.end() - 1;
                }
                if (found->second == 0) {
                    lasting.push_back(item);
                } else {
                    item->Write->FailSync(found->second);
                }
            }
        }
        written = std::move(lasting);
    }

    const TTagEditProgressFn& progress_;
    const TBatchSync sync_;
    std::vector<TItem> chunk_;
    std::optional<std::string> folder_;  // of the chunk's journal entry, once a file is opened
    std::size_t journal_bytes_ = 0;
    bool stopped_ = false;
    std::vector<TTagWriteResult> results_;
};

}  // namespace

std::vector<TTagWriteResult> WriteTags(std::span<const TTagWriteJob> jobs,
                                       const TTagEditProgressFn& progress, TBatchSync sync) {
    return TBatchWrite(progress, sync).Run(jobs);
}

TTagWriteResult WriteTag(const std::string& path, const TTagChanges& changes,
                         const TTagWriteOptions& options) {
    return RunWrite(path, changes, options, nullptr);
}

TTagWriteResult RestoreTags(const std::string& path, std::span<const std::uint8_t> id3v2,
                            std::span<const std::uint8_t> id3v1, const TTagWriteOptions& options) {
    const TRestore restore{id3v2, id3v1};
    return RunWrite(path, {}, options, &restore);
}

}  // namespace mp3skelno
