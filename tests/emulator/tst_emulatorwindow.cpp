/*
 * Tests the frmEmulator window, opened from frmMain's menu, end to end. Two pseudo-terminals are
 * joined by NullModem: port 1 is the host line, which frmMain opens as MSComm1 and BridgeSteps
 * drives, and port 2 is where the window starts its emulator. Each test sends inits and frames
 * through BridgeSteps, then checks the replies, the window's labels, buttons and reply grid, and
 * the message boxes MessageBoxRecorder catches. File dialogs are answered in advance through
 * whenModalShows, and log files are read back row by row with WireLogReader.
 */
#include "BridgeSteps.h"
#include "HexByte.h"
#include "InitMessage.h"
#include "InitMessageHints.h"
#include "MSComm.h"
#include "MessageBoxRecorder.h"
#include "ModalDriver.h"
#include "MonitorWindow.h"
#include "PortMap.h"
#include "PseudoTerminal.h"
#include "PubType.h"
#include "WireLog.h"
#include "WireLogReader.h"
#include "ElidedLabel.h"
#include "frmEmulator.h"
#include "frmMain.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QSocketNotifier>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>

#include <array>
#include <memory>
#include <vector>

#include <csignal>
#include <sys/resource.h>

// The window 模拟总线桥 in the tool, on port 2, and the tool's own serial side
// (MSComm and BridgeSteps) on port 1 as the host. Ports 1 and 2 are the slaves
// of two pseudo-terminals whose masters the test joins, as a null-modem cable
// joins two serial ports.
namespace {

// The frame length includes the checksum byte, so frames carry N - 1 = 5 data bytes.
constexpr int N = 6;  // frame length the host sends
constexpr int M = 5;  // reply length

// Copies whatever one master reads to the other, both ways.
class NullModem
{
public:
    // One notifier per direction, so bytes flow both ways.
    NullModem(PseudoTerminal& a, PseudoTerminal& b)
    {
        join(a, b);
        join(b, a);
    }

private:
    void join(PseudoTerminal& from, PseudoTerminal& to)
    {
        // Watches the master descriptor of `from`. On each activation it reads what is there and
        // writes it to the other master. The lambda holds references to both terminals, so they
        // must outlive this object; cleanup() resets the cable before the lines.
        auto notifier = std::make_unique<QSocketNotifier>(from.masterDescriptor(), QSocketNotifier::Read);
        QObject::connect(notifier.get(), &QSocketNotifier::activated, notifier.get(), [&from, &to] {
            const QByteArray bytes = from.readAvailable();
            // An activation with nothing to read writes nothing.
            if (!bytes.isEmpty())
                to.write(bytes);
        });
        m_notifiers.push_back(std::move(notifier));
    }

