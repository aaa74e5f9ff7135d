#include "ui/collection_tree_model.h"

#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QBrush>
#include <QElapsedTimer>
#include <QPalette>
#include <QPersistentModelIndex>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeView>
#include <QtGlobal>
#include <cstdio>
#include <filesystem>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "library/collection.h"
#include "library/scan/track_reader.h"
#include "library/search/tree_order.h"
#include "ui/application.h"
#include "ui/collection_sort_model.h"
#include "ui/language_choice.h"
#include "ui/rename_delegate.h"
#include "ui_test_support.h"

namespace mp3skelno {
namespace {

using test::DemoPath;
using test::PathIn;
using test::WriteTaggedFile;

// Paths with made-up tags: `count` files, spread over a few albums and performers.
std::vector<std::string> TaggedFiles(const QTemporaryDir& dir, int count, const char* prefix) {
    std::vector<std::string> paths;
    // Titles differ but groups repeat: file 5 gets "Band 2" and "Album 0", and files 0, 4 and 8
    // have no performer. The prefix may name a subfolder, which must exist already.
    for (int i = 0; i < count; ++i) {
        const std::string path = test::PathIn(dir, prefix + std::to_string(i) + ".mp3");
        test::WriteTaggedFile(path, {.title = "Song " + std::to_string(i),
                                     .artist = i % 4 == 0 ? "" : "Band " + std::to_string(i % 3),
                                     .album = "Album " + std::to_string(i % 5)});
        paths.push_back(path);
    }
    return paths;
}

// The model as a view shows it, every node open, with Qt's tester checking each change.
struct TestedView {
    // The tester only warns, so a broken rule does not abort the run; ModelTesterWarnings gathers
    // the messages. The model must outlive this object. expandAll opens the nodes present now, and
    // a group added later has to be opened separately.
    explicit TestedView(QAbstractItemModel& model)
        : tester(&model, QAbstractItemModelTester::FailureReportingMode::Warning) {
        view.setModel(&model);
        view.expandAll();
        view.show();
    }
    QAbstractItemModelTester tester;
    QTreeView view;
};

TEST(CollectionTreeModel, PassesTheModelTesterThroughFillsAndRenames) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    test::ModelTesterWarnings warnings;
    TCollectionTree tree;
    TCollectionTreeModel model(tree);
    const TestedView shown(model);

    FillCollectionTree(tree, TaggedFiles(dir, 12, "a"));
    FillCollectionTree(tree, {DemoPath("02 Kino.mp3"), DemoPath("04 Layer II.mp3")});
    FillCollectionTree(tree, TaggedFiles(dir, 7, "b"));  // into groups that exist, and new ones
    ASSERT_TRUE(model.setData(model.index(1, 0, model.index(0, 0)), "Renamed"));

    EXPECT_EQ(warnings.Failures(), std::vector<std::string>{});
    EXPECT_EQ(model.rowCount(model.index(0, 0)),
              1 + 5 + 1 + 1);  // unknown, 5 albums, Демо, Unknown
}

TEST(CollectionTreeModel, IndexesAreTheTreeNodes) {
    TCollectionTree tree;
    TCollectionTreeModel model(tree);
    FillCollectionTree(tree, {DemoPath("02 Kino.mp3")});

    const QModelIndex performers = model.index(1, 0);
    EXPECT_EQ(&model.NodeAt(performers), &tree.PerformersNode());
    EXPECT_EQ(model.IndexOf(tree.PerformersNode()), performers);
    EXPECT_EQ(model.IndexOf(tree.UnknownAlbumNode()), model.index(0, 0, model.index(0, 0)));
    const QModelIndex track = model.index(0, 0, model.index(1, 0, performers));
    const TTreeNode& node = model.NodeAt(track);
    ASSERT_NE(node.Track(), nullptr);
    EXPECT_EQ(node.Track()->Path(), DemoPath("02 Kino.mp3"));
    EXPECT_EQ(track.data().toString(), "Кино");
    EXPECT_EQ(model.parent(track).data().toString(), "Группа");
    EXPECT_EQ(&model.NodeAt(QModelIndex()), &tree.Top());
    EXPECT_FALSE(model.index(2, 0).isValid());
    EXPECT_FALSE(model.index(0, 1).isValid());
}

TEST(CollectionTreeModel, AppendsKeepExpandedNodesAndTheSelection) {
    QTemporaryDir dir;
    TCollectionTree tree;
    TCollectionTreeModel model(tree);
    QTreeView view;
    view.setModel(&model);
    view.show();
    QSignalSpy resets(&model, &QAbstractItemModel::modelReset);

    const QModelIndex performers = model.index(1, 0);
    view.expand(performers);
    view.setCurrentIndex(model.index(0, 0, performers));
    FillCollectionTree(tree, TaggedFiles(dir, 6, "c"));

    EXPECT_EQ(resets.count(), 0);
    EXPECT_TRUE(view.isExpanded(performers));
    EXPECT_FALSE(view.isExpanded(model.index(0, 0)));
    EXPECT_EQ(view.currentIndex(), model.index(0, 0, performers));
    EXPECT_EQ(view.selectionModel()->selectedIndexes(),
              QModelIndexList{model.index(0, 0, performers)});
}

TEST(CollectionTreeModel, EditInPlaceRenamesTheNodeForLaterFills) {
    QTemporaryDir dir;
    TCollectionTree tree;
    TCollectionTreeModel model(tree);
    FillCollectionTree(tree, {DemoPath("02 Kino.mp3")});
    const QModelIndex group = model.index(1, 0, model.index(1, 0));
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);

