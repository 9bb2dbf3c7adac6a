// ParseHexByte on any text a field can hold, against a second reading written
// the other way round: drop the blanks first, cut the leading digit run, strip
// leading zeros, and only then look at the length.

#include "FuzzInput.h"
#include "HexByte.h"

#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

namespace {

constexpr std::u16string_view HexDigits = u"0123456789abcdefABCDEF";

bool isBlank(char16_t c)
{
    return c == u' ' || c == u'\t' || c == u'\n';
}

int digitValue(char16_t c)
{
    const auto at = HexDigits.find(c);
    return at < 16 ? int(at) : int(at) - 6;
}

std::optional<std::uint8_t> referenceHexByte(std::u16string_view text)
{
    std::u16string kept;
    for (char16_t c : text) {
        if (!isBlank(c))
            kept += c;
    }
    std::u16string_view run(kept);
    run = run.substr(0, std::min(run.find_first_not_of(HexDigits), run.size()));
    run.remove_prefix(std::min(run.find_first_not_of(u'0'), run.size()));
    if (run.size() > 2)
        return std::nullopt;
    int value = 0;
    for (char16_t c : run)
        value = value * 16 + digitValue(c);
    return static_cast<std::uint8_t>(value);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    FuzzInput input(data, size);
    const QString text = input.restAsText();

    const std::optional<std::uint8_t> parsed = ParseHexByte(text);
    const std::optional<std::uint8_t> expected
        = referenceHexByte(std::u16string_view(reinterpret_cast<const char16_t*>(text.utf16()), text.size()));
    FUZZ_CHECK(parsed == expected);

    // What is shown for a byte must read back as that byte, in the one form the
    // windows use: upper case, no leading zeros.
    if (parsed) {
        const QString shown = FormatHexByte(*parsed);
        char reference[3];
        std::snprintf(reference, sizeof reference, "%X", unsigned(*parsed));
        FUZZ_CHECK(shown == QLatin1String(reference));
        FUZZ_CHECK(ParseHexByte(shown) == parsed);
    }
    return 0;
}
