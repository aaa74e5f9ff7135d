#include "ui/application.h"

#include <QFontMetrics>
#include <QGridLayout>
#include <QIcon>
#include <QLabel>
#include <QMessageBox>
#include <QStyle>
#include <QWidget>
#include <QtDebug>
#include <cstdio>
#include <stdexcept>

#include "ui/error_texts.h"
#include "ui/translations.h"

// The resources live in a static library: nothing else would pull them into the program.
static void InitUiResources() {
    Q_INIT_RESOURCE(ui_resources);
}

namespace mp3skelno {
namespace {

QString MessageOf(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return ErrorText(e);
    } catch (...) {
        return QStringLiteral("Unknown error");
    }
}

}  // namespace

TApplication::TApplication(int& argc, char** argv)
    : QApplication(argc, argv), error_box_(ShowStandardBox) {
    InitUiResources();
    setWindowIcon(ProgramIcon());
}

TApplication::~TApplication() = default;

QIcon TApplication::ProgramIcon() {
    // Drawn at whatever size and scale a panel or the About box asks; the picture stands in
    // where Qt's SVG icon engine is not installed.
    QIcon icon(QStringLiteral(":/icons/mp3skelno.svg"));
    icon.addFile(QStringLiteral(":/icons/mp3skelno.png"), QSize(128, 128));
    return icon;
}

void TApplication::SetTitle(const QString& title) {
    setApplicationName(title);
}

QString TApplication::Title() const {
    return applicationName();
}

void TApplication::SetErrorBox(ErrorBox box) {
    error_box_ = std::move(box);
}

void TApplication::ShowStandardBox(const QString& caption, const QString& text) {
    MakeStandardBox(caption, text, activeWindow())->exec();
}

std::unique_ptr<QMessageBox> TApplication::MakeStandardBox(const QString& caption,
                                                           const QString& text, QWidget* parent) {
    // Plain text: messages quote file paths, and a path that looks like markup shows as written.
    auto box = std::make_unique<QMessageBox>(QMessageBox::Critical, caption, text, QMessageBox::Ok,
                                             parent);
    box->setTextFormat(Qt::PlainText);
    // Qt leaves the box's icon unnamed, and a screen reader would say only "image".
    if (auto* icon = box->findChild<QLabel*>(QStringLiteral("qt_msgboxex_icon_label"))) {
        icon->setAccessibleName(tr("Ошибка"));
    }
    // A box sizes itself to its text, and a window manager cuts a caption longer than the box
    // ("MP3 Dad..." over a one-word message). The title bar draws the caption in a bold face and
    // gives room to the window's icon and its buttons: reserve that width under the text. A
    // spacer, because QMessageBox sets its own size and ignores a minimum width.
    QFont title_font = box->font();
    title_font.setBold(true);
    const int title_bar = box->style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, box.get());
    const int width = QFontMetrics(title_font).horizontalAdvance(caption) + 5 * title_bar;
    if (auto* grid = qobject_cast<QGridLayout*>(box->layout())) {
        grid->addItem(new QSpacerItem(width, 0, QSizePolicy::Minimum, QSizePolicy::Fixed),
                      grid->rowCount(), 0, 1, grid->columnCount());
    }
    return box;
}

bool TApplication::LoadTranslations(TUiLanguage language) {
    translations_.reset();  // before the new ones: two would both be asked
    translations_ = std::make_unique<TTranslations>(language);
    return translations_->Complete();
}

bool TApplication::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        ReportException(std::current_exception());
        return true;  // the event was handled: by the error box
    }
}

void TApplication::ReportException(const std::exception_ptr& error) noexcept {
    try {
        const QString message = MessageOf(error);
        if (auto* app = qobject_cast<TApplication*>(QCoreApplication::instance())) {
            app->ShowError(message);
        } else {
            qWarning().noquote() << ErrorText(message);
        }
    } catch (...) {
        // Showing the box failed too (out of memory); there is nothing left to show it with.
    }
}

QString TApplication::ErrorText(const QString& message) {
    if (!message.isEmpty() && message.back() > QLatin1Char('.')) {
        return message + QLatin1Char('.');
    }
    return message;
}

QByteArray TApplication::ErrorLine(const QString& text) {
    // A message quotes paths and tags, which may hold a line break or an escape sequence: on a
    // terminal they would split the line or drive the terminal.
    QString line = QStringLiteral("mp3skelno: ") + text;
    for (QChar& c : line) {
        if (c.unicode() < 0x20 || (c.unicode() >= 0x7F && c.unicode() < 0xA0)) {
            c = QChar::ReplacementCharacter;
        }
    }
    return line.toUtf8() + '\n';
}

void TApplication::ShowError(const QString& message) {
    const QString text = ErrorText(message);
    // The box also goes to standard error: a user who started the program from a terminal keeps
    // the text after clicking OK, and a script or a log sees what no one could read off a box.
    std::fputs(ErrorLine(text).constData(), stderr);
    if (error_box_) {
        error_box_(Title(), text);
    }
}

void ShowWindow(QWidget* window) {
    if (window == nullptr) {
        return;
    }
    window->show();
    window->raise();
    window->activateWindow();
}

bool AskYesNo(QWidget* parent, const QString& question) {
    QMessageBox box(QMessageBox::Question, QApplication::applicationDisplayName(), question,
                    QMessageBox::Yes | QMessageBox::No, parent);
    box.setTextFormat(Qt::PlainText);
    box.setDefaultButton(QMessageBox::No);
    if (auto* app = qobject_cast<TApplication*>(QCoreApplication::instance())) {
        box.setWindowTitle(app->Title());
    }
    return box.exec() == QMessageBox::Yes;
}

}  // namespace mp3skelno
