#include "Ini.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <limits>
#include <optional>
#include <string_view>

#include "ByteOrder.h"
#include "FileBytes.h"
#include "Utf.h"

namespace vesk {
namespace {

using namespace std::string_view_literals;

// What the private-profile calls hand back at most: the 255-byte buffer less
// its closing NUL.
constexpr std::size_t kValueMax = 254;

// How many symbolic links the kernel follows in one path (its MAXSYMLINKS): a
// chain it would open is one the settings path may be.
constexpr int kMaxLinks = 40;

// ---------------------------------------------------------------------------
// The text, one line at a time. The same rules serve a file of bytes (char)
// and one of UTF-16 code units (char16_t): every character they look at is
// ASCII.

template <class Char>
using Text = std::basic_string_view<Char>;

template <class Char>
bool IsBlank(Char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f';
}

template <class Char>
Char Fold(Char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<Char>(c + ('a' - 'A')) : c;
}

template <class Char>
Text<Char> Trim(Text<Char> s) {
    while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
    while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
    return s;
}

// Names match without regard to ASCII case.
template <class Char>
bool SameName(Text<Char> a, Text<Char> b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (Fold(a[i]) != Fold(b[i])) return false;
    return true;
}

// One pair of matching quotes around a value is not part of it.
template <class Char>
Text<Char> Unquoted(Text<Char> value) {
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
        value.back() == value.front())
        value = value.substr(1, value.size() - 2);
    return value;
}

// Where one key stands in an INI text (positions count characters), read the
// way the private-profile calls read it:
// - a line whose first non-blank character is "[" and that has a "]" after it
//   opens a section, named by what stands between the "[" and the last "]";
// - any other line names a key by what stands before its first "=" (the whole
//   line when it has none), and its value follows the "=";
// - names and values lose the blanks around them;
// - the first section of a name counts, and in it the first line of the key.
struct KeyPlace {
    bool sectionFound = false;
    bool keyFound = false;
    bool keyHasEquals = false;
    // The value without the blanks around it.
    std::size_t valueBegin = 0, valueEnd = 0;
    // What a new value replaces: from the old value (or, without "=", the end
    // of the name) to the end of the line before its line break.
    std::size_t replaceFrom = 0, replaceTo = 0;
    // Where a new key line of the found section goes: after its last
    // non-blank line, so that a blank line before the next section stays
    // where it is. The line there may be the last of the text, without a
    // line break of its own.
    std::size_t insertAt = 0;
    bool insertNeedsBreak = false;
    // The text's line break is CRLF (that of its first line).
    bool crlf = false;
    // The last line (for a new section at the end).
    bool endsWithBreak = false, lastLineBlank = true;
};

template <class Char>
KeyPlace FindKey(Text<Char> text, Text<Char> section, Text<Char> key) {
    constexpr std::size_t npos = Text<Char>::npos;
    KeyPlace at;
    bool sawBreak = false, inSection = false;
    for (std::size_t pos = 0; pos < text.size();) {
        const std::size_t nl = text.find(Char('\n'), pos);
        const bool terminated = nl != npos;
        const std::size_t end = terminated ? nl : text.size();
        const std::size_t next = terminated ? nl + 1 : end;
        const bool cr = terminated && end > pos && text[end - 1] == '\r';
        const std::size_t contentEnd = cr ? end - 1 : end;
        if (terminated && !sawBreak) {
            at.crlf = cr;
            sawBreak = true;
        }

        const Text<Char> line = text.substr(pos, end - pos);
        const Text<Char> trimmed = Trim(line);
        const std::size_t lead = trimmed.empty() ? 0 : trimmed.data() - line.data();
        const std::size_t close = line.rfind(Char(']'));
        if (!trimmed.empty() && trimmed.front() == '[' && close != npos && close > lead) {
            if (inSection) return at;  // the section ends without the key
            if (SameName(Trim(line.substr(lead + 1, close - lead - 1)), section)) {
                inSection = at.sectionFound = true;
                at.insertAt = terminated ? next : contentEnd;
                at.insertNeedsBreak = !terminated;
            }
        } else if (inSection && !trimmed.empty()) {
            at.insertAt = terminated ? next : contentEnd;
            at.insertNeedsBreak = !terminated;
            const std::size_t eq = line.find(Char('='));
            const Text<Char> name = Trim(line.substr(0, eq));
            if (SameName(name, key)) {
                at.keyFound = true;
                at.keyHasEquals = eq != npos;
                at.replaceTo = contentEnd;
                if (at.keyHasEquals) {
                    const Text<Char> value = Trim(line.substr(eq + 1));
                    at.valueBegin = value.empty() ? contentEnd : pos + (value.data() - line.data());
                    at.valueEnd = at.valueBegin + value.size();
                    at.replaceFrom = at.valueBegin;
                } else {
                    at.replaceFrom = pos + (name.data() - line.data()) + name.size();
                }
                return at;
            }
        }
        at.endsWithBreak = terminated;
        at.lastLineBlank = trimmed.empty();
        pos = next;
    }
    return at;
}

template <class Char>
std::basic_string<Char> Widen(std::string_view ascii) {
    return std::basic_string<Char>(ascii.begin(), ascii.end());
}

// The text with the key set to `value`: the value replaced in the key's own
// line, or a new key line in the section, or a new section at the end.
// Nothing else changes; new lines take the text's line break.
template <class Char>
std::basic_string<Char> WithValue(Text<Char> text, Text<Char> section, Text<Char> key,
                                  Text<Char> value) {
    const KeyPlace at = FindKey(text, section, key);
    const std::basic_string<Char> eol = Widen<Char>(at.crlf ? "\r\n"sv : "\n"sv);
    std::size_t from, to;
    std::basic_string<Char> insert;
    if (at.keyFound) {
        from = at.replaceFrom;
        to = at.replaceTo;
        if (!at.keyHasEquals) insert = Widen<Char>("="sv);
        insert += value;
    } else if (at.sectionFound) {
        from = to = at.insertAt;
        if (at.insertNeedsBreak) insert = eol;
        insert.append(key).append(Widen<Char>("="sv)).append(value).append(eol);
    } else {
        from = to = text.size();
        if (!text.empty()) {
            if (!at.endsWithBreak) insert = eol;
            if (!at.lastLineBlank || !at.endsWithBreak) insert += eol;
        }
        insert.append(Widen<Char>("["sv)).append(section).append(Widen<Char>("]"sv)).append(eol);
        insert.append(key).append(Widen<Char>("="sv)).append(value).append(eol);
    }
    std::basic_string<Char> out(text.substr(0, from));
    out.append(insert).append(text.substr(to));
    return out;
}

// ---------------------------------------------------------------------------
// The file's encoding. A file of bytes is text in the system's code page, a
// UTF-8 byte order mark before it kept and skipped. A file that begins with a
// UTF-16 byte order mark is UTF-16, read and written as such, since the
// platform's profile calls read and write such files too; its values travel
// as UTF-8, the system's code page here.

enum class Encoding { Bytes, Utf16LE, Utf16BE, Unusable };

struct FileText {
    Encoding encoding = Encoding::Bytes;
    std::string_view bom;  // kept as it is on writing
    std::string_view body;
};

FileText Split(std::string_view file) {
    // A UTF-32 mark begins with the UTF-16 one: neither read nor written, as
    // writing it as UTF-16 or as bytes would corrupt it.
    if (file.starts_with("\xFF\xFE\0\0"sv) || file.starts_with("\0\0\xFE\xFF"sv))
        return {Encoding::Unusable, {}, file};
    for (auto [bom, encoding] :
         {std::pair{"\xEF\xBB\xBF"sv, Encoding::Bytes}, std::pair{"\xFF\xFE"sv, Encoding::Utf16LE},
          std::pair{"\xFE\xFF"sv, Encoding::Utf16BE}})
        if (file.starts_with(bom)) return {encoding, bom, file.substr(bom.size())};
    return {Encoding::Bytes, {}, file};
}

// The code units of a UTF-16 body; a last odd byte is not one.
std::u16string Units(std::string_view body, Encoding encoding) {
    return Utf16Units(body, encoding == Encoding::Utf16BE);
}

std::string Bytes(std::u16string_view units, Encoding encoding) {
    return Utf16Bytes(units, encoding == Encoding::Utf16BE);
}

// The key's value in a whole file, as the read gives it back: quotes dropped,
// cut to kValueMax bytes (at a character's start in a UTF-16 file, whose
// values are whole UTF-8 characters).
std::string ValueOf(std::string_view file, std::string_view section, std::string_view key) {
    const FileText text = Split(file);
    if (text.encoding == Encoding::Bytes) {
        const KeyPlace at = FindKey(text.body, section, key);
        if (!at.keyFound) return {};
        const std::string_view value =
            Unquoted(text.body.substr(at.valueBegin, at.valueEnd - at.valueBegin));
        return std::string(value.substr(0, kValueMax));
    }
    if (text.encoding == Encoding::Unusable) return {};
    const std::u16string units = Units(text.body, text.encoding);
    const auto section16 = Utf8ToUtf16(section), key16 = Utf8ToUtf16(key);
    if (!section16 || !key16) return {};
    const KeyPlace at = FindKey<char16_t>(units, *section16, *key16);
    if (!at.keyFound) return {};
    std::string value = Utf16ToUtf8(
        Unquoted(std::u16string_view(units).substr(at.valueBegin, at.valueEnd - at.valueBegin)));
    if (value.size() > kValueMax) {
        std::size_t cut = kValueMax;
        while (cut > 0 && (static_cast<unsigned char>(value[cut]) & 0xC0) == 0x80) --cut;
        value.resize(cut);
    }
    return value;
}

// The whole new file, or nothing when the file's encoding cannot hold the
// change (a UTF-16 file with an odd byte, a name or value that is not UTF-8,
// a file of unknown encoding).
std::optional<std::string> FileWithValue(std::string_view file, std::string_view section,
                                         std::string_view key, std::string_view value) {
    const FileText text = Split(file);
    std::string out(text.bom);
    if (text.encoding == Encoding::Bytes) return out + WithValue(text.body, section, key, value);
    if (text.encoding == Encoding::Unusable || text.body.size() % 2 != 0) return std::nullopt;
    const auto section16 = Utf8ToUtf16(section), key16 = Utf8ToUtf16(key),
               value16 = Utf8ToUtf16(value);
    if (!section16 || !key16 || !value16) return std::nullopt;
    const std::u16string units = Units(text.body, text.encoding);
    return out + Bytes(WithValue<char16_t>(units, *section16, *key16, *value16), text.encoding);
}

// ---------------------------------------------------------------------------
// The file itself.

// An open file descriptor, closed when this goes out of scope.
class Fd {
public:
    explicit Fd(int fd = -1) : fd_(fd) {}
    ~Fd() {
        if (fd_ >= 0) ::close(fd_);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return fd_; }
    // Closes it, telling whether that went well (a write may fail only here).
    bool Close() {
        const int fd = fd_;
        fd_ = -1;
        return ::close(fd) == 0;
    }

private:
    int fd_;
};

std::string Folder(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// The file a settings path names. A symbolic link is followed to its target,
// so that a linked settings file stays linked, also when the target does not
// exist yet (the write creates it). But only a link the running user owns:
// following another user's link would let that user choose which file the
// player reads and writes (the rule the kernel's protected_symlinks applies
// in shared folders), and as root that could be any file. Nothing when a link
// may not be followed or the chain does not end.
std::optional<std::string> Resolve(const std::string& path) {
    std::string current = path;
    for (int followed = 0;; ++followed) {
        struct stat st;
        if (::lstat(current.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return current;
        if (followed == kMaxLinks || st.st_uid != ::geteuid()) return std::nullopt;
        // st_size is the target's length on most file systems, 0 on some.
        std::string target(std::max<std::size_t>(static_cast<std::size_t>(st.st_size) + 1, 256),
                           '\0');
        ssize_t length;
        while ((length = ::readlink(current.c_str(), target.data(), target.size())) >= 0 &&
               static_cast<std::size_t>(length) == target.size())
            target.resize(2 * target.size());
        if (length <= 0) return std::nullopt;
        target.resize(static_cast<std::size_t>(length));
        current = target.front() == '/' ? target : Folder(current) + target;
    }
}

// Opens a resolved settings file: a regular file only, never through a link
// that appeared since it was resolved, never blocking on a FIFO.
FileBytes Open(const std::string& path, int mode) { return FileBytes(path, mode | O_NOFOLLOW); }

// Reads an open settings file whole: nothing when it is larger than
// kIniFileMax or cannot be read.
std::optional<std::string> ReadWhole(const FileBytes& file) {
    const struct stat& st = file.Status();
    if (static_cast<std::size_t>(st.st_size) > kIniFileMax) return std::nullopt;
    // One byte more than it should hold, to notice a file that grew meanwhile.
    std::string bytes(static_cast<std::size_t>(st.st_size) + 1, '\0');
    std::size_t got = 0;
    for (;;) {
        if (got == bytes.size()) {
            if (bytes.size() > kIniFileMax) return std::nullopt;
            bytes.resize(std::min(2 * bytes.size(), kIniFileMax + 1));
        }
        const ssize_t n =
            file.ReadAt(bytes.data() + got, bytes.size() - got, static_cast<off_t>(got));
        if (n < 0) return std::nullopt;
        if (n == 0) break;
        got += static_cast<std::size_t>(n);
    }
    bytes.resize(got);
    return bytes;
}

bool WriteAllAt(int fd, std::string_view data, off_t at) {
    while (!data.empty()) {
        const ssize_t put = ::pwrite(fd, data.data(), data.size(), at);
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) return false;
        data.remove_prefix(static_cast<std::size_t>(put));
        at += put;
    }
    return true;
}

// The temporary file a save of `base` writes first: hidden, and named for the
// process that writes it, so that a later save can tell whose it is.
std::string TemporaryName(std::string_view base, pid_t pid, unsigned n) {
    std::string name = ".";
    name.append(base).append(".").append(std::to_string(pid));
    return name.append(".").append(std::to_string(n)).append(".tmp");
}

// The process whose temporary file of `base` the name is, or nothing when the
// name is not one TemporaryName gives.
std::optional<pid_t> WriterOfTemporary(std::string_view name, std::string_view base) {
    if (name.size() < base.size() + 9 || name[0] != '.' || name.substr(1, base.size()) != base ||
        name[base.size() + 1] != '.' || !name.ends_with(".tmp"))
        return std::nullopt;
    name = name.substr(base.size() + 2, name.size() - base.size() - 6);
    const std::size_t dot = name.find('.');
    const auto digits = [](std::string_view d) {
        return !d.empty() && d.size() <= 10 &&
               std::all_of(d.begin(), d.end(), [](char c) { return c >= '0' && c <= '9'; });
    };
    if (dot == name.npos || !digits(name.substr(0, dot)) || !digits(name.substr(dot + 1)))
        return std::nullopt;
    const long long pid = std::stoll(std::string(name.substr(0, dot)));
    if (pid <= 0 || pid > std::numeric_limits<pid_t>::max()) return std::nullopt;
    return static_cast<pid_t>(pid);
}

// A save that was killed between making its temporary file and renaming it
// leaves that file behind. The next save removes such leftovers, and only
// what is surely one: a regular file with a name of the save's own pattern
// for this settings file, owned by the running user, last written before
// this save began, by a process that no longer runs (a player that is saving
// at this moment keeps its file).
void RemoveStaleTemporaries(const std::string& path, const struct timespec& saveBegan) {
    const std::string dir = Folder(path);
    const std::string base = path.substr(dir.size());
    DIR* folder = ::opendir(dir.empty() ? "." : dir.c_str());
    if (!folder) return;
    const uid_t user = ::geteuid();
    while (const dirent* entry = ::readdir(folder)) {
        const std::optional<pid_t> writer = WriterOfTemporary(entry->d_name, base);
        if (!writer) continue;
        struct stat st;
        if (::fstatat(::dirfd(folder), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 ||
            !S_ISREG(st.st_mode) || st.st_uid != user)
            continue;
        const bool older =
            st.st_mtim.tv_sec < saveBegan.tv_sec ||
            (st.st_mtim.tv_sec == saveBegan.tv_sec && st.st_mtim.tv_nsec < saveBegan.tv_nsec);
        const bool writerGone = ::kill(*writer, 0) != 0 && errno == ESRCH;
        if (older && writerGone) ::unlinkat(::dirfd(folder), entry->d_name, 0);
    }
    ::closedir(folder);
}

// Why through a temporary file: the settings file must never be seen half
// written, not by a reader that runs meanwhile and not after a crash or a full
// disk. So the new text goes to a temporary file in the same directory (the
// same file system, so the rename cannot turn into a copy), is flushed to the
// disk, and only then renamed over the old name, which replaces it in one
// step; the directory is flushed too so that the rename itself lasts. On any
// failure the temporary file is removed and the old file was never touched.
// The new file takes the old one's permission bits and owner.
bool ReplaceFile(const std::string& path, const struct stat* old, std::string_view text) {
    const std::string dir = Folder(path);
    const std::string base = path.substr(dir.size());
    static std::atomic<unsigned> counter{0};
    std::string temp;
    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        temp = dir + TemporaryName(base, ::getpid(), counter++);
        // 0666 less the umask, as any new file gets; an old file's mode follows.
        fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST) return false;
    }
    Fd out(fd);
    if (out.get() < 0) return false;

    bool ok = true;
    if (old) {
        ok = ::fchmod(out.get(), old->st_mode & 07777) == 0;
        if (ok && (old->st_uid != ::geteuid() || old->st_gid != ::getegid()))
            (void)!::fchown(out.get(), old->st_uid, old->st_gid);
    }
    ok = ok && WriteAllAt(out.get(), text, 0) && ::fsync(out.get()) == 0;
    ok = out.Close() && ok;
    ok = ok && ::rename(temp.c_str(), path.c_str()) == 0;
    if (!ok) {
        ::unlink(temp.c_str());
        return false;
    }
    const Fd folder(::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (folder.get() >= 0) ::fsync(folder.get());
    return true;
}

// A file with several names (hard links) is rewritten in place, so that every
// name keeps showing the one file: the user who linked it meant the names to
// share it. That gives up the one-step replace; the write starts at the first
// byte that changes (the key's line), and on a failure the old bytes go back.
bool RewriteInPlace(int fd, std::string_view old, std::string_view text) {
    std::size_t same = 0;
    while (same < old.size() && same < text.size() && old[same] == text[same]) ++same;
    const off_t at = static_cast<off_t>(same);
    if (WriteAllAt(fd, text.substr(same), at) &&
        ::ftruncate(fd, static_cast<off_t>(text.size())) == 0 && ::fsync(fd) == 0)
        return true;
    (void)WriteAllAt(fd, old.substr(same), at);
    (void)!::ftruncate(fd, static_cast<off_t>(old.size()));
    return false;
}

bool HasLineBreakOrNul(std::string_view s) { return s.find_first_of("\r\n\0"sv) != s.npos; }

}  // namespace

std::string GetFromINI(const std::string& sSection, const std::string& sKey,
                       const std::string& sDefault, const std::string& sIniFile) {
    const std::string_view section = Trim<char>(sSection), key = Trim<char>(sKey);
    // A NUL would cut the path short and name another file.
    if (!section.empty() && !key.empty() && !sIniFile.empty() &&
        sIniFile.find('\0') == sIniFile.npos) {
        if (const auto path = Resolve(sIniFile)) {
            const FileBytes file = Open(*path, O_RDONLY);
            if (file.IsOpen()) {
                if (const auto bytes = ReadWhole(file)) {
                    std::string value = ValueOf(*bytes, section, key);
                    if (!value.empty()) return value;
                }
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
    const std::string_view section = Trim<char>(sSection), key = Trim<char>(sKey);
    if (section.empty() || key.empty()) return false;
    // An empty path names no file; a NUL would cut it short and name another.
    if (sIniFile.empty() || sIniFile.find('\0') != sIniFile.npos) return false;
    if (key.find('=') != key.npos || key.front() == '[') return false;

    struct timespec began;
    ::clock_gettime(CLOCK_REALTIME, &began);
    const auto path = Resolve(sIniFile);
    if (!path) return false;
    RemoveStaleTemporaries(*path, began);
    // Opened for writing, though the write itself goes through a new file: a
    // file the user may not write (read-only, on a read-only mount) is
    // respected as an in-place write would respect it, not replaced behind
    // its back, which its writable folder alone would allow.
    const FileBytes file = Open(*path, O_RDWR);
    if (!file.IsOpen()) {
        if (!file.Missing()) return false;
        const std::string text = *FileWithValue("", section, key, sValue);
        return text.size() <= kIniFileMax && ReplaceFile(*path, nullptr, text);
    }

    const struct stat& st = file.Status();
    // Through a link only into a file of the user's own. Root may write any
    // file, so a link of root's that leads into another user's file (made by
    // mistake, or planted where root keeps its settings) would have root
    // rewrite that file, and hand it over as the user's own.
    if (*path != sIniFile && st.st_uid != ::geteuid()) return false;
    const auto old = ReadWhole(file);
    if (!old) return false;
    const auto text = FileWithValue(*old, section, key, sValue);
    // A file that grew past what the reading takes would lose the setting at
    // the next start, and every later save with it: refused, the old file kept.
    if (!text || text->size() > kIniFileMax) return false;
    if (st.st_nlink > 1) {
        // In place only in a file of the user's own; see Resolve for why.
        return st.st_uid == ::geteuid() && RewriteInPlace(file.Descriptor(), *old, *text);
    }
    return ReplaceFile(*path, &st, *text);
}

}  // namespace vesk
