#pragma once

#include <QObject>
#include <functional>
#include <memory>
#include <stop_token>
#include <thread>

// A piece of work on a thread of its own whose end is told on the thread of
// a context object (the GUI's, for a window): `work` runs with a stop token
// (it should return soon once stop is asked); `done` then runs on the
// context's thread, from its event loop. Destroying the job asks the work
// to stop, waits for it, and `done` never runs: a job owned by its context
// ends with it. `done` may destroy the job.
class BackgroundJob {
public:
    BackgroundJob(QObject* context, std::function<void(std::stop_token)> work,
                  std::function<void()> done);
    ~BackgroundJob();
    BackgroundJob(const BackgroundJob&) = delete;
    BackgroundJob& operator=(const BackgroundJob&) = delete;

    // Asks the work to stop; `done` still follows.
    void requestStop() { thread_.request_stop(); }

private:
    // Whether `done` may still run; read and written on the context's thread.
    std::shared_ptr<bool> wanted_ = std::make_shared<bool>(true);
    std::jthread thread_;
};
