// The window program: the application object, then the three windows that live for the whole
// run, and the desktop's media controls over the main window. Only the main window is shown;
// closing it ends the program.
#include "mpris/mpris_service.h"
#include "ui/about_box.h"
#include "ui/add_file_form.h"
#include "ui/application.h"
#include "ui/main_form.h"

int main(int argc, char** argv) {
    mp3skelno::TApplication app(argc, argv);
    app.SetTitle(QStringLiteral("MP3 Daduviz"));
    app.setDesktopFileName(QStringLiteral("mp3skelno"));

    mp3skelno::TMainForm main_form;
    mp3skelno::TAddFileForm add_file_form(main_form.Collection(), main_form.Tree());
    mp3skelno::TAboutBox about_box;
    main_form.SetAddFileForm(&add_file_form);
    main_form.SetAboutBox(&about_box);
    QObject::connect(&main_form, &mp3skelno::TMainForm::Closed, &app, &QCoreApplication::quit);
    // Null without a session bus: the program runs on without it. It goes before the window.
    const std::unique_ptr<mp3skelno::TMprisService> media_controls =
        mp3skelno::TMprisService::Start(main_form.MediaPlayer1(), main_form,
                                        main_form.windowTitle());

    main_form.show();
    return app.exec();
}