    ASSERT_TRUE(model.flags(group).testFlag(Qt::ItemIsEditable));
    ASSERT_TRUE(model.setData(group, "Кино и группа"));
    EXPECT_EQ(tree.PerformersNode().Children()[1]->Text(), "Кино и группа");
    EXPECT_EQ(group.data().toString(), "Кино и группа");
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed[0][0].value<QModelIndex>(), group);

    // The next fill compares with the new text: the tag's performer gets a new group.
    FillCollectionTree(tree, {DemoPath("02 Kino.mp3")});
    EXPECT_EQ(model.rowCount(model.index(1, 0)), 3);
    EXPECT_EQ(model.index(2, 0, model.index(1, 0)).data().toString(), "Группа");
}

// A blank name would leave a row nobody can see: a track shows its tag title again, a group keeps
// its name. The editor's Tab ends the edit and opens no other row's.
TEST(CollectionTreeModel, BlankRenamesAndTabInTheEditorLoseNothing) {
    TCollectionTree tree;
    TCollectionTreeModel model(tree);
    FillCollectionTree(tree, {DemoPath("02 Kino.mp3"), DemoPath("01 Sine 440.mp3")});
    const QModelIndex group = model.index(1, 0, model.index(0, 0));
    const QModelIndex track = model.index(0, 0, group);
    const QString title = track.data().toString();
    ASSERT_TRUE(model.setData(track, "Своё"));
    EXPECT_EQ(track.data().toString(), "Своё");
    for (const char* blank : {"", "   ", "\t"}) {
        ASSERT_TRUE(model.setData(track, "Своё"));
        EXPECT_TRUE(model.setData(track, blank));
        EXPECT_EQ(track.data().toString(), title) << '"' << blank << '"';
        const QString name = group.data().toString();
        EXPECT_FALSE(model.setData(group, blank));
        EXPECT_EQ(group.data().toString(), name);
    }

    QTreeView view;
    view.setModel(&model);
    view.setItemDelegate(new TRenameDelegate(&view));
    view.setEditTriggers(QAbstractItemView::EditKeyPressed);
    view.show();
    view.expandAll();
    view.activateWindow();
    ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == &view; }, 2000));
    view.setCurrentIndex(track);
    QTest::keyClick(&view, Qt::Key_F2);
    QWidget* editor = view.indexWidget(track);
    ASSERT_NE(editor, nullptr);
    QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(editor, "Edited");
    QTest::keyClick(editor, Qt::Key_Tab);
    QWidget* after = QApplication::focusWidget();
    QTest::keyClick(after != nullptr ? after : &view, Qt::Key_Space);
    EXPECT_EQ(track.data().toString(), "Edited");
    const QModelIndex next = model.index(1, 0, group);
    EXPECT_NE(next.data().toString(), " ");
    EXPECT_EQ(view.indexWidget(next), nullptr);
}

TEST(CollectionTreeModel, ManyTracksUnderOneGroupStayCheapForAnExpandedView) {
    // One tagged file listed many times: every listing is a track node of the same groups.
    QTemporaryDir dir;
    const std::string path = test::PathIn(dir, "same.mp3");
    test::WriteTaggedFile(path, {.title = "Same", .artist = "One", .album = "Only"});
    constexpr int kTracks = 20000;
    TCollectionTree tree;
    TCollectionTreeModel model(tree);
    QTreeView view;
    view.setUniformRowHeights(true);
    view.setModel(&model);
    view.expandAll();
    view.show();

    QElapsedTimer timer;
    timer.start();
    FillCollectionTree(tree, std::vector<std::string>(kTracks, path));
    const QModelIndex group = model.index(1, 0, model.index(0, 0));
    view.expand(group);
    view.scrollToBottom();
    QApplication::processEvents();

    EXPECT_EQ(model.rowCount(group), kTracks);
    EXPECT_EQ(model.parent(model.index(kTracks - 1, 0, group)), group);
    EXPECT_LT(timer.elapsed(), 10000);  // quadratic work would take minutes here
}