    std::vector<std::unique_ptr<QSocketNotifier>> m_notifiers;
};

// Starts from the default init texts and puts n and m as hex bytes into SD_in_len and SD_out_len.
// ConfirmInitMessage sets PubType::InitMessage, which is returned by value. PubType::Reset() in
// init() clears that shared state before each test.
PubType::InitBlock initBlock(int n, int m)
{
    QStringList texts = DefaultInitTexts();
    texts[PubType::SD_in_len] = FormatHexByte(std::uint8_t(n));
    texts[PubType::SD_out_len] = FormatHexByte(std::uint8_t(m));
    ConfirmInitMessage(texts);
    return PubType::InitMessage;
}

// Appends the sum of the data bytes, truncated to 8 bits when pushed: 01 02 03 04 05 gives
// checksum 0F.
std::vector<std::uint8_t> frameOf(const QByteArray& data)
{
    std::vector<std::uint8_t> frame(data.begin(), data.end());
    unsigned sum = 0;
    for (std::uint8_t byte : frame)
        sum += byte;
    frame.push_back(std::uint8_t(sum));
    return frame;
}

QByteArray counting(int k, int m)
{
    QByteArray reply(m, '\0');
    for (int i = 0; i < m; ++i)
        reply[i] = char((k + i) % 256);
    return reply;
}

// The defaulted == lets QCOMPARE compare whole rows: direction, kind and bytes.
struct LoggedRow
{
    WireRecord::Direction direction;
    WireRecord::Kind kind;
    QByteArray bytes;
    bool operator==(const LoggedRow&) const = default;
};

// The rows of a log file, or a failure naming the line that is not one.
QList<LoggedRow> loggedRows(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray text = file.readAll();
    QList<LoggedRow> rows;
    WireLogReader::Line line = WireLogReader::lineAt(text, 0);
    if (QByteArrayView(text).sliced(line.begin, line.end - line.begin) != WireLogReader::headerLine())
        qWarning("%s: no header", qPrintable(path));
    // Steps from line to line until a line starts at or past the end of the text.
    for (line = WireLogReader::lineAt(text, line.next); line.begin < text.size();
         line = WireLogReader::lineAt(text, line.next)) {
        WireLogReader::Row row;
        QString why;
        if (!line.complete || !WireLogReader::parse(QByteArrayView(text).sliced(line.begin, line.end - line.begin), row, &why)) {
            qWarning("%s: not a row at %lld: %s", qPrintable(path), qlonglong(line.begin), qPrintable(why));
            return {};
        }
        rows.append({row.direction, row.kind, WireLogReader::bytesOf(row)});
    }
    return rows;
}

// The next file dialog gets `path` and is accepted, or is cancelled when `path` is empty.
void answerFileDialog(const QString& path)
{
    // A modal that is not a file dialog is closed so the test does not hang on it. An empty path
    // cancels the dialog.
    whenModalShows([path](QWidget* modal) {
        auto* dialog = qobject_cast<QFileDialog*>(modal);
        if (!dialog) {
            modal->close();
            return;
        }
        if (path.isEmpty()) {
            dialog->reject();
            return;
        }
        // Typed as a user types it: selectFile() keeps a suggested name of a file not there yet.
        auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        // Without the name field the dialog is rejected, so the test sees no file chosen.
        if (!name) {
            dialog->reject();
            return;
        }
        name->setText(path);
        static_cast<QDialog*>(dialog)->accept();  // QFileDialog::accept() checks the name as a click on 保存 does
    });
}

// A missing widget aborts the whole run with qFatal, so callers never get null.
template <typename T>
T* child(QWidget* window, const char* name)
{
    T* found = window->findChild<T*>(QLatin1String(name));
    if (!found)
        qFatal("no %s in %s", name, qPrintable(window->objectName()));
    return found;
}

} // namespace

class TestEmulatorWindow : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void menuOpensOneWindow();
    void receivedPartBeforeAnyMessage();
    void toolsOwnOpenPortIsRefused();
    void defaultFlowAsTheWindowShowsIt();
    void faultSetInTheWindowTakesEffectAtTheNextMessage();
    void typedReplyData();
    void pasteAndCopyTheReplyGrid();
    void logStartedAndStoppedInTheWindow();
    void logThatCannotBeStarted();
    void logThatFailsWhileRunning();

private:
    frmEmulator* openWindow();
    bool start(frmEmulator* window);
    BridgeSteps::InitResult sendInit(int n = N, int m = M);
    ReplyTransaction::Result sendFrame(const QByteArray& data, int replyLength = M);

    std::unique_ptr<MessageBoxRecorder> m_boxes;
    std::unique_ptr<PseudoTerminal> m_hostLine;
    std::unique_ptr<PseudoTerminal> m_emulatorLine;
    std::unique_ptr<NullModem> m_cable;
    std::unique_ptr<frmMain> m_main;
    std::unique_ptr<BridgeSteps> m_steps;
    // Reset in init() and incremented before each frame, so each test's frames carry sequences 1,
    // 2, 3, ….
    qint64 m_sequence = 0;
};

