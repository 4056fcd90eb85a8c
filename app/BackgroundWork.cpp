#include "BackgroundWork.h"

#include <QEventLoop>
#include <QTimer>

#include <algorithm>
#include <chrono>

#include <sys/resource.h>
#include <unistd.h>

namespace quarvin {

namespace {
// Work threads run a few steps below the window's thread, so that with every
// core busy unpacking or writing, the window's thread (and the display
// server it draws through) is still run as soon as an event or a timer
// wakes it. Threads the work starts inherit the step.
void yieldToTheWindow()
{
    setpriority(PRIO_PROCESS, gettid(), std::min(getpriority(PRIO_PROCESS, gettid()) + 5, 19));
}
}  // namespace

void BackgroundWork::start()
{
    thread_ = std::thread([this] {
        yieldToTheWindow();
        try {
            body_();
        } catch (...) {
            error_ = std::current_exception();
        }
        const std::lock_guard lock(doneLock_);
        done_.store(true, std::memory_order_release);
        doneSignal_.notify_all();
    });
}

bool BackgroundWork::waitBriefly(int ms)
{
    std::unique_lock lock(doneLock_);
    return doneSignal_.wait_for(lock, std::chrono::milliseconds(ms), [this] { return finished(); });
}

BackgroundWork::~BackgroundWork()
{
    if (!thread_.joinable())
        return;
    if (thread_.get_id() == std::this_thread::get_id())
        thread_.detach();  // the work's own last reference went with it
    else
        thread_.join();
}

bool BackgroundWork::wait(const std::function<void()> &tick, const std::function<bool()> &giveUp,
                          QEventLoop::ProcessEventsFlags flags)
{
    if (!finished()) {
        QEventLoop loop;
        QTimer poll;
        poll.setInterval(25);
        QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
            if (tick)
                tick();
            if (finished() || (giveUp && giveUp()))
                loop.quit();
        });
        poll.start();
        loop.exec(flags);
    }
    if (!finished())
        return false;
    if (thread_.joinable())
        thread_.join();
    if (error_)
        std::rethrow_exception(std::exchange(error_, nullptr));
    return true;
}

namespace {
// One freeing thread at a time; whatever it still frees at exit is waited for.
struct Disposer {
    std::mutex lock;
    std::thread thread;
    void join()
    {
        if (thread.joinable())
            thread.join();
    }
    ~Disposer() { join(); }
};
Disposer &disposer()
{
    static Disposer d;
    return d;
}
}  // namespace

void BackgroundWork::disposeAction(std::function<void()> action)
{
    Disposer &d = disposer();
    const std::lock_guard lock(d.lock);
    d.join();
    d.thread = std::thread([action = std::move(action)] {
        yieldToTheWindow();
        action();
    });
}

void BackgroundWork::joinDisposer()
{
    Disposer &d = disposer();
    const std::lock_guard lock(d.lock);
    d.join();
}

}  // namespace quarvin
