#include "support/updater_fixtures.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSettings>
#include <QThread>

#include "app/identity/app_identity.h"

namespace updatertest {

namespace {

bool runTool(const QString& program, const QStringList& arguments, QByteArray* output = nullptr)
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(30000)) return false;
    if (output) *output = process.readAllStandardOutput();
    return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

}  // namespace

SigningKey makeSigningKey(const QString& folder, const QString& name)
{
    SigningKey key;
    key.privateKeyFile = QDir(folder).filePath(name + QStringLiteral(".pem"));
    const QString publicFile = key.privateKeyFile + QStringLiteral(".pub.der");
    runTool(QStringLiteral("openssl"),
            {QStringLiteral("genpkey"), QStringLiteral("-algorithm"), QStringLiteral("ed25519"),
             QStringLiteral("-out"), key.privateKeyFile});
    runTool(QStringLiteral("openssl"), {QStringLiteral("pkey"), QStringLiteral("-in"), key.privateKeyFile,
                                        QStringLiteral("-pubout"), QStringLiteral("-outform"), QStringLiteral("DER"),
                                        QStringLiteral("-out"), publicFile});
    key.publicHex = QString::fromLatin1(readFile(publicFile).right(32).toHex());
    return key;
}

bool signFile(const SigningKey& key, const QString& file)
{
    return runTool(QStringLiteral("openssl"),
                   {QStringLiteral("pkeyutl"), QStringLiteral("-sign"), QStringLiteral("-rawin"),
                    QStringLiteral("-inkey"), key.privateKeyFile, QStringLiteral("-in"), file,
                    QStringLiteral("-out"), file + QStringLiteral(".sig")});
}

bool makeArchive(const QString& contentFolder, const QString& archive)
{
    return runTool(QStringLiteral("tar"),
                   {QStringLiteral("-C"), contentFolder, QStringLiteral("-czf"), archive, QStringLiteral(".")});
}

void writeRecordingProgram(const QString& path, const QString& recordFile, int exitCode)
{
    writeFile(path, QStringLiteral("#!/bin/sh\nprintf '%s\\n' \"$0\" \"$@\" >> '%1'\nexit %2\n")
                        .arg(recordFile)
                        .arg(exitCode)
                        .toUtf8());
    QFile::setPermissions(path, QFile::permissions(path) | QFile::ExeOwner | QFile::ExeGroup | QFile::ExeOther);
}

void writeFile(const QString& path, const QByteArray& content)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (file.open(QIODevice::WriteOnly)) file.write(content);
}

QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QStringList readLines(const QString& path)
{
    return QString::fromUtf8(readFile(path)).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

void setPublicKey(const QString& hex)
{
    QSettings settings(QSettings::NativeFormat, QSettings::UserScope, identity::organisationName,
                       identity::productName);
    if (hex.isEmpty()) settings.remove(QStringLiteral("updates/publicKey"));
    else settings.setValue(QStringLiteral("updates/publicKey"), hex);
    settings.sync();
}

void clearStores()
{
    QSettings records(QSettings::NativeFormat, QSettings::UserScope, identity::organisationName,
                      QStringLiteral("Uninstall"));
    records.clear();
    records.sync();
    setPublicKey({});
}

bool waitUntil(const std::function<bool()>& condition, int milliseconds)
{
    const QDeadlineTimer deadline(milliseconds);
    while (!condition()) {
        if (deadline.hasExpired()) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(5);
    }
    return true;
}

}  // namespace updatertest
