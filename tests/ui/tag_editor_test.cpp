#include "ui/tag_editor.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeView>
#include <QTreeWidget>
#include <fstream>
#include <iterator>
#include <memory>

#include "iconv_text.h"
#include "library/collection.h"
#include "metadata/track_file.h"
#include "metadata/track_record.h"
#include "tag_builder.h"
#include "ui/main_form.h"
#include "ui/unicode_preview.h"
#include "ui_test_support.h"

namespace mp3skelno {
namespace {

struct Song {
    const char* name;
    const char* title;
    const char* artist;
    const char* album;
};

// An MP3 file with a 2.3 tag of the song's three texts, a little padding and a few frames.
void WriteSong(const std::string& path, const Song& song) {
    test::Bytes bytes = test::Id3v2Builder(3)
                            .Text("TIT2", song.title, 1)
                            .Text("TPE1", song.artist, 1)
                            .Text("TALB", song.album, 1)
                            .Padding(64)
                            .Build();
    for (int i = 0; i < 4; ++i) {
        const test::Bytes frame = test::MpegFrame(128, static_cast<std::uint8_t>(i + 1));
        bytes.insert(bytes.end(), frame.begin(), frame.end());
    }
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
}

std::string Contents(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

TTrackRecord Read(const std::string& path) {
    TTrackRecord record;
    EXPECT_TRUE(ReadTrackRecord(record, path));
    return record;
}

// A window over a stored collection (the kept tags live in it) of songs in a scratch folder.
class TagWindow {
  public:
    // The files of `read_only` (by their place in `songs`) are made read-only before they are
    // read, so that the collection's stamps are theirs.
    explicit TagWindow(std::initializer_list<Song> songs,
                       std::initializer_list<std::size_t> read_only = {}) {
        for (const Song& song : songs) {
            paths_.push_back(test::PathIn(dir_, song.name));
            WriteSong(paths_.back(), song);
        }
        for (const std::size_t i : read_only) {
            EXPECT_EQ(chmod(paths_[i].c_str(), 0444), 0);
        }
        collection_.Open(test::PathIn(dir_, "collection.sqlite"));
        collection_.AddFound(TStringList(paths_), test::PathIn(dir_, ""));
        form_ = std::make_unique<TMainForm>(collection_, player_);
        form_->SetSortsTree(true);
        form_->SetConfirm([this](QWidget*, const QString& question) {
            questions_ << question;
            return true;
        });
        form_->show();
    }

    const std::string& Path(std::size_t i) const { return paths_[i]; }
    TMainForm& Form() { return *form_; }
    TCollection& Collection() { return collection_; }
    const QStringList& Questions() const { return questions_; }
    QTreeView& Tree() { return *form_->findChild<QTreeView*>("TV1"); }
    QString Status() const { return form_->findChild<QLabel*>("StatusPanel")->text(); }

    // The row of the branch `branch` (0: albums, 1: performers) shown as `text`.
    QModelIndex Group(int branch, const QString& text) {
        QAbstractItemModel* model = Tree().model();
        const QModelIndex root = model->index(branch, 0);
        for (int row = 0; row < model->rowCount(root); ++row) {
            if (model->index(row, 0, root).data().toString() == text) {
                return model->index(row, 0, root);
            }
        }
        return {};
    }

    // Runs the context menu's command `name` on `index`, as the user's click would.
    void Command(const QModelIndex& index, const char* name) {
        ASSERT_TRUE(index.isValid());
        const std::unique_ptr<QMenu> menu = form_->TreeMenuFor(index);
        ASSERT_NE(menu, nullptr);
        auto* action = menu->findChild<QAction*>(name);
        ASSERT_NE(action, nullptr);
        ASSERT_TRUE(action->isEnabled());
        action->trigger();
        QApplication::processEvents();  // the command runs once the menu has closed
    }

  private:
    QTemporaryDir dir_;
    std::vector<std::string> paths_;
    TCollection collection_;
    TMediaPlayer player_{"fakesink sync=true"};
    std::unique_ptr<TMainForm> form_;
    QStringList questions_;
};

// Answers the modal dialog of type `Dialog` that opens next with `answer`, once it is up.
template <typename Dialog, typename Reply>
void Answer(Reply answer) {
    auto* timer = new QTimer(qApp);
    QObject::connect(timer, &QTimer::timeout, [timer, answer] {
        if (auto* dialog = qobject_cast<Dialog*>(QApplication::activeModalWidget())) {
            timer->deleteLater();
            timer->stop();
            answer(*dialog);
        }
    });
    timer->start(5);
}

void Type(QLineEdit& edit, const QString& text) {
    edit.selectAll();
    if (text.isEmpty()) {
        QTest::keyClick(&edit, Qt::Key_Delete);
    } else {
        // As one key press of the whole text: QTest's keys know only ASCII.
        QTest::sendKeyEvent(QTest::Click, &edit, Qt::Key_unknown, text, Qt::NoModifier);
    }
}

const Song kAlbum[] = {{"1.mp3", "Кино", "Цой", "Группа крови"},
                       {"2.mp3", "Звезда", "Цой", "Группа крови"},
                       {"3.mp3", "Дом", "Цой", "Группа крови"}};

// An album's tracks edited at once: the titles differ and stay, the album moves to its new name.
TEST(TagEditor, SavesTheFieldsTypedIntoAndTheTreeRegroups) {
    TagWindow window{kAlbum[0], kAlbum[1]};
    Answer<TTagEditor>([&](TTagEditor& editor) {
        EXPECT_EQ(editor.Field(TTagField::kTitle).text(), "");
        EXPECT_EQ(editor.Field(TTagField::kTitle).placeholderText(), "(разные)");
        EXPECT_EQ(editor.Field(TTagField::kAlbum).text(), "Группа крови");
        EXPECT_EQ(editor.Field(TTagField::kAlbum).placeholderText(), "");
        EXPECT_EQ(editor.Field(TTagField::kAlbum).accessibleName(), "Альбом");
        // The standard genres to choose from, none chosen for tracks that name none.
        EXPECT_NE(editor.Genre().findText("Rock"), -1);
        EXPECT_EQ(editor.Field(TTagField::kGenre).text(), "");
        auto* save = editor.findChild<QPushButton*>("SaveTags");
        EXPECT_FALSE(save->isEnabled());
        Type(editor.Field(TTagField::kAlbum), "Звезда по имени Солнце");
        Type(editor.Field(TTagField::kYear), "1989");
        EXPECT_EQ(editor.findChild<QLabel*>("TagChangeCount")->text(),
                  "Будет изменено файлов: 2 из 2");
        save->click();
    });
    window.Command(window.Group(0, "Группа крови"), "EditNodeTags");
    EXPECT_FALSE(window.Group(0, "Группа крови").isValid());
    const QModelIndex moved = window.Group(0, "Звезда по имени Солнце");
    ASSERT_TRUE(moved.isValid());
    EXPECT_EQ(window.Tree().model()->rowCount(moved), 2);
    EXPECT_EQ(window.Status(), "Записано файлов: 2");
    const TTrackRecord first = Read(window.Path(0));
    EXPECT_EQ(first.Title, "Кино");
    EXPECT_EQ(first.Album, "Звезда по имени Солнце");
    EXPECT_EQ(first.Year, "1989");
    EXPECT_EQ(Read(window.Path(1)).Title, "Звезда");
}

// Saves the performer's tracks with `artist` typed in.
void AnswerArtist(const QString& artist) {
    Answer<TTagEditor>([artist](TTagEditor& editor) {
        Type(editor.Field(TTagField::kArtist), artist);
        editor.findChild<QPushButton*>("SaveTags")->click();
    });
}

// Cancelled after the first file: it stays written, the other two are untouched, byte for byte.
TEST(TagEditor, ACancelMidwayKeepsWhatWasWrittenAndLeavesTheRest) {
    TagWindow window{kAlbum[0], kAlbum[1], kAlbum[2]};
    std::vector<std::string> before;
    for (std::size_t i = 0; i < 3; ++i) {
        before.push_back(Contents(window.Path(i)));
    }
    window.Form().SetTagProgressWatch([](std::size_t done) { return done < 1; });
    AnswerArtist("Кино");
    window.Command(window.Group(1, "Цой"), "EditNodeTags");
    int written = 0;
    for (std::size_t i = 0; i < 3; ++i) {
        if (Read(window.Path(i)).Artist == "Кино") {
            ++written;
        } else {
            EXPECT_TRUE(Contents(window.Path(i)) == before[i]) << i;
        }
    }
    EXPECT_EQ(written, 1);
    EXPECT_EQ(window.Status(), "Записано файлов: 1, не тронуто после отмены: 2");
    // The tree shows the files as they are now.
    ASSERT_TRUE(window.Group(1, "Кино").isValid());
    EXPECT_EQ(window.Tree().model()->rowCount(window.Group(1, "Кино")), 1);
    EXPECT_EQ(window.Tree().model()->rowCount(window.Group(1, "Цой")), 2);
}

// A read-only file is named in the error box with why; the other one is written.
TEST(TagEditor, TheSummaryNamesAFileThatCouldNotBeWritten) {
    TagWindow window({kAlbum[0], kAlbum[1]}, {1});
    const std::string kept = Contents(window.Path(1));
    test::ErrorBoxRecorder boxes;
    AnswerArtist("Кино");
    window.Command(window.Group(1, "Цой"), "EditNodeTags");
    EXPECT_EQ(Read(window.Path(0)).Artist, "Кино");
    EXPECT_TRUE(Contents(window.Path(1)) == kept);
    ASSERT_EQ(boxes.Boxes().size(), 1u);
    const QString text = boxes.Boxes()[0].text;
    EXPECT_TRUE(text.startsWith("Не удалось записать теги в файлы:\n")) << text.toStdString();
    EXPECT_TRUE(text.contains(QString::fromStdString(window.Path(1)))) << text.toStdString();
    EXPECT_FALSE(text.contains(QString::fromStdString(window.Path(0)))) << text.toStdString();
    EXPECT_TRUE(text.contains("Файл только для чтения.")) << text.toStdString();
    EXPECT_EQ(window.Status(), "Записано файлов: 1, не записано: 1");
}

// Files whose Russian texts stand in an ID3v1 tag in Windows-1251: the preview shows the bytes
// as a player that knows no code page shows them beside the texts to be written, and a file
// unticked is left alone.
TEST(TagEditor, TheUnicodePreviewShowsTheOldBytesAndLeavesAnUntickedFileAlone) {
    QTemporaryDir dir;
    const auto cp1251 = [](const char* utf8) {
        return test::ConvertWithIconv(utf8, "UTF-8", "CP1251").value();
    };
    const std::string first = test::PathIn(dir, "1.mp3");
    const std::string second = test::PathIn(dir, "2.mp3");
    test::WriteTaggedFile(first, {cp1251("Кино"), cp1251("Цой"), cp1251("Звезда")});
    test::WriteTaggedFile(second, {cp1251("Дом"), cp1251("Цой"), cp1251("Звезда")});
    const std::string untouched = Contents(second);
    TCollection collection;
    collection.Open(test::PathIn(dir, "collection.sqlite"));
    collection.AddFound(TStringList{first, second}, test::PathIn(dir, ""));
    TMediaPlayer player("fakesink sync=true");
    TMainForm form(collection, player);
    form.SetSortsTree(true);
    QStringList shown, texts;
    Answer<TUnicodePreview>([&](TUnicodePreview& preview) {
        QTreeWidget& rows = preview.Rows();
        for (int i = 0; i < rows.topLevelItemCount(); ++i) {
            shown << rows.topLevelItem(i)->text(1);
            texts << rows.topLevelItem(i)->text(2);
        }
        for (int i = 0; i < rows.topLevelItemCount(); ++i) {
            if (rows.topLevelItem(i)->text(0) == "2.mp3") {
                rows.topLevelItem(i)->setCheckState(0, Qt::Unchecked);
            }
        }
        preview.findChild<QPushButton*>("WriteUnicode")->click();
    });
    QAbstractItemModel* model = form.findChild<QTreeView*>("TV1")->model();
    const QModelIndex performers = model->index(1, 0);
    QModelIndex performer;
    for (int row = 0; row < model->rowCount(performers); ++row) {
        if (model->index(row, 0, performers).data().toString() == "Цой") {
            performer = model->index(row, 0, performers);
        }
    }
    ASSERT_TRUE(performer.isValid());
    const std::unique_ptr<QMenu> menu = form.TreeMenuFor(performer);
    menu->findChild<QAction*>("WriteUnicodeTags")->trigger();
    QApplication::processEvents();

    ASSERT_EQ(shown.size(), 2);
    EXPECT_TRUE(shown.contains("Êèíî — Öîé — Çâåçäà")) << shown.join("; ").toStdString();
    EXPECT_TRUE(texts.contains("Кино — Цой — Звезда")) << texts.join("; ").toStdString();
    const TTrackFile written = ReadTrackFile(first, TTrackParts::kTags);
    ASSERT_TRUE(written.Id3v2.has_value());
    EXPECT_EQ(Read(first).Title, "Кино");
    EXPECT_EQ(Read(first).Encoding, std::nullopt);  // nothing left to judge a code page for
    EXPECT_TRUE(Contents(second) == untouched);
}

// An edit undone from the tree's menu gives the files back byte for byte; "Забыть исходные
// теги" says what the kept tags take and, once asked, forgets them.
TEST(TagEditor, UndoFromTheMenuAndForgettingTheKeptTags) {
    TagWindow window{kAlbum[0], kAlbum[1]};
    const std::string before[] = {Contents(window.Path(0)), Contents(window.Path(1))};
    auto* forget = window.Form().findChild<QAction*>("ForgetOriginals");
    ASSERT_NE(forget, nullptr);
    EXPECT_FALSE(forget->isEnabled());
    AnswerArtist("Кино");
    window.Command(window.Group(1, "Цой"), "EditNodeTags");
    ASSERT_EQ(Read(window.Path(0)).Artist, "Кино");

    window.Command(window.Group(1, "Кино"), "UndoTagChanges");
    EXPECT_TRUE(Contents(window.Path(0)) == before[0]);
    EXPECT_TRUE(Contents(window.Path(1)) == before[1]);
    EXPECT_TRUE(window.Group(1, "Цой").isValid());
    EXPECT_FALSE(window.Group(1, "Кино").isValid());
    EXPECT_EQ(window.Collection().OriginalsSize(), 0);

    AnswerArtist("Кино");
    window.Command(window.Group(1, "Цой"), "EditNodeTags");
    ASSERT_GT(window.Collection().OriginalsSize(), 0);
    emit window.Form().findChild<QMenu*>("N1")->aboutToShow();
    EXPECT_TRUE(forget->isEnabled());
    EXPECT_TRUE(forget->text().startsWith("&Забыть исходные теги ("))
        << forget->text().toStdString();
    forget->trigger();
    ASSERT_EQ(window.Questions().size(), 1);
    EXPECT_EQ(window.Collection().OriginalsSize(), 0);
    EXPECT_FALSE(forget->isEnabled());
    const std::unique_ptr<QMenu> menu = window.Form().TreeMenuFor(window.Group(1, "Кино"));
    EXPECT_FALSE(menu->findChild<QAction*>("UndoTagChanges")->isEnabled());
}

}  // namespace
}  // namespace mp3skelno