// MessageBoxRecorder is created before any window exists. Port 1 is mapped to the host line's
// slave and port 2 to the emulator line's slave. TogglePort then opens port 1 for the tool, and
// BridgeSteps works on that port.
void TestEmulatorWindow::init()
{
    PubType::Reset();
    m_boxes = std::make_unique<MessageBoxRecorder>();
    m_hostLine = std::make_unique<PseudoTerminal>();
    m_emulatorLine = std::make_unique<PseudoTerminal>();
    QVERIFY2(m_hostLine->isValid(), qPrintable(m_hostLine->errorString()));
    QVERIFY2(m_emulatorLine->isValid(), qPrintable(m_emulatorLine->errorString()));
    m_cable = std::make_unique<NullModem>(*m_hostLine, *m_emulatorLine);
    PortMap portMap;
    portMap.setDevice(1, m_hostLine->slavePath());
    portMap.setDevice(2, m_emulatorLine->slavePath());
    m_main = std::make_unique<frmMain>(portMap);
    m_main->TogglePort(frmMain::ToggleVariant::Menu);
    QVERIFY(m_main->MSComm1().PortOpen());
    m_steps = std::make_unique<BridgeSteps>(m_main->MSComm1());
    m_sequence = 0;
}

// Reverse order of creation: BridgeSteps uses MSComm1 owned by m_main, and the cable holds
// references to both lines.
void TestEmulatorWindow::cleanup()
{
    m_steps.reset();
    m_main.reset();
    m_cable.reset();
    m_emulatorLine.reset();
    m_hostLine.reset();
    m_boxes.reset();
}

// Triggers the menu item, then returns the first top-level frmEmulator, or null if the item or the
// window is missing.
frmEmulator* TestEmulatorWindow::openWindow()
{
    QAction* item = m_main->findChild<QAction*>(QStringLiteral("mnuEmulator"));
    if (!item)
        return nullptr;
    item->trigger();
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (auto* window = qobject_cast<frmEmulator*>(widget))
            return window;
    }
    return nullptr;
}

// Chooses the combo entry whose data is 2, the emulator's port, and reports whether the start left
// the emulator open.
bool TestEmulatorWindow::start(frmEmulator* window)
{
    auto* port = child<QComboBox>(window, "cmbPort");
    port->setCurrentIndex(port->findData(2));
    child<QPushButton>(window, "StartButton")->click();
    return window->emulator().isOpen();
}

BridgeSteps::InitResult TestEmulatorWindow::sendInit(int n, int m)
{
    // The spy is attached before sending so the end signal cannot be missed. A refused send or a 5
    // s wait with no signal returns a default InitResult.
    QSignalSpy ended(m_steps.get(), &BridgeSteps::initEnded);
    if (!m_steps->sendInit(initBlock(n, m)) || !ended.wait(5000))
        return {};
    return ended.at(0).at(0).value<BridgeSteps::InitResult>();
}

ReplyTransaction::Result TestEmulatorWindow::sendFrame(const QByteArray& data, int replyLength)
{
    // Same pattern as sendInit; the frame gets its checksum from frameOf and the next sequence
    // number.
    QSignalSpy ended(m_steps.get(), &BridgeSteps::frameEnded);
    const std::vector<std::uint8_t> frame = frameOf(data);
    if (!m_steps->sendFrame(frame, replyLength, ++m_sequence) || !ended.wait(5000))
        return {};
    return ended.at(0).at(0).value<ReplyTransaction::Result>();
}

void TestEmulatorWindow::menuOpensOneWindow()
{
    frmEmulator* window = openWindow();
    QVERIFY(window);
    QVERIFY(window->isVisible());
    QCOMPARE(window->windowTitle(), QStringLiteral("模拟总线桥"));
    QVERIFY(m_main->findChild<QAction*>(QStringLiteral("mnuEmulator"))->text().contains(QStringLiteral("模拟总线桥")));
    // A second menu trigger must return the same window, not a new one.
    QCOMPARE(openWindow(), window);
    QCOMPARE(child<QLabel>(window, "lblState")->text(), QStringLiteral("已停止"));
    // Its line is a source of 通讯记录 beside the tool's own port.
    QVERIFY(m_main->monitor());
    // The window's line must appear as a source in the monitor's filter.
    QCOMPARE(child<QComboBox>(m_main->monitor(), "sourceFilter")->findText(QStringLiteral("模拟总线桥")) >= 0, true);
}

