// The window program started as a file manager's "Open with" or a shell starts it, on Qt's
// offscreen platform and a session bus of the test's own.
#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QProcess>
#include <QTest>
#include <cstdlib>
#include <memory>

#include "bus_test_main.h"
#include "scratch_dir.h"

namespace mp3skelno {
namespace {

const QString kProgram = QStringLiteral(MP3SKELNO_PROGRAM);
const QString kDemo = QStringLiteral(MP3SKELNO_DEMO_DIR);
constexpr int kStartMs = 15000;  // generous: sanitizer builds start slowly

QProcessEnvironment Environment(bool with_bus, bool with_display) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove("DBUS_SESSION_BUS_ADDRESS");
    env.remove("DISPLAY");
    env.remove("WAYLAND_DISPLAY");
    env.remove("QT_QPA_PLATFORM");
    env.insert("LC_ALL", "C");  // the system's error texts, compared below
    if (with_bus) {
        env.insert("DBUS_SESSION_BUS_ADDRESS", QString::fromStdString(test::TestBusAddress()));
    }
    if (with_display) {
        env.insert("QT_QPA_PLATFORM", "offscreen");
    }
    return env;
}

std::unique_ptr<QProcess> Start(const QStringList& arguments, bool with_bus) {
    auto process = std::make_unique<QProcess>();
    process->setProcessEnvironment(Environment(with_bus, true));
    process->start(kProgram, arguments);
    EXPECT_TRUE(process->waitForStarted());
    return process;
}

// The lines the program itself wrote on standard error (Qt's own notes left out).
QStringList OwnErrorLines(QProcess& process) {
    QStringList lines;
    for (const QString& line : QString::fromLocal8Bit(process.readAllStandardError()).split('\n')) {
        if (line.startsWith("mp3skelno: ")) {
            lines.append(line);
        }
    }
    return lines;
}

bool NameIsHeld() {
    QDBusConnection bus =
        QDBusConnection::connectToBus(QString::fromStdString(test::TestBusAddress()), "watcher");
    return bus.interface()->isServiceRegistered("org.mp3skelno.Skelno").value();
}

void Stop(QProcess& process) {
    process.terminate();
    if (!process.waitForFinished(5000)) {
        process.kill();
        process.waitForFinished();
    }
}

TEST(WindowProgram, HelpAndVersionAnswerWithoutADisplay) {
    for (const char* option : {"--help", "--version"}) {
        QProcess process;
        process.setProcessEnvironment(Environment(false, false));
        process.start(kProgram, {option});
        ASSERT_TRUE(process.waitForFinished(kStartMs)) << option;
        EXPECT_EQ(process.exitStatus(), QProcess::NormalExit) << option;
        EXPECT_EQ(process.exitCode(), 0) << option;
        const QString out = QString::fromUtf8(process.readAllStandardOutput());
        EXPECT_TRUE(out.startsWith(option == std::string("--help") ? "Browses" : "mp3skelno 0"))
            << out.toStdString();
    }
}

TEST(WindowProgram, BadArgumentsGiveALineEachTheWindowStartsAndASecondStartHandsOver) {
    ASSERT_FALSE(test::TestBusAddress().empty()) << "no dbus-daemon";
    const std::unique_ptr<QProcess> first =
        Start({"--shuffle", "/nonexistent/a.mp3", kDemo, kDemo + "/02 Kino.mp3"}, true);
    ASSERT_TRUE(QTest::qWaitFor([] { return NameIsHeld(); }, kStartMs));
    QTest::qWait(300);
    EXPECT_EQ(first->state(), QProcess::Running);
    EXPECT_EQ(OwnErrorLines(*first),
              (QStringList{"mp3skelno: unknown option --shuffle",
                           "mp3skelno: /nonexistent/a.mp3: No such file or directory"}));

    // "Open with" on another file: it goes to the running window, and this start ends at once.
    QProcess second;
    second.setProcessEnvironment(Environment(true, true));
    second.setWorkingDirectory(kDemo);
    second.start(kProgram, {"01 Sine 440.mp3"});
    ASSERT_TRUE(second.waitForFinished(kStartMs));
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_TRUE(OwnErrorLines(second).isEmpty());
    EXPECT_EQ(first->state(), QProcess::Running);
    Stop(*first);
}

TEST(WindowProgram, WithoutABusASecondStartOpensAWindowOfItsOwn) {
    const std::unique_ptr<QProcess> first = Start({kDemo}, false);
    const std::unique_ptr<QProcess> second = Start({kDemo}, false);
    QTest::qWait(1500);
    EXPECT_EQ(first->state(), QProcess::Running);
    EXPECT_EQ(second->state(), QProcess::Running);
    Stop(*first);
    Stop(*second);
}

}  // namespace
}  // namespace mp3skelno
