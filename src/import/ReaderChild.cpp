/*
 * Runs a program as a separate process and exchanges data with it through pipes: the request goes
 * to its standard input, the report comes back on kReportFd, and the tail of its standard error is
 * kept. The constructor starts the child, request sends the bytes and closes that pipe, and wait
 * then collects output until the child ends, the deadline passes or a stop is asked for. pid_ is
 * −1 once the child has been reaped, which keeps killAndReap from signalling a process number the
 * system may have given to another process.
 */
#include "ReaderChild.h"

#include <QFile>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <system_error>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

// Descriptors above those the child is given, so that no dup2 of the start
// overwrites one still to be moved.
constexpr int kAboveChildFds = 10;
constexpr qsizetype kErrorTail = 8192;
constexpr int kPollMs = 20;

[[noreturn]] void fail(const char* what)
{
    throw std::system_error(errno, std::generic_category(), what);
}

// A descriptor, closed with its holder.
struct Fd {
    int fd = -1;
    explicit Fd(int f = -1) : fd(f) {}
    ~Fd()
    {
        if (fd >= 0)
            close(fd);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    // Hands the descriptor to the caller, who must close it; the destructor then leaves it alone.
    int release()
    {
        const int f = fd;
        fd = -1;
        return f;
    }
};

// Both ends close on exec; the child gets its end through dup2, which
// clears the flag on the copy.
void makePipe(Fd& readEnd, Fd& writeEnd)
{
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0)
        fail("pipe2");
    // The copies belong to the two holders at once, so the throw below still closes whichever was
    // made.
    readEnd.fd = fcntl(ends[0], F_DUPFD_CLOEXEC, kAboveChildFds);
    writeEnd.fd = fcntl(ends[1], F_DUPFD_CLOEXEC, kAboveChildFds);
    close(ends[0]);
    close(ends[1]);
    if (readEnd.fd < 0 || writeEnd.fd < 0)
        fail("fcntl");
}

struct FileActions {
    posix_spawn_file_actions_t actions;
    FileActions() { posix_spawn_file_actions_init(&actions); }
    ~FileActions() { posix_spawn_file_actions_destroy(&actions); }
};

struct SpawnAttributes {
    posix_spawnattr_t attributes;
    SpawnAttributes() { posix_spawnattr_init(&attributes); }
    ~SpawnAttributes() { posix_spawnattr_destroy(&attributes); }
};

// Appends what is readable now; false at the end of the stream.
bool drain(int fd, QByteArray& into, qsizetype keep, bool keepTail)
{
    // Reads until nothing is left, so the descriptor must be non-blocking, as the constructor
    // makes it. An error other than EAGAIN or EINTR is treated as the end of the stream.
    char buffer[16384];
    for (;;) {
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n == 0)
            return false;
        if (n < 0)
            return errno == EAGAIN || errno == EINTR;
        into.append(buffer, qsizetype(n));
        // Trimmed after each read, so memory stays bounded however much the child writes. With
        // keep 100, the head is cut to 101 bytes, and a size above keep tells the caller there was
        // more.
        if (into.size() > keep) {
            if (keepTail)
                into.remove(0, into.size() - keep);
            else
                into.truncate(keep + 1); // one more than believed: marks the excess
        }
    }
}

} // namespace