// A window opened before any message says so, rather than showing a blank part.
void TestEmulatorWindow::receivedPartBeforeAnyMessage()
{
    frmEmulator* window = openWindow();
    QVERIFY(window);
    QCOMPARE(child<QLabel>(window, "lblInit")->text(), QStringLiteral("尚未收到初始化报文。"));
    QCOMPARE(child<QLabel>(window, "lblFrame")->text(), QStringLiteral("—"));
    QCOMPARE(
        child<QLabel>(window, "lblCounts")->text(), QStringLiteral("报文 0　初始化 0　数据帧 0　应答 0"));
}

void TestEmulatorWindow::toolsOwnOpenPortIsRefused()
{
    // Port 1 is open in the tool as host, so starting on it must show one message box and leave
    // both sides as they were.
    frmEmulator* window = openWindow();
    QVERIFY(window);
    auto* port = child<QComboBox>(window, "cmbPort");
    port->setCurrentIndex(port->findData(1));
    child<QPushButton>(window, "StartButton")->click();
    QCOMPARE(m_boxes->count(), 1);
    QVERIFY2(m_boxes->last().text.contains(QStringLiteral("端口 1 正由本工具作为主站使用")),
             qPrintable(m_boxes->last().text));
    QVERIFY(!window->emulator().isOpen());
    QVERIFY(m_main->MSComm1().PortOpen());
    QCOMPARE(child<QLabel>(window, "lblState")->text(), QStringLiteral("已停止"));

    // With the tool's port closed, the same port is the emulator's to take.
    m_main->TogglePort(frmMain::ToggleVariant::Menu);
    QVERIFY(!m_main->MSComm1().PortOpen());
    child<QPushButton>(window, "StartButton")->click();
    QCOMPARE(m_boxes->count(), 1);
    QVERIFY(window->emulator().isOpen());
}

void TestEmulatorWindow::defaultFlowAsTheWindowShowsIt()
{
    frmEmulator* window = openWindow();
    QVERIFY(window);
    QVERIFY(start(window));
    QVERIFY2(child<QLabel>(window, "lblState")->text().startsWith(QStringLiteral("运行中")),
             qPrintable(child<QLabel>(window, "lblState")->text()));
    QVERIFY(!child<QPushButton>(window, "StartButton")->isEnabled());
    QVERIFY(child<QPushButton>(window, "StopButton")->isEnabled());

    const BridgeSteps::InitResult init = sendInit();
    QCOMPARE(init.transaction.outcome, ReplyTransaction::Outcome::Ready);
    QCOMPARE(init.verdict, InitReplyVerdict::ReplyAccepted);
    // The two frames differ only in byte 2 (03 vs 0A). Their replies are counting(0, M) and
    // counting(1, M).
    QCOMPARE(sendFrame(QByteArray::fromHex("0102030405")).reply.toHex(' '), counting(0, M).toHex(' '));
    QCOMPARE(sendFrame(QByteArray::fromHex("01020A0405")).reply.toHex(' '), counting(1, M).toHex(' '));

    auto* initLabel = child<QLabel>(window, "lblInit");
    auto* frameLabel = child<QLabel>(window, "lblFrame");
    auto* counts = child<QLabel>(window, "lblCounts");
    // QTRY because the labels update after the host already has its reply. Three messages are one
    // init and two frames.
    QTRY_VERIFY2(counts->text().startsWith(QStringLiteral("报文 3　初始化 1　数据帧 2　应答 3")),
                 qPrintable(counts->text()));
    // The message as received, explained as the initialisation window explains it, and the verdict.
    const QString initText = initLabel->text();
    // The init label must show the whole init block as spaced uppercase hex.
    QVERIFY2(initText.contains(QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(initBlock(N, M).data()),
                                                              PubType::InitBlockLength)
                                                       .toHex(' ')
                                                       .toUpper())),
             qPrintable(initText));
    // Builds the same texts initBlock(N, M) used, so Explain gives the explanation the label
    // should contain.
    QStringList texts = DefaultInitTexts();
    texts[PubType::SD_in_len] = FormatHexByte(N);
    texts[PubType::SD_out_len] = FormatHexByte(M);
    const InitMessageHints::Explanation explanation = InitMessageHints::Explain(texts);
    QVERIFY2(initText.contains(explanation.fields[0].longText), qPrintable(initText));
    QVERIFY2(initText.contains(explanation.summary), qPrintable(initText));
    QVERIFY2(initText.endsWith(QStringLiteral("判定：已接受")), qPrintable(initText));
    // The last frame, the one byte that changed from the frame before coloured.
    const QString grid = frameLabel->text();
    // The sums are 1+2+3+4+5 = 0x0F and 1+2+10+4+5 = 0x16. So byte 2 and the checksum are the two
    // bytes that changed.
    QCOMPARE(grid.count(QStringLiteral("color:#C00000")), 2);  // byte 2 and the checksum
    QVERIFY2(grid.contains(QStringLiteral("color:#C00000'>0A<")), qPrintable(grid));

    // Stopping closes the emulator, resets the state label and Start button, and must show no
    // message box.
    child<QPushButton>(window, "StopButton")->click();
    QVERIFY(!window->emulator().isOpen());
    QCOMPARE(child<QLabel>(window, "lblState")->text(), QStringLiteral("已停止"));
    QVERIFY(child<QPushButton>(window, "StartButton")->isEnabled());
    QCOMPARE(m_boxes->count(), 0);
}

