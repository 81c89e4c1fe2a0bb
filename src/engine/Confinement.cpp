#include "Confinement.h"

#include <fcntl.h>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/landlock.h>
#include <linux/seccomp.h>
#include <sched.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace vesk::engine {
namespace {

// Newer than the kernel headers Debian 12 builds with; the kernel says which it knows.
constexpr std::uint32_t kFchmodat2 = 452;  // x86-64, Linux 6.6
#ifndef LANDLOCK_ACCESS_FS_TRUNCATE
#define LANDLOCK_ACCESS_FS_TRUNCATE (1ULL << 14)
#endif

// Every right that changes the file system. Executing, reading and listing are not
// among them, and neither are device ioctls: the sound devices need those.
constexpr std::uint64_t kWriteRights =
    LANDLOCK_ACCESS_FS_WRITE_FILE | LANDLOCK_ACCESS_FS_REMOVE_DIR | LANDLOCK_ACCESS_FS_REMOVE_FILE |
    LANDLOCK_ACCESS_FS_MAKE_CHAR | LANDLOCK_ACCESS_FS_MAKE_DIR | LANDLOCK_ACCESS_FS_MAKE_REG |
    LANDLOCK_ACCESS_FS_MAKE_SOCK | LANDLOCK_ACCESS_FS_MAKE_FIFO | LANDLOCK_ACCESS_FS_MAKE_BLOCK |
    LANDLOCK_ACCESS_FS_MAKE_SYM | LANDLOCK_ACCESS_FS_REFER | LANDLOCK_ACCESS_FS_TRUNCATE;
// Of those, what a rule on a file (not a folder) may grant.
constexpr std::uint64_t kFileWriteRights =
    LANDLOCK_ACCESS_FS_WRITE_FILE | LANDLOCK_ACCESS_FS_TRUNCATE;

// The rights this kernel's Landlock knows, by its version: 1 lacks renaming across
// folders (REFER), 2 lacks truncation.
std::uint64_t KnownWriteRights(int version) {
    std::uint64_t rights = kWriteRights;
    if (version < 2) rights &= ~LANDLOCK_ACCESS_FS_REFER;
    if (version < 3) rights &= ~LANDLOCK_ACCESS_FS_TRUNCATE;
    return rights;
}

// Grants the write rights beneath `path` (a folder) or on it (anything else); a
// path that does not exist is passed over.
bool Grant(int ruleset, const std::string& path, std::uint64_t handled) {
    const int fd = open(path.c_str(), O_PATH | O_CLOEXEC);
    if (fd < 0) return errno == ENOENT;
    struct stat info {};
    landlock_path_beneath_attr rule{};
    rule.parent_fd = fd;
    rule.allowed_access = handled;
    if (fstat(fd, &info) == 0 && !S_ISDIR(info.st_mode)) rule.allowed_access &= kFileWriteRights;
    const bool granted =
        syscall(SYS_landlock_add_rule, ruleset, LANDLOCK_RULE_PATH_BENEATH, &rule, 0) == 0;
    close(fd);
    return granted;
}

}  // namespace

