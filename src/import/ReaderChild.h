#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <chrono>
#include <stop_token>
#include <sys/types.h>

// One run of the reader executable, started with the two descriptors it
// works with (3: the report pipe it writes, 4: the shared volume memory) and
// nothing else inherited; standard output is /dev/null, standard error is
// kept for the end of what it says. Its request (the arguments, with the
// path) comes on standard input once it is asked, so that a reader may be
// started before it is needed; the end of standard input without a request
// (this process gone) ends it. The child is killed and reaped however the
// run ends, also when an exception leaves the caller.
class ReaderChild {
public:
    static constexpr int kReportFd = 3;
    static constexpr int kMemoryFd = 4;
    // The report is a short JSON object; a reader that writes more is not
    // believed, and not listened to beyond this.
    static constexpr qsizetype kMaxReport = 1 << 20;

    struct Outcome {
        enum class End { Exited, Signalled, OverTime, Cancelled } end = End::Exited;
        int code = 0; // the exit status, or the signal
        QByteArray report;
        QByteArray errorTail; // the last lines of standard error
    };

    // Throws std::system_error when the program cannot be started.
    ReaderChild(const QString& program, int memoryFd, const QStringList& extraEnvironment = {});
    ~ReaderChild();
    ReaderChild(const ReaderChild&) = delete;
    ReaderChild& operator=(const ReaderChild&) = delete;

    // Sends the request (ReaderRequest's bytes); then standard input ends.
    // False when the reader is gone already.
    bool request(const QByteArray& bytes);

    // Waits for the end, killing the child at `deadline` or when `stop` is
    // asked (looked at every few milliseconds).
    Outcome wait(std::chrono::steady_clock::time_point deadline, std::stop_token stop);

private:
    void killAndReap();

    pid_t pid_ = -1;
    int pidFd_ = -1; // readable once the child has ended
    int requestFd_ = -1;
    int reportFd_ = -1;
    int errorFd_ = -1;
};
