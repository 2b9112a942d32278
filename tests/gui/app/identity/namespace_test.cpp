/*
 * Pins the texts and identifiers by which the program names itself, its machine and its sessions.
 * The machine identifier is built in steps: an id is read from the first usable file, a GUID is
 * derived from it, and the GUID and a host name give the final value. The tests check these steps
 * separately with fixed inputs, then the whole on the running machine, where only form and
 * stability can be known.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include "app/identity/machine_guid.h"
#include "app/identity/namespace.h"
#include "testkit/fixtures.h"

namespace {

TEST(Namespace, ShortVersionKeepsTwoParts)
{
    // The cut falls before the second dot, so an empty part counts: "14..2" keeps "14." with its
    // dot.
    const struct {
        const char* version;
        const char* shortForm;
    } cases[] = {{"14.1.2", "14.1"}, {"15", "15"}, {"14..2", "14."}, {"3.0", "3.0"}};
    for (const auto& c : cases)
        EXPECT_EQ(Namespace::shortVersion(QString::fromLatin1(c.version)), QString::fromLatin1(c.shortForm))
            << c.version;
}

TEST(Namespace, IdentityTexts)
{
    Namespace identity;
    EXPECT_EQ(identity.applicationUserAgent(), QStringLiteral("Velmora Engine/14.1.2"));
    EXPECT_EQ(identity.applicationTitlePrefix(), QStringLiteral("Velmora Engine 14.1"));
    EXPECT_EQ(identity.applicationProductName(), identity.applicationName());
    EXPECT_EQ(identity.buildIter(), QStringLiteral("0"));
    EXPECT_TRUE(identity.buildNum() == QStringLiteral("unknown") || identity.buildNum().size() == 10)
        << identity.buildNum().toStdString();
    // Read by name through Qt's property system, which must agree with the getter.
    EXPECT_EQ(identity.property("buildNum").toString(), identity.buildNum());
}

TEST(Namespace, KnownAnswersOfDerivedIdentifiers)
{
    const QString guid = machine_guid::deriveGuid(QStringLiteral("0123456789abcdef0123456789abcdef"));
    EXPECT_EQ(guid, QStringLiteral("424bb809-ec33-4a4b-ab3e-dc2619238428"));
    EXPECT_EQ(Namespace::machineIdFor(guid, QStringLiteral("host1")),
              QStringLiteral("{7ff5ad29-7140-5042-bf1c-5b2b3a8346fd}"));
    // An empty GUID still yields an identifier, a different one for the same host.
    EXPECT_EQ(Namespace::machineIdFor(QString(), QStringLiteral("host1")),
              QStringLiteral("{d92145ee-662c-517f-bdf1-ab981904a012}"));
}

TEST(Namespace, MachineIdFileMustHoldExactly32HexCharacters)
{
    QTemporaryDir folder;
    const auto write = [&folder](const char* name, const QByteArray& text) {
        // The file object closes on return, so the text is on disk before it is read back.
        QFile file(folder.filePath(QString::fromLatin1(name)));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
        return file.fileName();
    };
    const QString shortId = write("short", "0123456789abcdef\n");
    const QString upper = write("upper", "0123456789ABCDEF0123456789ABCDEF\n");
    const QString missing = folder.filePath(QStringLiteral("missing"));

    EXPECT_EQ(machine_guid::readMachineId({missing, shortId}), QString());
    // The missing file and the one of 16 characters are passed over; the third is accepted,
    // without its newline and in lower case.
    EXPECT_EQ(machine_guid::readMachineId({missing, shortId, upper}),
              QStringLiteral("0123456789abcdef0123456789abcdef"));
    EXPECT_EQ(machine_guid::deriveGuid(QStringLiteral("not an id")), QString());
}

TEST(Namespace, MachineIdIsStableVersion5AndSessionIdsDiffer)
{
    Namespace identity;
    const QString id = identity.machineId();
    EXPECT_EQ(id, identity.machineId());
    // The 5 opening the third group is the UUID version digit.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\{[0-9a-f]{8}-[0-9a-f]{4}-5[0-9a-f]{3}-[0-9a-f]{4}-[0-9a-f]{12}\\}$"))
                    .match(id)
                    .hasMatch())
        << id.toStdString();
    EXPECT_NE(identity.sessionId(), identity.sessionId());
}

TEST(Namespace, TestingChannelNeedsANonEmptyValue)
{
    // One object serves both checks, so the variable has to be read at each call, not kept from
    // construction.
    Namespace identity;
    {
        fixtures::ScopedEnv empty("VELMORA_TESTING", "");
        EXPECT_FALSE(identity.isTesting());
    }
    // Only emptiness counts: even "0" switches testing on.
    fixtures::ScopedEnv zero("VELMORA_TESTING", "0");
    EXPECT_TRUE(identity.isTesting());
}

}  // namespace
