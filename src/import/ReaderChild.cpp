#include "ReaderChild.h"

#include <QFile>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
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
    char buffer[16384];
    for (;;) {
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n == 0)
            return false;
        if (n < 0)
            return errno == EAGAIN || errno == EINTR;
        into.append(buffer, qsizetype(n));
        if (into.size() > keep) {
            if (keepTail)
                into.remove(0, into.size() - keep);
            else
                into.truncate(keep + 1); // one more than believed: marks the excess
        }
    }
}

} // namespace

ReaderChild::ReaderChild(const QString& program, const QStringList& arguments, int memoryFd,
                         const QStringList& extraEnvironment)
{
    Fd reportRead, reportWrite, errorRead, errorWrite;
    makePipe(reportRead, reportWrite);
    makePipe(errorRead, errorWrite);
    Fd memory(fcntl(memoryFd, F_DUPFD_CLOEXEC, kAboveChildFds));
    if (memory.fd < 0)
        fail("fcntl");

    FileActions files;
    posix_spawn_file_actions_addopen(&files.actions, 0, "/dev/null", O_RDONLY, 0);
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
    posix_spawnattr_setsigmask(&attributes.attributes, &none);
    posix_spawnattr_setsigdefault(&attributes.attributes, &all);
    posix_spawnattr_setflags(&attributes.attributes,
                             POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    // No shell: the path travels as one argument, after "--".
    std::vector<QByteArray> strings{QFile::encodeName(program)};
    for (const QString& argument : arguments)
        strings.push_back(QFile::encodeName(argument));
    std::vector<char*> argv;
    for (QByteArray& s : strings)
        argv.push_back(s.data());
    argv.push_back(nullptr);
    // The extra variables replace those of the same name.
    std::vector<QByteArray> envStrings;
    for (const QString& extra : extraEnvironment)
        envStrings.push_back(extra.toLocal8Bit());
    const auto replaced = [&extraEnvironment](const char* entry) {
        const QByteArrayView name =
            QByteArrayView(entry).first(std::max<qsizetype>(0, QByteArrayView(entry).indexOf('=')));
        for (const QString& extra : extraEnvironment)
            if (extra.toLocal8Bit().startsWith(name.toByteArray() + '='))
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

    const int error = posix_spawn(&pid_, argv.front(), &files.actions, &attributes.attributes,
                                  argv.data(), envp.data());
    if (error != 0) {
        pid_ = -1;
        errno = error;
        fail("posix_spawn");
    }
    reportFd_ = reportRead.release();
    errorFd_ = errorRead.release();
    fcntl(reportFd_, F_SETFL, O_NONBLOCK);
    fcntl(errorFd_, F_SETFL, O_NONBLOCK);
}

ReaderChild::~ReaderChild()
{
    killAndReap();
    if (reportFd_ >= 0)
        close(reportFd_);
    if (errorFd_ >= 0)
        close(errorFd_);
}

void ReaderChild::killAndReap()
{
    if (pid_ <= 0)
        return;
    kill(pid_, SIGKILL);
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
        pollfd fds[2] = {{reportOpen ? reportFd_ : -1, POLLIN, 0},
                         {errorOpen ? errorFd_ : -1, POLLIN, 0}};
        poll(fds, 2, kPollMs);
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
        if (stop.stop_requested() || std::chrono::steady_clock::now() >= deadline) {
            outcome.end = stop.stop_requested() ? Outcome::End::Cancelled : Outcome::End::OverTime;
            killAndReap();
            return outcome;
        }
    }
}
