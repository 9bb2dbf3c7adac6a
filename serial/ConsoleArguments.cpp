#include "ConsoleArguments.h"

#include "LineSettings.h"

#include <cmath>

namespace {

// Far beyond any bench test, and small enough that a deadline cannot overflow.
constexpr double LongestDurationSeconds = 1e8;

} // namespace

ConsoleArguments::ConsoleArguments(QStringList arguments, QStringList valued)
    : m_arguments(std::move(arguments))
    , m_valued(std::move(valued))
{
}

std::optional<ConsoleArguments::Option> ConsoleArguments::next()
{
    while (m_at < m_arguments.size() && m_error.isEmpty() && m_answer == Answer::Run) {
        const QString& given = m_arguments[m_at++];
        QString name = given;
        std::optional<QString> value;
        if (const qsizetype equals = name.indexOf(u'='); name.startsWith(QLatin1String("--")) && equals > 2) {
            value = name.mid(equals + 1);
            name.truncate(equals);
        }
        if (name == QLatin1String("--quiet")) {
            if (value)
                m_error = QStringLiteral("--quiet takes no value");
            m_quiet = true;
            continue;
        }
        if (name == QLatin1String("--help") || name == QLatin1String("-h") || name == QLatin1String("--version")) {
            if (value)
                m_error = QStringLiteral("%1 takes no value").arg(name);
            else
                m_answer = name == QLatin1String("--version") ? Answer::ShowVersion : Answer::ShowUsage;
            return std::nullopt;
        }
        if (!m_valued.contains(name)) {
            m_error = name.startsWith(u'-') ? QStringLiteral("unknown option: %1").arg(given)
                                            : QStringLiteral("unexpected argument: %1").arg(given);
            return std::nullopt;
        }
        if (!value) {
            if (m_at >= m_arguments.size()) {
                m_error = QStringLiteral("%1 needs a value").arg(name);
                return std::nullopt;
            }
            value = m_arguments[m_at++];
        }
        if (value->isEmpty()) {
            m_error = QStringLiteral("%1: empty value").arg(name);
            return std::nullopt;
        }
        return Option{name, *value};
    }
    return std::nullopt;
}

bool ConsoleArguments::once(const QString& name)
{
    if (m_given.contains(name))
        return false;
    m_given << name;
    return true;
}

QString ConsoleArguments::offeredRatesText()
{
    QStringList rates;
    for (const qint32 rate : LineSettings::offeredBaudRates())
        rates << QString::number(rate);
    return rates.join(QStringLiteral(", "));
}

std::optional<qint32> ConsoleArguments::baudRate(const QString& value, QString* error)
{
    bool ok = false;
    const qint32 rate = value.toInt(&ok);
    if (!ok || !LineSettings::offeredBaudRates().contains(rate)) {
        if (error)
            *error = QStringLiteral("--baud: %1 is not one of the offered rates (%2)").arg(value, offeredRatesText());
        return std::nullopt;
    }
    return rate;
}

std::optional<Language> ConsoleArguments::language(const QString& value, QString* error)
{
    const std::optional<Language> language = Languages::fromCode(value);
    if (!language && error)
        *error = QStringLiteral("--lang: en or zh, not %1").arg(value);
    return language;
}

std::optional<double> ConsoleArguments::seconds(const QString& option, const QString& value, QString* error)
{
    bool ok = false;
    const double seconds = value.toDouble(&ok);
    if (!ok || !std::isfinite(seconds) || seconds <= 0 || seconds > LongestDurationSeconds) {
        if (error)
            *error = QStringLiteral("%1: not a number of seconds above 0: %2").arg(option, value);
        return std::nullopt;
    }
    return seconds;
}
