/*
 * Sets up the parser, maps the operation word to its code, picks the token and blanks option
 * values in the argument memory. hideOptionValues() destroys what it finds, so the parser must
 * have its own copy by then.
 */
#include "upload/command_line.h"

#include <cstring>
#include <string>
#include <string_view>

UploadCommandLine::UploadCommandLine()
{
    parser.setApplicationDescription(QStringLiteral("Command line utility for uploading tiles to Velmora Cloud"));
    parser.addOption(token);
    parser.addOption(help);
    parser.addOption(version);
    parser.addPositionalArgument(QStringLiteral("operation"),
                                 QStringLiteral("The operation you want to execute. Possible values: upload"),
                                 QString());
    parser.addPositionalArgument(QStringLiteral("filepath"), QStringLiteral("Path to the input file"), QString());
    // Without this mode "-token" would be read as the short options t, o, k, e and n.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
}

int operationCode(const QString& word)
{
    // indexOf() makes the position the code, so a new word belongs at the end.
    static const QStringList words{QStringLiteral("upload"), QStringLiteral("update"), QStringLiteral("list"),
                                   QStringLiteral("delete")};
    return int(words.indexOf(word));
}

QString chosenToken(const QByteArray& environmentToken, bool optionGiven, const QString& optionValue,
                    const QString& storedToken)
{
    if (!environmentToken.isEmpty()) return QString::fromLocal8Bit(environmentToken);
    return optionGiven ? optionValue : storedToken;
}

namespace {

void wipe(char* text)
{
    // Not optimised away: the bytes are what /proc/PID/cmdline shows.
    volatile char* byte = text;
    while (*byte) *byte++ = '\0';
}

}  // namespace

void hideOptionValues(int argc, char** argv, const char* name)
{
    const std::string single = std::string("-") + name;
    const std::string twin = "-" + single;
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument(argv[i]);
        if (argument == "--") return;
        if ((argument == single || argument == twin) && i + 1 < argc) {
            // Steps over the value as well, so a value "--" does not end the search.
            wipe(argv[++i]);
            continue;
        }
        // For "-token=abc" the seven bytes of "-token=" stay and "abc" becomes zeros.
        for (const std::string& prefix : {single + "=", twin + "="})
            if (argument.substr(0, prefix.size()) == prefix) wipe(argv[i] + prefix.size());
    }
}
