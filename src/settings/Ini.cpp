#include "Ini.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string_view>
#include <utility>

namespace vesk {
namespace {

using namespace std::string_view_literals;

// What the private-profile calls hand back at most: the 255-byte buffer less
// its closing NUL.
constexpr std::size_t kValueMax = 254;
// Enough of a value's start to strip a quote and still have kValueMax bytes.
constexpr std::size_t kValueHead = kValueMax + 2;
// The file is read and copied through one buffer of this size, so memory does
// not grow with the file or with its longest line. The fuzz build makes it a
// few bytes, so that small inputs cross many buffer boundaries.
#ifndef VESK_INI_CHUNK
#define VESK_INI_CHUNK (64 * 1024)
#endif
constexpr std::size_t kChunk = VESK_INI_CHUNK;

bool IsBlank(unsigned char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f';
}

unsigned char Fold(unsigned char c) { return c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c; }

std::string_view Trim(std::string_view s) {
    while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
    while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
    return s;
}

bool HasLineBreakOrNul(std::string_view s) { return s.find_first_of("\r\n\0"sv) != s.npos; }

// Tells, one byte at a time, whether the bytes fed so far equal `target` once
// the blanks at both ends are dropped, with ASCII letters compared without
// regard to case. The target is trimmed. A name in the file may be any length
// (a section header of one megabyte of blanks around "Options" is still
// "Options"), so it is matched as it streams by rather than collected.
class TrimmedMatch {
public:
    explicit TrimmedMatch(std::string_view target) : target_(target) {}

    void Reset() {
        state_ = State::Lead;
        matched_ = 0;
    }

    void Feed(unsigned char c) {
        switch (state_) {
            case State::Lead:
                if (IsBlank(c)) return;
                state_ = State::Body;
                [[fallthrough]];
            case State::Body:
                if (matched_ < target_.size() &&
                    Fold(c) == Fold(static_cast<unsigned char>(target_[matched_]))) {
                    ++matched_;
                } else if (matched_ == target_.size() && IsBlank(c)) {
                    state_ = State::Trail;
                } else {
                    state_ = State::Dead;
                }
                return;
            case State::Trail:
                if (!IsBlank(c)) state_ = State::Dead;
                return;
            case State::Dead:
                return;
        }
    }

    bool Dead() const { return state_ == State::Dead; }

    bool Matches() const {
        switch (state_) {
            case State::Lead: return target_.empty();
            case State::Body: return matched_ == target_.size();
            case State::Trail: return true;
            case State::Dead: return false;
        }
        return false;
    }

private:
    enum class State { Lead, Body, Trail, Dead };
    std::string_view target_;
    State state_ = State::Lead;
    std::size_t matched_ = 0;
};

// The key's own line, when the first section of the name has one.
struct KeyLine {
    off_t replaceFrom = 0;  // start of the value (after "=" and blanks); the trimmed end without "="
    off_t contentEnd = 0;   // end of the line before its "\n" or "\r\n"
    bool hasEquals = false;
    std::string valueHead;  // the first kValueHead bytes from replaceFrom
    off_t valueLength = 0;  // up to the line's last non-blank byte
    unsigned char lastByte = 0;  // the line's last non-blank byte
};

// One pass over an INI text, a line at a time, in the way the private-profile
// calls read it:
// - a line whose first non-blank byte is "[" and that has a "]" opens a
//   section, named by what stands between the "[" and the last "]";
// - any other line names a key by what stands before its first "=" (the whole
//   line when it has none), and its value follows the "=";
// - names and values lose the blanks around them; a UTF-8 byte order mark
//   before the first line is not part of it;
// - the first section of a name counts, and in it the first line of the key.
// It stops at the key's line or at the end of that section, and keeps what a
// write needs: where the key's value is, or where a new key line would go.
class IniScan {
public:
    IniScan(std::string_view section, std::string_view key)
        : section_(section), key_(key), sectionMatch_(section), keyMatch_(key) {}

    // Reads the file through `buffer` (kChunk bytes). False on a read error.
    bool Run(int fd, char* buffer) {
        off_t offset = 0;
        for (;;) {
            ssize_t got;
            do {
                got = ::pread(fd, buffer, kChunk, offset);
            } while (got < 0 && errno == EINTR);
            if (got < 0) return false;
            if (got == 0) break;
            ssize_t i = 0;
            if (offset == 0 && got >= 3 && std::memcmp(buffer, "\xEF\xBB\xBF", 3) == 0) i = 3;
            while (i < got) {
                if (Skippable()) {
                    // Nothing more of this line matters: on to its line break.
                    const void* nl = std::memchr(buffer + i, '\n', static_cast<std::size_t>(got - i));
                    const ssize_t end = nl ? static_cast<const char*>(nl) - buffer : got;
                    if (end > i) prev_ = static_cast<unsigned char>(buffer[end - 1]);
                    i = end;
                    if (i == got) break;
                }
                if (Feed(static_cast<unsigned char>(buffer[i]), offset + i)) return true;
                ++i;
            }
            offset += got;
        }
        size_ = offset;
        if (size_ > lineStart_) EndLine(size_, false, size_);
        readToEnd_ = true;
        return true;
    }

