#include <stdlib.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <QByteArray>
#include <QDir>
#include <QGuiApplication>

int main(int argc, char** argv)
{
    // Headless, with settings and uninstall records of the tests' own.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QT_QUICK_BACKEND", "software");
    char home[] = "/tmp/velmora-updater-tests-XXXXXX";
    if (!mkdtemp(home)) return 1;
    const QByteArray folder(home);
    qputenv("HOME", folder);
    qputenv("XDG_CONFIG_HOME", folder + "/config");
    qputenv("XDG_RUNTIME_DIR", folder);
    testing::InitGoogleTest(&argc, argv);
    QGuiApplication application(argc, argv);
    const int result = RUN_ALL_TESTS();
    QDir(QString::fromLocal8Bit(folder)).removeRecursively();
    return result;
}
