/*
 * Checks several small GUI helpers, each test building its own objects and needing no display of a
 * dialog or page. Where Qt already defines the right behaviour, the helper is held against Qt
 * itself: a configured file dialog is read back, and a validator answers beside its base class.
 * The exception tests follow one type through a copy, a clone and a worker thread. The remaining
 * tests look at a web channel's registrations and at escaped text.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include <QDoubleValidator>
#include <QFileDialog>
#include <QWebChannel>
#include <QtConcurrent/QtConcurrent>

#include "app/framework/common_exception.h"
#include "app/framework/js_injectable.h"
#include "app/framework/qt_file_chooser.h"
#include "app/framework/retina_double_validator.h"
#include "app/framework/rich_text.h"
#include "guitestkit/message_capture.h"

namespace {

// Returned by value because the thrown object is destroyed when the handler ends: the caller's
// copy must hold its own text.
CommonException thrownAndReturned()
{
    try {
        throw CommonException(QStringLiteral("Datei kann nicht geöffnet werden: Žluťoučký.mbtiles"));
    } catch (const CommonException& caught) {
        return caught;
    }
}

// Qt's save dialog asks before an existing file is chosen unless the
// request turns that off; other dialogs never ask.
TEST(QtFileChooser, SaveDialogsConfirmOverwritingOnlyWhenAsked)
{
    // The last row asks for confirmation in a dialog that opens a file, and still expects no
    // question.
    const struct {
        FileRequest::Mode mode;
        bool confirm;
        bool dialogAsks;
    } cases[] = {
        {FileRequest::Mode::SaveFile, true, true},
        {FileRequest::Mode::SaveFile, false, false},
        {FileRequest::Mode::ExistingFile, true, false},
    };
    for (const auto& c : cases) {
        QFileDialog dialog;
        FileRequest request;
        request.mode = c.mode;
        request.confirmOverwrite = c.confirm;
        QtFileChooser::configure(dialog, request);
        // Both halves are needed: the option alone says nothing about an open dialog, which fails
        // on the accept mode.
        EXPECT_EQ(dialog.acceptMode() == QFileDialog::AcceptSave &&
                      !dialog.testOption(QFileDialog::DontConfirmOverwrite),
                  c.dialogAsks);
    }
}

TEST(CommonException, WhatIsUtf8AndOutlivesTheThrower)
{
    // The letters outside ASCII make the byte comparison fail for any encoding but UTF-8.
    const CommonException exception = thrownAndReturned();
    EXPECT_STREQ(exception.what(), "Datei kann nicht geöffnet werden: Žluťoučký.mbtiles");
    const std::unique_ptr<CommonException> copy(exception.clone());
    EXPECT_NE(copy.get(), &exception);
    EXPECT_STREQ(copy->what(), exception.what());
}

TEST(CommonException, CrossesThreadsThroughQtConcurrent)
{
    QFuture<void> future = QtConcurrent::run([] {
        throw CommonException(QStringLiteral("Can't open database /data/a.mbtiles"));
    });
    try {
        // Rethrows in this thread what the job threw; an exception arriving as another type would
        // miss the handler below and fail the test.
        future.waitForFinished();
        FAIL() << "no exception";
    } catch (const CommonException& caught) {
        EXPECT_STREQ(caught.what(), "Can't open database /data/a.mbtiles");
    }
}

TEST(RetinaDoubleValidator, AnswersAsTheBaseClass)
{
    RetinaDoubleValidator retina;
    QDoubleValidator base;
    for (const char* text : {"", "1.5", "-3", "1e5", "abc", "1.2.3", "  7", "99999999999"}) {
        QString retinaInput = QString::fromLatin1(text);
        // Each validator gets its own text and cursor, since both calls take them by reference and
        // may change them.
        QString baseInput = retinaInput;
        int retinaPosition = int(retinaInput.size());
        int basePosition = retinaPosition;
        EXPECT_EQ(retina.validate(retinaInput, retinaPosition), base.validate(baseInput, basePosition)) << text;
        EXPECT_EQ(retinaPosition, basePosition) << text;
        retina.fixup(retinaInput);
        base.fixup(baseInput);
        EXPECT_EQ(retinaInput, baseInput) << text;
    }
}

TEST(JSInjectable, RegistersInAWebChannelAndWarnsWithoutOne)
{
    JSInjectable service;
    QWebChannel channel;
    service.injectToWebChannel(QStringLiteral("georeferencer"), &channel);
    EXPECT_EQ(channel.registeredObjects().value(QStringLiteral("georeferencer")), &service);

    // A null pointer and an object that is no channel each add one warning, hence 2, and leave the
    // single registration alone.
    QObject notAChannel;
    service.injectToWebChannel(QStringLiteral("other"), nullptr);
    service.injectToWebChannel(QStringLiteral("other"), &notAChannel);
    EXPECT_EQ(guitest::takeWarnings(QStringLiteral("Could not inject")), 2);
    EXPECT_EQ(channel.registeredObjects().size(), 1);
}

// The line break has to stay a real tag: put in before the escaping, it would be escaped with the
// rest.
TEST(RichText, OutsideTextIsEscapedWithLineBreaks)
{
    EXPECT_EQ(plainToRichText(QStringLiteral("<b>a&b</b>\n\"x\"")),
              QStringLiteral("&lt;b&gt;a&amp;b&lt;/b&gt;<br/>&quot;x&quot;"));
}

}  // namespace
