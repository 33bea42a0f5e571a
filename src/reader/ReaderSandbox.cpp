#include "ReaderSandbox.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <initializer_list>
#include <sched.h>
#include <seccomp.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <unistd.h>

namespace {

[[noreturn]] void refuse(const char* step)
{
    std::fprintf(stderr, "quenfar-reader: cannot %s\n", step);
    _exit(125);
}

// Calls that nothing which reads a file needs. Refused with EPERM rather
// than killing, so that a library that tries one reports an error.
const int kRefused[] = {
    // the network
    SCMP_SYS(socket),
    SCMP_SYS(socketpair),
    SCMP_SYS(connect),
    SCMP_SYS(bind),
    SCMP_SYS(listen),
    SCMP_SYS(accept),
    SCMP_SYS(accept4),
    // new programs and processes, and reaching into others
    SCMP_SYS(execve),
    SCMP_SYS(execveat),
    SCMP_SYS(fork),
    SCMP_SYS(vfork),
    SCMP_SYS(ptrace),
    SCMP_SYS(process_vm_readv),
    SCMP_SYS(process_vm_writev),
    SCMP_SYS(kill),
    // changes to the file system
    SCMP_SYS(creat),
    SCMP_SYS(unlink),
    SCMP_SYS(unlinkat),
    SCMP_SYS(rename),
    SCMP_SYS(renameat),
    SCMP_SYS(renameat2),
    SCMP_SYS(mkdir),
    SCMP_SYS(mkdirat),
    SCMP_SYS(rmdir),
    SCMP_SYS(link),
    SCMP_SYS(linkat),
    SCMP_SYS(symlink),
    SCMP_SYS(symlinkat),
    SCMP_SYS(chmod),
    SCMP_SYS(fchmod),
    SCMP_SYS(fchmodat),
    SCMP_SYS(chown),
    SCMP_SYS(fchown),
    SCMP_SYS(lchown),
    SCMP_SYS(fchownat),
    SCMP_SYS(truncate),
    SCMP_SYS(mknod),
    SCMP_SYS(mknodat),
    SCMP_SYS(setxattr),
    SCMP_SYS(lsetxattr),
    SCMP_SYS(fsetxattr),
    SCMP_SYS(removexattr),
    SCMP_SYS(lremovexattr),
    SCMP_SYS(fremovexattr),
    SCMP_SYS(utimensat),
    SCMP_SYS(mount),
    SCMP_SYS(umount2),
    SCMP_SYS(pivot_root),
    SCMP_SYS(chroot),
    // the kernel's larger surfaces
    SCMP_SYS(bpf),
    SCMP_SYS(perf_event_open),
    SCMP_SYS(userfaultfd),
    SCMP_SYS(keyctl),
    SCMP_SYS(add_key),
    SCMP_SYS(request_key),
    SCMP_SYS(io_uring_setup),
    SCMP_SYS(init_module),
    SCMP_SYS(finit_module),
    SCMP_SYS(kexec_load),
    SCMP_SYS(unshare),
    SCMP_SYS(setns),
};

void add(scmp_filter_ctx filter, std::uint32_t action, int call, unsigned count = 0,
         scmp_arg_cmp argument = {})
{
    const int error = count ? seccomp_rule_add(filter, action, call, count, argument)
                            : seccomp_rule_add(filter, action, call, 0);
    if (error != 0)
        refuse("set up the system-call filter");
}

} // namespace

void ReaderSandbox::confine()
{
    // Ends with the application, if that goes first.
    if (prctl(PR_SET_PDEATHSIG, SIGKILL) != 0)
        refuse("follow the application");
    if (getppid() == 1)
        _exit(125);
    if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0)
        refuse("give up privileges");
    filterSystemCalls();
}

void ReaderSandbox::limit([[maybe_unused]] std::uint64_t addressSpaceBytes, int seconds)
{
    // The soft limit sends SIGXCPU, the hard one a second later SIGKILL.
    const rlimit cpu{rlim_t(seconds), rlim_t(seconds) + 1};
    if (setrlimit(RLIMIT_CPU, &cpu) != 0)
        refuse("limit its time");
    // The application kills a reader over its time too; this holds should
    // the application be stopped.
    alarm(unsigned(seconds) + 1);
#if !defined(__SANITIZE_ADDRESS__)
    // A sanitized build reserves terabytes of address space for its shadow;
    // its allocator is bounded through its options instead (ReaderProcess).
    const rlimit memory{rlim_t(addressSpaceBytes), rlim_t(addressSpaceBytes)};
    if (setrlimit(RLIMIT_AS, &memory) != 0)
        refuse("limit its memory");
#endif
    const rlimit noCore{0, 0};
    setrlimit(RLIMIT_CORE, &noCore);
}

void ReaderSandbox::filterSystemCalls()
{
    scmp_filter_ctx filter = seccomp_init(SCMP_ACT_ALLOW);
    if (!filter)
        refuse("set up the system-call filter");
    const std::uint32_t eperm = SCMP_ACT_ERRNO(EPERM);
    for (int call : kRefused)
        add(filter, eperm, call);
    // Threads, yes; processes, no. clone3 passes its flags in memory, where
    // the filter cannot look: ENOSYS makes the C library fall back on clone.
    add(filter, eperm, SCMP_SYS(clone), 1, SCMP_A0(SCMP_CMP_MASKED_EQ, CLONE_THREAD, 0));
    add(filter, SCMP_ACT_ERRNO(ENOSYS), SCMP_SYS(clone3));
    add(filter, SCMP_ACT_ERRNO(ENOSYS), SCMP_SYS(openat2));
    // Files are opened to be read, never to be written or made.
    for (const scmp_datum_t mode : {scmp_datum_t(O_WRONLY), scmp_datum_t(O_RDWR)}) {
        add(filter, eperm, SCMP_SYS(open), 1, SCMP_A1(SCMP_CMP_MASKED_EQ, O_ACCMODE, mode));
        add(filter, eperm, SCMP_SYS(openat), 1, SCMP_A2(SCMP_CMP_MASKED_EQ, O_ACCMODE, mode));
    }
    for (const scmp_datum_t flag : {scmp_datum_t(O_CREAT), scmp_datum_t(O_TRUNC)}) {
        add(filter, eperm, SCMP_SYS(open), 1, SCMP_A1(SCMP_CMP_MASKED_EQ, flag, flag));
        add(filter, eperm, SCMP_SYS(openat), 1, SCMP_A2(SCMP_CMP_MASKED_EQ, flag, flag));
    }
    if (seccomp_load(filter) != 0)
        refuse("load the system-call filter");
    seccomp_release(filter);
}
