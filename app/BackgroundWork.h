// Long work on a worker thread while the window that waits for it keeps
// handling its events: it repaints, its wait panel or progress window shows
// how far the work is, and closing that window can stop the work.
#pragma once

#include <QEventLoop>

#include <atomic>
#include <condition_variable>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace quarvin {

class BackgroundWork {
public:
    // `body` is run on a thread of its own once start() is called.
    explicit BackgroundWork(std::function<void()> body) : body_(std::move(body)) {}
    void start();
    // Waits for the thread.
    ~BackgroundWork();
    BackgroundWork(const BackgroundWork &) = delete;
    BackgroundWork &operator=(const BackgroundWork &) = delete;

    bool finished() const { return done_.load(std::memory_order_acquire); }
    // Blocks up to `ms` milliseconds, handling no events, for the work to
    // end: short work is over before anyone could see a wait panel.
    bool waitBriefly(int ms);

    // Runs the event loop until the work ends or `giveUp` returns true;
    // `tick` is called every 25 ms meanwhile; `flags` says which events the
    // loop handles. Returns whether the work ended. Rethrows here whatever
    // the work threw.
    bool wait(const std::function<void()> &tick = {}, const std::function<bool()> &giveUp = {},
              QEventLoop::ProcessEventsFlags flags = QEventLoop::AllEvents);

    // Frees `doomed` on a thread of its own, so that taking down a large
    // catalogue (its mapping and millions of records) never holds up the
    // window. Waits for the previous such thread first; `join()` at exit.
    template <typename T>
    static void dispose(std::unique_ptr<T> doomed)
    {
        if (!doomed)
            return;
        disposeAction([d = std::shared_ptr<T>(std::move(doomed))]() mutable { d.reset(); });
    }
    // Runs `action` on that same freeing thread.
    static void disposeAction(std::function<void()> action);
    static void joinDisposer();

private:

    std::function<void()> body_;
    std::atomic<bool> done_{false};
    std::mutex doneLock_;
    std::condition_variable doneSignal_;
    std::exception_ptr error_;
    std::thread thread_;
};

}  // namespace quarvin
