// AddToINI then GetFromINI over arbitrary existing contents and arbitrary
// values: a write is refused exactly when a text would add or change other
// lines or the file cannot take it (see CanHold), leaving the file as it was; an accepted write
// reads back as the value (blanks around it and one pair of quotes dropped, cut to 254 bytes),
// changes nothing but the key's own line, and leaves every other key as it was.

#include <fuzzer/FuzzedDataProvider.h>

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
    {"Options", "Popups"}, {" oPTIONS\t", "POPUPS "}, {"A", "k"},        {"a]b", "k k"},
    {"[x", "y"},           {"Options", "a=b"},        {"Options", "[k"}, {"", "k"},
};

bool AddsOrChangesLines(std::string_view s, std::string_view k, std::string_view v) {
    for (std::string_view t : {s, k, v})
        if (t.find_first_of("\r\n") != t.npos || t.find('\0') != t.npos) return true;
    k = vesk::fuzz::TrimBlanks(k);
    return vesk::fuzz::TrimBlanks(s).empty() || k.empty() || k.find('=') != k.npos || k[0] == '[';
}

bool SameKey(const Name& a, const Name& b) {
    using vesk::fuzz::SameName, vesk::fuzz::TrimBlanks;
    return SameName(TrimBlanks(a.section), TrimBlanks(b.section)) &&
           SameName(TrimBlanks(a.key), TrimBlanks(b.key));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size) {
    using namespace vesk;
    static const std::string path = fuzz::ScratchDir() + "/settings.ini";
    FuzzedDataProvider input(data, size);
    const Name& name = kNames[input.ConsumeIntegralInRange<std::size_t>(0, std::size(kNames) - 1)];
    const std::string value = input.ConsumeRandomLengthString(600);
    const std::string before = input.ConsumeRemainingBytesAsString();
    fuzz::WriteFile(path, before);

    const bool written = AddToINI(name.section, name.key, value, path);
    const std::string after = fuzz::ReadFile(path);
    if (AddsOrChangesLines(name.section, name.key, value) ||
        !fuzz::CanHold(before, std::string(name.section) + name.key + value)) {
        FUZZ_CHECK(!written);
        FUZZ_CHECK(after == before);
        return 0;
    }
    FUZZ_CHECK(written);
    const std::string expected = fuzz::ReadBack(before, value);
    FUZZ_CHECK(GetFromINI(name.section, name.key, "", path) == expected);
    FUZZ_CHECK(fuzz::ReferenceGet(after, name.section, name.key) == expected);
    FUZZ_CHECK(fuzz::OtherLinesKept(before, after));
    for (const auto& other : kNames)
        if (!SameKey(other, name))
            FUZZ_CHECK(fuzz::ReferenceValue(after, other.section, other.key) ==
                       fuzz::ReferenceValue(before, other.section, other.key));
    return 0;
}
