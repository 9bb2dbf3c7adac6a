#include "Language.h"
#include "Launcher.h"
#include "MessageBoxRecorder.h"
#include "TextAudit.h"
#include "ToolState.h"
#include "frmMain.h"

#include <QFile>
#include <QTemporaryFile>
#include <QTest>

#include <cstdio>
#include <unistd.h>

// What the English interface says where no window shows it: the start-up
// problems written to standard error for whoever started the tool from a
// script, as well as in their box.

namespace {

// This process's standard error goes to a file while one of these lives.
class StandardErrorCapture
{
public:
    StandardErrorCapture()
    {
        QVERIFY(m_file.open());
        std::fflush(stderr);
        m_saved = ::dup(STDERR_FILENO);
        ::dup2(m_file.handle(), STDERR_FILENO);
    }
    ~StandardErrorCapture()
    {
        std::fflush(stderr);
        ::dup2(m_saved, STDERR_FILENO);
        ::close(m_saved);
    }
    StandardErrorCapture(const StandardErrorCapture&) = delete;
    StandardErrorCapture& operator=(const StandardErrorCapture&) = delete;

    // The lines written so far that begin with `prefix` (Qt may write its own).
    QStringList lines(const QString& prefix)
    {
        std::fflush(stderr);
        QFile file(m_file.fileName());
        if (!file.open(QIODevice::ReadOnly))
            return {};
        QStringList found;
        for (const QString& line : QString::fromLocal8Bit(file.readAll()).split(u'\n')) {
            if (line.startsWith(prefix))
                found << line;
        }
        return found;
    }

private:
    QTemporaryFile m_file;
    int m_saved = -1;
};

} // namespace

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
