#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <cstdint>

// What the configuration assistant builds: the station address, the ident
// number and the I/O configuration as a list of modules, each a name and its
// identifier bytes (the shape profiles keep them in).
struct AssistantModule
{
    QString name;
    QByteArray identifier;
    friend bool operator==(const AssistantModule&, const AssistantModule&) = default;
};

struct AssistantSettings
{
    std::uint8_t stationAddress = 0x13;
    std::uint16_t identNumber = 0x06FA;
    QString gsdFile;
    QList<AssistantModule> modules;

    QByteArray configuration() const;
    bool fitsMessage() const;
    friend bool operator==(const AssistantSettings&, const AssistantSettings&) = default;
};

namespace ConfigAssistant {

// The message has twenty configuration fields (CFG_LEN <= 20).
inline constexpr int MaxConfigurationBytes = 20;

// The editor fields the settings write, as (index, text) in index order:
// station address, ident number, CFG_LEN and all twenty configuration fields,
// those past the configuration as "0". Empty when the configuration does not fit.
QList<QPair<int, QString>> FieldTexts(const AssistantSettings& settings);

// The settings the editor's texts stand for. The configuration is split into
// its identifiers, one module each, unless it is exactly what `remembered`
// holds, whose module names are then kept; the GSD file is always remembered's.
AssistantSettings FromFields(const QStringList& texts, const AssistantSettings& remembered);

// The refusal of a configuration of `bytes` bytes.
QString TooLongText(int bytes);

} // namespace ConfigAssistant
