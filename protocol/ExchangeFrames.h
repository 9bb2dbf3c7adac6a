#pragma once

#include "ConfirmOutcome.h"

#include <QStringList>

#include <cstdint>
#include <span>

// Zero-fills ExchangeInput to m and ExchangeOutput to n bytes (n, m from
// InitMessage). Refused, changing nothing, when either length is 0.
bool SizeExchangeBuffers();

// The exchange window's confirm: reads the texts of send fields 0..n-2 (the
// checksum field is never read; missing texts read as empty) and, only if every
// one fits a byte, replaces ExchangeOutput with them and their checksum.
// Refused when n is 0.
ConfirmOutcome BuildSendFrame(const QStringList& sendFieldTexts);

// The texts the exchange window's send fields show when it opens for a frame
// of `n` bytes: data field i holds i, the checksum field (the last) stays empty,
// so n - 1 texts. None for n of 0 or 1.
QStringList DefaultSendTexts(int n);

// One step of the continuous test pattern, in place, before a frame is sent.
// `count` is the number of exchanges counted before this one.
void AdvanceTestPattern(std::int32_t count);
// The same step on a frame held elsewhere: a console run keeps one frame per
// bridge and leaves the shared buffers alone.
void AdvanceTestPattern(std::span<std::uint8_t> frame, std::int32_t count);

// Stores the first m reply bytes in ExchangeInput (fewer if fewer are given).
void StoreReply(std::span<const std::uint8_t> reply);
