#pragma once

#include <QString>
#include <QStringView>

#include <cstdint>
#include <optional>

// How every byte field of the windows is read and shown.
//
// Reading: blanks (spaces, tabs, line feeds) anywhere are ignored; the leading
// run of hexadecimal digits is read and the rest ignored; no leading digit
// (the empty text included) reads as 0. A value above FF has no byte form:
// nullopt, never a truncated byte.
std::optional<std::uint8_t> ParseHexByte(QStringView text);

// Upper-case hexadecimal without leading zeros: 0, A, FF.
QString FormatHexByte(std::uint8_t value);