// The body differs in length from the first one, so that a refresh sees the file changed even
// within one tick of the clock.
constexpr std::string_view kLongerBody = "a longer body than the first one had";

// Searches one level and returns the first match, or null. Deeper nodes are reached by chaining
// calls, where each level on the way has to exist.
const TTreeNode* Child(const TTreeNode& parent, const std::string& text) {
    for (const auto& child : parent.Children()) {
        if (child->Text() == text) {
            return child.get();
        }
    }
    return nullptr;
}

TEST(CollectionTreeModel, RefreshRemovesAndMovesRowsThatTheModelTesterAccepts) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string root = QFile::encodeName(dir.path()).toStdString();
    for (int i = 0; i < 12; ++i) {
        WriteTaggedFile(PathIn(dir, std::to_string(i) + ".mp3"),
                        {.title = "Song " + std::to_string(i),
                         .artist = i % 4 == 0 ? "" : "Band " + std::to_string(i % 3),
                         .album = "Album " + std::to_string(i % 5)});
    }
    TCollection collection;
    collection.AddDirectory(root);
    TCollectionTreeModel model(collection.Tree());
    test::ModelTesterWarnings warnings;
    {
        // The inner block destroys the view and the tester before the warnings are read, so
        // complaints during their teardown count too.
        const TestedView shown(model);
        QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
        QSignalSpy moves(&model, &QAbstractItemModel::rowsMoved);
        QSignalSpy removals(&model, &QAbstractItemModel::rowsRemoved);

        // File 1 has "Band 1" and "Album 1". The reference is kept across the refresh, which holds
        // only because a changed performer moves the node instead of making a new one.
        const TTreeNode& moving =
            *Child(*Child(collection.Tree().PerformersNode(), "Band 1"), "Song 1");
        // A persistent index is updated by the model's move signals; a plain one would still name
        // the old row and parent.
        const QPersistentModelIndex moving_index = model.IndexOf(moving);
        // Song 1 moves to a performer of its own; Song 5 (alone in Band 2 with Song 2 gone)
        // leaves; every track of Album 3 goes, and the album with them.
        WriteTaggedFile(PathIn(dir, "1.mp3"),
                        {.title = "Song 1", .artist = "Soloist", .album = "Album 1"}, kLongerBody);
        // Files 3 and 8 are the whole of "Album 3", since 3 % 5 and 8 % 5 are both 3, so the empty
        // album must go as well.
        for (const char* gone : {"3.mp3", "8.mp3", "2.mp3"}) {
            ASSERT_EQ(std::remove(PathIn(dir, gone).c_str()), 0);
        }
        WriteTaggedFile(PathIn(dir, "new.mp3"), {.title = "New", .artist = "Band 1", .album = "X"});
        collection.Refresh();
        QApplication::processEvents();

        EXPECT_EQ(resets.count(), 0);
        // The album of Song 1 stays the same, so its node under performers is the one that has to
        // move.
        EXPECT_GE(moves.count(), 1);
        EXPECT_GE(removals.count(), 3);
        ASSERT_TRUE(moving_index.isValid());
        EXPECT_EQ(&model.NodeAt(moving_index), &moving) << "the moved node stays itself";
        EXPECT_EQ(model.NodeAt(moving_index.parent()).Text(), "Soloist");
        EXPECT_EQ(Child(collection.Tree().AlbumsNode(), "Album 3"), nullptr);
        EXPECT_NE(Child(collection.Tree().AlbumsNode(), "X"), nullptr);
        // 12 files, less 3 deleted, plus 1 new. The rewritten file keeps its place in the count.
        EXPECT_EQ(collection.Count(), 10u);
    }
    EXPECT_EQ(warnings.Failures(), std::vector<std::string>{});
}

