#include "HexByte.h"

namespace {

int hexDigitValue(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9')
        return u - u'0';
    if (u >= u'a' && u <= u'f')
        return u - u'a' + 10;
    if (u >= u'A' && u <= u'F')
        return u - u'A' + 10;
    return -1;
}

bool isIgnoredBlank(QChar c)
{
    return c == u' ' || c == u'\t' || c == u'\n';
}

} // namespace

std::optional<std::uint8_t> ParseHexByte(QStringView text)
{
    int value = 0;
    for (QChar c : text) {
        if (isIgnoredBlank(c))
            continue;
        const int digit = hexDigitValue(c);
        if (digit < 0)
            break;
        value = value * 16 + digit;
        if (value > 0xFF)
            return std::nullopt;  // leading zeros never get here, so "00FF" stays FF
    }
    return static_cast<std::uint8_t>(value);
}

QString FormatHexByte(std::uint8_t value)
{
    return QString::number(value, 16).toUpper();
}
