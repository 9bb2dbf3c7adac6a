#include "Language.h"

#include "SettingsLocation.h"

#include <QCoreApplication>
#include <QDir>
#include <QSettings>
#include <QTranslator>

namespace {

const QString LanguageKey = QStringLiteral("interface/language");
const QString EnglishCatalogue = QStringLiteral("lorvik_en");
// Built into every program; a file in the installed translations folder
// (share/lorvik/translations beside bin/) is taken first, so an updated
// translation can be dropped in without a rebuild.
const QString BuiltInFolder = QStringLiteral(":/translations");

Language g_current = Language::Chinese;

QSettings settingsFile()
{
    return QSettings(QSettings::IniFormat, QSettings::UserScope, SettingsLocation::Organization,
        SettingsLocation::Application);
}

} // namespace

namespace Languages {

std::optional<Language> fromCode(const QString& code)
{
    if (code == QLatin1String("zh"))
        return Language::Chinese;
    if (code == QLatin1String("en"))
        return Language::English;
    return std::nullopt;
}

QString code(Language language)
{
    return language == Language::English ? QStringLiteral("en") : QStringLiteral("zh");
}

std::optional<Language> saved()
{
    return fromCode(settingsFile().value(LanguageKey).toString());
}

void save(Language language)
{
    settingsFile().setValue(LanguageKey, code(language));
}

Language choose(std::optional<Language> fromCommandLine, std::optional<Language> savedChoice)
{
    if (fromCommandLine)
        return *fromCommandLine;
    return savedChoice.value_or(Language::Chinese);
}

bool install(Language language, QString* problem)
{
    if (language == Language::Chinese) {
        g_current = Language::Chinese;
        return true;
    }
    auto* translator = new QTranslator(QCoreApplication::instance());
    const QString installed = QDir(QCoreApplication::applicationDirPath())
                                  .filePath(QStringLiteral("../share/lorvik/translations"));
    if (!translator->load(EnglishCatalogue, installed)
        && !translator->load(EnglishCatalogue, BuiltInFolder)) {
        delete translator;
        if (problem)
            *problem = QStringLiteral(
                "the English translation (%1.qm) could not be loaded; the interface stays Chinese")
                           .arg(EnglishCatalogue);
        return false;
    }
    QCoreApplication::installTranslator(translator);
    g_current = Language::English;
    return true;
}

Language current()
{
    return g_current;
}

} // namespace Languages
