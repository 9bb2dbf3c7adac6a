/*
 * Checks which language a start gets from --lang and the saved setting, and that bad --lang values
 * are refused with a message naming the option. It also checks that the language menu saves only
 * what the user picks, and that installing English changes the texts. initTestCase points
 * QSettings' user-scope INI path at a temporary directory, and init deletes lorvik.ini there
 * before every test, so no saved choice leaks from one row to the next. The English test runs last
 * because installing English changes the current language for the rest of the process.
 */
#include "CommandLine.h"
#include "Language.h"
#include "LanguageMenu.h"
#include "Texts.h"

#include <QAction>
#include <QCoreApplication>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

// Which language a start gets (--lang, the saved choice, neither), how the
// choice is saved, and that the English catalogue is there.
class LanguageTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void startLanguage_data();
    void startLanguage();
    void badLanguageRefused_data();
    void badLanguageRefused();
    void menuSavesTheChoiceForTheNextStart();
    void nothingSavedUntilTheUserChooses();
    // Last: it installs English in this process.
    void englishCatalogueIsBuiltIn();

private:
    // This is where QSettings keeps an IniFormat, UserScope file for organisation "Lorvik" and
    // application "lorvik" under the redirected path. It matches the names startLanguage writes
    // with.
    QString settingsFile() const { return m_settings.filePath(QStringLiteral("Lorvik/lorvik.ini")); }

    // Kept for the object's whole life so the redirected settings path stays valid through every
    // test; the directory is removed when it is destroyed.
    QTemporaryDir m_settings;
};

void LanguageTest::initTestCase()
{
    // The user's own settings are never touched.
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, m_settings.path());
}

void LanguageTest::init()
{
    QFile::remove(settingsFile());
}

void LanguageTest::startLanguage_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("saved"); // empty: nothing saved
    QTest::addColumn<Language>("expected");

    const QStringList none;
    const QStringList en { QStringLiteral("--lang"), QStringLiteral("en") };
    const QStringList zh { QStringLiteral("--lang=zh") };
    // Chinese is what a start gets when neither --lang nor a saved value says otherwise.
    QTest::newRow("no choice: Chinese") << none << QString() << Language::Chinese;
    QTest::newRow("saved English") << none << QStringLiteral("en") << Language::English;
    QTest::newRow("saved Chinese") << none << QStringLiteral("zh") << Language::Chinese;
    QTest::newRow("--lang en, nothing saved") << en << QString() << Language::English;
    QTest::newRow("--lang en wins over saved Chinese") << en << QStringLiteral("zh") << Language::English;
    QTest::newRow("--lang zh wins over saved English") << zh << QStringLiteral("en") << Language::Chinese;
    // A saved value that matches no language falls back to the default as if nothing were saved.
    // The same unknown value given as --lang is refused instead (see badLanguageRefused_data).
    QTest::newRow("a saved value of another build: Chinese")
        << none << QStringLiteral("fr") << Language::Chinese;
}

void LanguageTest::startLanguage()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, saved);
    QFETCH(Language, expected);

    // An empty saved column writes nothing and leaves the file that init deleted absent. Otherwise
    // the value goes under interface/language with the same names settingsFile assumes.
    if (!saved.isEmpty()) {
        QSettings settings(
            QSettings::IniFormat, QSettings::UserScope, QStringLiteral("Lorvik"), QStringLiteral("lorvik"));
        settings.setValue(QStringLiteral("interface/language"), saved);
    }
    QString error;
    const auto commandLine = CommandLine::parse(arguments, &error);
    QVERIFY2(commandLine, qPrintable(error));
    // The command-line value is passed first and the saved one second. The rows expect --lang to
    // win whenever both are present.
    QCOMPARE(Languages::choose(commandLine->language, Languages::saved()), expected);
}

void LanguageTest::badLanguageRefused_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::newRow("unknown language") << QStringList { QStringLiteral("--lang"), QStringLiteral("de") };
    // Values are matched case-sensitively, so "EN" is refused rather than read as English.
    QTest::newRow("upper case") << QStringList { QStringLiteral("--lang=EN") };
    QTest::newRow("missing value") << QStringList { QStringLiteral("--lang") };
    QTest::newRow("empty value") << QStringList { QStringLiteral("--lang=") };
}

void LanguageTest::badLanguageRefused()
{
    QFETCH(QStringList, arguments);
    QString error;
    QVERIFY(!CommandLine::parse(arguments, &error));
    QVERIFY2(error.contains(QLatin1String("--lang")), qPrintable(error));
}

void LanguageTest::menuSavesTheChoiceForTheNextStart()
{
    LanguageMenu menu;
    auto* english = menu.findChild<QAction*>(QStringLiteral("mnuLanguageEnglish"));
    auto* chinese = menu.findChild<QAction*>(QStringLiteral("mnuLanguageChinese"));
    auto* note = menu.findChild<QAction*>(QStringLiteral("mnuLanguageNote"));
    QVERIFY(english && chinese && note);
    // Chinese is ticked because nothing in this process has installed English yet;
    // englishCatalogueIsBuiltIn runs last for this reason.
    QVERIFY(chinese->isChecked()); // the language running
    QVERIFY(!note->isEnabled());
    QCOMPARE(note->text(), QStringLiteral("下次启动时生效"));

    english->trigger();
    QCOMPARE(Languages::saved(), std::optional<Language>(Language::English));
    QCOMPARE(menu.ticked(), Language::English);
    // Triggering an item saves the choice and moves the tick. The running language stays the one
    // installed at start.
    QCOMPARE(Languages::current(), Language::Chinese); // this run stays as it started
    chinese->trigger();
    QCOMPARE(Languages::saved(), std::optional<Language>(Language::Chinese));
}

void LanguageTest::nothingSavedUntilTheUserChooses()
{
    {
        LanguageMenu menu;
    }
    QVERIFY(!Languages::saved());
    QVERIFY(!QFile::exists(settingsFile()));
}

void LanguageTest::englishCatalogueIsBuiltIn()
{
    // Checked before the install, so the comparison after it shows the English catalogue really
    // replaced the Chinese text.
    QCOMPARE(Texts::ReplyTimedOutNotice(), QStringLiteral("信息提示:应答超时！"));
    QString problem;
    QVERIFY2(Languages::install(Language::English, &problem), qPrintable(problem));
    QCOMPARE(Languages::current(), Language::English);
    const QString english = Texts::ReplyTimedOutNotice();
    QVERIFY2(!english.isEmpty() && english != QStringLiteral("信息提示:应答超时！"), qPrintable(english));
    QCOMPARE(LanguageMenu().title().contains(QLatin1String("Language")), true);
}

QTEST_MAIN(LanguageTest)
#include "tst_language.moc"
