#pragma once

#include <QString>

#include <cstdint>

// What a confirm (initialisation message or send frame) came to. A confirm reads
// every field first and changes nothing unless all of them fit a byte.
struct ConfirmOutcome
{
    enum class Error { None, FieldOutOfRange, ZeroLength };

    Error error = Error::None;
    int fieldIndex = -1;         // FieldOutOfRange: the first field that does not fit a byte
    std::uint8_t checksum = 0;   // None: the checksum byte to show

    bool ok() const { return error == Error::None; }

    static ConfirmOutcome success(std::uint8_t checksum) { return {Error::None, -1, checksum}; }
    static ConfirmOutcome fieldOutOfRange(int index) { return {Error::FieldOutOfRange, index, 0}; }
    static ConfirmOutcome zeroLength() { return {Error::ZeroLength, -1, 0}; }
};

// The notice a window shows in its status panel for a refused confirm; empty on success.
QString ConfirmNotice(const ConfirmOutcome& outcome);
