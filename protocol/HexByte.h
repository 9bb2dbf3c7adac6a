#pragma once

#include <QString>
#include <QStringView>

#include <cstdint>
#include <optional>
#include <vector>

// How every byte field of the windows is read and shown.
//
// Reading: blanks (spaces, tabs, line feeds) anywhere are ignored; the leading
// run of hexadecimal digits is read and the rest ignored; no leading digit
// (the empty text included) reads as 0. A value above FF has no byte form:
// nullopt, never a truncated byte.
std::optional<std::uint8_t> ParseHexByte(QStringView text);

// Upper-case hexadecimal without leading zeros: 0, A, FF.
QString FormatHexByte(std::uint8_t value);

// A hex dump as people paste or type it: bytes as pairs of digits, written
// together ("1306FA") or apart, separated by blanks, line ends, commas or
// semicolons, each pair possibly with 0x in front ("0x13,0x06"; "0x6" is 06).
// Nullopt for anything else (a lone digit, "0x1306", a letter past F) and for
// no bytes at all: a dump is taken whole or not at all.
std::optional<std::vector<std::uint8_t>> ParseHexDump(QStringView text);
// "13 06 FA": two upper-case digits a byte, single spaces between.
QString FormatHexDump(const std::vector<std::uint8_t>& bytes);
