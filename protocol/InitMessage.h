#pragma once

#include "ConfirmOutcome.h"
#include "PubType.h"

#include <QStringList>

#include <cstdint>

enum class InitReplyVerdict { ReplyChecksumError, ReplyRejected, ReplyAccepted };

// Stores the checksum of InitMessage bytes 0..47 at byte 48 and returns it.
std::uint8_t SealInitMessage();

// Judges InitReply; changes nothing.
InitReplyVerdict CheckInitReply();
// The same rule for a reply held elsewhere (the record of the line judges what
// it saw without touching the shared buffer).
InitReplyVerdict CheckInitReply(const PubType::InitBlock& reply);

// The texts the editor shows for bytes 0..47 when it opens.
const QStringList& DefaultInitTexts();

// The editor's confirm: reads the texts of fields 0..47 (missing ones read as
// empty), and only if every one fits a byte and both data lengths are at least
// 1 stores them in InitMessage, seals it and sizes the exchange buffers.
// Otherwise nothing changes.
ConfirmOutcome ConfirmInitMessage(const QStringList& fieldTexts);

// True when fields 0..47, read as the confirm reads them, hold exactly the
// bytes of InitMessage: a send would write what the fields show. A field that
// does not fit a byte never matches.
bool FieldsMatchInitMessage(const QStringList& fieldTexts);

// True once a confirm has stored a message in this process; before that
// InitMessage is all zeros and a send writes 49 bytes 00.
bool InitMessageConfirmed();
