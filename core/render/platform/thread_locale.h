#pragma once
// The numeric "C" locale for the calling thread while the object lives, so
// numbers in written files use decimal points; the process locale and other
// threads are left alone.

#include <locale.h>

class ThreadCLocale {
public:
    ThreadCLocale() : locale_(newlocale(LC_NUMERIC_MASK, "C", nullptr))
    {
        if (locale_) previous_ = uselocale(locale_);
    }
    ~ThreadCLocale()
    {
        if (!locale_) return;
        uselocale(previous_);
        freelocale(locale_);
    }
    ThreadCLocale(const ThreadCLocale&) = delete;
    ThreadCLocale& operator=(const ThreadCLocale&) = delete;

private:
    locale_t locale_;
    locale_t previous_ = nullptr;
};
