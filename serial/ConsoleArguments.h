#pragma once

#include "Language.h"

#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <optional>

// How the console programs (lorvik-run, lorvik-tap) read their command lines,
// as GNU programs do: "--name value" or "--name=value"; --quiet takes no
// value; -h, --help or --version answers at once and what follows is not
// read; an unknown option, a stray argument, a missing or an empty value is
// refused with a line that says which.
class ConsoleArguments
{
public:
    enum class Answer { Run, ShowUsage, ShowVersion };
    struct Option
    {
        QString name;
        QString value;
    };

    // `valued`: the options that take a value.
    ConsoleArguments(QStringList arguments, QStringList valued);

    // The next option with its value; nullopt at the end, at --help or
    // --version, or at a mistake (see error()).
    std::optional<Option> next();
    // True the first time `name` is seen: an option meant once is refused when repeated.
    bool once(const QString& name);
    bool wasGiven(const QString& name) const { return m_given.contains(name); }

    bool quiet() const { return m_quiet; }
    Answer answer() const { return m_answer; }
    // Why the command line is refused; empty when it is not.
    QString error() const { return m_error; }

    // The values several programs take alike.
    static std::optional<qint32> baudRate(const QString& value, QString* error);
    static std::optional<double> seconds(const QString& option, const QString& value, QString* error);
    static QString offeredRatesText();
    // --lang: "en" or "zh", for every program (lorvik too).
    static std::optional<Language> language(const QString& value, QString* error);

private:
    QStringList m_arguments;
    QStringList m_valued;
    QStringList m_given;
    int m_at = 0;
    bool m_quiet = false;
    Answer m_answer = Answer::Run;
    QString m_error;
};
