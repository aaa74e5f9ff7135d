/*
 * Merges lists of found paths into a collection and checks what is kept and what is returned. The
 * returned list holds the paths that were new, in the order found, so a caller can pass on just
 * those. Paths are compared byte for byte, and a copied collection lives apart from its source.
 */
#include "library/model/collection_list.h"

#include <gtest/gtest.h>

#include <string>

namespace mp3skelno {
namespace {

TEST(MergeIntoCollection, IntoAnEmptyCollectionAppendsAllInOrder) {
    TCollectionList collection;
    const TStringList found = {"/m/b.mp3", "/m/a.mp3", "/m/c.mp3"};
    EXPECT_EQ(MergeIntoCollection(found, collection), found);
    EXPECT_EQ(collection.Paths(), found);
}

TEST(MergeIntoCollection, SecondMergeOfTheSameSearchAddsNothing) {
    TCollectionList collection;
    const TStringList found = {"/m/a.mp3", "/m/b.mp3"};
    MergeIntoCollection(found, collection);
    EXPECT_TRUE(MergeIntoCollection(found, collection).empty());
    EXPECT_EQ(collection.Paths(), found);
}

TEST(MergeIntoCollection, AppendsOnlyNewPathsInFoundOrder) {
    TCollectionList collection;
    MergeIntoCollection({"/m/b.mp3", "/m/d.mp3"}, collection);
    const TStringList appended =
        MergeIntoCollection({"/m/a.mp3", "/m/b.mp3", "/m/c.mp3", "/m/d.mp3"}, collection);
    // Paths b and d are already held, so a and c alone come back; the collection keeps its old
    // order and puts them at the end.
    EXPECT_EQ(appended, (TStringList{"/m/a.mp3", "/m/c.mp3"}));
    EXPECT_EQ(collection.Paths(), (TStringList{"/m/b.mp3", "/m/d.mp3", "/m/a.mp3", "/m/c.mp3"}));
}

TEST(MergeIntoCollection, PathsCompareAsExactBytes) {
    TCollectionList collection;
    // Near neighbours that differ by case, a doubled slash or a trailing space. The length 9 keeps
    // the bytes after the NUL, which a plain literal would lose.
    const TStringList found = {"/A/x.mp3",  "/a/X.MP3",   "/a/x.mp3",
                               "/a//x.mp3", "/a/x.mp3 ",  std::string("/a/x\0.mp3", 9),
                               "",          "/a/\xCF.mp3"};
    EXPECT_EQ(MergeIntoCollection(found, collection), found);
    EXPECT_EQ(collection.Count(), found.size());
    for (const auto& p : found) {
        EXPECT_TRUE(collection.Contains(p)) << p;
    }
    // Would be found if the path with the NUL were cut short there.
    EXPECT_FALSE(collection.Contains("/a/x"));
    EXPECT_FALSE(collection.Contains("/a/x.mp"));
}

// Large enough to grow the index many times; every path stays findable and no new one is
// taken for an old one.
TEST(CollectionList, StaysExactAcrossGrowthAndCopies) {
    TCollectionList collection;
    TStringList found;
    for (int i = 0; i < 50000; ++i) {
        found.push_back("/music/" + std::to_string(i % 97) + "/" + std::to_string(i) + ".mp3");
    }
    EXPECT_EQ(MergeIntoCollection(found, collection).size(), found.size());
    TCollectionList copy = collection;
    EXPECT_TRUE(copy.Add("/music/new.mp3"));
    EXPECT_FALSE(collection.Contains("/music/new.mp3"));
    for (const auto& p : found) {
        ASSERT_TRUE(copy.Contains(p)) << p;
        ASSERT_FALSE(copy.Add(p)) << p;
    }
    // These follow the same pattern but were never added, so finding one would be a false match.
    for (int i = 50000; i < 50100; ++i) {
        EXPECT_FALSE(collection.Contains("/music/" + std::to_string(i % 97) + "/" +
                                         std::to_string(i) + ".mp3"));
    }
    EXPECT_EQ(collection.Count(), 50000u);
    EXPECT_EQ(copy.Count(), 50001u);
}

}  // namespace
}  // namespace mp3skelno