    bool SectionFound() const { return inSection_ || pastSection_; }
    const std::optional<KeyLine>& Key() const { return keyLine_; }
    // Where a new key line of the found section goes: after its last non-blank
    // line, so that a blank line before the next section stays where it is.
    off_t InsertAt() const { return insertAt_; }
    // That line is the last of the file and has no line break of its own.
    bool InsertNeedsBreak() const { return insertNeedsBreak_; }
    // The line break the file uses (that of its first line), "\n" when it has none.
    std::string_view Eol() const { return eol_.empty() ? "\n"sv : eol_; }
    // Only after a scan that read to the end:
    bool ReadToEnd() const { return readToEnd_; }
    off_t Size() const { return size_; }
    bool EndsWithLineBreak() const { return lastLineTerminated_; }
    bool LastLineBlank() const { return lastLineBlank_; }

private:
    // Whether the rest of the current line can change nothing the scan keeps.
    bool Skippable() const {
        if (!nonBlank_) return false;
        if (inSection_) {
            if (bracket_) return sawClose_;  // a section header: it ends the section
            return equals_ ? !keyMatchesAtEquals_ : keyMatch_.Dead();
        }
        // Before the section only its header counts.
        return !bracket_ || (sectionMatch_.Dead() && !headerMatches_);
    }

    // Returns true when the scan has seen all it needs.
    bool Feed(unsigned char c, off_t at) {
        if (c == '\n') {
            const bool crlf = prev_ == '\r';
            if (eol_.empty()) eol_ = crlf ? "\r\n"sv : "\n"sv;
            const bool done = EndLine(crlf ? at - 1 : at, true, at + 1);
            lineStart_ = at + 1;
            prev_ = 0;
            return done;
        }
        prev_ = c;
        const bool blank = IsBlank(c);
        if (!blank) {
            if (!nonBlank_) {
                bracket_ = c == '[';
                nonBlank_ = true;
            } else if (bracket_) {
                // After the "[": the section name, judged at each "]" (the last counts).
                if (c == ']') {
                    sawClose_ = true;
                    headerMatches_ = sectionMatch_.Matches();
                }
                sectionMatch_.Feed(c);
            }
            lastNonBlankEnd_ = at + 1;
            lastByte_ = c;
        } else if (bracket_) {
            sectionMatch_.Feed(c);
        }

        if (!equals_) {
            if (c == '=') {
                equals_ = true;
                keyMatchesAtEquals_ = keyMatch_.Matches();
            } else {
                keyMatch_.Feed(c);
            }
        } else if (valueStart_ < 0) {
            if (!blank) {
                valueStart_ = at;
                valueHead_.assign(1, static_cast<char>(c));
            }
        } else if (valueHead_.size() < kValueHead) {
            valueHead_ += static_cast<char>(c);
        }
        return false;
    }

    // Ends the line [lineStart_, contentEnd); `next` is where the next line
    // starts. Returns true when the scan can stop.
    bool EndLine(off_t contentEnd, bool terminated, off_t next) {
        const bool header = bracket_ && sawClose_;
        const bool blank = !nonBlank_;
        bool done = false;
        if (header) {
            if (inSection_) {
                inSection_ = false;
                pastSection_ = true;
                done = true;
            } else if (!pastSection_ && headerMatches_ && !section_.empty()) {
                inSection_ = true;
                insertAt_ = terminated ? next : contentEnd;
                insertNeedsBreak_ = !terminated;
            }
        } else if (inSection_ && !blank) {
            insertAt_ = terminated ? next : contentEnd;
            insertNeedsBreak_ = !terminated;
            const bool keyMatches = equals_ ? keyMatchesAtEquals_ : keyMatch_.Matches();
            if (keyMatches && !key_.empty()) {
                KeyLine line;
                line.contentEnd = contentEnd;
                line.hasEquals = equals_;
                line.lastByte = lastByte_;
                if (equals_) {
                    line.replaceFrom = valueStart_ >= 0 ? valueStart_ : contentEnd;
                    line.valueLength = valueStart_ >= 0 ? lastNonBlankEnd_ - valueStart_ : 0;
                    line.valueHead = std::move(valueHead_);
                } else {
                    line.replaceFrom = lastNonBlankEnd_;
                }
                keyLine_ = std::move(line);
                done = true;
            }
        }
        lastLineTerminated_ = terminated;
        lastLineBlank_ = blank;
        // Ready for the next line.
        nonBlank_ = bracket_ = sawClose_ = headerMatches_ = equals_ = keyMatchesAtEquals_ = false;
        valueStart_ = -1;
        valueHead_.clear();
        sectionMatch_.Reset();
        keyMatch_.Reset();
        return done;
    }

