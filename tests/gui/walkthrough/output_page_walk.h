#pragma once
// The walk of the output commands: opens the saved task named by the one
// argument from the start page (the open dialog answered with its path),
// waits for its load and goes on through the Input and Output Format pages
// to the Output Settings page, answering messages YES on the way.

#include <functional>

#include <QStringList>

class PageDriver;

// Runs `step` once the Output Settings page shows and returns its status;
// 2 after the usage text for other than one argument, 1 with a line on
// stderr when a page does not come in time.
int onOutputSettings(PageDriver& pages, const QStringList& arguments, const std::function<int()>& step);
