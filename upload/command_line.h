#pragma once
// The console uploader's command line: single-dash word options (-token,
// -help, -version), the operation word and the file path.

#include <QByteArray>
#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QString>

struct UploadCommandLine {
    QCommandLineParser parser;
    QCommandLineOption token{QStringLiteral("token"), QStringLiteral("Your Velmora Cloud service token."),
                             QStringLiteral("auth_token"), QString()};
    QCommandLineOption help{{QStringLiteral("h"), QStringLiteral("help")}, QStringLiteral("Displays this help.")};
    QCommandLineOption version{{QStringLiteral("v"), QStringLiteral("version")},
                               QStringLiteral("Displays version information.")};

    UploadCommandLine();
};

// The operation code of a command word: 0 "upload", 1 "update", 2 "list",
// 3 "delete"; -1 for any other word (compared case-sensitively).
int operationCode(const QString& word);

// The token to use: VELMORA_TOKEN when set and not empty, else the option's
// value when the option was given, else the stored token.
QString chosenToken(const QByteArray& environmentToken, bool optionGiven, const QString& optionValue,
                    const QString& storedToken);

// Overwrites, in the process's own argument memory, the bytes of every value
// given to the option `name` ("-name VALUE", "--name VALUE", "-name=VALUE",
// "--name=VALUE", up to a "--"), so the process list no longer shows them.
void hideOptionValues(int argc, char** argv, const char* name);