    std::string_view section_, key_;
    TrimmedMatch sectionMatch_, keyMatch_;

    // The line being read.
    off_t lineStart_ = 0;
    unsigned char prev_ = 0;
    bool nonBlank_ = false, bracket_ = false, sawClose_ = false, headerMatches_ = false;
    bool equals_ = false, keyMatchesAtEquals_ = false;
    off_t valueStart_ = -1, lastNonBlankEnd_ = 0;
    unsigned char lastByte_ = 0;
    std::string valueHead_;

    // What the scan found.
    bool inSection_ = false, pastSection_ = false;
    std::optional<KeyLine> keyLine_;
    off_t insertAt_ = 0;
    bool insertNeedsBreak_ = false;
    std::string_view eol_;
    off_t size_ = 0;
    bool readToEnd_ = false, lastLineTerminated_ = false, lastLineBlank_ = true;
};

// The value as the private-profile read gives it: one pair of matching quotes
// around it dropped, then cut to kValueMax bytes.
std::string ValueText(const KeyLine& line) {
    const std::size_t length = static_cast<std::size_t>(line.valueLength);
    std::string_view head(line.valueHead);
    head = head.substr(0, length);
    if (length >= 2 && (head[0] == '"' || head[0] == '\'') &&
        line.lastByte == static_cast<unsigned char>(head[0])) {
        return std::string(head.substr(1, std::min(length - 2, kValueMax)));
    }
    return std::string(head.substr(0, kValueMax));
}

// An open file descriptor, closed when this goes out of scope.
class Fd {
public:
    explicit Fd(int fd = -1) : fd_(fd) {}
    ~Fd() {
        if (fd_ >= 0) ::close(fd_);
    }
    Fd(Fd&& other) noexcept : fd_(other.release()) {}
    Fd& operator=(Fd&& other) noexcept {
        if (this != &other) {
            if (fd_ >= 0) ::close(fd_);
            fd_ = other.release();
        }
        return *this;
    }
    int get() const { return fd_; }
    int release() { return std::exchange(fd_, -1); }

private:
    int fd_;
};

// Opens an existing settings file for reading. Never blocks on a FIFO, and
// anything but a regular file counts as unusable. `missing` tells a file that
// is not there (which a write may create) from one that cannot be used.
Fd OpenForReading(const std::string& path, struct stat& st, bool& missing) {
    missing = false;
    // A NUL would cut the path short and name another file.
    if (path.find('\0') != path.npos) return Fd();
    int fd;
    do {
        fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        missing = errno == ENOENT;
        return Fd();
    }
    Fd file(fd);
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return Fd();
    return file;
}

bool WriteAll(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t put = ::write(fd, data, size);
        if (put < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data += put;
        size -= static_cast<std::size_t>(put);
    }
    return true;
}

// Copies [from, to) of `src` to `dst` through `buffer`.
bool CopyRange(int src, int dst, off_t from, off_t to, char* buffer) {
    while (from < to) {
        const std::size_t want = static_cast<std::size_t>(std::min<off_t>(to - from, kChunk));
        ssize_t got;
        do {
            got = ::pread(src, buffer, want, from);
        } while (got < 0 && errno == EINTR);
        if (got <= 0) return false;  // an error, or the file shrank under us
        if (!WriteAll(dst, buffer, static_cast<std::size_t>(got))) return false;
        from += got;
    }
    return true;
}

// The file that a write replaces: the target of a symbolic link rather than
// the link itself, so that a linked settings file stays linked.
std::string WriteTarget(const std::string& path) {
    struct stat st;
    if (::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
        if (char* real = ::realpath(path.c_str(), nullptr)) {
            std::string target(real);
            std::free(real);
            return target;
        }
    }
    return path;
}

// Writes `old` with [from, to) replaced by `text` to `path`.
//
// Why through a temporary file: the settings file must never be seen half
// written, not by a reader that runs meanwhile and not after a crash or a full
// disk. So the new text goes to a temporary file in the same directory (the
// same file system, so the rename cannot turn into a copy), is flushed to the
// disk, and only then renamed over the old name, which replaces it in one
// step; the directory is flushed too so that the rename itself lasts. On any
// failure the temporary file is removed and the old file was never touched.
bool ReplaceFile(const std::string& path, int old, const struct stat* oldStat, off_t oldSize,
                 off_t from, off_t to, std::string_view text, char* buffer) {
    const std::size_t slash = path.rfind('/');
    const std::string dir = slash == std::string::npos ? "." : path.substr(0, slash + 1);
    const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);

