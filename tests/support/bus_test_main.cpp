#include "bus_test_main.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

#include "private_session_bus.h"
#include "test_home.h"

namespace mp3skelno::test {
namespace {
std::string g_bus_address;
}  // namespace

const std::string& TestBusAddress() {
    return g_bus_address;
}

}  // namespace mp3skelno::test

int main(int argc, char** argv) {
    // Nothing here reaches the user's settings, data or desktop session; the programs a test
    // starts are given this bus, or none, explicitly.
    const mp3skelno::test::TestHome home;
    const mp3skelno::test::PrivateSessionBus bus;
    mp3skelno::test::g_bus_address = bus.Address();
    ::testing::InitGoogleTest(&argc, argv);
    QCoreApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
