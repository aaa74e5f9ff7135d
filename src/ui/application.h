#pragma once

#include <QApplication>
#include <QByteArray>
#include <QIcon>
#include <QString>
#include <exception>
#include <functional>
#include <memory>

#include "ui/language_choice.h"

class QMessageBox;
class QWidget;

namespace mp3skelno {

class TTranslations;

// The application object: the event loop, the application title and the standard error box.
// Every error that escapes an action ends up in ReportException, the one place that shows errors;
// the program then goes on. main creates it; tests replace the box with a recorder.
class TApplication : public QApplication {
    Q_OBJECT

  public:
    // Shows one error: caption (the application title) and the finished message text.
    using ErrorBox = std::function<void(const QString& caption, const QString& text)>;

    TApplication(int& argc, char** argv);
    ~TApplication() override;

    // The title of the task bar entry and of error boxes. Kept apart from Qt's display name,
    // which Qt would append to every window caption.
    void SetTitle(const QString& title);
    // The program's icon, for its windows and the About box.
    static QIcon ProgramIcon();
    QString Title() const;

    // The box shown unless replaced (tests record instead of waiting for a click).
    void SetErrorBox(ErrorBox box);
    // The standard box: error icon, OK, the text as plain text (never read as markup).
    static void ShowStandardBox(const QString& caption, const QString& text);
    // That box, not yet shown; at least as wide as a title bar needs to show `caption` whole.
    static std::unique_ptr<QMessageBox> MakeStandardBox(const QString& caption, const QString& text,
                                                        QWidget* parent);

    // Speaks `language` from now on, Qt's own texts (file dialog, the box's buttons, text
    // fields' menus) included, in place of the language loaded before; windows built afterwards
    // take it. False when a translation could not be loaded; the program goes on with the texts
    // it has.
    bool LoadTranslations(TUiLanguage language);

    // Catches what an event handler throws, shows it and goes on.
    bool notify(QObject* receiver, QEvent* event) override;

    // Shows the exception `error` in the error box (the current application's, when it is a
    // TApplication; otherwise only logged). Never throws.
    static void ReportException(const std::exception_ptr& error) noexcept;

    // The box's text for `message`: a full stop is added when the last character sorts after it.
    static QString ErrorText(const QString& message);
    // What is written to standard error for each box: one line, "mp3skelno: " and the box's
    // text with every control character (C0, DEL, C1) replaced by U+FFFD.
    static QByteArray ErrorLine(const QString& text);

  private:
    void ShowError(const QString& message);

    ErrorBox error_box_;
    std::unique_ptr<TTranslations> translations_;
};

// Shows `window` (nothing for none) above the others, with the focus.
void ShowWindow(QWidget* window);

// Asks `question` (plain text) in a box over `parent` with the application's title; true for
// yes, which is not the default.
bool AskYesNo(QWidget* parent, const QString& question);

// Runs `action` and sends whatever it throws to the error box, so a slot can be called from
// anywhere (a signal, a test) and nothing unwinds through Qt's own frames.
template <typename Action>
void RunAction(Action&& action) noexcept {
    try {
        action();
    } catch (...) {
        TApplication::ReportException(std::current_exception());
    }
}

}  // namespace mp3skelno
