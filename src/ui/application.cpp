#include "ui/application.h"

#include <QIcon>
#include <QMessageBox>
#include <QWidget>
#include <QtDebug>
#include <stdexcept>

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
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("Unknown error");
    }
}

}  // namespace

TApplication::TApplication(int& argc, char** argv)
    : QApplication(argc, argv), error_box_(ShowStandardBox) {
    InitUiResources();
    setWindowIcon(QIcon(QStringLiteral(":/icons/mp3skelno.png")));
}

TApplication::~TApplication() = default;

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
    // Plain text: messages quote file paths, and a path that looks like markup shows as written.
    QMessageBox box(QMessageBox::Critical, caption, text, QMessageBox::Ok, activeWindow());
    box.setTextFormat(Qt::PlainText);
    box.exec();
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

void TApplication::ShowError(const QString& message) {
    if (error_box_) {
        error_box_(Title(), ErrorText(message));
    }
}

}  // namespace mp3skelno
