#include "AssistantSettings.h"

#include "ConfigIdentifiers.h"
#include "HexByte.h"
#include "InitMessageHints.h"
#include "PubType.h"
#include <QCoreApplication>

QByteArray AssistantSettings::configuration() const
{
    QByteArray bytes;
    for (const AssistantModule& module : modules)
        bytes += module.identifier;
    return bytes;
}

bool AssistantSettings::fitsMessage() const
{
    return configuration().size() <= ConfigAssistant::MaxConfigurationBytes;
}

namespace ConfigAssistant {

namespace {

// Two digits, as the editor's default texts are written.
QString fieldText(std::uint8_t byte)
{
    return QStringLiteral("%1").arg(byte, 2, 16, QLatin1Char('0')).toUpper();
}

} // namespace

QList<QPair<int, QString>> FieldTexts(const AssistantSettings& settings)
{
    const QByteArray configuration = settings.configuration();
    if (configuration.size() > MaxConfigurationBytes)
        return {};
    QList<QPair<int, QString>> texts{
        {PubType::StationNo, fieldText(settings.stationAddress)},
        {PubType::IdentHigh, fieldText(static_cast<std::uint8_t>(settings.identNumber >> 8))},
        {PubType::IdentLow, fieldText(static_cast<std::uint8_t>(settings.identNumber & 0xFF))},
        {PubType::CFG_LEN, fieldText(static_cast<std::uint8_t>(configuration.size()))},
    };
    for (int k = 0; k < MaxConfigurationBytes; ++k) {
        const QString text = k < configuration.size() ? fieldText(static_cast<std::uint8_t>(configuration.at(k)))
                                                       : QStringLiteral("0");
        texts << QPair<int, QString>{PubType::CfgData + k, text};
    }
    return texts;
}

AssistantSettings FromFields(const QStringList& texts, const AssistantSettings& remembered)
{
    AssistantSettings settings;
    settings.gsdFile = remembered.gsdFile;
    settings.stationAddress = ParseHexByte(texts.value(PubType::StationNo)).value_or(0);
    const std::uint8_t high = ParseHexByte(texts.value(PubType::IdentHigh)).value_or(0);
    const std::uint8_t low = ParseHexByte(texts.value(PubType::IdentLow)).value_or(0);
    settings.identNumber = static_cast<std::uint16_t>(high << 8 | low);

    const QByteArray configuration = InitMessageHints::Explain(texts).configuration;
    if (!remembered.modules.isEmpty() && remembered.configuration() == configuration) {
        settings.modules = remembered.modules;
        return settings;
    }
    const ConfigIdentifiers::Decoding decoding = ConfigIdentifiers::Decode(configuration);
    for (const ConfigIdentifiers::Identifier& identifier : decoding.identifiers)
        settings.modules << AssistantModule {
            QCoreApplication::translate("AssistantSettings", "标识 %1").arg(settings.modules.size() + 1),
            configuration.mid(identifier.offset, identifier.size)
        };
    return settings;
}

QString TooLongText(int bytes)
{
    return QCoreApplication::translate("AssistantSettings",
        "配置共 %1 字节，超过初始化报文的 20 个 I/O 配置字段 (CFG_LEN<=20)。请删除或换用较短的模块。")
        .arg(bytes);
}

} // namespace ConfigAssistant
