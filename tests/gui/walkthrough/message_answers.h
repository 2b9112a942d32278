#pragma once
// Prints each message and question of the main window's message dialog as
// it is shown ("message: TITLE: TEXT[ details: DETAILS]", the text with its
// markup and entities as held, line breaks as " / ") and answers it through the dialog's buttons: YES (or OK), or NO
// for questions when told so.

#include <QObject>
#include <QString>
#include <QStringList>

class PageDriver;

class MessageAnswers : public QObject {
    Q_OBJECT

public:
    MessageAnswers(PageDriver& pages, bool answerNo);
    int shown() const { return shown_; }
    // Each message shown so far, as printed (without "message: ").
    const QStringList& seen() const { return seen_; }
    // True while the dialog is open.
    bool open() const;

    // The text on one line: as held, or (rich) as a rich-text view shows it.
    static QString oneLine(const QString& text, bool rich);

private slots:
    void onOpened();

private:
    PageDriver& pages_;
    bool answerNo_;
    int shown_ = 0;
    QStringList seen_;
};
