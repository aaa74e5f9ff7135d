// The windows over a collection that changes under them: refresh, clear, restart.
#include <gtest/gtest.h>

#include <QLabel>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeView>
#include <cstdio>
#include <string>

#include "collection/collection.h"
#include "ui/add_file_form.h"
#include "ui/main_form.h"
#include "ui_test_support.h"

namespace mp3skelno {
namespace {

using test::PathIn;
using test::WriteTaggedFile;

class CollectionMainFormTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        root_ = QFile::encodeName(dir_.path()).toStdString();
    }
    QTreeView* TV1(TMainForm& form) { return form.findChild<QTreeView*>("TV1"); }
    QString Text(QWidget& window, const char* label) {
        return window.findChild<QLabel*>(label)->text();
    }

    QTemporaryDir dir_;
    std::string root_;
};

TEST_F(CollectionMainFormTest, ASelectedTrackThatVanishesLeavesThePanelAsItWas) {
    WriteTaggedFile(PathIn(dir_, "a.mp3"), {.title = "Alpha", .artist = "P", .album = "Air"});
    WriteTaggedFile(PathIn(dir_, "b.mp3"), {.title = "Beta", .artist = "P", .album = "Air"});
    TCollection collection;
    collection.AddDirectory(root_);
    TMainForm form(collection, "fakesink sync=true");
    form.show();
    QAbstractItemModel* model = TV1(form)->model();
    const QModelIndex air = model->index(1, 0, model->index(0, 0));
    QModelIndex alpha;
    for (int row = 0; row < model->rowCount(air); ++row) {
        if (model->index(row, 0, air).data().toString() == "Alpha") {
            alpha = model->index(row, 0, air);
        }
    }
    ASSERT_TRUE(alpha.isValid());
    TV1(form)->setCurrentIndex(alpha);
    ASSERT_EQ(Text(form, "Title"), "Alpha");

    ASSERT_EQ(std::remove(PathIn(dir_, "a.mp3").c_str()), 0);
    collection.Refresh();
    QApplication::processEvents();
    EXPECT_EQ(Text(form, "Title"), "Alpha");
    EXPECT_EQ(form.ShownFileName(), PathIn(dir_, "a.mp3"));
    EXPECT_EQ(model->rowCount(air), 1);
}

TEST_F(CollectionMainFormTest, ClearAsksFirstThenEmptiesTheTreeAndTheCounter) {
    WriteTaggedFile(PathIn(dir_, "a.mp3"), {.title = "Alpha", .artist = "P", .album = "Air"});
    TCollection collection;
    collection.AddDirectory(root_);
    TMainForm form(collection, "fakesink sync=true");
    TAddFileForm dialog(collection, &form);
    QObject::connect(&form, &TMainForm::CollectionCleared, &dialog,
                     &TAddFileForm::ShowCollectionCount);
    QString asked;
    bool answer = false;
    form.SetConfirm([&](QWidget*, const QString& question) {
        asked = question;
        return answer;
    });
    QSignalSpy resets(TV1(form)->model(), &QAbstractItemModel::modelReset);

    form.N7Click();
    EXPECT_FALSE(asked.isEmpty());
    EXPECT_EQ(collection.Count(), 1u) << "a no keeps everything";

    answer = true;
    form.N7Click();
    EXPECT_EQ(collection.Count(), 0u);
    EXPECT_EQ(TV1(form)->model()->rowCount(TV1(form)->model()->index(0, 0)), 1);
    EXPECT_EQ(Text(dialog, "Label2"), "0");
    EXPECT_EQ(resets.count(), 0);
}

TEST_F(CollectionMainFormTest, RefreshFromTheMenuCountsInTheDialog) {
    WriteTaggedFile(PathIn(dir_, "a.mp3"), {.title = "Alpha", .artist = "P", .album = "Air"});
    TCollection collection;
    collection.AddDirectory(root_);
    TMainForm form(collection, "fakesink sync=true");
    TAddFileForm dialog(collection, &form);
    dialog.SetProgressInterval(std::chrono::milliseconds(0));
    QObject::connect(&form, &TMainForm::RefreshRequested, &dialog,
                     &TAddFileForm::RefreshCollection);
    EXPECT_EQ(Text(dialog, "Label2"), "1");
    for (int i = 0; i < 3; ++i) {
        WriteTaggedFile(PathIn(dir_, "n" + std::to_string(i) + ".mp3"),
                        {.title = "N", .artist = "P", .album = "Air"});
    }
    form.findChild<QAction*>("N6")->trigger();
    EXPECT_EQ(Text(dialog, "Label2"), "4");
    EXPECT_EQ(Text(dialog, "StatusPanel"), "Готово");
}

TEST_F(CollectionMainFormTest, ARestartShowsTheStoredTreeWithItsOpenNodes) {
    WriteTaggedFile(PathIn(dir_, "a.mp3"), {.title = "Alpha", .artist = "P", .album = "Air"});
    const std::string file = PathIn(dir_, "store/collection.sqlite");
    {
        TCollection collection;
        collection.Open(file);
        collection.AddDirectory(root_);
        TMainForm form(collection, "fakesink sync=true");
        QAbstractItemModel* model = TV1(form)->model();
        TV1(form)->expand(model->index(1, 0));  // "Испольнители и группы"
        TV1(form)->expand(model->index(1, 0, model->index(1, 0)));  // "P"
        TV1(form)->setExpanded(model->index(1, 0, model->index(1, 0)), true);
    }  // closing stores what the timer had not stored yet
    ASSERT_EQ(std::remove(PathIn(dir_, "a.mp3").c_str()), 0);

    TCollection collection;
    collection.Open(file);
    TMainForm form(collection, "fakesink sync=true");
    QAbstractItemModel* model = TV1(form)->model();
    EXPECT_TRUE(TV1(form)->isExpanded(model->index(1, 0)));
    EXPECT_TRUE(TV1(form)->isExpanded(model->index(1, 0, model->index(1, 0))));
    EXPECT_FALSE(TV1(form)->isExpanded(model->index(0, 0)));
    EXPECT_EQ(model->index(0, 0, model->index(1, 0, model->index(1, 0))).data().toString(),
              "Alpha");
}

}  // namespace
}  // namespace mp3skelno
