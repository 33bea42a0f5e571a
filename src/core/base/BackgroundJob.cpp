#include "BackgroundJob.h"

#include <QMetaObject>

BackgroundJob::BackgroundJob(QObject* context, std::function<void(std::stop_token)> work,
                             std::function<void()> done)
{
    // The context outlives the thread: the job ends (and joins it) first.
    thread_ = std::jthread([context, wanted = wanted_, work = std::move(work),
                            done = std::move(done)](std::stop_token stop) mutable {
        work(stop);
        // Queued to the context's thread.
        QMetaObject::invokeMethod(
            context,
            [wanted, done = std::move(done)] {
                if (*wanted)
                    done();
            },
            Qt::QueuedConnection);
    });
}

BackgroundJob::~BackgroundJob()
{
    *wanted_ = false;
    thread_.request_stop();
    if (thread_.joinable())
        thread_.join();
}
