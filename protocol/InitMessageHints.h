#pragma once

#include "ConfigIdentifiers.h"

#include <QList>
#include <QString>
#include <QStringList>

// What the initialisation editor explains about the message being typed: the
// station address, the ident number, each I/O configuration byte and the data
// lengths the configuration declares. Read-only: it never refuses anything and
// reads the fields the way the confirm does (ParseHexByte).
namespace InitMessageHints {

enum class Level { Plain, Outside, Warning };

struct FieldHint
{
    QString shortText;  // a few characters beside the field; may be empty
    QString longText;   // tooltip, accessible description, detail line
    Level level = Level::Plain;
};

struct Explanation
{
    QList<FieldHint> fields;  // one per message byte 0 to 47
    QString inputTotalText;   // beside SD_in_len: "配置输入30H"
    QString outputTotalText;  // beside SD_out_len
    Level inputTotalLevel = Level::Plain;
    Level outputTotalLevel = Level::Plain;
    QStringList warnings;     // everything worth pointing out, most important first
    QString summary;          // one line for the whole configuration
    QByteArray configuration; // the configuration bytes that were decoded
    ConfigIdentifiers::Decoding decoding;
    bool configurationLengthReadable = true;
};

inline constexpr int ConfigurationFields = 20;
inline constexpr int MaxStationAddress = 125;
inline constexpr int DefaultStationAddress = 126;
inline constexpr int BroadcastAddress = 127;

// texts: the editor's fields 0 to 47 (missing ones read as empty).
Explanation Explain(const QStringList& texts);

} // namespace InitMessageHints