void TestEmulatorWindow::faultSetInTheWindowTakesEffectAtTheNextMessage()
{
    frmEmulator* window = openWindow();
    QVERIFY(window);
    QVERIFY(start(window));
    QCOMPARE(sendInit().verdict, InitReplyVerdict::ReplyAccepted);
    QCOMPARE(sendFrame(QByteArray(N - 1, '\1')).outcome, ReplyTransaction::Outcome::Ready);

    // Two bytes short from the next frame on: the host waits for them in vain.
    child<QSpinBox>(window, "spnShort")->setValue(2);
    const ReplyTransaction::Result cut = sendFrame(QByteArray(N - 1, '\2'));
    QCOMPARE(cut.outcome, ReplyTransaction::Outcome::TimedOut);
    QCOMPARE(cut.partialBytes, M - 2);
    child<QSpinBox>(window, "spnShort")->setValue(0);
    QCOMPARE(sendFrame(QByteArray(N - 1, '\3')).outcome, ReplyTransaction::Outcome::Ready);

    // Rejecting: the host's next initialisation is turned down. During exchange
    // the bridge would take those 49 bytes as frames (frames are told apart by
    // count alone), so the line starts afresh first, as a bridge reset would.
    child<QCheckBox>(window, "chkReject")->setChecked(true);
    // Stop then Start restarts the emulator with the reject box already checked.
    child<QPushButton>(window, "StopButton")->click();
    child<QPushButton>(window, "StartButton")->click();
    QVERIFY(window->emulator().isOpen());
    const BridgeSteps::InitResult rejected = sendInit();
    QCOMPARE(rejected.transaction.outcome, ReplyTransaction::Outcome::Ready);
    QCOMPARE(rejected.verdict, InitReplyVerdict::ReplyRejected);
    QTRY_VERIFY2(child<QLabel>(window, "lblInit")->text().endsWith(QStringLiteral("已拒绝（故障：拒绝初始化）")),
                 qPrintable(child<QLabel>(window, "lblInit")->text()));
    // Both fault counters must appear, in either order.
    QTRY_VERIFY2(child<QLabel>(window, "lblCounts")->text().contains(QStringLiteral("缺字节 1，拒绝初始化 1"))
                     || child<QLabel>(window, "lblCounts")->text().contains(QStringLiteral("拒绝初始化 1，缺字节 1")),
                 qPrintable(child<QLabel>(window, "lblCounts")->text()));
}

