/*
 * Prints how long after process start each label is first reached. The process's age is read from
 * /proc once and later marks add steady-clock time to it, so they are finer than a clock tick
 * relative to each other.
 */
#include "StartupTimeline.h"

#include <QByteArray>
#include <QFile>
#include <QList>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <mutex>
#include <set>
#include <unistd.h>

namespace {

struct Timeline {
    std::mutex lock;
    std::set<const char*> marked;
    // The process's age once, then a steady clock: /proc gives whole ticks.
    double originMs = -1;
    std::chrono::steady_clock::time_point origin;
};

// The object is never deleted, so a mark made during static destruction still finds it.
Timeline* timeline()
{
    // Asked once; nothing is kept when the variable is unset.
    static Timeline* const t = std::getenv("QUENFAR_TIMELINE") ? new Timeline : nullptr;
    return t;
}

} // namespace

void StartupTimeline::mark(const char* label)
{
    Timeline* t = timeline();
    if (!t)
        return;
    // Taken before the lock, so waiting for another thread's mark does not count as start-up time.
    const auto now = std::chrono::steady_clock::now();
    const std::lock_guard hold(t->lock);
    if (!t->marked.insert(label).second)
        return;
    if (t->originMs < 0) {
        t->originMs = millisecondsSinceProcessStart();
        t->origin = now;
    }
    const double ms =
        t->originMs + std::chrono::duration<double, std::milli>(now - t->origin).count();
    std::fprintf(stderr, "timeline: %7.1f ms %s\n", ms, label);
}

double StartupTimeline::millisecondsSinceProcessStart()
{
    QFile stat(QStringLiteral("/proc/self/stat"));
    if (!stat.open(QIODevice::ReadOnly))
        return -1;
    // The command name may itself contain spaces and ')', hence the search from the end. Skipping
    // ") " makes fields[0] field 3, so field 22 is fields[19].
    const QByteArray line = stat.readAll();
    // Field 22 (start time) counts from the field after the command's ')'.
    const qsizetype close = line.lastIndexOf(')');
    if (close < 0)
        return -1;
    const QList<QByteArray> fields = line.mid(close + 2).split(' ');
    if (fields.size() < 20)
        return -1;
    bool ok = false;
    const double startTicks = fields[19].toDouble(&ok);
    timespec now{};
    if (!ok || clock_gettime(CLOCK_BOOTTIME, &now) != 0)
        return -1;
    // The start time counts from boot, suspend included, as CLOCK_BOOTTIME does. At 100 ticks a
    // second, 12345 ticks are 123450 ms.
    const double nowMs = double(now.tv_sec) * 1000.0 + double(now.tv_nsec) / 1.0e6;
    return nowMs - startTicks * 1000.0 / double(sysconf(_SC_CLK_TCK));
}
