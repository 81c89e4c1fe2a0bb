#pragma once

#include <string>

namespace vesk {

// One key of an INI file, with the results of the Windows private-profile calls:
// section and key names match without regard to case or surrounding blanks,
// a missing file, section or key gives sDefault (and a non-empty default is
// written back), values come back cut to 254 bytes.
std::string GetFromINI(const std::string& sSection, const std::string& sKey,
                       const std::string& sDefault, const std::string& sIniFile);

// Creates the file and section as needed, replaces the key's value in place and
// keeps every other byte of the file. Returns false when nothing was written.
bool AddToINI(const std::string& sSection, const std::string& sKey, const std::string& sValue,
              const std::string& sIniFile);

}  // namespace vesk
