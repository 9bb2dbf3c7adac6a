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

std::optional<std::vector<std::uint8_t>> ParseHexDump(QStringView text)
{
    std::vector<std::uint8_t> bytes;
    const auto isSeparator = [](QChar c) { return c.isSpace() || c == u',' || c == u';'; };
    qsizetype at = 0;
    while (at < text.size()) {
        if (isSeparator(text[at])) {
            ++at;
            continue;
        }
        qsizetype end = at;
        while (end < text.size() && !isSeparator(text[end]))
            ++end;
        QStringView token = text.sliced(at, end - at);
        at = end;
        const bool prefixed = token.size() > 2 && token[0] == u'0' && (token[1] == u'x' || token[1] == u'X');
        if (prefixed) {
            token = token.sliced(2);
            if (token.size() > 2)
                return std::nullopt;  // a wider number, not a byte
        } else if (token.size() % 2 != 0) {
            return std::nullopt;
        }
        int value = 0;
        for (qsizetype i = 0; i < token.size(); ++i) {
            const int digit = hexDigitValue(token[i]);
            if (digit < 0)
                return std::nullopt;
            value = value * 16 + digit;
            if (prefixed ? i == token.size() - 1 : i % 2 == 1) {
                bytes.push_back(std::uint8_t(value));
                value = 0;
            }
        }
    }
    if (bytes.empty())
        return std::nullopt;
    return bytes;
}

QString FormatHexDump(const std::vector<std::uint8_t>& bytes)
{
    QString text;
    text.reserve(qsizetype(bytes.size()) * 3);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (i > 0)
            text += u' ';
        text += QStringLiteral("%1").arg(bytes[i], 2, 16, QLatin1Char('0')).toUpper();
    }
    return text;
}