// An added folder that is gone (a drive unplugged) leaves its tracks in the tree, dimmed, until
// it is back; every node of such a track says so, and nothing else does.
TEST(CollectionTreeModel, TracksOutOfReachAreDimmedWithATooltipUntilTheyAreBack) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string music = PathIn(dir, "music");
    std::filesystem::create_directory(music);
    WriteTaggedFile(music + "/a.mp3", {.title = "Alpha", .artist = "P", .album = "Air"});
    WriteTaggedFile(music + "/b.mp3", {.title = "Beta", .artist = "Q", .album = "Air"});
    TCollection collection;
    collection.AddDirectory(music);
    TCollectionTreeModel model(collection.Tree());
    test::ModelTesterWarnings warnings;
    const TestedView shown(model);
    const QBrush dimmed = QGuiApplication::palette().brush(QPalette::Disabled, QPalette::Text);

    // Every row of the tree, with whether it shows a track.
    std::vector<std::pair<QPersistentModelIndex, bool>> rows;
    const auto collect = [&](const auto& self, const QModelIndex& parent) -> void {
        for (int row = 0; row < model.rowCount(parent); ++row) {
            const QModelIndex index = model.index(row, 0, parent);
            rows.emplace_back(index, model.NodeAt(index).Track() != nullptr);
            self(self, index);
        }
    };
    collect(collect, {});
    ASSERT_EQ(rows.size(), 4u + 3u + 4u);  // fixed; "Air", "P", "Q"; two tracks twice
    const auto expect_rows = [&](bool away) {
        for (const auto& [index, track] : rows) {
            const bool dim = away && track;
            SCOPED_TRACE(index.data().toString().toStdString());
            EXPECT_EQ(index.data(Qt::ForegroundRole).isValid(), dim);
            // A track's tooltip says when it came too.
            EXPECT_EQ(index.data(Qt::ToolTipRole).toString().contains("недоступен"), dim);
            EXPECT_EQ(index.data(Qt::ToolTipRole).isValid(), track);
            if (dim) {
                EXPECT_EQ(index.data(Qt::ForegroundRole).value<QBrush>(), dimmed);
                EXPECT_TRUE(index.data(Qt::ToolTipRole).toString().contains("недоступен"));
            }
            EXPECT_TRUE(model.flags(index).testFlag(Qt::ItemIsSelectable));
        }
    };
    expect_rows(false);

    for (const bool away : {true, false}) {
        SCOPED_TRACE(away ? "folder gone" : "folder back");
        QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
        std::filesystem::rename(away ? music : music + ".away", away ? music + ".away" : music);
        collection.Refresh();
        expect_rows(away);
        // Each track row is announced once, with the roles that changed.
        std::set<QPersistentModelIndex> announced;
        for (const QList<QVariant>& signal : changed) {
            const QModelIndex first = signal[0].value<QModelIndex>();
            EXPECT_EQ(first, signal[1].value<QModelIndex>());
            EXPECT_TRUE(signal[2].value<QList<int>>().contains(Qt::ForegroundRole));
            announced.insert(first);
        }
        EXPECT_EQ(announced.size(), 4u);
        EXPECT_EQ(changed.count(), 4);
    }
    EXPECT_EQ(warnings.Failures(), std::vector<std::string>{});
}

// Every parent's rows in the sorted model are its children in the core's order (or, turned off,
// in the tree's own order), whatever changed in between.
void ExpectShownInOrder(const TCollectionSortModel& sorted, const TCollectionTree& tree,
                        const QModelIndex& parent = {}) {
    // Calls itself for each row, from the invalid index down. The expected list holds every child,
    // so no filter may be set on the proxy at the time.
    const TTreeNode& node = sorted.NodeAt(parent);
    std::vector<const TTreeNode*> expected;
    if (sorted.Sorted()) {
        expected = TTreeOrder(tree).Sorted(node);
    } else {
        for (const auto& child : node.Children()) {
            expected.push_back(child.get());
        }
    }
    // Checked before the loop, which uses the row number as an index into the expected list. A
    // failed assertion leaves this call alone, and the caller goes on with its next row.
    ASSERT_EQ(sorted.rowCount(parent), static_cast<int>(expected.size())) << node.Text();
    for (int row = 0; row < sorted.rowCount(parent); ++row) {
        const QModelIndex index = sorted.index(row, 0, parent);
        ASSERT_EQ(&sorted.NodeAt(index), expected[static_cast<std::size_t>(row)])
            << node.Text() << " row " << row;
        // The way back has to agree too: the node expected at a row must map to that same index.
        ASSERT_EQ(sorted.IndexOf(*expected[static_cast<std::size_t>(row)]), index);
        ExpectShownInOrder(sorted, tree, index);
    }
}

