#include "ui/application.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QMessageBox>
#include <QTest>
#include <QTimer>
#include <stdexcept>

#include "ui_test_support.h"

namespace mp3skelno {
namespace {

using test::App;
using test::ErrorBoxRecorder;

TEST(Application, AddsAFullStopOnlyAfterCharactersThatSortAfterIt) {
    const struct {
        const char* message;
        const char* shown;
    } cases[] = {
        {"No MCI device open", "No MCI device open."},
        {"Resource not found.", "Resource not found."},
        {"Файл не найден", "Файл не найден."},
        {"What?", "What?."},          // '?' sorts after '.'
        {"/music/a/", "/music/a/."},  // so does '/'
        {"(quoted)", "(quoted)"},     // ')' sorts before '.'
        {"Stop!", "Stop!"},
        {"ends with a dash -", "ends with a dash -"},
        {"", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(TApplication::ErrorText(QString::fromUtf8(c.message)), QString::fromUtf8(c.shown))
            << c.message;
    }
}

TEST(Application, EventLoopCatchesWhatAHandlerThrowsShowsItAndGoesOn) {
    ErrorBoxRecorder boxes;
    bool went_on = false;
    QTimer::singleShot(0, [] { throw std::runtime_error("Cannot open <b>x</b>"); });
    QTimer::singleShot(0, [] { throw 42; });
    QTimer::singleShot(5, [&went_on] { went_on = true; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return went_on; }));

    ASSERT_EQ(boxes.Boxes().size(), 2u);
    EXPECT_EQ(boxes.Boxes()[0].caption, "MP3 Daduviz");
    EXPECT_EQ(boxes.Boxes()[0].text, "Cannot open <b>x</b>.");
    EXPECT_EQ(boxes.Boxes()[1].text, "Unknown error.");
}

TEST(Application, RunActionSendsItsErrorToTheSameBox) {
    ErrorBoxRecorder boxes;
    RunAction([] { throw std::logic_error("inside a slot"); });
    ASSERT_EQ(boxes.Boxes().size(), 1u);
    EXPECT_EQ(boxes.Boxes()[0].text, "inside a slot.");
}

TEST(Application, StandardBoxIsAPlainTextErrorBoxWithOk) {
    QString title, text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    Qt::TextFormat format = Qt::AutoText;
    QMessageBox::StandardButtons buttons;
    QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        title = box->windowTitle();
        text = box->text();
        icon = box->icon();
        format = box->textFormat();
        buttons = box->standardButtons();
        box->button(QMessageBox::Ok)->click();
    });
    TApplication::ShowStandardBox("MP3 Daduviz", "<img src=\"/tmp/x.png\">.");

    EXPECT_EQ(title, "MP3 Daduviz");
    EXPECT_EQ(text, "<img src=\"/tmp/x.png\">.");
    EXPECT_EQ(icon, QMessageBox::Critical);
    EXPECT_EQ(format, Qt::PlainText);
    EXPECT_EQ(buttons, QMessageBox::Ok);
}

}  // namespace
}  // namespace mp3skelno