void TestEmulatorWindow::typedReplyData()
{
    frmEmulator* window = openWindow();
    QVERIFY(window);
    QVERIFY(start(window));
    QCOMPARE(sendInit().verdict, InitReplyVerdict::ReplyAccepted);
    // The grid takes SD_out_len fields once the message is accepted.
    QTRY_VERIFY(window->findChild<QLineEdit*>(QStringLiteral("txtReply_%1").arg(M - 1)));
    QTRY_VERIFY(!window->findChild<QLineEdit*>(QStringLiteral("txtReply_%1").arg(M)));

    auto* mode = child<QComboBox>(window, "cmbMode");
    mode->setCurrentIndex(mode->findData(int(BridgeModel::ReplyMode::Typed)));
    // The expected reply a0 b1 02 00 ff shows lowercase accepted, "2" taken as 02 and an empty
    // field as 00.
    const QStringList typed{"A0", "b1", "2", "", "FF"};
    for (int i = 0; i < M; ++i) {
        auto* field = child<QLineEdit>(window, qPrintable(QStringLiteral("txtReply_%1").arg(i)));
        field->selectAll();
        QTest::keyClicks(field, typed[i]);
    }
    QCOMPARE(sendFrame(QByteArray(N - 1, '\1')).reply.toHex(' '), QByteArray("a0 b1 02 00 ff"));

    // In Loopback the 5-byte reply is the frame's 5 data bytes, without the checksum.
    mode->setCurrentIndex(mode->findData(int(BridgeModel::ReplyMode::Loopback)));
    QCOMPARE(sendFrame(QByteArray::fromHex("1122334455")).reply.toHex(' '), QByteArray("11 22 33 44 55"));
}

// The reply grid takes a pasted dump as the other byte rows do, also in the
// fields it grew to follow SD_out_len, and what it copies is what the emulator
// answers.
void TestEmulatorWindow::pasteAndCopyTheReplyGrid()
{
    // 0x40 = 64 fields.
    constexpr int Long = 0x40;  // past the grid's first 0x32 fields
    frmEmulator* window = openWindow();
    QVERIFY(window);
    QVERIFY(start(window));
    auto* mode = child<QComboBox>(window, "cmbMode");
    mode->setCurrentIndex(mode->findData(int(BridgeModel::ReplyMode::Typed)));
    // Typed mode is set before the init, so the grid's 64 fields answer the frames.
    QCOMPARE(sendInit(N, Long).verdict, InitReplyVerdict::ReplyAccepted);
    QTRY_VERIFY(window->findChild<QLineEdit*>(QStringLiteral("txtReply_%1").arg(Long - 1)));
    const auto field = [window](int i) {
        return child<QLineEdit>(window, qPrintable(QStringLiteral("txtReply_%1").arg(i)));
    };
    QByteArray expected(Long, '\0');

    // The pasted text mixes 0x prefixes, commas and a newline. It must fill three fields from
    // index 60 with A1 B2 C3, with no box shown.
    QApplication::clipboard()->setText(QStringLiteral("0xA1, 0xB2\nC3"));
    field(Long - 4)->setFocus();
    QTest::keySequence(field(Long - 4), QKeySequence::Paste);
    QCOMPARE(m_boxes->count(), 0);
    expected.replace(Long - 4, 3, QByteArray::fromHex("A1B2C3"));
    QCOMPARE(sendFrame(QByteArray(N - 1, '\1'), Long).reply.toHex(' '), expected.toHex(' '));

    QApplication::clipboard()->setText(QStringLiteral("01 02 03"));
    field(Long - 2)->setFocus();
    // Three bytes into field 62 leaves one byte with no field. One box appears, nothing is pasted,
    // and the next reply is unchanged.
    QTest::keySequence(field(Long - 2), QKeySequence::Paste);  // two fields left
    QCOMPARE(m_boxes->count(), 1);
    QVERIFY2(m_boxes->last().text.contains(QStringLiteral("未粘贴")), qPrintable(m_boxes->last().text));
    QCOMPARE(sendFrame(QByteArray(N - 1, '\2'), Long).reply.toHex(' '), expected.toHex(' '));

    // Ctrl+Shift+C in any field copies the whole grid as spaced uppercase hex, equal to the bytes
    // the emulator sent.
    QTest::keyClick(field(0), Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier);
    QCOMPARE(QApplication::clipboard()->text(), QString::fromLatin1(expected.toHex(' ').toUpper()));
}