TEST(CollectionSortModel, KeepsTheCoreOrderThroughFillsRenamesRemovalsAndMoves) {
    test::ModelTesterWarnings warnings;
    TCollectionTree tree;
    TCollectionTreeModel model(tree);
    TCollectionSortModel sorted(model, tree);
    // Sorting is on before the first fill, so rows are put in place as they arrive instead of all
    // at once.
    sorted.SetSorted(true);
    const TestedView shown(sorted);
    // Entries are built in memory and no file is read; the paths serve to tell tracks apart.
    const auto track = [](const std::string& path, const char* artist, const char* album,
                          int number) {
        return TTrackEntry(path, "Title of " + path, artist, album, "", "", number);
    };

    // Number 3 arrives before number 1, and number 2 comes with the next fill, so the order of
    // arrival differs from the track numbers.
    tree.FillFromTracks({track("/m/3.mp3", "Кино", "Группа крови", 3),
                         track("/m/1.mp3", "Кино", "Группа крови", 1),
                         track("/m/z.mp3", "ABBA", "Gold", 0), track("/m/n.mp3", "", "", 0)});
    ExpectShownInOrder(sorted, tree);
    // Into groups that are open and sorted already, and new groups between them.
    tree.FillFromTracks({track("/m/2.mp3", "Кино", "Группа крови", 2),
                         track("/m/a.mp3", "ABBA", "Arrival", 0),
                         track("/m/b.mp3", "Ария", "Герой асфальта", 5)});
    ExpectShownInOrder(sorted, tree);

    // Renamed through the view: the group moves to where its new text goes.
    const QModelIndex gold = sorted.IndexOf(*Child(tree.AlbumsNode(), "Gold"));
    // Written through the proxy, which has to pass the edit down to the tree and then give the row
    // its new place.
    ASSERT_TRUE(sorted.setData(gold, "Альманах"));
    EXPECT_EQ(Child(tree.AlbumsNode(), "Альманах")->Children().size(), 1u);
    ExpectShownInOrder(sorted, tree);

    tree.RemoveTracks([](std::string_view path) { return path == "/m/1.mp3"; });
    ExpectShownInOrder(sorted, tree);
    // Same path with new tags: the track leaves "ABBA" and the renamed album for groups that
    // already have sorted rows.
    tree.UpdateTracks({track("/m/z.mp3", "Кино", "Группа крови", 4)});  // moves between groups
    ExpectShownInOrder(sorted, tree);
    // Changes no order or text. It sends the state signals through the proxy while sorting is on,
    // and the tester's warnings are the check.
    tree.AnnounceTrackStates([](std::string_view) { return true; });

    // With sorting off the proxy must show the tree's own order again, and the next fill must
    // follow it. Turning it on afterwards has to sort rows that came in meanwhile.
    sorted.SetSorted(false);
    ExpectShownInOrder(sorted, tree);
    tree.FillFromTracks({track("/m/0.mp3", "Кино", "Группа крови", 1)});
    ExpectShownInOrder(sorted, tree);
    sorted.SetSorted(true);
    ExpectShownInOrder(sorted, tree);
    EXPECT_EQ(warnings.Failures(), std::vector<std::string>{});
}

// The view asks whether each folded node has children to draw its arrow: without a query the
// answer costs no sort of the node's children, which waits for the node to be opened (a stored
// collection's branch holds thousands of groups, sorted before its first paint otherwise). With
// a query, a node whose children are all left out has none.
TEST(CollectionSortModel, AFoldedNodeIsNotSortedToSayItHasChildren) {
    struct TCountedSort : TCollectionSortModel {
        using TCollectionSortModel::TCollectionSortModel;
        bool lessThan(const QModelIndex& left, const QModelIndex& right) const override {
            ++comparisons;
            return TCollectionSortModel::lessThan(left, right);
        }
        mutable int comparisons = 0;
    };
    // Filled before the models are made, as a stored collection is.
    TCollectionTree tree;
    std::vector<TTrackEntry> tracks;
    for (const char* album : {"Гол", "Arrival", "Ёлка", "bravo", "Альфа"}) {
        tracks.emplace_back(std::string("/m/") + album + ".mp3", album, "ABBA", album, "", "");
    }
    tree.FillFromTracks(tracks);
    TCollectionTreeModel model(tree);
    TCountedSort sorted(model, tree);
    sorted.SetSorted(true);
    const QModelIndex albums = sorted.IndexOf(tree.AlbumsNode());
    sorted.comparisons = 0;
    EXPECT_TRUE(sorted.hasChildren(albums));
    EXPECT_EQ(sorted.comparisons, 0);
    ExpectShownInOrder(sorted, tree);
    EXPECT_GT(sorted.comparisons, 0);

    sorted.SetFilter(QStringLiteral("nothing-is-called-so"));
    EXPECT_FALSE(sorted.hasChildren(sorted.IndexOf(tree.AlbumsNode())));
    sorted.SetFilter(QStringLiteral("bravo"));
    const QModelIndex kept = sorted.IndexOf(tree.AlbumsNode());
    ASSERT_TRUE(sorted.hasChildren(kept));
    EXPECT_EQ(sorted.rowCount(kept), 1);
}

