// Running a piece of work on the main thread from any thread, the caller waiting until it is done.
#pragma once

#include <QCoreApplication>
#include <QThread>

#if defined(__SANITIZE_THREAD__)
// ThreadSanitizer cannot see the semaphore inside Qt (not built for it) that hands a blocking call to
// the main thread and back; these tell it the order that the hand-off guarantees.
extern "C" void __tsan_acquire(void* address);
extern "C" void __tsan_release(void* address);
#define MARKSHEET_HANDOFF_ACQUIRE(token) __tsan_acquire(token)
#define MARKSHEET_HANDOFF_RELEASE(token) __tsan_release(token)
#else
#define MARKSHEET_HANDOFF_ACQUIRE(token) static_cast<void>(token)
#define MARKSHEET_HANDOFF_RELEASE(token) static_cast<void>(token)
#endif

namespace marksheet {

namespace detail {

// The call a worker hands to the main thread. The token's address names this one hand-off to
// ThreadSanitizer, and the annotations state the order that Qt's semaphore guarantees: the caller's
// set-up before the main thread runs the call, that run before the caller goes on. The destructor
// says the same of Qt's clean-up of the call: the caller's thread deletes it inside invokeMethod, after
// the main thread has read it, so the deletion acquires before it frees the memory that run read.
template <typename Work>
struct HandedOffCall {
    Work* work;
    int* token;

    void operator()() const {
        MARKSHEET_HANDOFF_ACQUIRE(token);
        (*work)();
        MARKSHEET_HANDOFF_RELEASE(token);
    }
    ~HandedOffCall() { MARKSHEET_HANDOFF_ACQUIRE(token); }
};

}  // namespace detail

/// Runs work on the main thread: directly when already there, else queued to the application object
/// while the calling thread waits (a blocking call from the main thread to itself would deadlock). The
/// application object outlives every window, so the call always has a receiver. Once the event loop
/// has ended the caller waits for good; the process ends without it.
template <typename Work>
void OnMainThread(Work work) {
    QCoreApplication* app = QCoreApplication::instance();
    if (app == nullptr) return;
    if (QThread::currentThread() == app->thread()) {
        work();
        return;
    }
    int handOff = 0;
    MARKSHEET_HANDOFF_RELEASE(&handOff);
    QMetaObject::invokeMethod(app, detail::HandedOffCall<Work>{&work, &handOff},
                              Qt::BlockingQueuedConnection);
    MARKSHEET_HANDOFF_ACQUIRE(&handOff);
}

}  // namespace marksheet