    static std::atomic<unsigned> counter{0};
    std::string temp;
    Fd out;
    for (int attempt = 0; attempt < 100 && out.get() < 0; ++attempt) {
        temp = (slash == std::string::npos ? "" : dir) + "." + base + "." +
               std::to_string(::getpid()) + "." + std::to_string(counter++) + ".tmp";
        // 0666 less the umask, as any new file gets; an old file's mode follows.
        const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) out = Fd(fd);
        else if (errno != EEXIST) return false;
    }
    if (out.get() < 0) return false;

    bool ok = true;
    if (oldStat) {
        ok = ::fchmod(out.get(), oldStat->st_mode & 07777) == 0;
        if (ok && (oldStat->st_uid != ::geteuid() || oldStat->st_gid != ::getegid()))
            (void)!::fchown(out.get(), oldStat->st_uid, oldStat->st_gid);
    }
    ok = ok && (old < 0 || CopyRange(old, out.get(), 0, from, buffer)) &&
         WriteAll(out.get(), text.data(), text.size()) &&
         (old < 0 || CopyRange(old, out.get(), to, oldSize, buffer)) && ::fsync(out.get()) == 0;
    ok = ::close(out.release()) == 0 && ok;
    ok = ok && ::rename(temp.c_str(), path.c_str()) == 0;
    if (!ok) {
        ::unlink(temp.c_str());
        return false;
    }
    const int dirFd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd >= 0) {
        ::fsync(dirFd);
        ::close(dirFd);
    }
    return true;
}

}  // namespace

std::string GetFromINI(const std::string& sSection, const std::string& sKey,
                       const std::string& sDefault, const std::string& sIniFile) {
    const std::string_view section = Trim(sSection), key = Trim(sKey);
    if (!section.empty() && !key.empty() && !sIniFile.empty()) {
        struct stat st;
        bool missing;
        const Fd file = OpenForReading(sIniFile, st, missing);
        if (file.get() >= 0) {
            const auto buffer = std::make_unique_for_overwrite<char[]>(kChunk);
            IniScan scan(section, key);
            if (scan.Run(file.get(), buffer.get()) && scan.Key()) {
                std::string value = ValueText(*scan.Key());
                if (!value.empty()) return value;
            }
        }
    }
    // Nothing read (or an empty value): the caller's default, which is then
    // stored so that the file shows it next time.
    if (!sDefault.empty()) AddToINI(sSection, sKey, sDefault, sIniFile);
    return sDefault;
}

bool AddToINI(const std::string& sSection, const std::string& sKey, const std::string& sValue,
              const std::string& sIniFile) {
    // No text may add lines to the file, and no key may be read back as
    // something else: a key with "=" would set another key, one that begins
    // with "[" could open a section.
    if (HasLineBreakOrNul(sSection) || HasLineBreakOrNul(sKey) || HasLineBreakOrNul(sValue))
        return false;
    const std::string_view section = Trim(sSection), key = Trim(sKey);
    if (section.empty() || key.empty()) return false;
    // An empty path names no file; a NUL would cut it short and name another.
    if (sIniFile.empty() || sIniFile.find('\0') != sIniFile.npos) return false;
    if (key.find('=') != key.npos || key.front() == '[') return false;

    const std::string path = WriteTarget(sIniFile);
    struct stat st;
    bool missing;
    const Fd file = OpenForReading(path, st, missing);
    if (file.get() < 0 && !missing) return false;

    const auto buffer = std::make_unique_for_overwrite<char[]>(kChunk);
    IniScan scan(section, key);
    if (file.get() >= 0 && !scan.Run(file.get(), buffer.get())) return false;

    // The one change: [from, to) of the old text becomes `text`.
    off_t from, to;
    std::string text;
    const std::string_view eol = scan.Eol();
    if (const auto& line = scan.Key()) {
        from = line->replaceFrom;
        to = line->contentEnd;
        if (!line->hasEquals) text = "=";
        text += sValue;
    } else if (scan.SectionFound()) {
        from = to = scan.InsertAt();
        if (scan.InsertNeedsBreak()) text = eol;
        text.append(key).append("=").append(sValue).append(eol);
    } else {
        from = to = scan.Size();
        if (scan.Size() > 0) {
            if (!scan.EndsWithLineBreak()) text = eol;
            if (!scan.LastLineBlank() || !scan.EndsWithLineBreak()) text += eol;
        }
        text.append("[").append(section).append("]").append(eol);
        text.append(key).append("=").append(sValue).append(eol);
    }
    const bool exists = file.get() >= 0;
    const off_t oldSize = !exists ? 0 : scan.ReadToEnd() ? scan.Size() : st.st_size;
    return ReplaceFile(path, file.get(), exists ? &st : nullptr, oldSize, from, to, text,
                       buffer.get());
}

}  // namespace vesk
