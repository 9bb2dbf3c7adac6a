#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <cstdint>
#include <optional>

// The parts of a PROFIBUS device description (GSD) file the configuration
// assistant uses: who made the device, its ident number and its modules with
// their configuration identifier bytes.
//
// The file is lines of `Keyword = value` (keywords in any case), `;` starts a
// comment, a `\` at the end of a line continues it on the next, and a module is
// `Module = "name" byte, byte, …` up to `EndModule`, its bytes written as 0x..
// hex or decimal. Text is ASCII or Latin-1 (UTF-8 is taken too when the bytes
// are valid UTF-8). Everything else in the file is passed over.
struct GsdModule
{
    QString name;
    QByteArray identifier;
    int line = 0;  // where its Module line starts
};

struct GsdDiagnostic
{
    int line = 0;
    QString text;
};

struct GsdFile
{
    QString vendorName;
    QString modelName;
    std::optional<std::uint16_t> identNumber;
    QList<GsdModule> modules;          // the readable ones, in file order
    QList<GsdDiagnostic> diagnostics;  // what could not be read, in file order
    bool isGsd = false;                // false: no GSD header and no GSD keyword at all
};

GsdFile ParseGsd(const QByteArray& content);

// Device descriptions are tens of kilobytes; anything far bigger is not one.
inline constexpr qint64 MaxGsdFileSize = 1024 * 1024;

// Reads and parses the file. One that cannot be read, is no regular file (a
// FIFO, a device) or is larger than MaxGsdFileSize gives one diagnostic at
// line 0 and isGsd false.
GsdFile LoadGsd(const QString& path);

// "bridge-sim.gsd 第 12 行：…" (the file's name without its folder).
QString GsdMessage(const QString& path, const GsdDiagnostic& diagnostic);

// 0x1F, 0X1f or 31; nullopt for anything else or a value above `maximum`.
std::optional<unsigned> ParseGsdNumber(QStringView token, unsigned maximum);