// System calls the engine has no business making once GStreamer has started. The
// filter sees only numbers and registers, so what it can say is said here, and
// everything else (every path, every read) is Landlock's or the kernel's.
Confined RestrictSystemCalls() {
#if defined(__x86_64__)
    const auto self = static_cast<std::uint32_t>(getpid());
    using F = sock_filter;
    std::vector<F> f;
    const auto load = [&](std::uint32_t offset) {
        f.push_back(BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offset));
    };
    const auto refuse = [&](int error) {
        f.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | (error & SECCOMP_RET_DATA)));
    };
    const auto allow = [&] { f.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW)); };
    // if (A == value) go on with the next instruction, else skip `skip` of them.
    const auto unlessEquals = [&](std::uint32_t value, std::uint8_t skip) {
        f.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, value, 0, skip));
    };
    constexpr std::uint32_t kArch = offsetof(seccomp_data, arch);
    constexpr std::uint32_t kNumber = offsetof(seccomp_data, nr);
    constexpr std::uint32_t kFirst = offsetof(seccomp_data, args[0]);
    constexpr std::uint32_t kFirstHigh = kFirst + 4;

    // Another ABI (i386's int 0x80, x32) has numbers of its own: none of it.
    load(kArch);
    unlessEquals(AUDIT_ARCH_X86_64, 1);
    f.push_back(BPF_STMT(BPF_JMP | BPF_JA, 1));
    refuse(ENOSYS);
    load(kNumber);
    f.push_back(BPF_JUMP(BPF_JMP | BPF_JGE | BPF_K, __X32_SYSCALL_BIT, 0, 1));
    refuse(ENOSYS);

    // Calls refused whatever their arguments.
    struct Refused {
        std::uint32_t number;
        int error;
    };
    const Refused refused[] = {
        {__NR_io_uring_setup, ENOSYS},
        {__NR_io_uring_enter, ENOSYS},
        {__NR_io_uring_register, ENOSYS},
        // Nothing is run after start-up, and nothing new starts.
        {__NR_execve, EACCES},
        {__NR_execveat, EACCES},
        {__NR_fork, EACCES},
        {__NR_vfork, EACCES},
        {__NR_clone3, ENOSYS},  // clone() is looked at below
        // A file's metadata: its mode, its owner, its times.
        {__NR_chmod, EPERM},
        {__NR_fchmod, EPERM},
        {__NR_fchmodat, EPERM},
        {kFchmodat2, EPERM},
        {__NR_chown, EPERM},
        {__NR_fchown, EPERM},
        {__NR_lchown, EPERM},
        {__NR_fchownat, EPERM},
        {__NR_utime, EPERM},
        {__NR_utimes, EPERM},
        {__NR_futimesat, EPERM},
        {__NR_utimensat, EPERM},
        // Other processes, and ways out of this one's confinement.
        {__NR_ptrace, EPERM},
        {__NR_process_vm_readv, EPERM},
        {__NR_process_vm_writev, EPERM},
        {__NR_tkill, EPERM},
        {__NR_pidfd_open, EPERM},
        {__NR_pidfd_send_signal, EPERM},
        {__NR_unshare, EPERM},
        {__NR_setns, EPERM},
        {__NR_mount, EPERM},
        {__NR_chroot, EPERM},
        {__NR_pivot_root, EPERM},
        {__NR_bpf, EPERM},
        {__NR_perf_event_open, EPERM},
        {__NR_userfaultfd, EPERM},
        {__NR_keyctl, EPERM},
        {__NR_add_key, EPERM},
        {__NR_request_key, EPERM},
    };
    for (const Refused& r : refused) {
        unlessEquals(r.number, 1);
        refuse(r.error);
    }
    // No new socket, and no connection: the engine's channel and its connections
    // to the sound server are made before, so nothing is reached from here on but
    // them (not the session bus, not the display, no abstract socket, no network).
    // A local socket pair reaches nothing else; GStreamer wakes its threads with them.
    for (const std::uint32_t call : {std::uint32_t{__NR_socket}, std::uint32_t{__NR_connect}}) {
        unlessEquals(call, 1);
        refuse(EACCES);
    }
    unlessEquals(__NR_socketpair, 4);
    load(kFirst);
    unlessEquals(AF_UNIX, 1);
    allow();
    refuse(EACCES);
    // Signals to this process only: kill and tgkill name it, or are refused.
    for (const std::uint32_t call :
         {std::uint32_t{__NR_kill}, std::uint32_t{__NR_tgkill}, std::uint32_t{__NR_rt_sigqueueinfo},
          std::uint32_t{__NR_rt_tgsigqueueinfo}}) {
        unlessEquals(call, 6);
        load(kFirstHigh);
        unlessEquals(0, 3);
        load(kFirst);
        unlessEquals(self, 1);
        allow();
        refuse(EPERM);
    }
    // A clone makes a thread of this process, never a process of its own.
    unlessEquals(__NR_clone, 3);
    load(kFirst);
    f.push_back(BPF_JUMP(BPF_JMP | BPF_JSET | BPF_K, CLONE_THREAD, 1, 0));
    refuse(EACCES);
    allow();
    if (f.size() > 0xFFFF) return Confined::kFailed;
    sock_fprog program{static_cast<unsigned short>(f.size()), f.data()};
    if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 ||
        syscall(SYS_seccomp, SECCOMP_SET_MODE_FILTER, SECCOMP_FILTER_FLAG_TSYNC, &program) != 0) {
        return Confined::kFailed;
    }
    return Confined::kYes;
#else
    // The filter names x86-64's system call numbers.
    return Confined::kUnsupported;
#endif
}

Confined LimitResources() {
    const auto lower = [](int resource, rlim_t most) {
        rlimit limit{};
        if (getrlimit(resource, &limit) != 0) return false;
        limit.rlim_cur = std::min(limit.rlim_cur, most);
        limit.rlim_max = std::min(limit.rlim_max, most);
        return setrlimit(resource, &limit) == 0;
    };
    bool limited = lower(RLIMIT_NOFILE, kMostOpenFiles);
#if !defined(__SANITIZE_ADDRESS__)
    limited = lower(RLIMIT_AS, kMostAddressSpace) && limited;
#endif
    return limited ? Confined::kYes : Confined::kFailed;
}

int LandlockVersion() {
    const long version =
        syscall(SYS_landlock_create_ruleset, nullptr, 0, LANDLOCK_CREATE_RULESET_VERSION);
    return version > 0 ? static_cast<int>(version) : 0;
}

Confined ForbidFileWrites(const std::vector<std::string>& writable) {
    const int version = LandlockVersion();
    if (version == 0) return Confined::kUnsupported;
    landlock_ruleset_attr attributes{};
    attributes.handled_access_fs = KnownWriteRights(version);
    const int ruleset =
        static_cast<int>(syscall(SYS_landlock_create_ruleset, &attributes, sizeof attributes, 0));
    if (ruleset < 0) return Confined::kFailed;
    bool granted = true;
    for (const char* device : {"/dev/snd", "/dev/shm", "/dev/null"})
        granted = Grant(ruleset, device, attributes.handled_access_fs) && granted;
    for (const std::string& path : writable)
        granted = Grant(ruleset, path, attributes.handled_access_fs) && granted;
    const bool confined = granted && prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
                          syscall(SYS_landlock_restrict_self, ruleset, 0) == 0;
    close(ruleset);
    return confined ? Confined::kYes : Confined::kFailed;
}

}  // namespace vesk::engine
