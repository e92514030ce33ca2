/*
 * Runs registered idle handlers from one zero-interval, single-shot timer, with the handlers kept
 * in a map ordered by increasing ids. Both add and the application-wide event filter call wake,
 * which starts the timer while any handler is registered. Then tick runs one pass through runOnce
 * and restarts the timer only while some handler set done to false. A handler given an owner is
 * removed when that owner is destroyed.
 */
#include "platform/ui/idle.h"

#include <QCoreApplication>
#include <QEvent>
#include <vector>

namespace ui {

IdleDispatcher& IdleDispatcher::instance()
{
    static IdleDispatcher* d = new IdleDispatcher;
    return *d;
}

IdleDispatcher::IdleDispatcher()
{
    timer_.setInterval(0);
    timer_.setSingleShot(true);
    connect(&timer_, &QTimer::timeout, this, &IdleDispatcher::tick);
}

int IdleDispatcher::add(QObject* owner, Handler handler)
{
    const int id = nextId_++;
    handlers_[id] = std::move(handler);
    if (owner)
        connect(owner, &QObject::destroyed, this, [this, id] { remove(id); });
    if (!filterInstalled_ && QCoreApplication::instance()) {
        QCoreApplication::instance()->installEventFilter(this);
        filterInstalled_ = true;
    }
    wake();
    return id;
}

void IdleDispatcher::remove(int id)
{
    handlers_.erase(id);
    if (handlers_.empty())
        timer_.stop();
}

void IdleDispatcher::wake()
{
    if (!handlers_.empty() && !timer_.isActive())
        timer_.start();
}

bool IdleDispatcher::runOnce()
{
    // A handler that spins a nested event loop can let the timer fire again; that inner tick runs
    // nothing and does not restart the timer.
    if (running_)
        return false;
    running_ = true;
    bool more = false;
    // The ids are copied first so a handler may add or remove handlers during the pass. Removed
    // ones are skipped by the lookup below, and added ones wait for the next pass.
    std::vector<int> ids;
    for (const auto& h : handlers_)
        ids.push_back(h.first);
    try {
        for (int id : ids) {
            auto it = handlers_.find(id);
            if (it == handlers_.end())
                continue;
            Handler h = it->second; // the handler may remove itself
            bool done = true;
            h(done);
            if (!done)
                more = true;
        }
    } catch (...) {
        running_ = false;
        throw;
    }
    running_ = false;
    return more;
}

void IdleDispatcher::tick()
{
    if (runOnce())
        timer_.start();
}

bool IdleDispatcher::eventFilter(QObject* watched, QEvent* event)
{
    // Any event but our own timer's wakes the idle handlers once the queue is empty again.
    if (!(watched == &timer_ || (event->type() == QEvent::Timer && watched == this)))
        wake();
    return QObject::eventFilter(watched, event);
}

}  // namespace ui