// A group's track node titled `title`, at any depth below `node`.
const TTreeNode* TrackTitled(const TTreeNode& node, std::string_view title) {
    for (const auto& child : node.Children()) {
        if (child->Track() != nullptr && child->Text() == title) {
            return child.get();
        }
        if (const TTreeNode* found = TrackTitled(*child, title)) {
            return found;
        }
    }
    return nullptr;
}

// Discs in an album and albums in a performer show, sort and filter as flat groups do, and a
// regroup from any choice to any other reaches the views as removals and appends, never a reset.
TEST(CollectionTreeModel, PassesTheModelTesterOverNestedGroupsAndRegroups) {
    test::ModelTesterWarnings warnings;
    TCollectionTree tree;
    TCollectionTreeModel model(tree);
    TCollectionSortModel sorted(model, tree);
    sorted.SetSorted(true);
    const auto track = [](const char* title, const char* artist, const char* album, int disc,
                          int number, const char* album_artist = "") {
        TAlbumFacts facts;
        facts.AlbumArtist = album_artist;
        facts.Disc = disc;
        return TTrackEntry(std::string("/m/") + artist + "/" + album + "/" + title + ".mp3", title,
                           artist, album, "", "", number, facts);
    };
    {
        const TestedView shown(model);
        const TestedView sorted_shown(sorted);
        QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
        tree.FillFromTracks(
            {track("Bravo", "Band", "Double", 2, 1), track("Alpha", "Band", "Double", 1, 1),
             track("Charlie", "Band", "Double", 1, 2),
             track("Delta", "Band", "Greatest Hits", 0, 1),
             track("Echo", "Queen", "Greatest Hits", 0, 1), track("Foxtrot", "Band", "", 0, 0)});
        const TGroupingChoice choices[] = {
            {TAlbumIdentity::kTitleAndPerformer, true},  {TAlbumIdentity::kTitle, true},
            {TAlbumIdentity::kTitleAndPerformer, false}, {},
            {TAlbumIdentity::kTitleAndPerformer, true},
        };
        for (const TGroupingChoice& choice : choices) {
            tree.Regroup(TGrouping::For(choice));
            ExpectShownInOrder(sorted, tree);
            ASSERT_EQ(warnings.Failures(), std::vector<std::string>{});
        }
        // Into the nested groups: a new disc of the album, a new album of the performer.
        tree.FillFromTracks(
            {track("Golf", "Band", "Double", 3, 1), track("Hotel", "Band", "Later", 0, 1)});
        ExpectShownInOrder(sorted, tree);
        const TTreeNode* bravo = TrackTitled(tree.AlbumsNode(), "Bravo");
        ASSERT_NE(bravo, nullptr);
        ASSERT_NE(bravo->Parent()->Parent(), &tree.AlbumsNode()) << "a disc group";

        // A query keeps a disc group and its album above the track it finds, and no other disc.
        sorted.SetFilter(QStringLiteral("Bravo"));
        const QModelIndex shown_bravo = sorted.IndexOf(*bravo);
        ASSERT_TRUE(shown_bravo.isValid());
        EXPECT_EQ(sorted.rowCount(shown_bravo.parent()), 1);
        EXPECT_EQ(sorted.rowCount(shown_bravo.parent().parent()), 1) << "one disc kept";
        EXPECT_FALSE(sorted.IndexOf(*TrackTitled(tree.AlbumsNode(), "Alpha")).isValid());
        sorted.SetFilter(QString());
        ExpectShownInOrder(sorted, tree);
        EXPECT_EQ(resets.count(), 0);
    }
    EXPECT_EQ(warnings.Failures(), std::vector<std::string>{});
}

