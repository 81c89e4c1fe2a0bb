#pragma once

#include <string>

namespace vesk {

// One key of an INI file, with the results of the Windows private-profile calls:
// section and key names match without regard to ASCII case or surrounding
// blanks; the first section of a name counts, and in it the first line of the
// key; the value loses its surrounding blanks and one pair of matching quotes
// and comes back cut to 254 bytes. A missing file, section or key, or an empty
// value, gives sDefault, and a non-empty default is then written back with
// AddToINI. Memory use does not grow with the file or its longest line.
std::string GetFromINI(const std::string& sSection, const std::string& sKey,
                       const std::string& sDefault, const std::string& sIniFile);

// Creates the file and section as needed, replaces the key's value in place and
// keeps every other byte of the file (other lines, their order, CRLF or LF);
// new lines take the file's line break. The new text replaces the file in one
// step (a temporary file in the same directory, flushed, renamed over it).
// Returns false, with the file untouched, when the write fails or when a name
// or the value would add or change other lines: a line break or NUL anywhere,
// an empty section or key, a key holding "=" or beginning with "[".
bool AddToINI(const std::string& sSection, const std::string& sKey, const std::string& sValue,
              const std::string& sIniFile);

}  // namespace vesk
