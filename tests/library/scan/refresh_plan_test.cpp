/*
 * Checks how PlanRefresh sorts a collection's tracks into gone, changed, new and away by comparing
 * the list with a disk held in memory. The fixture's Known puts a track in the list and on that
 * disk with the same stamp; each test then alters only the disk, asks for a plan and turns the
 * places it holds back into paths. The summary is a second output, naming folders out of reach and
 * removals that were declined.
 */
#include "library/scan/refresh_plan.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

namespace mp3skelno {
namespace {

// A disk made up in memory: files with their stamps, folders that cannot be read, added folders
// that cannot be reached. No file is touched.
class TMadeUpDisk : public TDisk {
  public:
    // Walks the map in path order and appends to found, so progress reports the length of the
    // whole list, including whatever the caller had already put there. Files below an unreadable
    // folder are left out, and the folder itself goes to unread when the caller passed one.
    void FindMusic(const std::string& folder, bool recurse, TStringList& found,
                   const FindProgress& progress, TStringList* unread) const override {
        const std::string prefix = AsPrefix(folder);
        for (const auto& [path, stamp] : files) {
            const bool below = path.starts_with(prefix);
            // Without recurse, a further slash after the prefix rules a file out: with the prefix
            // "/m/", "/m/new.mp3" passes and "/m/sub/changed.mp3" does not.
            if (below && (recurse || path.find('/', prefix.size()) == std::string::npos) &&
                !InUnread(path)) {
                found.push_back(path);
                if (progress) {
                    progress(found.size());
                }
            }
        }
        for (const std::string& u : unreadable) {
            if (unread != nullptr && u.starts_with(prefix)) {
                unread->push_back(u);
            }
        }
    }
    TRootState Reach(const TCollectionRoot& root) const override {
        return missing_roots.contains(root.Path) ? TRootState::kMissing : TRootState::kReachable;
    }
    TPathStamp Stamp(const std::string& path) const override {
        const auto it = files.find(path);
        if (it == files.end()) {
            return {};
        }
        return {TPathStamp::Found::kFile, it->second};
    }

    std::map<std::string, TFileStamp> files;
    // The closing slash keeps "/m/locked/" from also covering a sibling such as
    // "/m/locked2/x.mp3".
    std::vector<std::string> unreadable;  // folders, each with a '/'
    std::set<std::string> missing_roots;

  private:
    bool InUnread(const std::string& path) const {
        for (const std::string& u : unreadable) {
            if (path.starts_with(u)) {
                return true;
            }
        }
        return false;
    }
};

// Only the size varies, so two stamps differ exactly when their sizes do.
TFileStamp StampOfSize(std::int64_t size) {
    return {size, 1, 1};
}

class RefreshPlanTest : public ::testing::Test {
  protected:
    // A file of the list as the last read found it, on the disk unchanged.
    void Known(const std::string& path, std::int64_t size = 10) {
        list_.Add(TTrackEntry(path, "t", "a", "b", "", ""), StampOfSize(size), next_key_++);
        disk_.files[path] = StampOfSize(size);
    }
    TRefreshPlan Plan(const TRefreshOptions& options = {}) {
        return PlanRefresh(list_, roots_, disk_, options, {}, summary_);
    }
    // Places are indexes into list_, so they must be resolved before the list changes.
    std::vector<std::string> PathsAt(const std::vector<std::size_t>& places) const {
        std::vector<std::string> paths;
        for (const std::size_t i : places) {
            paths.emplace_back(list_.PathAt(i));
        }
        return paths;
    }

    TCollectionList list_;
    std::vector<TCollectionRoot> roots_{{"/m", false}, {"/n", false}};
    TMadeUpDisk disk_;
    TRefreshSummary summary_;
    std::int64_t next_key_ = 1;
};

TEST_F(RefreshPlanTest, GoneChangedNewAndUnchangedFilesAreToldApart) {
    Known("/m/same.mp3");
    Known("/m/gone.mp3");
    Known("/m/sub/changed.mp3");
    Known("/elsewhere/x.mp3");  // below no added folder: never looked at
    disk_.files.erase("/m/gone.mp3");
    // Gone from the disk too, yet absent from plan.Gone, since neither "/m" nor "/n" is above it.
    disk_.files.erase("/elsewhere/x.mp3");
    disk_.files["/m/sub/changed.mp3"] = StampOfSize(11);
    disk_.files["/m/new.mp3"] = StampOfSize(5);

    const TRefreshPlan plan = Plan();
    EXPECT_EQ(PathsAt(plan.Gone), std::vector<std::string>{"/m/gone.mp3"});
    EXPECT_EQ(PathsAt(plan.Changed), std::vector<std::string>{"/m/sub/changed.mp3"});
    EXPECT_EQ(plan.New, TStringList{"/m/new.mp3"});
    EXPECT_TRUE(plan.Away.empty());
    EXPECT_TRUE(plan.Back.empty());
    EXPECT_TRUE(summary_.UnreachableFolders.empty());
}

TEST_F(RefreshPlanTest, WhatCannotBeSeenStaysOutOfReachAndIsNeverRemoved) {
    Known("/m/a/1.mp3");
    Known("/m/locked/2.mp3");
    Known("/n/3.mp3");
    // 2.mp3 stays in the disk's map; it is only hidden from the search, whereas 3.mp3 is erased
    // and its whole root is missing. Both must end up away.
    disk_.unreadable = {"/m/locked/"};
    disk_.missing_roots = {"/n"};
    disk_.files.erase("/n/3.mp3");

    const TRefreshPlan plan = Plan();
    EXPECT_TRUE(plan.Gone.empty());
    EXPECT_EQ(PathsAt(plan.Away), (std::vector<std::string>{"/m/locked/2.mp3", "/n/3.mp3"}));
    EXPECT_EQ(summary_.UnreachableFolders, (TStringList{"/m/locked", "/n"}));
}

TEST_F(RefreshPlanTest, ALargeRemovalIsAskedAboutAndWhenDeclinedKeptOutOfReach) {
    for (int i = 0; i < 30; ++i) {
        Known("/m/" + std::to_string(i) + ".mp3");
    }
    Known("/m/kept.mp3");
    // Files 0 to 24 go, leaving 25 to 29 and kept.mp3: 25 of 31 tracks are missing.
    for (int i = 0; i < 25; ++i) {
        disk_.files.erase("/m/" + std::to_string(i) + ".mp3");
    }
    std::vector<std::pair<std::string, std::size_t>> asked;
    TRefreshOptions options;
    options.ConfirmRemoval = [&](const std::string& folder, std::size_t count) {
        asked.emplace_back(folder, count);
        return false;
    };

    const TRefreshPlan plan = Plan(options);
    // One question for the whole folder, not one per file.
    EXPECT_EQ(asked, (std::vector<std::pair<std::string, std::size_t>>{{"/m", 25}}));
    EXPECT_TRUE(plan.Gone.empty());
    EXPECT_EQ(plan.Away.size(), 25u);
    EXPECT_EQ(summary_.KeptRemovals, asked);

    // Agreed to, they go.
    TRefreshOptions agreed;
    agreed.ConfirmRemoval = [](const std::string&, std::size_t) { return true; };
    // The same list and disk are planned again, so only the answer differs from the first plan.
    EXPECT_EQ(Plan(agreed).Gone.size(), 25u);
}

}  // namespace
}  // namespace mp3skelno
