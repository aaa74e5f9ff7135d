// One window per session: the first start holds the bus name, a second one hands its paths over,
// byte for byte, and anything else the service refuses. Client calls block their thread until
// answered, so they run on a thread of their own while this one serves.
#include "instance/instance_service.h"

#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDBusMessage>
#include <QSignalSpy>
#include <QTest>
#include <atomic>
#include <cstdlib>
#include <functional>
#include <thread>

#include "bus_test_main.h"
#include "scratch_dir.h"

namespace mp3skelno {
namespace {

QDBusConnection Connect(const QString& name) {
    return QDBusConnection::connectToBus(QString::fromStdString(test::TestBusAddress()), name);
}

// Runs `call` on a thread of its own while this thread's event loop serves the bus.
template <typename Result>
Result WhileServing(const std::function<Result()>& call) {
    Result result{};
    std::atomic<bool> done = false;
    std::thread client([&] {
        result = call();
        done = true;
    });
    const bool answered = QTest::qWaitFor([&] { return done.load(); }, 15000);
    client.join();
    EXPECT_TRUE(answered);
    return result;
}

class InstanceServiceTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_FALSE(test::TestBusAddress().empty()) << "no dbus-daemon";
        ASSERT_TRUE(first.Register());
    }

    QDBusConnection server_bus = Connect("first");
    QDBusConnection client_bus = Connect("second");
    TInstanceService first{server_bus};
};

TEST_F(InstanceServiceTest, TheFirstStartHoldsTheNameAndASecondCannotTakeIt) {
    TInstanceService second(client_bus);
    EXPECT_FALSE(second.Register());
}

TEST_F(InstanceServiceTest, ASecondStartHandsItsPathsOverByteForByte) {
    QSignalSpy opened(&first, &TInstanceService::OpenRequested);
    const std::vector<std::string> paths = {"/music/Kino", "/music/\xca\xe8\xed\xee.mp3",
                                            "/music/line\nbreak.mp3", "/music/<b>x</b>.mp3"};
    EXPECT_TRUE(WhileServing<bool>([&] { return HandOverToRunningInstance(client_bus, paths); }));
    ASSERT_TRUE(QTest::qWaitFor([&] { return opened.count() == 1; }));
    EXPECT_EQ(opened.at(0).at(0).value<std::vector<std::string>>(), paths);

    // No paths: a start without arguments, which only brings the window forward.
    EXPECT_TRUE(WhileServing<bool>([&] { return HandOverToRunningInstance(client_bus, {}); }));
    ASSERT_TRUE(QTest::qWaitFor([&] { return opened.count() == 2; }));
    EXPECT_TRUE(opened.at(1).at(0).value<std::vector<std::string>>().empty());
}

TEST_F(InstanceServiceTest, PathsThatAreRelativeEmptyTooLongOrHoldANulAreRefusedWhole) {
    QSignalSpy opened(&first, &TInstanceService::OpenRequested);
    const QByteArrayList bad_lists[] = {
        {"/music/a.mp3", "music/b.mp3"},
        {""},
        {QByteArray("/music/a\0.mp3", 13)},
        {"/" + QByteArray(4 << 20, 'a')},  // megabytes: refused before anything else
    };
    for (const QByteArrayList& list : bad_lists) {
        const QDBusMessage reply = WhileServing<QDBusMessage>([&] {
            QDBusMessage call = QDBusMessage::createMethodCall(
                TInstanceService::kServiceName, TInstanceService::kObjectPath,
                TInstanceService::kInterface, "Open");
            call << QVariant::fromValue(list);
            return client_bus.call(call);
        });
        EXPECT_EQ(reply.type(), QDBusMessage::ErrorMessage) << list.join(' ').toStdString();
        EXPECT_EQ(reply.errorName(), "org.freedesktop.DBus.Error.InvalidArgs");
    }
    QTest::qWait(50);
    EXPECT_EQ(opened.count(), 0);
}

TEST(InstanceService, WithNobodyHoldingTheNameOrNoBusTheStartOpensItsOwnWindow) {
    QDBusConnection bus = Connect("lonely");
    ASSERT_TRUE(bus.isConnected());
    EXPECT_FALSE(HandOverToRunningInstance(bus, {"/music"}));

    QDBusConnection none = QDBusConnection::connectToBus(
        QStringLiteral("unix:path=/nonexistent/mp3skelno-bus"), QStringLiteral("none"));
    TInstanceService service(none);
    EXPECT_FALSE(service.Register());
    EXPECT_FALSE(HandOverToRunningInstance(none, {"/music"}));
}

}  // namespace
}  // namespace mp3skelno
