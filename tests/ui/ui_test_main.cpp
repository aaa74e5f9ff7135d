// GoogleTest main for the window tests: one application object for the whole run, on the
// offscreen platform unless the caller chose another (e.g. xcb under xvfb-run to watch).
#include <gtest/gtest.h>

#include <QByteArray>
#include <QtGlobal>

#include "ui/application.h"
#include "ui_test_support.h"

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    ::testing::InitGoogleTest(&argc, argv);
    mp3skelno::TApplication app(argc, argv);
    app.SetTitle(QStringLiteral("MP3 Daduviz"));
    // A modal box would wait forever for a click: an error nobody expected fails the test.
    app.SetErrorBox(mp3skelno::test::FailOnErrorBox);
    return RUN_ALL_TESTS();
}
