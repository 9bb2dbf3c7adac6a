#include "Language.h"
#include "Launcher.h"
#include "MessageBoxRecorder.h"
#include "StandardErrorCapture.h"
#include "TextAudit.h"
#include "ToolState.h"
#include "frmMain.h"

#include <QFile>
#include <QTest>

// What the English interface says where no window shows it: the start-up
// problems written to standard error for whoever started the tool from a
// script, as well as in their box.

class EnglishTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void startupProblemsAreSaidInEnglish();
};

void EnglishTest::initTestCase()
{
    QString problem;
    QVERIFY2(Languages::install(Language::English, &problem), qPrintable(problem));
}

void EnglishTest::startupProblemsAreSaidInEnglish()
{
    ToolState::reset();
    MessageBoxRecorder boxes;
    PortMap ports;
    const QString device = QStringLiteral("/dev/lorvik-no-such-tty");
    ports.setDevice(1, device);

    StandardErrorCapture errors;
    Launcher launcher(ports, {});
    launcher.showMainWindow();
    QTRY_COMPARE(boxes.count(), 1);

    const QStringList lines = errors.lines(QStringLiteral("lorvik: "));
    QCOMPARE(lines.size(), 1);
    const QString said = QStringLiteral("--com 1=%1: device %1 does not exist").arg(device);
    QVERIFY2(lines[0].startsWith(QStringLiteral("lorvik: ") + said), qPrintable(lines[0]));
    QVERIFY2(!TextAudit::hasChinese(lines[0]), qPrintable(lines[0]));

    const QString text = boxes.last().text;
    QVERIFY2(text.startsWith(QStringLiteral("There are problems with the start options")), qPrintable(text));
    QVERIFY2(text.contains(said), qPrintable(text));
    QVERIFY2(!TextAudit::hasChinese(text), qPrintable(text));
}

QTEST_MAIN(EnglishTest)
#include "tst_english.moc"
