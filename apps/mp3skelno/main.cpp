// The window program: the application object, the collection, then the three windows that live
// for the whole run. Only the main window is shown; closing it ends the program.
#include <QSettings>
#include <exception>
#include <stdexcept>
#include <string>
#include <string_view>

#include "collection/collection.h"
#include "ui/about_box.h"
#include "ui/add_file_form.h"
#include "ui/application.h"
#include "ui/main_form.h"

namespace {

// `--collection FILE` (or `--collection=FILE`) names the collection file; the default is the
// user's. Kept apart from any other argument handling on purpose.
std::string CollectionPath(int argc, char** argv) {
    constexpr std::string_view kOption = "--collection";
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        if (argument == kOption && i + 1 < argc) {
            return argv[i + 1];
        }
        if (argument.starts_with(kOption) && argument.size() > kOption.size() &&
            argument[kOption.size()] == '=') {
            return std::string(argument.substr(kOption.size() + 1));
        }
    }
    return mp3skelno::DefaultCollectionPath();
}

void ShowError(const std::string& message) {
    mp3skelno::TApplication::ReportException(std::make_exception_ptr(std::runtime_error(message)));
}

}  // namespace

int main(int argc, char** argv) {
    mp3skelno::TApplication app(argc, argv);
    app.SetTitle(QStringLiteral("MP3 Daduviz"));
    app.setDesktopFileName(QStringLiteral("mp3skelno"));

    // The stored collection, shown as it was left; any fault leaves an empty collection that
    // this run does not remember, and says why.
    mp3skelno::TCollection collection;
    try {
        if (const std::string notice = collection.Open(CollectionPath(argc, argv));
            !notice.empty()) {
            ShowError(notice);
        }
    } catch (const mp3skelno::ECollectionStore& error) {
        ShowError(error.what());
    }

    // $XDG_CONFIG_HOME/mp3skelno/mp3skelno.ini
    QSettings settings(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("mp3skelno"),
                       QStringLiteral("mp3skelno"));

    mp3skelno::TMainForm main_form(collection);
    mp3skelno::TAddFileForm add_file_form(collection);
    mp3skelno::TAboutBox about_box;
    main_form.SetAddFileForm(&add_file_form);
    main_form.SetAboutBox(&about_box);
    main_form.restoreGeometry(settings.value(QStringLiteral("windows/main")).toByteArray());
    add_file_form.restoreGeometry(settings.value(QStringLiteral("windows/add")).toByteArray());
    main_form.SetPlaysOnSelection(settings.value(QStringLiteral("play/on_selection")).toBool());

    QObject::connect(&main_form, &mp3skelno::TMainForm::RefreshRequested, &add_file_form,
                     [&] { mp3skelno::RunAction([&] { add_file_form.RefreshCollection(); }); });
    QObject::connect(&main_form, &mp3skelno::TMainForm::CollectionCleared, &add_file_form,
                     &mp3skelno::TAddFileForm::ShowCollectionCount);
    QObject::connect(&main_form, &mp3skelno::TMainForm::Closed, &app, [&] {
        settings.setValue(QStringLiteral("windows/main"), main_form.saveGeometry());
        settings.setValue(QStringLiteral("windows/add"), add_file_form.saveGeometry());
        settings.setValue(QStringLiteral("play/on_selection"), main_form.PlaysOnSelection());
        QCoreApplication::quit();
    });

    main_form.show();
    return app.exec();
}
