#pragma once

#include <QString>

#include <optional>

// The interface language. Chinese is the tool's own: its texts are written in
// it, and it is what every program speaks unless the user chose English, on
// the command line (--lang) or in the main window's 语言 menu.
enum class Language
{
    Chinese,
    English
};

namespace Languages {

// "zh" or "en", as --lang takes them and the settings keep them.
std::optional<Language> fromCode(const QString& code);
QString code(Language language);

// The choice the user saved from the menu, if any. Nothing is saved until the
// user makes a choice.
std::optional<Language> saved();
void save(Language language);

// --lang wins over a saved choice; with neither, Chinese, whatever the
// system's locale.
Language choose(std::optional<Language> fromCommandLine, std::optional<Language> savedChoice);

// Makes `language` the language of this program's texts (translate() and
// tr() from here on). Call once, after the application object exists and
// before any window or message is made. False when English was asked for and
// its translation could not be loaded; the program then speaks Chinese and
// `problem` says why.
bool install(Language language, QString* problem = nullptr);

// The language installed, Chinese before install().
Language current();

} // namespace Languages