void TestEmulatorWindow::logStartedAndStoppedInTheWindow()
{
    frmEmulator* window = openWindow();
    QVERIFY(window);
    QVERIFY(start(window));
    auto* logButton = child<QPushButton>(window, "LogButton");
    auto* logLabel = child<ElidedLabel>(window, "lblLog");
    QCOMPARE(logLabel->fullText(), QStringLiteral("未记录到文件"));

    // Cancelled: nothing starts.
    answerFileDialog({});
    logButton->click();
    QVERIFY(!window->emulator().isLogging());
    QCOMPARE(logButton->text(), QStringLiteral("开始记录到文件..."));

    QTemporaryDir directory;
    const QString path = directory.filePath(QStringLiteral("emulator.csv"));
    answerFileDialog(path);
    logButton->click();
    QVERIFY(window->emulator().isLogging());
    QCOMPARE(logButton->text(), QStringLiteral("停止记录"));
    // The label shows the chosen path in native separators.
    QCOMPARE(logLabel->fullText(), QStringLiteral("正在记录到 %1").arg(QDir::toNativeSeparators(path)));

    QCOMPARE(sendInit().verdict, InitReplyVerdict::ReplyAccepted);
    const QByteArray first = QByteArray::fromHex("0102030405");
    const QByteArray second = QByteArray::fromHex("A1A2A3A4A5");
    QCOMPARE(sendFrame(first).outcome, ReplyTransaction::Outcome::Ready);
    QCOMPARE(sendFrame(second).outcome, ReplyTransaction::Outcome::Ready);
    // The emulator's own line goes on across a stop of its log; no row after it.
    logButton->click();
    QVERIFY(!window->emulator().isLogging());
    QCOMPARE(logLabel->fullText(), QStringLiteral("未记录到文件"));
    QCOMPARE(sendFrame(first).outcome, ReplyTransaction::Outcome::Ready);

    using WireRecord::Direction;
    using WireRecord::Kind;
    const PubType::InitBlock block = initBlock(N, M);
    const QByteArray init(reinterpret_cast<const char*>(block.data()), PubType::InitBlockLength);
    const auto frame = [](const QByteArray& data) {
        const std::vector<std::uint8_t> bytes = frameOf(data);
        return QByteArray(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size()));
    };
    const QList<LoggedRow> rows = loggedRows(path);
    // Six rows: init and its reply, then two frames and their replies. Of the init reply only the
    // kind and length are checked.
    QCOMPARE(rows.size(), 6);
    QCOMPARE(rows[0], (LoggedRow{Direction::Tx, Kind::Init, init}));
    QCOMPARE(rows[1].kind, Kind::InitReply);
    QCOMPARE(rows[1].bytes.size(), PubType::InitBlockLength);
    QCOMPARE(rows[2], (LoggedRow{Direction::Tx, Kind::Frame, frame(first)}));
    QCOMPARE(rows[3], (LoggedRow{Direction::Rx, Kind::Reply, counting(0, M)}));
    QCOMPARE(rows[4], (LoggedRow{Direction::Tx, Kind::Frame, frame(second)}));
    QCOMPARE(rows[5], (LoggedRow{Direction::Rx, Kind::Reply, counting(1, M)}));
    QCOMPARE(m_boxes->count(), 0);
}

