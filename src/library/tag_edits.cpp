#include "library/tag_edits.h"

#include <utility>

namespace mp3skelno {

TTagEditBatch TTagEditBatch::ForFiles(std::vector<TTagEdit> edits, const TTagEditSettings& settings,
                                      std::optional<TCodePage> page) {
    TTagEditBatch batch;
    batch.items_.reserve(edits.size());
    for (TTagEdit& edit : edits) {
        TItem item;
        item.Path = std::move(edit.Path);
        item.Changes = std::move(edit.Changes);
        item.Options.NewTagVersion = settings.NewTagVersion;
        item.Options.LeaveId3v1 = settings.LeaveId3v1;
        item.Options.JournalFolder = settings.JournalFolder;
        if (page) {
            item.Options.Id3v1Page = *page;
        } else {
            item.JudgePage = true;
        }
        batch.items_.push_back(std::move(item));
    }
    return batch;
}

void TTagEditBatch::Write(const TTagEditProgress& progress) {
    if (written_) {
        return;
    }
    written_ = true;
    results_.reserve(items_.size());
    for (TItem& item : items_) {
        if (stopped_) {
            break;
        }
        if (item.Refusal) {
            TTagWriteResult refused;
            refused.Path = item.Path;
            refused.What = TTagWriteResult::Outcome::kRefused;
            refused.Why = *item.Refusal;
            results_.push_back(std::move(refused));
        } else if (item.Restore) {
            results_.push_back(RestoreTags(item.Path, item.Id3v2, item.Id3v1, item.Options));
        } else {
            // Only an ID3v1 tag that will change needs its page: the one its texts read in now,
            // judged by the write from the bytes it reads anyway, so the file is opened once.
            item.Options.JudgeId3v1Page = item.JudgePage;
            results_.push_back(WriteTag(item.Path, item.Changes, item.Options));
        }
        if (progress && !progress(results_.size())) {
            stopped_ = true;
        }
    }
}

std::vector<TTagWriteResult> ChangeFileTags(std::vector<TTagEdit> edits,
                                            const TTagEditSettings& settings,
                                            std::optional<TCodePage> page,
                                            const TTagEditProgress& progress) {
    TTagEditBatch batch = TTagEditBatch::ForFiles(std::move(edits), settings, page);
    batch.Write(progress);
    return batch.Results();
}

}  // namespace mp3skelno
