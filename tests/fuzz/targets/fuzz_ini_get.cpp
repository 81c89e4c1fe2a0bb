// GetFromINI over arbitrary file contents, against the plain reading of
// IniReference.h, for a few fixed names; an empty default leaves the file as it
// was, and a default written back changes nothing but the key's own line.

#include <string_view>

#include "FuzzSupport.h"
#include "Ini.h"
#include "IniReference.h"

namespace {

struct Name {
    const char* section;
    const char* key;
};
constexpr Name kNames[] = {
    {"Options", "Popups"}, {" oPTIONS\t", "POPUPS "}, {"A", "k"}, {"a]b", "k k"}, {"[x", "y"},
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size) {
    using namespace vesk;
    static const std::string path = fuzz::ScratchDir() + "/settings.ini";
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    fuzz::WriteFile(path, text);

    for (const auto& n : kNames)
        FUZZ_CHECK(GetFromINI(n.section, n.key, "", path) ==
                   fuzz::ReferenceGet(text, n.section, n.key));
    FUZZ_CHECK(fuzz::ReadFile(path) == text);

    const std::string stored = fuzz::ReferenceGet(text, "Options", "Popups");
    const std::string got = GetFromINI("Options", "Popups", "dflt", path);
    const std::string after = fuzz::ReadFile(path);
    if (!stored.empty() || !fuzz::CanHold(text, "OptionsPopupsdflt")) {
        FUZZ_CHECK(got == (stored.empty() ? "dflt" : stored));
        FUZZ_CHECK(after == text);
    } else {
        FUZZ_CHECK(got == "dflt");
        FUZZ_CHECK(fuzz::ReferenceGet(after, "Options", "Popups") == "dflt");
        FUZZ_CHECK(fuzz::OtherLinesKept(text, after));
    }
    return 0;
}