void TestEmulatorWindow::logThatCannotBeStarted()
{
    frmEmulator* window = openWindow();
    QVERIFY(window);
    QVERIFY(start(window));
    QTemporaryDir directory;
    // A file in a folder that does not exist cannot be opened.
    const QString path = directory.filePath(QStringLiteral("no such folder/emulator.csv"));
    answerFileDialog(path);
    child<QPushButton>(window, "LogButton")->click();

    QCOMPARE(m_boxes->count(), 1);
    QVERIFY2(m_boxes->last().text.startsWith(QStringLiteral("无法打开通讯记录文件")), qPrintable(m_boxes->last().text));
    QVERIFY2(m_boxes->last().text.contains(path), qPrintable(m_boxes->last().text));
    QVERIFY(!window->emulator().isLogging());
    // The log label shows the same text as the box. Later messages are answered and no second box
    // appears.
    QCOMPARE(child<ElidedLabel>(window, "lblLog")->fullText(), m_boxes->last().text);
    QCOMPARE(child<QPushButton>(window, "LogButton")->text(), QStringLiteral("开始记录到文件..."));
    // The emulator answers as before.
    QCOMPARE(sendInit().verdict, InitReplyVerdict::ReplyAccepted);
    QCOMPARE(sendFrame(QByteArray(N - 1, '\1')).outcome, ReplyTransaction::Outcome::Ready);
    QCOMPARE(m_boxes->count(), 1);
}

void TestEmulatorWindow::logThatFailsWhileRunning()
{
    frmEmulator* window = openWindow();
    QVERIFY(window);
    QVERIFY(start(window));
    QTemporaryDir directory;
    const QString path = directory.filePath(QStringLiteral("emulator.csv"));
    answerFileDialog(path);
    child<QPushButton>(window, "LogButton")->click();
    QVERIFY(window->emulator().isLogging());

    // A file that may not grow past its header stands for a full disk: the
    // write fails (EFBIG) instead of the process being stopped.
    rlimit before {};
    QCOMPARE(::getrlimit(RLIMIT_FSIZE, &before), 0);
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = before;
    small.rlim_cur = rlim_t(QFileInfo(path).size() + 16);
    QCOMPARE(::setrlimit(RLIMIT_FSIZE, &small), 0);
    const BridgeSteps::InitResult init = sendInit();
    // Limit and handler are restored only after the box is shown, so the failed write happened
    // under them.
    QTRY_COMPARE(m_boxes->count(), 1);
    ::setrlimit(RLIMIT_FSIZE, &before);
    std::signal(SIGXFSZ, oldHandler);

    QCOMPARE(init.verdict, InitReplyVerdict::ReplyAccepted);
    QVERIFY2(m_boxes->last().text.contains(QStringLiteral("写入失败")), qPrintable(m_boxes->last().text));
    QVERIFY2(m_boxes->last().text.endsWith(QStringLiteral("（模拟继续，不再记录到文件）")), qPrintable(m_boxes->last().text));
    QVERIFY(!window->emulator().isLogging());
    QCOMPARE(child<QPushButton>(window, "LogButton")->text(), QStringLiteral("开始记录到文件..."));
    QVERIFY2(child<ElidedLabel>(window, "lblLog")->fullText().contains(QStringLiteral("写入失败")),
             qPrintable(child<ElidedLabel>(window, "lblLog")->fullText()));
    // Told once; the emulator goes on, and the file keeps whole rows only (here: the header).
    for (char k = 1; k <= 3; ++k)
        QCOMPARE(sendFrame(QByteArray(N - 1, k)).outcome, ReplyTransaction::Outcome::Ready);
    // Two flush intervals give any buffered rows time to be written; still one box, and the file
    // holds the header alone.
    QTest::qWait(2 * int(WireLog::FlushInterval.count()));
    QCOMPARE(m_boxes->count(), 1);
    QCOMPARE(loggedRows(path), QList<LoggedRow>{});
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), WireLog::header());
}

QTEST_MAIN(TestEmulatorWindow)
#include "tst_emulatorwindow.moc"
