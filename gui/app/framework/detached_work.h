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
// destroyed, so that a result is posted only to a live object.
struct Mailbox {
    std::mutex lock;
    QObject* receiver = nullptr;
    QMetaObject::Connection watch;
};

}  // namespace detached_work_detail

// `dropped` gets a result the receiver is no longer there for, on the
// worker's thread (to release what the work made).
template <class Work, class Done, class Dropped>
void runDetached(QObject* receiver, Work work, Done done, Dropped dropped)
{
    auto mailbox = std::make_shared<detached_work_detail::Mailbox>();
    mailbox->receiver = receiver;
    mailbox->watch = QObject::connect(receiver, &QObject::destroyed, receiver, [mailbox] {
        const std::lock_guard<std::mutex> held(mailbox->lock);
        mailbox->receiver = nullptr;
    }, Qt::DirectConnection);
    // Counted from before the thread starts, so that a quit right after this
    // call already sees it.
    auto counted = std::make_shared<WaitingWorkScope>();
    std::thread([mailbox, counted, work = std::move(work), done = std::move(done),
                 dropped = std::move(dropped)]() mutable {
        auto result = work();
        bool posted = false;
        {
            const std::lock_guard<std::mutex> held(mailbox->lock);
            if (mailbox->receiver) {
                // A call still queued when the receiver goes is dropped with it.
                QMetaObject::invokeMethod(
                    mailbox->receiver, [done = std::move(done), result]() mutable { done(std::move(result)); },
                    Qt::QueuedConnection);
                posted = true;
            }
        }
        QObject::disconnect(mailbox->watch);
        if (!posted) dropped(std::move(result));
        counted.reset();
    }).detach();
}

template <class Work, class Done>
void runDetached(QObject* receiver, Work work, Done done)
{
    runDetached(receiver, std::move(work), std::move(done), [](auto&&) {});
}