// A disc group shows its name in the window's language while it holds the one the grouping gave
// it, and is stored by that name whatever the window speaks; a disc's own title and a name the
// user typed show as they are.
TEST(CollectionTreeModel, DiscGroupsShowTheirNameInTheWindowsLanguage) {
    TCollectionTree tree(TGrouping::For({TAlbumIdentity::kTitleAndPerformer, false}));
    TCollectionTreeModel model(tree);
    const auto track = [](const char* title, int disc, const char* disc_title = "") {
        TAlbumFacts facts;
        facts.Disc = disc;
        facts.DiscTitle = disc_title;
        return TTrackEntry(std::string("/m/Double/") + title + ".mp3", title, "Band", "Double", "",
                           "", 1, facts);
    };
    tree.FillFromTracks({track("A", 1), track("B", 2), track("C", 3, "Bonus")});
    const TTreeNode& album = *tree.AlbumsNode().Children()[1];
    ASSERT_EQ(album.Children().size(), 3u);
    const auto shown = [&](int row) {
        return model.data(model.IndexOf(*album.Children()[row]), Qt::DisplayRole).toString();
    };
    ASSERT_TRUE(test::App().LoadTranslations(TUiLanguage::English));
    EXPECT_EQ(shown(0), QStringLiteral("Disc 1"));
    EXPECT_EQ(shown(2), QStringLiteral("Bonus"));
    // Left as the edit box showed it, in English, the group keeps its stored name.
    EXPECT_TRUE(model.setData(model.IndexOf(*album.Children()[0]), QStringLiteral("Disc 1")));
    EXPECT_EQ(album.Children()[0]->Text(), "Диск 1");
    ASSERT_TRUE(tree.RenameNode(*album.Children()[1], "Live"));
    EXPECT_EQ(shown(1), QStringLiteral("Live"));
    ASSERT_TRUE(test::App().LoadTranslations(TUiLanguage::Russian));
    EXPECT_EQ(shown(0), QStringLiteral("Диск 1"));
}

// A track row's tooltip says how often it was played, in the plural form its number takes, when
// it was last played and when it came, in the window's language; a figure not known is left out.
TEST(CollectionTreeModel, ATracksTooltipSaysWhatWasPlayedAndWhenItCame) {
    TCollectionTree tree;
    TCollectionTreeModel model(tree);
    constexpr std::int64_t kNoonOnNewYearsEve = 1798718400;  // the 31st in every time zone
    struct Case {
        std::uint32_t plays;
        std::int64_t last;
        std::int64_t added;
        const char* russian;  // the first line
        const char* english;
    };
    const Case cases[] = {
        {1, kNoonOnNewYearsEve, 0, "Сыграно: 1 раз", "Played 1 time"},
        {3, kNoonOnNewYearsEve, 0, "Сыграно: 3 раза", "Played 3 times"},
        {5, kNoonOnNewYearsEve, 0, "Сыграно: 5 раз", "Played 5 times"},
        {22, kNoonOnNewYearsEve, 0, "Сыграно: 22 раза", "Played 22 times"},
        {111, kNoonOnNewYearsEve, 0, "Сыграно: 111 раз", "Played 111 times"},
        {0, 0, kNoonOnNewYearsEve, "Добавлено: 31.12.2026", "Added: "},
        {0, 0, 0, nullptr, nullptr},  // held since before such figures were kept
    };
    std::vector<TTrackEntry> tracks;
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        TTrackEntry entry("/m/" + std::to_string(i) + ".mp3", std::to_string(i), "", "", "", "");
        entry.SetStats({cases[i].plays, cases[i].last, cases[i].added});
        tracks.push_back(entry);
    }
    tree.FillFromTracks(tracks);
    const auto tip = [&](std::size_t i) {
        const TTreeNode* node = tree.TrackNodesOf(tracks[i].Path()).front();
        return model.data(model.IndexOf(*node), Qt::ToolTipRole);
    };
    for (const TUiLanguage language : {TUiLanguage::English, TUiLanguage::Russian}) {
        ASSERT_TRUE(test::App().LoadTranslations(language));
        const bool russian = language == TUiLanguage::Russian;
        for (std::size_t i = 0; i < std::size(cases); ++i) {
            const char* first = russian ? cases[i].russian : cases[i].english;
            if (first == nullptr) {
                EXPECT_FALSE(tip(i).isValid());
                continue;
            }
            const QStringList lines = tip(i).toString().split('\n');
            EXPECT_TRUE(lines[0].startsWith(QString::fromUtf8(first))) << lines[0].toStdString();
            if (cases[i].last != 0) {
                ASSERT_EQ(lines.size(), 2);
                EXPECT_TRUE(
                    lines[1].startsWith(russian ? "Последний раз: 31.12.2026" : "Last played: "))
                    << lines[1].toStdString();
            }
        }
    }
}

