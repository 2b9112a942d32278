/*
 * Runs the linked GoogleTest cases with a QCoreApplication alive, for code that needs an
 * application object.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    QCoreApplication application(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Velmora Upload"));
    QCoreApplication::setApplicationVersion(QStringLiteral("14.1.2"));
    return RUN_ALL_TESTS();
}
