#pragma once

#include <QString>
#include <QStringList>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>

// A broken property must end the run with an artifact, like a sanitizer report,
// in release builds too: assert() would vanish under NDEBUG.
#define FUZZ_CHECK(condition)                                                          \
    do {                                                                               \
        if (!(condition)) {                                                            \
            std::fprintf(stderr, "%s:%d: property broken: %s\n", __FILE__, __LINE__,   \
                         #condition);                                                  \
            std::abort();                                                              \
        }                                                                              \
    } while (false)

// Reads libFuzzer's bytes front to back; reads past the end give zeros, so every
// input, the empty one included, is a valid case.
class FuzzInput
{
public:
    FuzzInput(const std::uint8_t* data, std::size_t size) : m_bytes(data, size) {}

    bool atEnd() const { return m_bytes.empty(); }

    std::uint8_t byte()
    {
        if (m_bytes.empty())
            return 0;
        const std::uint8_t value = m_bytes.front();
        m_bytes = m_bytes.subspan(1);
        return value;
    }

    std::uint32_t word()
    {
        std::uint32_t value = 0;
        for (int i = 0; i < 4; ++i)
            value = value << 8 | byte();
        return value;
    }

    // The rest as text. The first byte chooses the reading: odd reads one Latin-1
    // character per byte, so digits, blanks and commas are one mutation away; even
    // reads raw UTF-16 code units (little-endian), lone surrogates and all, which
    // is what a pasted or IME-typed field can hold.
    QString restAsText()
    {
        const bool latin1 = byte() & 1;
        QString text;
        if (latin1) {
            for (std::uint8_t b : m_bytes)
                text.append(QChar(char16_t(b)));
        } else {
            for (std::size_t i = 0; i + 1 < m_bytes.size(); i += 2)
                text.append(QChar(char16_t(m_bytes[i] | m_bytes[i + 1] << 8)));
        }
        m_bytes = {};
        return text;
    }

    // The rest as the texts of a row of byte fields, one field per comma-separated
    // piece (a comma reads like any other non-digit, so nothing is lost by using it
    // as the separator).
    QStringList restAsFieldTexts() { return restAsText().split(u','); }

private:
    std::span<const std::uint8_t> m_bytes;
};
