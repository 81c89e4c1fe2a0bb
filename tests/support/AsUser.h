#pragma once

// Part of a test run as a user other than root, so that permission bits
// count: tests run as root, and root reads and writes past them.

#include <grp.h>
#include <sys/types.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

namespace vesk::test {

// The unprivileged user every Debian system has.
inline constexpr uid_t kNobody = 65534;
inline constexpr gid_t kNoGroup = 65534;

inline bool RunningAsRoot() { return ::geteuid() == 0; }

// While it lives, the whole process (every thread) acts as `nobody`, with no
// supplementary groups, when it runs as root: real and effective ids alike,
// so that access(2) answers for nobody too. Root is kept as the saved id, and
// the root rights come back when it goes. A process that is not root already meets permission bits,
// and nothing changes.
class AsNobody {
public:
    AsNobody() : switched_(RunningAsRoot()) {
        if (!switched_) return;
        groups_.resize(static_cast<std::size_t>(::getgroups(0, nullptr)));
        if (::getgroups(static_cast<int>(groups_.size()), groups_.data()) < 0 ||
            ::setgroups(0, nullptr) != 0 || ::setresgid(kNoGroup, kNoGroup, 0) != 0 ||
            ::setresuid(kNobody, kNobody, 0) != 0)
            std::abort();  // a test that thinks it is unprivileged must not go on as root
    }
    ~AsNobody() {
        if (!switched_) return;
        if (::setresuid(0, 0, 0) != 0 || ::setresgid(0, 0, 0) != 0 ||
            ::setgroups(groups_.size(), groups_.data()) != 0)
            std::abort();
    }
    AsNobody(const AsNobody&) = delete;
    AsNobody& operator=(const AsNobody&) = delete;

private:
    bool switched_;
    std::vector<gid_t> groups_;
};

// Gives a file or folder that the test made as root to `nobody`, so that it
// is nobody's own while the test acts as nobody.
inline bool GiveToNobody(const char* path) {
    return !RunningAsRoot() || ::lchown(path, kNobody, kNoGroup) == 0;
}

}  // namespace vesk::test