// The folder branch comes and goes, grows and loses folders as rows inserted and removed (never a
// reset), stays in the core's order behind the sorting proxy, and offers nothing to edit.
TEST(CollectionTreeModel, TheFolderBranchFollowsTheCollectionAndCannotBeEdited) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string music = PathIn(dir, "music");
    std::filesystem::create_directories(music + "/rock/old");
    std::filesystem::create_directories(music + "/pop");
    // The returned paths are not needed: the collection finds the files on disk, 10 in all, in
    // folders that have to be created first.
    TaggedFiles(dir, 5, "music/rock/r");
    TaggedFiles(dir, 3, "music/rock/old/o");
    TaggedFiles(dir, 2, "music/pop/p");
    test::ModelTesterWarnings warnings;
    TCollection collection;
    const TCollectionTree& tree = collection.Tree();
    TCollectionTreeModel model(collection.Tree());
    TCollectionSortModel sorted(model, tree);
    sorted.SetSorted(true);
    {
        const TestedView shown(model);
        // TestedView covers the source model only, so the proxy gets a tester of its own.
        const QAbstractItemModelTester sorted_tester(
            &sorted, QAbstractItemModelTester::FailureReportingMode::Warning);
        QSignalSpy resets(&model, &QAbstractItemModel::modelReset);

        // Switched on while the collection is empty, so the branch's root comes first and the
        // folders are then inserted under it.
        collection.SetShowsFolders(true);
        ASSERT_EQ(model.rowCount(), 3);
        const QModelIndex folders = model.index(2, 0);
        EXPECT_EQ(folders.data().toString(), "Папки");
        collection.AddDirectory(music);
        ASSERT_EQ(model.rowCount(folders), 1);
        // The added folder shows its full path, while the folders below it go by their own names.
        EXPECT_EQ(model.index(0, 0, folders).data().toString().toStdString(), music);
        ExpectShownInOrder(sorted, tree);

        // Nothing in the branch is editable; the other branches are.
        std::size_t checked = 0;
        const auto expect_fixed = [&](const auto& self, const QModelIndex& index) -> void {
            EXPECT_FALSE(model.flags(index).testFlag(Qt::ItemIsEditable))
                << index.data().toString().toStdString();
            EXPECT_TRUE(model.flags(index).testFlag(Qt::ItemIsSelectable));
            // The count proves that the walk reached the whole branch; without it, a branch with
            // missing rows would pass unnoticed.
            ++checked;
            for (int row = 0; row < model.rowCount(index); ++row) {
                self(self, model.index(row, 0, index));
            }
        };
        expect_fixed(expect_fixed, folders);
        EXPECT_EQ(checked, 1u + 4u + 10u);  // the root, music, rock, old, pop; ten tracks
        EXPECT_FALSE(model.setData(model.index(0, 0, folders), "Renamed"));
        EXPECT_EQ(model.index(0, 0, folders).data().toString().toStdString(), music);
        EXPECT_TRUE(model.flags(model.index(0, 0)).testFlag(Qt::ItemIsEditable));

        // A query keeps the folders above the tracks it finds, however deep.
        const TTreeNode& music_node = *tree.FoldersNode()->Children()[0];
        // Matches the three tracks in "old". Their parents stay visible although "rock" has tracks
        // of its own that do not match, and "pop", with no match inside, is hidden and has no
        // index.
        sorted.SetFilter(QStringLiteral("путь:/old/"));
        EXPECT_TRUE(sorted.IndexOf(*Child(*Child(music_node, "rock"), "old")).isValid());
        EXPECT_FALSE(sorted.IndexOf(*Child(music_node, "pop")).isValid());
        sorted.SetFilter(QString());
        EXPECT_TRUE(sorted.IndexOf(*Child(music_node, "pop")).isValid());

        std::filesystem::remove_all(music + "/rock/old");
        collection.Refresh();
        // Looked up again by name, because the refresh has changed the branch.
        const TTreeNode* rock = Child(*tree.FoldersNode()->Children()[0], "rock");
        ASSERT_NE(rock, nullptr);
        // Five tracks and no sixth child: the emptied "old" must leave along with its three
        // tracks.
        EXPECT_EQ(rock->Children().size(), 5u);
        ExpectShownInOrder(sorted, tree);

        collection.SetShowsFolders(false);
        EXPECT_EQ(model.rowCount(), 2);
        // Shown again without another scan being asked for, so the branch has to be rebuilt from
        // the tracks that the collection holds.
        collection.SetShowsFolders(true);
        ExpectShownInOrder(sorted, tree);
        EXPECT_EQ(resets.count(), 0);
    }
    EXPECT_EQ(warnings.Failures(), std::vector<std::string>{});
}

}  // namespace
}  // namespace mp3skelno
