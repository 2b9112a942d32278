/*
 * A GoogleTest listener builds a temporary home before each test, points the environment and
 * QSettings at it, and deletes it afterwards. Warnings still untaken when the test ends become a
 * failure of that test.
 */
#include "guitestkit/gui_environment.h"

#include <sys/stat.h>

#include <memory>

#include <QDir>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "guitestkit/message_capture.h"

namespace guitest {

namespace {

// Set only between a test's start and end; resetting it removes the folder from disk.
std::unique_ptr<QTemporaryDir> home;

void setFolderVariable(const char* name, const QString& folder)
{
    // `mkpath` leaves the mode to the umask, whereas a runtime folder must be open to its owner
    // alone or Qt warns, and a warning fails the test.
    QDir().mkpath(folder);
    ::chmod(QFile::encodeName(folder).constData(), 0700);
    qputenv(name, QFile::encodeName(folder));
}

class PerTestEnvironment : public testing::EmptyTestEventListener {
    void OnTestStart(const testing::TestInfo&) override
    {
        home = std::make_unique<QTemporaryDir>();
        const QString root = home->path();
        setFolderVariable("HOME", root);
        setFolderVariable("XDG_CONFIG_HOME", root + QStringLiteral("/.config"));
        setFolderVariable("XDG_CACHE_HOME", root + QStringLiteral("/.cache"));
        setFolderVariable("XDG_DATA_HOME", root + QStringLiteral("/.local/share"));
        setFolderVariable("XDG_RUNTIME_DIR", root + QStringLiteral("/runtime"));
        // QSettings works out its default path once per process, so changing XDG_CONFIG_HOME alone
        // would not move later stores.
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
                           root + QStringLiteral("/.config"));
        // Drops warnings from before the test so that they are not blamed on it.
        drainWarnings();
    }

    void OnTestEnd(const testing::TestInfo&) override
    {
        const QStringList left = drainWarnings();
        if (!left.isEmpty())
            ADD_FAILURE() << "Unexpected warnings:\n" << left.join(QLatin1Char('\n')).toStdString();
        home.reset();
    }
};

}  // namespace

void installPerTestEnvironment()
{
    testing::TestEventListeners& listeners = testing::UnitTest::GetInstance()->listeners();
    // Ahead of the printer, so that a failure added at the end of a test is
    // reported with that test.
    testing::TestEventListener* printer = listeners.Release(listeners.default_result_printer());
    // The listener list takes ownership.
    listeners.Append(new PerTestEnvironment);
    if (printer) listeners.Append(printer);
}

QString testHome()
{
    // Null outside a running test.
    return home ? home->path() : QString();
}

}  // namespace guitest
