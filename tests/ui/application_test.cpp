/*
 * Checks the path an error takes from a thrown exception to the user: the message gets its closing
 * full stop, then goes into a modal box or becomes a single line of bytes. Most tests of thrown
 * errors hold an ErrorBoxRecorder, which collects caption and text so that no one has to press OK,
 * while the standard box is tested by building or opening the real one. The remaining tests cover
 * Qt's translated texts and the program icon. The tests share one process, so the default locale
 * and the texts loaded by one carry over to those that run later.
 */
#include "ui/application.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QFontMetrics>
#include <QMessageBox>
#include <QStyle>
#include <QTest>
#include <QTimer>
#include <memory>
#include <stdexcept>

#include "ui_test_support.h"

namespace mp3skelno {
namespace {

using test::App;
using test::ErrorBoxRecorder;

// The last character decides, by its code: '.' is 0x2E, so '/' (0x2F), '?' (0x3F) and Cyrillic
// letters get a stop, while '!' (0x21), ')' (0x29), '-' (0x2D) and '.' itself do not. An empty
// message has no last character and stays empty.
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

TEST(Application, ErrorLineIsOneLineWhateverControlCharactersTheTextHolds) {
    // Each control character becomes one U+FFFD, the bytes EF BF BD, and the only newline left is
    // the one that ends the line. DEL (0x7F) and 0x9B count as control characters; the no-break
    // space 0xA0 just past that range is kept as C2 A0. The first such literal is split before
    // "b.mp3" because a hex escape would take the b as another digit.
    const struct {
        QString text;
        QByteArray line;
    } cases[] = {
        {QStringLiteral("Файл не найден."), "mp3skelno: Файл не найден.\n"},
        {QStringLiteral("\"/m/a\nb.mp3\"."),
         "mp3skelno: \"/m/a\xEF\xBF\xBD"
         "b.mp3\".\n"},
        {QStringLiteral("\x1B[2J\r\t."), "mp3skelno: \xEF\xBF\xBD[2J\xEF\xBF\xBD\xEF\xBF\xBD.\n"},
        {QString(QChar(0)) + QChar(0x7F) + QChar(0x9B) + QChar(0xA0) + QChar(0x1F),
         "mp3skelno: \xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xC2\xA0\xEF\xBF\xBD\n"},
        {QString(), "mp3skelno: \n"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(TApplication::ErrorLine(c.text), c.line) << c.text.toStdString();
    }
}

TEST(Application, EventLoopCatchesWhatAHandlerThrowsShowsItAndGoesOn) {
    ErrorBoxRecorder boxes;
    bool went_on = false;
    QTimer::singleShot(0, [] { throw std::runtime_error("Cannot open <b>x</b>"); });
    QTimer::singleShot(0, [] { throw 42; });
    // Due after the two zero timers, so both have thrown by the time the wait ends; it also shows
    // that later handlers still run.
    QTimer::singleShot(5, [&went_on] { went_on = true; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return went_on; }));

    ASSERT_EQ(boxes.Boxes().size(), 2u);
    EXPECT_EQ(boxes.Boxes()[0].caption, "MP3 Daduviz");
    EXPECT_EQ(boxes.Boxes()[0].text, "Cannot open <b>x</b>.");
    // An int carries no message, so a fixed text stands in for it.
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
    // The starting values of icon and format differ from the expected ones, so the checks fail if
    // the lambda never reads the box.
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    Qt::TextFormat format = Qt::AutoText;
    QMessageBox::StandardButtons buttons;
    // Queued before the box opens, because ShowStandardBox returns only once the box is closed:
    // the timer fires inside the box's own event loop, reads it and clicks OK.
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

TEST(Application, TheBoxLeavesRoomForItsWholeCaptionOverAOneWordMessage) {
    const QString caption = QStringLiteral("MP3 Daduviz");
    const std::unique_ptr<QMessageBox> box =
        TApplication::MakeStandardBox(caption, QStringLiteral("Ошибка."), nullptr);
    box->show();
    QFont bold = box->font();
    bold.setBold(true);
    const int title_bar = box->style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, box.get());
    // The caption in the title bar's bold face, the window icon and three title-bar buttons.
    EXPECT_GE(box->width(), QFontMetrics(bold).horizontalAdvance(caption) + 4 * title_bar);
    // A long message still sets the width itself: the room is a floor, not a fixed size.
    const std::unique_ptr<QMessageBox> wide =
        TApplication::MakeStandardBox(caption, QString(200, QLatin1Char('x')), nullptr);
    wide->show();
    EXPECT_GT(wide->width(), box->width());
}

// Last in this program: Qt's texts stay Russian for the tests after it.
TEST(Application, QtsOwnTextsAreRussianOnceLoadedWhateverTheLocale) {
    QLocale::setDefault(QLocale::c());
    EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel"), "Cancel");
    ASSERT_TRUE(App().LoadTranslations(TUiLanguage::Russian));
    EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel"), "Отмена");
    // Qt's own buttons take the texts, as the file dialog of "Открыть ..." does.
    QMessageBox box(QMessageBox::Question, "MP3 Daduviz", "x", QMessageBox::Cancel);
    EXPECT_EQ(box.button(QMessageBox::Cancel)->text(), "Отмена");
}

// The icon is drawn for the size asked, however large or however dense the screen: a panel's
// 256 px and the About box's 64 px at scale 2 are drawn, not a 128 px picture stretched.
TEST(Application, TheProgramIconIsSharpAtAnySize) {
    const QIcon icon = TApplication::ProgramIcon();
    EXPECT_EQ(icon.pixmap(QSize(256, 256)).size(), QSize(256, 256));
    const QPixmap doubled = icon.pixmap(QSize(64, 64), 2.0);
    EXPECT_EQ(doubled.size(), QSize(128, 128));
    EXPECT_EQ(doubled.deviceIndependentSize(), QSizeF(64, 64));
}

}  // namespace
}  // namespace mp3skelno
