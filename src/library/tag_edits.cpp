/*
 * Turns a list of tag edits into a batch of items, each with its own write options, and runs the
 * batch once through WriteTags. ForFiles fills the items, Write makes a job for each and keeps the
 * results, and ChangeFileTags does both in one call.
 */
#include "library/tag_edits.h"

#include <utility>

namespace mp3skelno {

TTagEditBatch TTagEditBatch::ForFiles(std::vector<TTagEdit> edits, const TTagEditSettings& settings,
                                      std::optional<TCodePage> page) {
    TTagEditBatch batch;
    batch.sync_ = settings.Sync;
    batch.items_.reserve(edits.size());
    for (TTagEdit& edit : edits) {
        TItem item;
        item.Path = std::move(edit.Path);
        item.Changes = std::move(edit.Changes);
        item.Options.NewTagVersion = settings.NewTagVersion;
        item.Options.LeaveId3v1 = settings.LeaveId3v1;
        item.Options.JournalFolder = settings.JournalFolder;
        // A page given by the caller holds for every file in the batch; without one, the choice is
        // left to the write.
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
    // A second call changes nothing, so the results of the first stay.
    if (written_) {
        return;
    }
    written_ = true;
    std::vector<TTagWriteJob> jobs;
    jobs.reserve(items_.size());
    for (TItem& item : items_) {
        // Only an ID3v1 tag that will change needs its page: the one its texts read in now,
        // judged by the write from the bytes it reads anyway, so the file is opened once.
        item.Options.JudgeId3v1Page = !item.Restore && item.JudgePage;
        TTagWriteJob job;
        // The job points into items_, which must therefore not grow or shrink until WriteTags
        // returns.
        job.Path = &item.Path;
        job.Changes = &item.Changes;
        job.Options = &item.Options;
        job.Restore = item.Restore;
        job.Id3v2 = item.Id3v2;
        job.Id3v1 = item.Id3v1;
        job.Refusal = item.Refusal;
        jobs.push_back(job);
    }
    results_ = WriteTags(
        jobs,
        [&](std::size_t done) {
            // Once progress has returned false, stopped_ stays set and every later answer is false
            // too. Without a progress function the batch is never stopped from here.
            if (progress && !progress(done)) {
                stopped_ = true;
            }
            return !stopped_;
        },
        sync_);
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
