#pragma once
// The wizard's page history: the stack of pages that led to the current one
// (Back returns along it) and the log of every page reached, which the
// support report quotes. Pages are numbered 0 to 20 as the main window's
// page stack. Every page reached is also a usage event ("page-input").
// Main thread only.

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

class PageHistoryService : public QObject {
    Q_OBJECT

public:
    enum Page { CreateTilesPage = 0, InputPage = 1, UploadInputPage = 2, MergeInputPage = 17,
                TasksPage = 19, PageCount = 21 };
    // The workflows of a task, numbered as the task numbers them.
    enum Workflow { RenderingWorkflow = 1, MergingWorkflow = 2, UploadingWorkflow = 3 };

    explicit PageHistoryService(QObject* parent = nullptr);

    // The names of the pages on the stack, bottom first, joined with ", ".
    QString pageFlowText() const;
    // The names of the pages in the log, in order, joined with ", ".
    QString pageHistoryText() const;
    QList<int> stack() const { return stack_; }
    QList<int> log() const { return log_; }
    // The usage-event label of a page ("page-create-tiles"); empty outside
    // 0 to 20.
    static QString screenLabel(int page);

signals:
    // Asks the main window to show the page without recording it again.
    void changePage(int page);

public slots:
    // Pushes the page and logs it; a number outside 0 to 20 is refused with
    // a warning.
    void insertPage(int page);
    // Pops the current page and returns the page below it, which it logs.
    // With fewer than two pages on the stack the Tasks page becomes the only
    // page.
    int goBack();
    int pages() const { return int(stack_.size()); }
    // The current page, 0 when the stack is empty.
    int currentPage() const;
    void printHistory() const;
    void resetHistory(bool proceed = true);
    void finishLoadTask();
    // Starts the wizard anew at the input page of the workflow of the task
    // being edited; with no such workflow the stack stays empty.
    void edit(int workflow);
    void startupWithFiles();

private:
    void show(int page);
    // Logs the page reached and sends its usage event.
    void logPage(int page);
    QString names(const QList<int>& pages) const;

    QStringList names_;
    QList<int> stack_;
    QList<int> log_;
};
