#include "Ini.h"

// Placeholder until the INI layer lands.
namespace vesk {
std::string GetFromINI(const std::string&, const std::string&, const std::string& sDefault,
                       const std::string&) {
    return sDefault;
}
bool AddToINI(const std::string&, const std::string&, const std::string&, const std::string&) {
    return false;
}
}  // namespace vesk