ReaderChild::ReaderChild(const QString& program, int memoryFd, const QStringList& extraEnvironment)
{
    // The child's ends are not released below, so they close here when the constructor returns. If
    // this process kept the write ends, the report and error pipes would never reach their end.
    Fd requestRead, requestWrite, reportRead, reportWrite, errorRead, errorWrite;
    makePipe(requestRead, requestWrite);
    makePipe(reportRead, reportWrite);
    makePipe(errorRead, errorWrite);
    Fd memory(fcntl(memoryFd, F_DUPFD_CLOEXEC, kAboveChildFds));
    if (memory.fd < 0)
        fail("fcntl");

    FileActions files;
    posix_spawn_file_actions_adddup2(&files.actions, requestRead.fd, 0);
    // Whatever the child prints on standard output is dropped; its report has a descriptor of its
    // own.
    posix_spawn_file_actions_addopen(&files.actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&files.actions, errorWrite.fd, 2);
    posix_spawn_file_actions_adddup2(&files.actions, reportWrite.fd, kReportFd);
    posix_spawn_file_actions_adddup2(&files.actions, memory.fd, kMemoryFd);
    // Whatever else this process has open (windows' sockets, documents,
    // other readers' pipes) stays here.
    posix_spawn_file_actions_addclosefrom_np(&files.actions, kMemoryFd + 1);

    SpawnAttributes attributes;
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    // The signal mask and ignored signals survive an exec, so the child would otherwise inherit
    // what this thread blocks and this process ignores.
    posix_spawnattr_setsigmask(&attributes.attributes, &none);
    posix_spawnattr_setsigdefault(&attributes.attributes, &all);
    posix_spawnattr_setflags(&attributes.attributes,
                             POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    QByteArray name = QFile::encodeName(program);
    char* argv[] = {name.data(), nullptr};
    // The extra variables replace those of the same name.
    std::vector<QByteArray> envStrings;
    for (const QString& extra : extraEnvironment)
        envStrings.push_back(extra.toLocal8Bit());
    // A copy, because envStrings takes in the inherited entries below while the comparison must
    // see the caller's alone.
    const std::vector<QByteArray> extras = envStrings;
    const auto replaced = [&extras](QByteArrayView entry) {
        // The name is compared together with its "=": an extra "LANG=de" replaces "LANG=C" but
        // leaves "LANGUAGE=en".
        const qsizetype equals = entry.indexOf('=');
        for (const QByteArray& extra : extras)
            if (equals > 0 && extra.startsWith(entry.first(equals + 1)))
                return true;
        return false;
    };
    for (char** e = environ; *e; ++e)
        if (!replaced(*e))
            envStrings.emplace_back(*e);
    std::vector<char*> envp;
    for (QByteArray& s : envStrings)
        envp.push_back(s.data());
    envp.push_back(nullptr);

    const int error =
        posix_spawn(&pid_, argv[0], &files.actions, &attributes.attributes, argv, envp.data());
    if (error != 0) {
        pid_ = -1;
        // posix_spawn returns its error instead of setting errno, which fail reads.
        errno = error;
        fail("posix_spawn");
    }
    // Becomes readable when the child ends, so wait's poll wakes at once. Should it fail, the −1
    // is skipped by poll and the end is noticed at the next timeout.
    pidFd_ = int(syscall(SYS_pidfd_open, pid_, 0));
    requestFd_ = requestWrite.release();
    reportFd_ = reportRead.release();
    errorFd_ = errorRead.release();
    fcntl(reportFd_, F_SETFL, O_NONBLOCK);
    fcntl(errorFd_, F_SETFL, O_NONBLOCK);
}

ReaderChild::~ReaderChild()
{
    killAndReap();
    for (int fd : {pidFd_, requestFd_, reportFd_, errorFd_})
        if (fd >= 0)
            close(fd);
}

bool ReaderChild::request(const QByteArray& bytes)
{
    // A reader that died before its request must not end this process with
    // SIGPIPE: the signal is held back on this thread, and taken if it came.
    sigset_t pipeSignal, previous;
    sigemptyset(&pipeSignal);
    sigaddset(&pipeSignal, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipeSignal, &previous);
    bool sent = true;
    for (qsizetype done = 0; sent && done < bytes.size();) {
        // This pipe stays blocking: a request larger than its buffer goes out in parts, as the
        // child reads.
        const ssize_t n =
            write(requestFd_, bytes.constData() + done, std::size_t(bytes.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        sent = n > 0;
        done += n;
    }
    // The signal is pending on this thread and must be taken before the old mask returns, or it
    // would be delivered at that moment.
    if (!sent && errno == EPIPE) {
        const timespec now{};
        sigtimedwait(&pipeSignal, nullptr, &now);
    }
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    // Closing tells the child that its input is complete. It also means that a ReaderChild takes
    // one request.
    close(requestFd_);
    requestFd_ = -1;
    return sent;
}

void ReaderChild::killAndReap()
{
    if (pid_ <= 0)
        return;
    kill(pid_, SIGKILL);
    // SIGKILL cannot be caught, so this wait ends; without it the child would remain as a zombie.
    while (waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {
    }
    pid_ = -1;
}

ReaderChild::Outcome ReaderChild::wait(std::chrono::steady_clock::time_point deadline,
                                       std::stop_token stop)
{
    Outcome outcome;
    bool reportOpen = true;
    bool errorOpen = true;
    for (;;) {
        // A finished stream is passed as −1, which poll skips. Left in, its hang-up would wake
        // poll each time and make the loop spin.
        pollfd fds[3] = {{reportOpen ? reportFd_ : -1, POLLIN, 0},
                         {errorOpen ? errorFd_ : -1, POLLIN, 0},
                         {pidFd_, POLLIN, 0}};
        // The result is not needed, since drain copes with an empty pipe. The timeout limits how
        // late a stop or the deadline is noticed.
        poll(fds, 3, kPollMs);
        if (reportOpen)
            reportOpen = drain(reportFd_, outcome.report, kMaxReport, false);
        if (errorOpen)
            errorOpen = drain(errorFd_, outcome.errorTail, kErrorTail, true);
        int status = 0;
        const pid_t ended = waitpid(pid_, &status, WNOHANG);
        if (ended == pid_) {
            pid_ = -1;
            // What it wrote before it ended is all in the pipes now.
            if (reportOpen)
                drain(reportFd_, outcome.report, kMaxReport, false);
            if (errorOpen)
                drain(errorFd_, outcome.errorTail, kErrorTail, true);
            if (WIFSIGNALED(status)) {
                outcome.end = Outcome::End::Signalled;
                outcome.code = WTERMSIG(status);
            } else {
                outcome.code = WEXITSTATUS(status);
            }
            return outcome;
        }
        // Checked after waitpid, so a child found ended in this round is reported by its own end
        // even when the deadline has passed. A stop takes precedence over the deadline.
        if (stop.stop_requested() || std::chrono::steady_clock::now() >= deadline) {
            outcome.end = stop.stop_requested() ? Outcome::End::Cancelled : Outcome::End::OverTime;
            killAndReap();
            return outcome;
        }
    }
}
