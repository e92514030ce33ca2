#pragma once
// The application's idle event: handlers registered by windows run when the event queue is
// empty, again and again while one of them asks for more (done = false), and once more after
// the next event arrives when all of them are done.
#include <QObject>
#include <QTimer>
#include <functional>
#include <map>

namespace ui {

class IdleDispatcher : public QObject {
    Q_OBJECT
public:
    using Handler = std::function<void(bool& done)>;

    static IdleDispatcher& instance();

    // Registers a handler; it is removed when owner is destroyed (or by remove()).
    int add(QObject* owner, Handler handler);
    void remove(int id);
    bool has(int id) const { return handlers_.count(id) != 0; }
    int count() const { return static_cast<int>(handlers_.size()); }

    // Runs every handler once; answers whether one asked for more. Tests call it directly.
    bool runOnce();
    // A handler is under way: it waits in a box's own event loop, or answers events between
    // its steps. No handler runs again until it has returned, so work left to idle passes now
    // would wait for it.
    bool running() const { return running_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    IdleDispatcher();
    void wake();
    void tick();

    std::map<int, Handler> handlers_;
    int nextId_ = 1;
    QTimer timer_;
    bool filterInstalled_ = false;
    bool running_ = false;
};

}  // namespace ui
