/*
 * Runs all tests with SIGXFSZ ignored, so an oversized write fails without ending the process.
 */
#include <gmock/gmock.h>

#include <QCoreApplication>

#include <csignal>

int main(int argc, char** argv) {
    testing::InitGoogleMock(&argc, argv);
    const QCoreApplication application(argc, argv);
    std::signal(SIGXFSZ, SIG_IGN);  // see FullDisk
    return RUN_ALL_TESTS();
}
