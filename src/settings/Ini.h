#pragma once

#include <cstddef>
#include <string>

namespace vesk {

// The largest settings file read or written, in bytes. The file is read whole;
// one larger than this holds no settings of a music player, and is treated as
// unreadable rather than loaded into memory.
inline constexpr std::size_t kIniFileMax = 1 << 20;

// One key of an INI file, with the results of the Windows private-profile calls:
// section and key names match without regard to ASCII case or surrounding
// blanks; the first section of a name counts, and in it the first line of the
// key; the value loses its surrounding blanks and one pair of matching quotes
// and comes back cut to 254 bytes. A missing file, section or key, or an empty
// value, gives sDefault, and a non-empty default is then written back with
// AddToINI. A file that begins with a UTF-16 byte order mark is read as
// UTF-16, its value given back in UTF-8. Symbolic links are followed as
// AddToINI follows them, as many as the kernel follows, and a file larger
// than kIniFileMax is not read.
std::string GetFromINI(const std::string& sSection, const std::string& sKey,
                       const std::string& sDefault, const std::string& sIniFile);

// Creates the file and section as needed, replaces the key's value in place and
// keeps every other byte of the file (other lines, their order, CRLF or LF, a
// byte order mark); new lines take the file's line break, and a UTF-16 file
// stays UTF-16. The new text replaces the file in one step (a temporary file
// in the same directory, flushed, renamed over it), except for a file with
// several names, which is rewritten in place so that the names stay one file.
// A symbolic link is written through to its target (created when missing)
// when the running user owns the link, and the target if there is one. What
// an earlier save that was killed left behind is removed: temporary files of
// this file's own naming, owned by the running user, older than this save,
// whose writer no longer runs.
//
// Returns false, with the file untouched, when the write fails; when the file
// may not be written by this user (its permission bits count, not only the
// folder's); when the path is another user's symbolic link, a link to another
// user's file, or a file with several names of another user's; when the file
// is, or would become, larger than kIniFileMax (a file the next read would not
// take), or its encoding cannot take the text; or when a name or the value
// would add or change other lines: a line break or NUL anywhere, an empty
// section or key, a key holding "=" or beginning with "[".
bool AddToINI(const std::string& sSection, const std::string& sKey, const std::string& sValue,
              const std::string& sIniFile);

}  // namespace vesk
