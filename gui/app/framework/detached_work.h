#pragma once
// Work that may wait on a file (opening a tile set SQLite checks a journal
// for, a file on a stalled network share), run off the window's thread on a
// thread of its own that nobody joins: the window keeps answering, and the
// program can quit while the work still waits (it counts as waiting work,
// `waiting_work.h`, until it has handed its result over). The work touches
// no QObject; its result reaches `done` on the receiver's thread by a queued
// call, and is dropped when the receiver is gone by then.

#include <memory>
#include <mutex>
#include <thread>
#include <utility>

#include <QMetaObject>
#include <QObject>

#include "app/framework/waiting_work.h"

namespace detached_work_detail {

// The receiver as the worker sees it: cleared, under the lock, when it is
// destroyed, so that a result is posted only to a live object. The watch on
// the receiver ends with the mailbox, also when the work never ran.
class Mailbox {
public:
    static std::shared_ptr<Mailbox> watching(QObject* receiver)
    {
        auto mailbox = std::make_shared<Mailbox>(receiver);
        const std::weak_ptr<Mailbox> watched = mailbox;
        mailbox->watch_ = QObject::connect(receiver, &QObject::destroyed, receiver, [watched] {
            if (const std::shared_ptr<Mailbox> box = watched.lock()) {
                const std::lock_guard<std::mutex> held(box->lock_);
                box->receiver_ = nullptr;
            }
        }, Qt::DirectConnection);
        return mailbox;
    }

    explicit Mailbox(QObject* receiver) : receiver_(receiver) {}
    ~Mailbox() { QObject::disconnect(watch_); }
    Mailbox(const Mailbox&) = delete;
    Mailbox& operator=(const Mailbox&) = delete;

    // Hands `result` to `done` on the receiver's thread; false when the
    // receiver is gone (the result stays with the caller).
    template <class Done, class Result>
    bool post(Done& done, Result& result)
    {
        const std::lock_guard<std::mutex> held(lock_);
        if (!receiver_) return false;
        // A call still queued when the receiver goes is dropped with it.
        QMetaObject::invokeMethod(
            receiver_, [done = std::move(done), result = std::move(result)]() mutable { done(std::move(result)); },
            Qt::QueuedConnection);
        return true;
    }

private:
    std::mutex lock_;
    QObject* receiver_ = nullptr;
    QMetaObject::Connection watch_;
};

}  // namespace detached_work_detail

// `dropped` gets a result the receiver is no longer there for, on the
// worker's thread (to release what the work made).
template <class Work, class Done, class Dropped>
void runDetached(QObject* receiver, Work work, Done done, Dropped dropped)
{
    auto mailbox = detached_work_detail::Mailbox::watching(receiver);
    // Counted from before the thread starts, so that a quit right after this
    // call already sees it.
    auto counted = std::make_shared<WaitingWorkScope>();
    std::thread([mailbox = std::move(mailbox), counted, work = std::move(work), done = std::move(done),
                 dropped = std::move(dropped)]() mutable {
        auto result = work();
        const bool posted = mailbox->post(done, result);
        mailbox.reset();
        if (!posted) dropped(std::move(result));
        counted.reset();
    }).detach();
}

template <class Work, class Done>
void runDetached(QObject* receiver, Work work, Done done)
{
    runDetached(receiver, std::move(work), std::move(done), [](auto&&) {});
}
