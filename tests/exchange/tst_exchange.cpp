#include "ExchangeSession.h"
#include "Fonts.h"
#include "GridField.h"
#include "HexByte.h"
#include "InitMessage.h"
#include "MessageBoxRecorder.h"
#include "ModalDriver.h"
#include "PubType.h"
#include "ToolState.h"
#include "ToolWithBridge.h"
#include "Twips.h"
#include "frmExchange.h"

#include <QElapsedTimer>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QMetaEnum>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QSignalSpy>
#include <QThread>
#include <QClipboard>
#include <QTest>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <limits>
#include <memory>

using namespace std::chrono_literals;

Q_DECLARE_METATYPE(SimOptions)
Q_DECLARE_METATYPE(MessageBoxes::Answer)
using StartResult = ExchangeSession::StartResult;
using State = ExchangeSession::State;

namespace {

constexpr StatusPanel CommKey = StatusPanel::Comm;
constexpr StatusPanel CountKey = StatusPanel::Comm1;
const QString TimeoutNotice = QStringLiteral("信息提示:应答超时！");

QString countText(qint64 count)
{
    return QStringLiteral("通讯次数：") + QString::number(count);
}

QByteArray bytesOf(std::initializer_list<int> values)
{
    QByteArray bytes;
    for (int value : values)
        bytes.append(char(value));
    return bytes;
}

QByteArray bytesOf(const std::vector<std::uint8_t>& buffer)
{
    return QByteArray(reinterpret_cast<const char*>(buffer.data()), qsizetype(buffer.size()));
}

// Reply k of the simulated bridge: byte i is (k + i) mod 256.
QByteArray bridgeReply(int k, int m)
{
    QByteArray reply(m, '\0');
    for (int i = 0; i < m; ++i)
        reply[i] = char((k + i) & 0xFF);
    return reply;
}

QStringList hexTexts(const QByteArray& bytes)
{
    QStringList texts;
    for (char byte : bytes)
        texts << FormatHexByte(std::uint8_t(byte));
    return texts;
}

// The tool with its bridge, and the exchange window on top of it.
class Rig
{
public:
    MessageBoxRecorder boxes;  // first in, last out: no real box ever blocks a test
    ToolWithBridge tool;
    std::unique_ptr<frmExchange> window;

    // Lengths only, no port: enough for the layout.
    static void setLengths(int n, int m)
    {
        PubType::InitMessage[PubType::SD_in_len] = std::uint8_t(n);
        PubType::InitMessage[PubType::SD_out_len] = std::uint8_t(m);
    }

    // Opens port 1 and initialises the bridge as the initialisation window
    // does (confirm, send, take the 49-byte reply), so that it answers frames.
    bool connectBridge(int n, int m) { return tool.openPort() && tool.initialiseBridge(n, m); }

    frmExchange& open()
    {
        window.reset();
        window = std::make_unique<frmExchange>(tool.comm(), tool.status(), tool.main.get());
        window->show();
        return *window;
    }

    QLineEdit* send(int i) const { return window->findChild<QLineEdit*>(QStringLiteral("txtchSend_%1").arg(i)); }
    QLineEdit* receive(int i) const
    {
        return window->findChild<QLineEdit*>(QStringLiteral("txtChReceive_%1").arg(i));
    }
    // The first count receive fields as the grid fields they are.
    std::vector<GridField*> receiveFields(int count) const
    {
        std::vector<GridField*> fields;
        for (int i = 0; i < count; ++i)
            fields.push_back(qobject_cast<GridField*>(receive(i)));
        return fields;
    }
    QPushButton* button(const char* name) const { return window->findChild<QPushButton*>(QLatin1String(name)); }
    // An exchange a click starts goes on on the line's thread: the window is
    // checked once it has ended (a run goes on after its first exchange).
    void click(const char* name) const
    {
        QSignalSpy started(&window->session(), &ExchangeSession::exchangeStarted);
        QSignalSpy finished(&window->session(), &ExchangeSession::exchangeFinished);
        button(name)->click();
        // Back as soon as it ends, before anything the end queued (the run's next frame).
        if (!started.isEmpty() && finished.isEmpty())
            QVERIFY(finished.wait(15000));
        // 停止 while a frame awaits its reply: that exchange ends first.
        if (qstrcmp(name, "StopButton") == 0 && window && window->session().exchangeInProgress())
            QTRY_VERIFY_WITH_TIMEOUT(!window->session().exchangeInProgress(), 15000);
    }
    QString panel(StatusPanel key) { return tool.status().panelText(key); }
    const QTimer& timer() const { return window->session().timer(); }

    QStringList sendTexts(int n) const
    {
        QStringList texts;
        for (int i = 0; i < n; ++i)
            texts << send(i)->text();
        return texts;
    }
    QStringList receiveTexts(int m) const
    {
        QStringList texts;
        for (int i = 0; i < m; ++i)
            texts << receive(i)->text();
        return texts;
    }
};

} // namespace

class tst_exchange : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void opensFromMainWindow_data();
    void opensFromMainWindow();
    void gridLayout_data();
    void gridLayout();
    void gridElementCounts_data();
    void gridElementCounts();
    void openingState();
    void scrolling_data();
    void scrolling();

    void confirm_data();
    void confirm();
    void pasteAndCopyTheSendGrid();
    void checksumGuard_data();
    void checksumGuard();
    void zeroLengthsWriteNothing();

    void singleExchangeCountedOnWrite();
    void continuousRunSendsPattern();
    void stopAndRestartKeepCount();
    void confirmDuringRunTakesTheFrameShown();
    void confirmDuringRunShowsTheFrameConfirmed();
    void exitResetsCountCloseBoxKeepsIt();
    void closeBoxDuringRunCountsEveryFrameSent();
    void doubledReplyShownByNextExchange();
    void replyTimeLimitDuringRun_data();
    void replyTimeLimitDuringRun();
    void runRefreshesGridsSpacedAndEndsOnLastReply();
    void runRefreshesAsEachFrameGoesOut_data();
    void runRefreshesAsEachFrameGoesOut();
    void runHoldsReplyTextsUntilItSettles_data();
    void runHoldsReplyTextsUntilItSettles();
    void runTimerQuietWhileReplyAwaited();
    void clicksDuringWaitDoNothing();
    void stopDuringFirstExchangeCancelsRun();
    void leavingDuringWait_data();
    void leavingDuringWait();
    void portLostEndsRun();
    void surplusRunKeepsToTheLine();
    void countSaturates();
    void sessionStateTable();
    void phaseTransitions_data();
    void phaseTransitions();
};

void tst_exchange::initTestCase()
{
    InstallFontSubstitutions();
}

void tst_exchange::init()
{
    ToolState::reset();
}

void tst_exchange::opensFromMainWindow_data()
{
    QTest::addColumn<bool>("toolbar");

    QTest::newRow("menu") << false;
    QTest::newRow("toolbar") << true;
}

void tst_exchange::opensFromMainWindow()
{
    QFETCH(bool, toolbar);

    Rig rig;
    QVERIFY(rig.connectBridge(10, 49));
    QString openedTitle;
    int fieldsShown = 0;
    whenModalShows([&](QWidget* modal) {
        openedTitle = modal->windowTitle();
        fieldsShown = int(modal->findChildren<QLineEdit*>(QRegularExpression(QStringLiteral("^txtChReceive_"))).size());
        modal->findChild<QPushButton*>(QStringLiteral("ExitButton"))->click();
    });
    if (toolbar)
        rig.tool.main->Toolbar_ButtonClick(frmMain::ToolbarButton::Exchange);
    else
        rig.tool.main->mnuExchange_Click();

    QCOMPARE(openedTitle, QStringLiteral("交换数据"));
    QCOMPARE(fieldsShown, 49);
    QCOMPARE(rig.boxes.count(), 0);
}

// ---- Layout ----------------------------------------------------------------

void tst_exchange::gridLayout_data()
{
    QTest::addColumn<int>("n");
    QTest::addColumn<int>("m");
    QTest::addColumn<bool>("receiveGrid");
    QTest::addColumn<int>("index");
    QTest::addColumn<int>("labelX");
    QTest::addColumn<int>("fieldX");
    QTest::addColumn<int>("y");
    QTest::addColumn<int>("labelWidth");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("enabled");

    // name                                  n    m  recv  i    lblX   fldX    y      lblW  text  enabled
    QTest::newRow("n=10 field 0") << 10 << 10 << false << 0 << 120 << 600 << 720 << 255 << "0" << true;
    QTest::newRow("n=10 field 8") << 10 << 10 << false << 8 << 120 << 600 << 3600 << 375 << "8" << true;
    QTest::newRow("n=10 checksum field 9") << 10 << 10 << false << 9 << 120 << 600 << 3960 << 375 << "" << false;
    QTest::newRow("n=30 field 23 last of column 0") << 30 << 2 << false << 23 << 120 << 600 << 9000 << 375 << "17"
                                                    << true;
    QTest::newRow("n=30 field 24") << 30 << 2 << false << 24 << 1215 << 1695 << 720 << 375 << "18" << true;
    QTest::newRow("n=30 field 26") << 30 << 2 << false << 26 << 1215 << 1695 << 1440 << 375 << "1A" << true;
    QTest::newRow("n=30 checksum field 29") << 30 << 2 << false << 29 << 1215 << 1695 << 2520 << 375 << ""
                                            << false;
    QTest::newRow("n=124 field 48") << 124 << 2 << false << 48 << 2310 << 2670 << 720 << 375 << "30" << true;
    QTest::newRow("n=124 field 72") << 124 << 2 << false << 72 << 3410 << 3670 << 720 << 375 << "48" << true;
    QTest::newRow("n=124 field 119") << 124 << 2 << false << 119 << 4410 << 4770 << 9000 << 375 << "77" << true;
    QTest::newRow("n=124 field 120 below column 0") << 124 << 2 << false << 120 << 120 << 600 << 9360 << 375
                                                    << "78" << true;
    QTest::newRow("n=124 field 122") << 124 << 2 << false << 122 << 120 << 600 << 10080 << 375 << "7A" << true;
    QTest::newRow("n=124 checksum field 123") << 124 << 2 << false << 123 << 120 << 600 << 10440 << 375 << ""
                                              << false;
    QTest::newRow("m=49 field 0") << 2 << 49 << true << 0 << 5880 << 6360 << 720 << 255 << "" << true;
    QTest::newRow("m=49 field 24") << 2 << 49 << true << 24 << 7100 << 7500 << 720 << 375 << "" << true;
    QTest::newRow("m=49 field 47") << 2 << 49 << true << 47 << 7100 << 7500 << 9000 << 375 << "" << true;
    QTest::newRow("m=49 last field 48") << 2 << 49 << true << 48 << 8300 << 8660 << 720 << 375 << "" << false;
    QTest::newRow("m=124 field 72") << 2 << 124 << true << 72 << 9300 << 9660 << 720 << 375 << "" << true;
    QTest::newRow("m=124 field 96") << 2 << 124 << true << 96 << 10300 << 10660 << 720 << 375 << "" << true;
    QTest::newRow("m=124 field 121") << 2 << 124 << true << 121 << 5880 << 6360 << 9720 << 375 << "" << true;
    QTest::newRow("n=1 lone checksum field") << 1 << 1 << false << 0 << 120 << 600 << 720 << 255 << "" << true;
    QTest::newRow("m=1 lone field") << 1 << 1 << true << 0 << 5880 << 6360 << 720 << 255 << "" << true;
    QTest::newRow("n=0 field 0") << 0 << 0 << false << 0 << 120 << 600 << 720 << 255 << "" << true;
    QTest::newRow("m=0 field 0") << 0 << 0 << true << 0 << 5880 << 6360 << 720 << 255 << "" << true;
}

void tst_exchange::gridLayout()
{
    QFETCH(int, n);
    QFETCH(int, m);
    QFETCH(bool, receiveGrid);
    QFETCH(int, index);
    QFETCH(int, labelX);
    QFETCH(int, fieldX);
    QFETCH(int, y);
    QFETCH(int, labelWidth);
    QFETCH(QString, text);
    QFETCH(bool, enabled);

    Rig rig;
    Rig::setLengths(n, m);
    rig.open();

    auto* label = rig.window->findChild<QLabel*>(
        QStringLiteral("%1_%2").arg(receiveGrid ? "lblRaddr" : "lbladdr").arg(index));
    QLineEdit* field = receiveGrid ? rig.receive(index) : rig.send(index);
    QVERIFY(label);
    QVERIFY(field);

    QCOMPARE(label->text(), QString::number(index));
    QCOMPARE(label->geometry(), Twips::rect(labelX, y, labelWidth, 255));
    QCOMPARE(field->geometry(), Twips::rect(fieldX, y, 615, 285));
    QCOMPARE(field->parentWidget()->objectName(), QStringLiteral("Frame1"));
    QCOMPARE(field->text(), text);
    QCOMPARE(field->isEnabled(), enabled);
    QVERIFY(field->isVisible());
}

void tst_exchange::gridElementCounts_data()
{
    QTest::addColumn<int>("n");
    QTest::addColumn<int>("m");

    QTest::newRow("10 and 49") << 10 << 49;
    QTest::newRow("124 and 30") << 124 << 30;
    QTest::newRow("255 and 255") << 255 << 255;
    QTest::newRow("1 and 1") << 1 << 1;
    QTest::newRow("0 and 0") << 0 << 0;
}

void tst_exchange::gridElementCounts()
{
    QFETCH(int, n);
    QFETCH(int, m);

    Rig rig;
    Rig::setLengths(n, m);
    rig.open();

    const auto countOf = [&](const QString& array) {
        return rig.window->findChildren<QWidget*>(QRegularExpression(QStringLiteral("^%1_\\d+$").arg(array))).size();
    };
    QCOMPARE(countOf("lbladdr"), std::max(n, 1));
    QCOMPARE(countOf("txtchSend"), std::max(n, 1));
    QCOMPARE(countOf("lblRaddr"), std::max(m, 1));
    QCOMPARE(countOf("txtChReceive"), std::max(m, 1));

    // Created elements take font, colours and enabled state from element 0.
    if (n >= 3) {
        auto* first = rig.window->findChild<QLabel*>(QStringLiteral("lbladdr_0"));
        auto* created = rig.window->findChild<QLabel*>(QStringLiteral("lbladdr_%1").arg(n - 1));
        QCOMPARE(created->font(), first->font());
        QCOMPARE(created->palette(), first->palette());
        QCOMPARE(rig.send(1)->font(), rig.send(0)->font());
    }
}

void tst_exchange::openingState()
{
    Rig rig;
    Rig::setLengths(10, 49);
    frmExchange& window = rig.open();

    QCOMPARE(window.windowTitle(), QStringLiteral("交换数据"));
    QCOMPARE(window.size(), Twips::size(11790, 10155));
    QCOMPARE(window.pos(), QPoint(0, 0));

    auto* frame = window.findChild<QFrame*>(QStringLiteral("Frame1"));
    auto* scroll = window.findChild<QScrollBar*>(QStringLiteral("VScroll1"));
    QVERIFY(frame);
    QVERIFY(scroll);
    QCOMPARE(frame->geometry(), Twips::rect(0, 0, 11535, 10155));
    QCOMPARE(scroll->parentWidget(), &window);
    QCOMPARE(scroll->geometry(), Twips::rect(11520, 90, 270, 10050));
    QCOMPARE(scroll->value(), 0);

    auto* label1 = window.findChild<QLabel*>(QStringLiteral("Label1"));
    auto* label2 = window.findChild<QLabel*>(QStringLiteral("Label2"));
    QCOMPARE(label1->text(), QStringLiteral("发送数据（PROFIBUS主站接收）："));
    QCOMPARE(label2->text(), QStringLiteral("接收数据（PROFIBUS主站输出）："));
    QCOMPARE(label1->geometry(), Twips::rect(240, 240, 3615, 375));
    QCOMPARE(label2->geometry(), Twips::rect(5880, 240, 3615, 255));
    QCOMPARE(label1->palette().color(QPalette::WindowText), QColor(Qt::blue));
    QCOMPARE(label2->palette().color(QPalette::WindowText), QColor(Qt::magenta));
    for (QLabel* heading : {label1, label2}) {
        QCOMPARE(heading->font().family(), QStringLiteral("宋体"));
        QCOMPARE(heading->font().pointSizeF(), 12.0);
    }
    auto* lbladdr0 = window.findChild<QLabel*>(QStringLiteral("lbladdr_0"));
    QCOMPARE(lbladdr0->font().family(), QStringLiteral("宋体"));
    QCOMPARE(lbladdr0->font().pointSizeF(), 9.75);

    struct Expected
    {
        const char* name;
        const char* text;
        QRect geometry;
        bool enabled;
    };
    const Expected buttons[] = {
        {"Okbutton", "发送数据确认", Twips::rect(2040, 9645, 1335, 345), true},
        {"SingleButton", "单次发送", Twips::rect(3600, 9645, 1100, 345), false},
        {"ContinueButton", "连续发送", Twips::rect(4920, 9645, 1100, 345), false},
        {"StopButton", "停止", Twips::rect(6360, 9645, 1100, 345), true},
        {"ExitButton", "退出", Twips::rect(7650, 9645, 1100, 345), true},
    };
    for (const Expected& expected : buttons) {
        QPushButton* button = rig.button(expected.name);
        QVERIFY2(button, expected.name);
        QCOMPARE(button->text(), QString::fromUtf8(expected.text));
        QCOMPARE(button->geometry(), expected.geometry);
        QCOMPARE(button->isEnabled(), expected.enabled);
        QCOMPARE(button->font().family(), QStringLiteral("宋体"));
        QCOMPARE(button->font().pointSizeF(), 9.75);
    }

    QCOMPARE(rig.sendTexts(10), QStringList({"0", "1", "2", "3", "4", "5", "6", "7", "8", ""}));
    QCOMPARE(rig.receiveTexts(49), QStringList(49, QString()));
    QVERIFY(!rig.timer().isActive());
    QCOMPARE(rig.timer().timerType(), Qt::PreciseTimer);
    QCOMPARE(window.session().state(), State::Unconfirmed);
}

void tst_exchange::scrolling_data()
{
    QTest::addColumn<int>("value");

    QTest::newRow("unshifted") << 0;
    QTest::newRow("one row") << 360;
    QTest::newRow("ten rows") << 3600;
}

void tst_exchange::scrolling()
{
    QFETCH(int, value);

    Rig rig;
    Rig::setLengths(10, 10);
    frmExchange& window = rig.open();
    auto* frame = window.findChild<QFrame*>(QStringLiteral("Frame1"));
    auto* scroll = window.findChild<QScrollBar*>(QStringLiteral("VScroll1"));
    const QRect scrollGeometry = scroll->geometry();

    scroll->setValue(1000);  // first somewhere else, so that the value below is a change
    scroll->setValue(value);

    QCOMPARE(frame->y(), -Twips::toPixels(value));
    QCOMPARE(rig.button("SingleButton")->mapTo(&window, QPoint(0, 0)).y(),
             Twips::toPixels(9645) - Twips::toPixels(value));
    QCOMPARE(rig.send(0)->mapTo(&window, QPoint(0, 0)).y(), Twips::toPixels(720) - Twips::toPixels(value));
    QCOMPARE(scroll->geometry(), scrollGeometry);
}

// ---- Confirm and guard ---------------------------------------------------------

using FieldEdits = QList<QPair<int, QString>>;
Q_DECLARE_METATYPE(FieldEdits)

void tst_exchange::confirm_data()
{
    QTest::addColumn<int>("n");
    QTest::addColumn<FieldEdits>("edits");
    QTest::addColumn<QString>("checksumText");  // empty: refused
    QTest::addColumn<QByteArray>("frame");      // ExchangeOutput afterwards
    QTest::addColumn<QString>("notice");
    QTest::addColumn<int>("selectedField");

    const QString outOfRange5 = QStringLiteral("信息提示:第 5 字节超出范围(0-FF)！");
    QTest::newRow("default pattern") << 10 << FieldEdits{} << "24" << bytesOf({0, 1, 2, 3, 4, 5, 6, 7, 8, 0x24})
                                     << "" << -1;
    QTest::newRow("all fields empty") << 4 << FieldEdits{{0, ""}, {1, ""}, {2, ""}} << "0" << bytesOf({0, 0, 0, 0})
                                      << "" << -1;
    QTest::newRow("two FF give FE") << 3 << FieldEdits{{0, "FF"}, {1, "ff"}} << "FE" << bytesOf({0xFF, 0xFF, 0xFE})
                                    << "" << -1;
    QTest::newRow("blanks and trailing junk") << 3 << FieldEdits{{0, " 1 f"}, {1, "1G"}} << "20"
                                              << bytesOf({0x1F, 0x01, 0x20}) << "" << -1;
    QTest::newRow("checksum text is not read") << 3 << FieldEdits{{0, "1"}, {1, "2"}, {2, "77"}} << "3"
                                               << bytesOf({1, 2, 3}) << "" << -1;
    QTest::newRow("n=1 checksum only") << 1 << FieldEdits{} << "0" << bytesOf({0}) << "" << -1;
    QTest::newRow("first of two bad fields") << 10 << FieldEdits{{5, "1FF"}, {7, "FFFF"}} << "" << QByteArray()
                                             << outOfRange5 << 5;
    QTest::newRow("zero lengths") << 0 << FieldEdits{} << "" << QByteArray()
                                  << "信息提示:数据长度SD_in_len和SD_out_len不能为0！" << -1;
}

void tst_exchange::confirm()
{
    QFETCH(int, n);
    QFETCH(FieldEdits, edits);
    QFETCH(QString, checksumText);
    QFETCH(QByteArray, frame);
    QFETCH(QString, notice);
    QFETCH(int, selectedField);

    Rig rig;
    Rig::setLengths(n, n == 0 ? 0 : 4);
    const std::vector<std::uint8_t> before{9, 9, 9};
    PubType::ExchangeOutput = before;
    frmExchange& window = rig.open();
    window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    for (const auto& [index, text] : edits)
        rig.send(index)->setText(text);
    const int checksumIndex = std::max(n - 1, 0);
    const QString checksumBefore = rig.send(checksumIndex)->text();

    rig.click("Okbutton");

    const bool accepted = !checksumText.isEmpty();
    QCOMPARE(rig.send(checksumIndex)->text(), accepted ? checksumText : checksumBefore);
    // Only the checksum field is written: the others keep their texts as typed.
    for (const auto& [index, text] : edits) {
        if (index != checksumIndex)
            QCOMPARE(rig.send(index)->text(), text);
    }
    QCOMPARE(bytesOf(PubType::ExchangeOutput), accepted ? frame : bytesOf(before));
    QCOMPARE(rig.button("SingleButton")->isEnabled(), accepted);
    QCOMPARE(rig.button("ContinueButton")->isEnabled(), accepted);
    QCOMPARE(rig.panel(CommKey), notice);
    if (selectedField >= 0) {
        QLineEdit* bad = rig.send(selectedField);
        QTRY_VERIFY(bad->hasFocus());
        QCOMPARE(bad->selectedText(), bad->text());

        // Put right, the confirm goes through and takes its refusal off the panel.
        bad->setText(QStringLiteral("5"));
        rig.send(7)->setText(QStringLiteral("7"));
        rig.click("Okbutton");
        QVERIFY(rig.button("SingleButton")->isEnabled());
        QCOMPARE(rig.panel(CommKey), QString());
    }
}

// The send grid takes a pasted dump as the initialisation editor does, and
// what it copies is what a confirm then sends.
void tst_exchange::pasteAndCopyTheSendGrid()
{
    Rig rig;
    Rig::setLengths(6, 4);
    frmExchange& window = rig.open();
    window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window));

    QApplication::clipboard()->setText(QStringLiteral("0xA1, 0xB2\nC3"));
    rig.send(1)->setFocus();
    QTest::keySequence(rig.send(1), QKeySequence::Paste);
    QCOMPARE(rig.boxes.count(), 0);
    QCOMPARE(rig.sendTexts(6), (QStringList{"0", "A1", "B2", "C3", "4", ""}));

    QApplication::clipboard()->setText(QStringLiteral("01 02 03"));
    rig.send(4)->setFocus();
    QTest::keySequence(rig.send(4), QKeySequence::Paste);  // two fields left
    QCOMPARE(rig.boxes.count(), 1);
    QCOMPARE(rig.sendTexts(6), (QStringList{"0", "A1", "B2", "C3", "4", ""}));

    rig.click("Okbutton");
    QTest::keyClick(rig.send(0), Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier);
    QCOMPARE(QApplication::clipboard()->text(), QString::fromLatin1(bytesOf(PubType::ExchangeOutput).toHex(' ').toUpper()));
}

void tst_exchange::checksumGuard_data()
{
    QTest::addColumn<QByteArray>("buttonName");
    QTest::addColumn<MessageBoxes::Answer>("answer");

    QTest::newRow("single, OK") << QByteArray("SingleButton") << MessageBoxes::Answer::Ok;
    QTest::newRow("single, Cancel") << QByteArray("SingleButton") << MessageBoxes::Answer::Cancel;
    QTest::newRow("continuous, OK") << QByteArray("ContinueButton") << MessageBoxes::Answer::Ok;
    QTest::newRow("continuous, Cancel") << QByteArray("ContinueButton") << MessageBoxes::Answer::Cancel;
}

void tst_exchange::checksumGuard()
{
    QFETCH(QByteArray, buttonName);
    QFETCH(MessageBoxes::Answer, answer);

    Rig rig;
    QVERIFY(rig.connectBridge(6, 4));
    rig.boxes.setAnswer(answer);
    rig.open();

    // 停止 before any confirm enables the buttons with the checksum field still empty.
    rig.click("StopButton");
    QCOMPARE(rig.window->session().state(), State::Ready);
    rig.click(buttonName.constData());

    QCOMPARE(rig.boxes.count(), 1);
    const MessageBoxes::Request box = rig.boxes.last();
    QCOMPARE(box.title, QStringLiteral("出错提示"));
    QCOMPARE(box.text, QStringLiteral("请计算校验和"));
    QCOMPARE(box.icon, MessageBoxes::Icon::None);
    QCOMPARE(box.buttons, MessageBoxes::Buttons::OkCancel);
    QCOMPARE(ExchangeSession::exchangeCount(), 0);
    QCOMPARE(rig.panel(CountKey), QString());
    QVERIFY(!rig.timer().isActive());

    // Had the guarded click written its frame, the bridge would see two frames here.
    rig.click("Okbutton");
    rig.click("SingleButton");
    QCOMPARE(rig.tool.bridge.framesReceived().size(), 1);
    QCOMPARE(rig.boxes.count(), 1);
}

void tst_exchange::zeroLengthsWriteNothing()
{
    Rig rig;
    QVERIFY(rig.tool.openPort());
    Rig::setLengths(0, 0);
    rig.open();
    rig.click("StopButton");
    rig.send(0)->setText(QStringLiteral("5"));  // passes the guard; there is still no frame to send

    for (const char* name : {"SingleButton", "ContinueButton"}) {
        rig.tool.status().setPanelText(CommKey, QString());
        rig.click(name);
        QCOMPARE(rig.panel(CommKey), QStringLiteral("信息提示:数据长度SD_in_len和SD_out_len不能为0！"));
    }
    QCOMPARE(ExchangeSession::exchangeCount(), 0);
    QCOMPARE(rig.panel(CountKey), QString());
    QVERIFY(!rig.timer().isActive());
    QCOMPARE(rig.boxes.count(), 0);
}

// ---- Exchanges ---------------------------------------------------------------

void tst_exchange::singleExchangeCountedOnWrite()
{
    Rig rig;
    QVERIFY(rig.connectBridge(10, 49));
    rig.tool.bridge.setOptions({.replyDelayMs = 100});
    rig.open();
    rig.click("Okbutton");
    const QByteArray confirmed = bytesOf(PubType::ExchangeOutput);

    QStringList countsAtArrival;
    QObject::connect(&rig.tool.bridge, &BridgeSimulator::frameReceived, rig.window.get(),
                     [&] { countsAtArrival << rig.panel(CountKey); });

    rig.click("SingleButton");
    QCOMPARE(countsAtArrival, QStringList{countText(1)});
    QCOMPARE(rig.tool.bridge.framesReceived(), QList<QByteArray>{confirmed});
    QCOMPARE(bytesOf(PubType::ExchangeInput), bridgeReply(0, 49));
    QCOMPARE(rig.receiveTexts(49), hexTexts(bridgeReply(0, 49)));
    QCOMPARE(rig.window->session().state(), State::Ready);

    // Edited after the confirm: the frame stays what the confirm built.
    rig.send(0)->setText(QStringLiteral("55"));
    rig.click("SingleButton");
    QCOMPARE(rig.tool.bridge.framesReceived().value(1), confirmed);
    QCOMPARE(rig.receiveTexts(49), hexTexts(bridgeReply(1, 49)));
    QCOMPARE(rig.panel(CountKey), countText(2));
    QCOMPARE(ExchangeSession::exchangeCount(), 2);
}

void tst_exchange::continuousRunSendsPattern()
{
    Rig rig;
    QVERIFY(rig.connectBridge(6, 4));
    rig.open();
    const FieldEdits start{{0, "12"}, {1, "FE"}, {2, "0"}, {3, "0"}, {4, "0"}};
    for (const auto& [index, text] : start)
        rig.send(index)->setText(text);
    rig.click("Okbutton");
    rig.tool.status().setPanelText(CountKey, QStringLiteral("before"));

    QStringList countShownAtEachReply;
    QSignalSpy completed(&rig.window->session(), &ExchangeSession::exchangeCompleted);
    QObject::connect(&rig.window->session(), &ExchangeSession::exchangeCompleted, rig.window.get(),
                     [&] { countShownAtEachReply << rig.panel(CountKey); });

    rig.click("ContinueButton");
    QCOMPARE(completed.count(), 1);  // the run starts only once the first reply is in
    QVERIFY(rig.timer().isActive());
    QCOMPARE(rig.timer().interval(), 1);
    QVERIFY(!rig.button("SingleButton")->isEnabled());
    QVERIFY(!rig.button("ContinueButton")->isEnabled());

    QTRY_VERIFY_WITH_TIMEOUT(completed.count() >= 102, 30000);  // the first exchange + ticks at counts 0..100
    rig.click("StopButton");

    const QList<QByteArray> frames = rig.tool.bridge.framesReceived();
    QCOMPARE(frames.size(), completed.count());  // one frame per reply: nothing stacked
    QCOMPARE(frames[0], bytesOf({0x12, 0xFE, 0, 0, 0, 0x10}));
    for (int k = 1; k < frames.size(); ++k) {
        const int count = k - 1;  // the count before this tick
        const int byte1 = count / 50;
        const QByteArray expected = bytesOf({0x12, byte1, byte1 + 1, byte1 + 2, byte1 + 3, (0x12 + 4 * byte1 + 6) & 0xFF});
        QVERIFY2(frames[k] == expected, qPrintable(QStringLiteral("tick at count %1: %2").arg(count).arg(
                                            QString::fromLatin1(frames[k].toHex(' ')))));
    }
    QCOMPARE(frames[1], bytesOf({0x12, 0x00, 0x01, 0x02, 0x03, 0x18}));
    QCOMPARE(frames[51], bytesOf({0x12, 0x01, 0x02, 0x03, 0x04, 0x1C}));
    QCOMPARE(frames[101], bytesOf({0x12, 0x02, 0x03, 0x04, 0x05, 0x20}));

    QCOMPARE(countShownAtEachReply.value(0), QStringLiteral("before"));
    for (int k = 1; k < countShownAtEachReply.size(); ++k)
        QCOMPARE(countShownAtEachReply[k], countText(k));
    QCOMPARE(ExchangeSession::exchangeCount(), frames.size() - 1);
    QCOMPARE(rig.sendTexts(6), hexTexts(frames.last()));
    QCOMPARE(rig.receiveTexts(4), hexTexts(bridgeReply(int(frames.size()) - 1, 4)));
}

// A run shows its frames in the send grid without giving each text to the
// line edits; a confirm during the run builds its frame from what the fields
// show, and once the run ends the line edits hold what they show.
void tst_exchange::confirmDuringRunTakesTheFrameShown()
{
    Rig rig;
    QVERIFY(rig.connectBridge(6, 4));
    rig.open();
    rig.click("Okbutton");
    std::vector<GridField*> fields; // the data fields; the last one is the checksum
    for (int i = 0; i < 5; ++i)
        fields.push_back(qobject_cast<GridField*>(rig.send(i)));
    const auto shownTexts = [&] {
        QStringList texts;
        for (const GridField* field : fields)
            texts << field->shownText();
        return texts;
    };
    const auto anyHeld = [&] {
        return std::any_of(
            fields.begin(), fields.end(), [](const GridField* field) { return field->holdsText(); });
    };

    rig.click("ContinueButton");
    // The pattern steps its bytes every 50 exchanges: from then on the frames
    // shown differ from the texts the line edits were given at the start.
    QTRY_VERIFY_WITH_TIMEOUT(ExchangeSession::exchangeCount() >= 60 && anyHeld(), 15000);
    const QStringList shown = shownTexts();
    QVERIFY(shown != rig.sendTexts(5));
    rig.click("Okbutton");
    QCOMPARE(hexTexts(bytesOf(PubType::ExchangeOutput)).mid(0, 5), shown);
    // What the fields show now is the frame just built, even where the line's
    // last step was taken in (and shown) during the confirm.
    QCOMPARE(shownTexts(), shown);

    rig.click("StopButton");
    QVERIFY(!anyHeld());
    QCOMPARE(rig.sendTexts(6), hexTexts(bytesOf(PubType::ExchangeOutput)));
}

// A frame typed and confirmed during a run stays shown. The confirm first takes
// in the steps the line has made meanwhile, each shown as it comes, and those
// were made from the frame before: here the line's news is held back (as it is
// between two wakes of the window) so that the confirm takes in many.
void tst_exchange::confirmDuringRunShowsTheFrameConfirmed()
{
    Rig rig;
    QVERIFY(rig.connectBridge(6, 4));
    rig.open();
    rig.click("Okbutton");
    rig.click("ContinueButton");
    QTRY_VERIFY(ExchangeSession::exchangeCount() >= 3);
    MSComm& comm = rig.tool.comm();
    comm.setWakeGap(1h);
    const int framesBefore = int(rig.tool.bridge.framesReceived().size());
    QTRY_VERIFY(rig.tool.bridge.framesReceived().size() >= framesBefore + 5);
    // Long enough since the grid was last shown for the next step to show at once.
    QTest::qWait(2 * frmExchange::DisplayInterval);

    rig.send(0)->setText(QStringLiteral("7F"));
    rig.click("Okbutton");
    QCOMPARE(hexTexts(bytesOf(PubType::ExchangeOutput)).value(0), QStringLiteral("7F"));
    QCOMPARE(qobject_cast<GridField*>(rig.send(0))->shownText(), QStringLiteral("7F"));

    comm.setWakeGap(1ms);
    comm.deliverNotes();
    rig.click("StopButton");
    QCOMPARE(rig.sendTexts(6), hexTexts(bytesOf(PubType::ExchangeOutput)));
    QCOMPARE(rig.send(0)->text(), QStringLiteral("7F"));
}

void tst_exchange::stopAndRestartKeepCount()
{
    Rig rig;
    QVERIFY(rig.connectBridge(6, 4));
    rig.open();
    rig.click("Okbutton");
    QSignalSpy completed(&rig.window->session(), &ExchangeSession::exchangeCompleted);
    rig.click("ContinueButton");
    QTRY_VERIFY(ExchangeSession::exchangeCount() >= 3);

    // A confirm during the run enables the buttons and the run carries on from the new frame.
    rig.send(0)->setText(QStringLiteral("7F"));
    rig.click("Okbutton");
    QVERIFY(rig.button("SingleButton")->isEnabled());
    QVERIFY(rig.button("ContinueButton")->isEnabled());
    QCOMPARE(rig.window->session().state(), State::Running);
    const int afterConfirm = completed.count();
    QTRY_VERIFY(completed.count() >= afterConfirm + 2);
    QCOMPARE(rig.tool.bridge.framesReceived().last().at(0), char(0x7F));

    rig.tool.status().setPanelText(CommKey, QStringLiteral("notice"));
    rig.click("StopButton");
    QVERIFY(!rig.timer().isActive());
    QCOMPARE(rig.window->session().state(), State::Ready);
    QCOMPARE(rig.panel(CommKey), QString());
    const int stoppedAt = ExchangeSession::exchangeCount();
    QCoreApplication::processEvents();  // whatever the run had queued: nothing more is sent
    QCOMPARE(ExchangeSession::exchangeCount(), stoppedAt);
    QCOMPARE(rig.panel(CountKey), countText(stoppedAt));

    // A single exchange after the run sends the last pattern frame, which the
    // fields show, not what was typed since.
    const QByteArray lastPatternFrame = rig.tool.bridge.framesReceived().last();
    QCOMPARE(rig.sendTexts(6), hexTexts(lastPatternFrame));
    rig.send(1)->setText(QStringLiteral("55"));
    rig.click("SingleButton");
    QCOMPARE(rig.tool.bridge.framesReceived().last(), lastPatternFrame);
    QCOMPARE(ExchangeSession::exchangeCount(), stoppedAt + 1);

    // Restart: the first exchange is not counted, the ticks count on.
    rig.click("ContinueButton");
    QCOMPARE(rig.panel(CountKey), countText(stoppedAt + 1));
    QTRY_VERIFY(ExchangeSession::exchangeCount() >= stoppedAt + 4);
    rig.click("StopButton");
    QCOMPARE(rig.panel(CountKey), countText(ExchangeSession::exchangeCount()));
}

void tst_exchange::exitResetsCountCloseBoxKeepsIt()
{
    Rig rig;
    QVERIFY(rig.connectBridge(6, 4));
    MSComm& comm = rig.tool.comm();

    rig.open();
    rig.click("Okbutton");
    rig.click("SingleButton");
    rig.click("SingleButton");
    QCOMPARE(ExchangeSession::exchangeCount(), 2);

    // The close box: nothing but closing.
    rig.tool.status().setPanelText(CommKey, QStringLiteral("notice"));
    rig.tool.bridge.sendRaw(bytesOf({1, 2, 3}));
    QTRY_COMPARE(comm.InBufferCount(), 3);
    rig.window->close();
    QVERIFY(!rig.window->isVisible());
    QCOMPARE(rig.window->result(), int(QDialog::Rejected));
    QCOMPARE(ExchangeSession::exchangeCount(), 2);
    QCOMPARE(rig.panel(CommKey), QStringLiteral("notice"));
    QCOMPARE(rig.panel(CountKey), countText(2));
    QCOMPARE(comm.InBufferCount(), 3);

    // Reopened: built afresh, counting goes on.
    rig.open();
    QVERIFY(!rig.button("SingleButton")->isEnabled());
    QCOMPARE(rig.sendTexts(6), QStringList({"0", "1", "2", "3", "4", ""}));
    rig.click("Okbutton");
    rig.click("SingleButton");
    QCOMPARE(rig.panel(CountKey), countText(3));

    // 退出 during a run: timer off, count 0, buffer emptied, notice cleared.
    rig.click("ContinueButton");
    QTRY_VERIFY(ExchangeSession::exchangeCount() >= 5);
    rig.tool.status().setPanelText(CommKey, QStringLiteral("notice"));
    rig.click("ExitButton");
    QVERIFY(!rig.window->isVisible());
    QCOMPARE(rig.window->result(), int(QDialog::Accepted));
    QVERIFY(!rig.timer().isActive());
    QCOMPARE(ExchangeSession::exchangeCount(), 0);
    QCOMPARE(comm.InBufferCount(), 0);
    QCOMPARE(rig.panel(CommKey), QString());

    rig.open();
    QVERIFY(!rig.button("SingleButton")->isEnabled());
    QVERIFY(!rig.button("ContinueButton")->isEnabled());
    rig.click("Okbutton");
    rig.click("SingleButton");
    QCOMPARE(rig.panel(CountKey), countText(1));
}

// The close box keeps the count, so it must hold every frame that went out,
// also the one the line sent while this thread did not look.
void tst_exchange::closeBoxDuringRunCountsEveryFrameSent()
{
    Rig rig;
    QVERIFY(rig.connectBridge(6, 4));
    int framesTaken = 0;
    QObject::connect(&rig.tool.bridge, &BridgeSimulator::frameReceived, &rig.tool.bridge, [&] { ++framesTaken; });

    rig.open();
    rig.click("Okbutton");
    rig.click("ContinueButton");
    QTRY_VERIFY(ExchangeSession::exchangeCount() >= 5);
    // The line sends the next frame on its own thread; the news of it is
    // still to be taken here when the window goes.
    QThread::msleep(30);
    rig.window->close();
    QVERIFY(!rig.window->isVisible());
    QTest::qWait(300);  // the bridge takes in what went out

    // The first exchange of a run starts it and is not counted.
    QCOMPARE(ExchangeSession::exchangeCount(), framesTaken - 1);
}

void tst_exchange::doubledReplyShownByNextExchange()
{
    Rig rig;
    QVERIFY(rig.connectBridge(10, 4));
    rig.open();
    rig.click("Okbutton");
    rig.click("SingleButton");
    QCOMPARE(rig.receiveTexts(4), hexTexts(bridgeReply(0, 4)));

    // A second reply for the same frame.
    const QByteArray extra = bytesOf({0xAA, 0xBB, 0xCC, 0xDD});
    rig.tool.bridge.sendRaw(extra);
    QTRY_COMPARE(rig.tool.comm().InBufferCount(), 4);
    rig.tool.bridge.setOptions({.replyDelayMs = 300});
    const qsizetype repliesBefore = rig.tool.bridge.repliesSent().size();

    // Shown at once: the click returns before the bridge has answered this frame.
    rig.click("SingleButton");
    QCOMPARE(rig.receiveTexts(4), hexTexts(extra));
    QCOMPARE(rig.tool.bridge.repliesSent().size(), repliesBefore);

    // From here on the replies are one behind their frames.
    rig.click("SingleButton");
    QCOMPARE(rig.receiveTexts(4), hexTexts(bridgeReply(1, 4)));
}

void tst_exchange::replyTimeLimitDuringRun_data()
{
    QTest::addColumn<SimOptions>("failing");

    QTest::newRow("silent bridge") << SimOptions{.silent = true};
    QTest::newRow("reply one byte short") << SimOptions{.shortBy = 1};
}

void tst_exchange::replyTimeLimitDuringRun()
{
    QFETCH(SimOptions, failing);

    Rig rig;
    QVERIFY(rig.connectBridge(4, 8));
    rig.open();
    rig.click("Okbutton");
    ExchangeSession& session = rig.window->session();
    QSignalSpy completed(&session, &ExchangeSession::exchangeCompleted);
    QSignalSpy timedOut(&session, &ExchangeSession::replyTimedOut);

    QByteArray lastGoodReply;
    QObject::connect(&session, &ExchangeSession::exchangeCompleted, rig.window.get(),
                     [&] { lastGoodReply = bytesOf(PubType::ExchangeInput); });
    bool keptLastReply = true;
    QObject::connect(&session, &ExchangeSession::replyTimedOut, rig.window.get(), [&] {
        keptLastReply = keptLastReply && bytesOf(PubType::ExchangeInput) == lastGoodReply
            && rig.receiveTexts(8) == hexTexts(lastGoodReply);
    });

    rig.click("ContinueButton");
    QTRY_VERIFY(completed.count() >= 3);
    rig.tool.bridge.setOptions(failing);
    QTRY_VERIFY_WITH_TIMEOUT(timedOut.count() >= 1, 10000);
    QVERIFY(keptLastReply);
    QCOMPARE(rig.panel(CommKey), TimeoutNotice);
    QVERIFY(rig.timer().isActive());

    // The bridge comes back: the run picks it up, with replies in step again.
    rig.tool.bridge.setOptions({});
    const int before = completed.count();
    QTRY_VERIFY_WITH_TIMEOUT(completed.count() >= before + 3, 10000);
    rig.click("StopButton");
    QCOMPARE(bytesOf(PubType::ExchangeInput), rig.tool.bridge.repliesSent().last());
    QCOMPARE(rig.tool.comm().InBufferCount(), 0);
}

void tst_exchange::runRefreshesGridsSpacedAndEndsOnLastReply()
{
    Rig rig;
    QVERIFY(rig.connectBridge(4, 8));
    rig.open();
    rig.click("Okbutton");
    ExchangeSession& session = rig.window->session();
    QSignalSpy completed(&session, &ExchangeSession::exchangeCompleted);
    QSignalSpy shown(rig.window.get(), &frmExchange::replyShown);

    QElapsedTimer clock;
    clock.start();
    rig.click("ContinueButton");
    QTRY_VERIFY(completed.count() >= 200);
    rig.click("StopButton");
    const qint64 elapsed = clock.elapsed();

    // Every exchange is stored, but the grids are repainted at most about once
    // per display interval, plus the first reply and the one shown at 停止.
    const qint64 allowed = elapsed / frmExchange::DisplayInterval + 3;
    QVERIFY2(shown.count() <= allowed, qPrintable(QStringLiteral("%1 refreshes in %2 ms").arg(shown.count()).arg(elapsed)));
    // What stays on screen is the last reply that came off the wire.
    const QByteArray last = rig.tool.bridge.repliesSent().last();
    QCOMPARE(bytesOf(PubType::ExchangeInput), last);
    QCOMPARE(rig.receiveTexts(8), hexTexts(last));
    QCOMPARE(rig.sendTexts(4), hexTexts(bytesOf(PubType::ExchangeOutput)));
}

// However long an exchange takes, the grids are refreshed as each frame of a
// run goes out, with the reply before it, once the spacing allows. Exchanges
// of 48 to 64 ms once locked the refresh onto the fallback for a pause: every
// refresh came just before the next reply, and each frame went out with the
// reply before it still unshown.
void tst_exchange::runRefreshesAsEachFrameGoesOut_data()
{
    QTest::addColumn<int>("replyDelayMs");

    QTest::newRow("exchange of about 30 ms") << 25;
    QTest::newRow("exchange of about 55 ms") << 50;
    QTest::newRow("exchange of about 90 ms") << 85;
}

void tst_exchange::runRefreshesAsEachFrameGoesOut()
{
    QFETCH(int, replyDelayMs);
    constexpr int m = 16;

    Rig rig;
    QVERIFY(rig.connectBridge(4, m));
    rig.open();
    rig.click("Okbutton");
    const std::vector<GridField*> fields = rig.receiveFields(m);
    QVERIFY(fields.back());

    ExchangeSession& session = rig.window->session();
    QSignalSpy completed(&session, &ExchangeSession::exchangeCompleted);
    int framesShowingReply = 0;
    int framesStale = 0;
    // Counted as the frame goes out, after the window's own handling of it.
    QObject::connect(&session, &ExchangeSession::exchangeCounted, rig.window.get(), [&] {
        const QStringList reply = hexTexts(bytesOf(PubType::ExchangeInput));
        bool showsReply = true;
        for (int i = 0; i < m; ++i)
            showsReply = showsReply && fields[std::size_t(i)]->shownText() == reply[i];
        ++(showsReply ? framesShowingReply : framesStale);
    });

    rig.tool.bridge.setOptions({.replyDelayMs = replyDelayMs});
    rig.click("ContinueButton");
    QTRY_VERIFY_WITH_TIMEOUT(completed.count() >= 8, 10000);
    rig.click("StopButton");

    QVERIFY2(framesStale == 0, qPrintable(QStringLiteral("%1 frames went out with the reply before them unshown, %2 with it shown")
                                              .arg(framesStale)
                                              .arg(framesShowingReply)));
    QCOMPARE(rig.receiveTexts(m), hexTexts(rig.tool.bridge.repliesSent().last()));
}

// A run refreshes the receive grid many times a second: every reply shows on
// screen at once, while the fields' line edits take their texts only once the
// run pauses or ends, or as soon as the user works in a field. A single
// exchange gives every field its text at once.
void tst_exchange::runHoldsReplyTextsUntilItSettles_data()
{
    QTest::addColumn<QString>("ending");

    QTest::newRow("停止") << "stop";
    QTest::newRow("time-out") << "timeout";
    QTest::newRow("port lost") << "lost";
    QTest::newRow("field focused during the run") << "focus";
    QTest::newRow("single exchange") << "single";
}

void tst_exchange::runHoldsReplyTextsUntilItSettles()
{
    QFETCH(QString, ending);
    // Also beyond the frame, where no scrolling reaches.
    constexpr int m = 255;

    Rig rig;
    QVERIFY(rig.connectBridge(4, m));
    rig.open();
    rig.click("Okbutton");
    const std::vector<GridField*> fields = rig.receiveFields(m);
    QVERIFY(fields.back());
    auto anyHeld = [&] {
        return std::any_of(fields.begin(), fields.end(), [](const GridField* field) { return field->holdsText(); });
    };

    if (ending == QLatin1String("single")) {
        rig.click("SingleButton");
        QCOMPARE(rig.receiveTexts(m), hexTexts(bridgeReply(0, m)));
        QVERIFY(!anyHeld());
        return;
    }

    ExchangeSession& session = rig.window->session();
    QSignalSpy completed(&session, &ExchangeSession::exchangeCompleted);
    QSignalSpy runEnded(&session, &ExchangeSession::runEnded);
    QSignalSpy timedOut(&session, &ExchangeSession::replyTimedOut);
    int refreshes = 0;
    int refreshesHolding = 0;
    QString stale;
    QObject::connect(rig.window.get(), &frmExchange::replyShown, rig.window.get(), [&] {
        ++refreshes;
        refreshesHolding += anyHeld() ? 1 : 0;
        const QStringList reply = hexTexts(bytesOf(PubType::ExchangeInput));
        for (int i = 0; i < m && stale.isEmpty(); ++i) {
            const QString shown = fields[std::size_t(i)]->shownText();
            if (shown != reply[i])
                stale = QStringLiteral("field %1 shows %2, the reply holds %3").arg(i).arg(shown, reply[i]);
        }
    });

    // Slower than the refresh spacing, so every frame of the run brings a
    // refresh and nothing is left pending while the next reply is awaited.
    rig.tool.bridge.setOptions({.replyDelayMs = 30});
    rig.click("ContinueButton");
    QTRY_VERIFY(completed.count() >= 5 && refreshes >= 3);
    QVERIFY2(stale.isEmpty(), qPrintable(stale));
    QVERIFY(refreshesHolding > 0);

    if (ending == QLatin1String("stop")) {
        rig.click("StopButton");
    } else if (ending == QLatin1String("timeout")) {
        rig.tool.bridge.setOptions({.silent = true});
        QTRY_VERIFY_WITH_TIMEOUT(timedOut.count() >= 1, 10000);
        // The run goes on; what stands meanwhile is the last reply, in full.
        QCOMPARE(rig.receiveTexts(m), hexTexts(bytesOf(PubType::ExchangeInput)));
        QVERIFY(!anyHeld());
        rig.click("StopButton");
    } else if (ending == QLatin1String("lost")) {
        rig.tool.bridge.hangUp();
        QTRY_COMPARE(runEnded.count(), 1);
    } else {
        GridField* field = fields[5];
        rig.window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(rig.window.get()));
        QTRY_VERIFY(field->holdsText());
        const QString shown = field->shownText();
        field->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(field->hasFocus());
        // What the user works on is the text on screen, selected whole as Tab selects it.
        QCOMPARE(field->text(), shown);
        QCOMPARE(field->selectedText(), shown);
        // From then on it takes every reply at once.
        const int before = refreshes;
        QTRY_VERIFY(refreshes >= before + 2);
        QVERIFY(!field->holdsText());
        rig.click("StopButton");
    }
    QVERIFY2(stale.isEmpty(), qPrintable(stale));
    QCOMPARE(bytesOf(PubType::ExchangeInput), rig.tool.bridge.repliesSent().last());
    QCOMPARE(rig.receiveTexts(m), hexTexts(rig.tool.bridge.repliesSent().last()));
    QVERIFY(!anyHeld());
}

void tst_exchange::runTimerQuietWhileReplyAwaited()
{
    Rig rig;
    QVERIFY(rig.connectBridge(4, 8));
    rig.open();
    rig.click("Okbutton");
    ExchangeSession& session = rig.window->session();
    QSignalSpy completed(&session, &ExchangeSession::exchangeCompleted);
    rig.click("ContinueButton");
    QTRY_VERIFY(completed.count() >= 3);

    SimOptions silent;
    silent.silent = true;
    rig.tool.bridge.setOptions(silent);
    // Looked at from inside the wait (the test's own frame only runs between exchanges).
    bool waiting = false;
    int intervalDuringWait = 0;
    QTimer::singleShot(300, rig.window.get(), [&] {
        waiting = session.exchangeInProgress() && session.state() == State::Running;
        intervalDuringWait = rig.timer().interval();
        rig.click("StopButton");
    });
    QTRY_VERIFY_WITH_TIMEOUT(!rig.timer().isActive() && !session.exchangeInProgress(), 10000);
    QVERIFY(waiting);
    // A 1 ms timer during a wait would only wake the tool for ticks it drops.
    QVERIFY2(intervalDuringWait > 1, qPrintable(QString::number(intervalDuringWait)));
}

void tst_exchange::clicksDuringWaitDoNothing()
{
    Rig rig;
    QVERIFY(rig.connectBridge(6, 4));
    rig.tool.bridge.setOptions({.replyDelayMs = 200});
    rig.open();
    rig.click("Okbutton");

    bool handled = false;
    QObject::connect(&rig.tool.bridge, &BridgeSimulator::frameReceived, rig.window.get(), [&] {
        if (handled)
            return;
        handled = true;
        QVERIFY(rig.window->session().exchangeInProgress());
        rig.click("SingleButton");
        rig.click("ContinueButton");
        rig.window->session().tick();
        // A confirm is allowed while the reply is awaited.
        rig.send(0)->setText(QStringLiteral("9"));
        rig.click("Okbutton");
    });

    rig.click("SingleButton");
    QVERIFY(handled);
    QCOMPARE(rig.tool.bridge.framesReceived().size(), 1);
    QCOMPARE(ExchangeSession::exchangeCount(), 1);
    QVERIFY(!rig.timer().isActive());
    QCOMPARE(rig.boxes.count(), 0);
    QCOMPARE(PubType::ExchangeOutput.front(), std::uint8_t(9));
    QCOMPARE(rig.send(5)->text(), QStringLiteral("13"));  // 9 + 1 + 2 + 3 + 4
    QCOMPARE(rig.receiveTexts(4), hexTexts(bridgeReply(0, 4)));
}

// 停止 while the first reply of a run is awaited: the run does not start once it arrives.
void tst_exchange::stopDuringFirstExchangeCancelsRun()
{
    Rig rig;
    QVERIFY(rig.connectBridge(6, 4));
    rig.tool.bridge.setOptions({.replyDelayMs = 100});
    rig.open();
    rig.click("Okbutton");
    // Not waiting here: the simulator answers once this handler has returned.
    QObject::connect(&rig.tool.bridge, &BridgeSimulator::frameReceived, rig.window.get(),
                     [&] { rig.button("StopButton")->click(); });

    rig.click("ContinueButton");
    QCOMPARE(rig.receiveTexts(4), hexTexts(bridgeReply(0, 4)));  // the first reply is still shown
    QVERIFY(!rig.timer().isActive());
    QCOMPARE(rig.window->session().state(), State::Ready);
    QVERIFY(rig.button("SingleButton")->isEnabled());
    QVERIFY(rig.button("ContinueButton")->isEnabled());
}

enum class Route { ExitButton, CloseBox };
enum class Moment { SingleExchange, FirstOfRun, RunTick };
Q_DECLARE_METATYPE(Route)
Q_DECLARE_METATYPE(Moment)

void tst_exchange::leavingDuringWait_data()
{
    QTest::addColumn<Route>("route");
    QTest::addColumn<Moment>("moment");

    QTest::newRow("退出 in a single exchange") << Route::ExitButton << Moment::SingleExchange;
    QTest::newRow("close box in a single exchange") << Route::CloseBox << Moment::SingleExchange;
    QTest::newRow("退出 in the first exchange of a run") << Route::ExitButton << Moment::FirstOfRun;
    QTest::newRow("close box in the first exchange of a run") << Route::CloseBox << Moment::FirstOfRun;
    QTest::newRow("退出 in a tick") << Route::ExitButton << Moment::RunTick;
    QTest::newRow("close box in a tick") << Route::CloseBox << Moment::RunTick;
}

void tst_exchange::leavingDuringWait()
{
    QFETCH(Route, route);
    QFETCH(Moment, moment);

    Rig rig;
    QVERIFY(rig.connectBridge(6, 4));
    BridgeSimulator& bridge = rig.tool.bridge;
    rig.tool.status().setPanelText(CommKey, QStringLiteral("notice"));

    int result = -1;
    bool leftInWait = false;
    QByteArray lastGoodReply(4, '\0');
    QStringList fieldsAfterLeaving;
    {
        frmExchange window(rig.tool.comm(), rig.tool.status(), rig.tool.main.get());
        ExchangeSession& session = window.session();
        QObject::connect(&session, &ExchangeSession::exchangeCompleted, &window,
                         [&] { lastGoodReply = bytesOf(PubType::ExchangeInput); });

        bool leaveOnNextFrame = false;
        QObject::connect(&bridge, &BridgeSimulator::frameReceived, &window, [&] {
            if (!leaveOnNextFrame)
                return;
            leaveOnNextFrame = false;
            const auto leave = [&] {
                leftInWait = session.exchangeInProgress();
                if (route == Route::ExitButton)
                    window.findChild<QPushButton*>(QStringLiteral("ExitButton"))->click();
                else
                    window.close();
            };
            // The window hears of a step the line sent a moment after the
            // bridge may have it; the wait for its reply lasts a second.
            if (moment == Moment::RunTick)
                QTimer::singleShot(20, &window, leave);
            else
                leave();
        });

        whenModalShows([&](QWidget*) {
            window.findChild<QPushButton*>(QStringLiteral("Okbutton"))->click();
            if (moment == Moment::RunTick) {
                QSignalSpy firstEnded(&session, &ExchangeSession::exchangeFinished);
                window.findChild<QPushButton*>(QStringLiteral("ContinueButton"))->click();
                QVERIFY(firstEnded.wait(5000));
                bridge.setOptions({.silent = true});
                leaveOnNextFrame = true;
                return;  // the next tick's frame goes unanswered
            }
            bridge.setOptions({.silent = true});
            leaveOnNextFrame = true;
            const char* start = moment == Moment::SingleExchange ? "SingleButton" : "ContinueButton";
            window.findChild<QPushButton*>(QLatin1String(start))->click();
        });
        result = window.exec();

        QVERIFY(!session.timer().isActive());
        QVERIFY(!session.exchangeInProgress());
        for (int i = 0; i < 4; ++i)
            fieldsAfterLeaving << window.findChild<QLineEdit*>(QStringLiteral("txtChReceive_%1").arg(i))->text();
    }

    QVERIFY(leftInWait);
    QCOMPARE(result, int(route == Route::ExitButton ? QDialog::Accepted : QDialog::Rejected));
    QCOMPARE(bytesOf(PubType::ExchangeInput), lastGoodReply);
    if (moment != Moment::RunTick)
        QCOMPARE(fieldsAfterLeaving, QStringList(4, QString()));
    else
        QCOMPARE(fieldsAfterLeaving, hexTexts(lastGoodReply));

    if (route == Route::ExitButton) {
        QCOMPARE(ExchangeSession::exchangeCount(), 0);
        QCOMPARE(rig.panel(CommKey), QString());
    } else {
        // The frame left unanswered was counted, except the uncounted first one of a run.
        if (moment == Moment::SingleExchange)
            QCOMPARE(ExchangeSession::exchangeCount(), 1);
        if (moment == Moment::FirstOfRun)
            QCOMPARE(ExchangeSession::exchangeCount(), 0);
        if (moment == Moment::RunTick)
            QVERIFY(ExchangeSession::exchangeCount() >= 1);
        QCOMPARE(rig.panel(CountKey), ExchangeSession::exchangeCount() == 0
                                          ? QString()
                                          : countText(ExchangeSession::exchangeCount()));
        QCOMPARE(rig.panel(CommKey), QStringLiteral("notice"));
    }

    // The next window works as usual.
    bridge.setOptions({});
    rig.open();
    rig.click("Okbutton");
    QSignalSpy completed(&rig.window->session(), &ExchangeSession::exchangeCompleted);
    rig.click("SingleButton");
    QCOMPARE(completed.count(), 1);
}

void tst_exchange::portLostEndsRun()
{
    Rig rig;
    QVERIFY(rig.connectBridge(6, 4));
    rig.open();
    rig.click("Okbutton");
    ExchangeSession& session = rig.window->session();
    QSignalSpy completed(&session, &ExchangeSession::exchangeCompleted);
    QSignalSpy runEnded(&session, &ExchangeSession::runEnded);
    rig.click("ContinueButton");
    QTRY_VERIFY(completed.count() >= 3);

    rig.tool.bridge.hangUp();
    QTRY_COMPARE(runEnded.count(), 1);
    QVERIFY(!rig.timer().isActive());
    QVERIFY(!session.exchangeInProgress());
    QVERIFY(rig.button("SingleButton")->isEnabled());
    QVERIFY(rig.button("ContinueButton")->isEnabled());

    // With the port gone a send is refused and not counted.
    const int count = ExchangeSession::exchangeCount();
    rig.click("SingleButton");
    QCOMPARE(ExchangeSession::exchangeCount(), count);
    QVERIFY(rig.panel(CommKey).startsWith(QStringLiteral("信息提示:")));
    QVERIFY(rig.window->isVisible());
}

// A bridge that adds 3 bytes to every reply, at the line's pace: after some
// 17 exchanges the kept surplus makes up whole replies before their frames
// are out. The run still goes no faster than the line carries frame and
// reply, every frame goes out whole, the replies stay the stream the bridge
// sent (out of step, as kept surplus makes them), and the port is never lost.
void tst_exchange::surplusRunKeepsToTheLine()
{
    constexpr int n = 50;
    constexpr int m = 50;
    constexpr int baud = 115200;
    Rig rig;
    QVERIFY(rig.connectBridge(n, m));
    rig.tool.bridge.setOptions({ .surplusBytes = 3, .paceBaud = baud });
    MSComm& comm = rig.tool.comm();
    QCOMPARE(comm.Settings(), QStringLiteral("115200,e,8,1"));
    rig.open();
    QSignalSpy lost(&comm, &MSComm::portLost);
    QSignalSpy partials(&rig.tool.bridge, &BridgeSimulator::partialDropped);
    QList<WireEvent> frames;
    QByteArray replies;
    QObject::connect(&comm, &MSComm::wireEvent, rig.window.get(), [&](const WireEvent& e) {
        if (e.kind == WireEvent::Kind::Written)
            frames << e;
        else if (e.kind == WireEvent::Kind::Reply)
            replies += e.reply;
    });

    rig.click("Okbutton");
    rig.click("ContinueButton");
    QTest::qWait(2500);
    rig.click("StopButton");

    QVERIFY(comm.PortOpen());
    QCOMPARE(lost.size(), 0);
    QCOMPARE(rig.panel(CommKey), QString());
    QVERIFY2(frames.size() > 60, qPrintable(QString::number(frames.size()))); // well past the 17th
    for (const WireEvent& frame : std::as_const(frames))
        QCOMPARE(int(frame.bytes.size()), n);
    QCOMPARE(partials.size(), 0);
    QTRY_COMPARE(rig.tool.bridge.framesReceived().size(), frames.size());

    // In no half second more frames than the line carries (11 bits a byte).
    const double perSecond = double(baud) / (11.0 * (n + m));
    const int mostInHalfSecond = int(perSecond / 2 * 1.1) + 2;
    for (qsizetype first = 0, last = 0; first < frames.size(); ++first) {
        while (last < frames.size() && frames[last].timeUs - frames[first].timeUs < 500'000)
            ++last;
        QVERIFY2(last - first <= mostInHalfSecond,
            qPrintable(QStringLiteral("%1 frames in half a second from frame %2 (at most %3)")
                           .arg(last - first)
                           .arg(first)
                           .arg(mostInHalfSecond)));
    }

    // Each reply is the next m bytes of what the bridge sent: nothing lost, nothing resynchronised.
    QByteArray sent;
    for (const QByteArray& reply : rig.tool.bridge.repliesSent())
        sent += reply;
    QVERIFY(replies.size() >= 60 * m);
    QVERIFY(replies == sent.left(replies.size()));
    QCOMPARE(rig.receiveTexts(m), hexTexts(replies.right(m)));
}

void tst_exchange::countSaturates()
{
    Rig rig;
    QVERIFY(rig.connectBridge(6, 4));
    constexpr std::int32_t Highest = std::numeric_limits<std::int32_t>::max();
    ExchangeSession::setExchangeCount(Highest - 1);
    rig.open();
    rig.click("Okbutton");

    rig.click("SingleButton");
    QCOMPARE(rig.panel(CountKey), countText(Highest));
    rig.click("SingleButton");
    QCOMPARE(ExchangeSession::exchangeCount(), Highest);
    QCOMPARE(rig.panel(CountKey), countText(Highest));

    QSignalSpy completed(&rig.window->session(), &ExchangeSession::exchangeCompleted);
    rig.click("ContinueButton");
    QTRY_VERIFY(completed.count() >= 3);
    rig.click("StopButton");
    QCOMPARE(ExchangeSession::exchangeCount(), Highest);

    rig.click("ExitButton");
    QCOMPARE(ExchangeSession::exchangeCount(), 0);
}

// The rules without any window, as a benchmark drives them.
// What `start` returns when called between two exchanges of a run (a click
// while one waits for its reply is Busy).
template <typename Start>
StartResult betweenExchanges(ExchangeSession& session, Start start)
{
    std::optional<StartResult> result;
    const QMetaObject::Connection next = QObject::connect(&session, &ExchangeSession::exchangeCompleted, &session, [&] {
        if (!result)
            result = start();
    });
    (void)QTest::qWaitFor([&] { return result.has_value(); }, 10000);
    QObject::disconnect(next);
    return result.value_or(StartResult::Busy);
}

// How an exchange the session started ended (the refusals come back at once).
StartResult settled(ExchangeSession& session, StartResult started)
{
    if (started != StartResult::Started)
        return started;
    QSignalSpy finished(&session, &ExchangeSession::exchangeFinished);
    if (!finished.wait(15000))
        return StartResult::Started;
    return finished.takeFirst().at(0).value<StartResult>();
}

void tst_exchange::sessionStateTable()
{
    Rig rig;
    QVERIFY(rig.connectBridge(6, 4));
    ExchangeSession session(rig.tool.comm());
    QSignalSpy buttons(&session, &ExchangeSession::sendButtonsEnabledChanged);
    QSignalSpy completed(&session, &ExchangeSession::exchangeCompleted);

    QCOMPARE(session.state(), State::Unconfirmed);
    session.stop();
    QCOMPARE(session.state(), State::Ready);
    QCOMPARE(session.single(true), StartResult::ChecksumMissing);

    QVERIFY(session.confirm({"1", "2", "3", "4", "5"}).ok());
    QCOMPARE(session.state(), State::Ready);
    QCOMPARE(settled(session, session.single(false)), StartResult::Completed);
    QCOMPARE(session.state(), State::Ready);

    QCOMPARE(settled(session, session.startContinuous(false)), StartResult::Completed);
    QCOMPARE(session.state(), State::Running);
    QVERIFY(!session.sendButtonsEnabled());
    QTRY_VERIFY(completed.count() >= 10);

    QVERIFY(session.confirm({"1", "2", "3", "4", "5"}).ok());
    QCOMPARE(session.state(), State::Running);
    QVERIFY(session.sendButtonsEnabled());
    // Between two exchanges of the run (a click while one waits is Busy).
    QSignalSpy singleEnded(&session, &ExchangeSession::exchangeFinished);
    QCOMPARE(betweenExchanges(session, [&] { return session.single(false); }), StartResult::Started);
    QTRY_COMPARE(singleEnded.count(), 1);
    QCOMPARE(singleEnded.at(0).at(0).value<StartResult>(), StartResult::Completed);
    QCOMPARE(session.state(), State::Running);
    QCOMPARE(betweenExchanges(session, [&] { return session.startContinuous(true); }), StartResult::ChecksumMissing);
    QCOMPARE(session.state(), State::Running);
    QVERIFY(session.confirm({"1FF"}).fieldIndex == 0);
    QCOMPARE(session.state(), State::Running);

    session.stop();
    QCOMPARE(session.state(), State::Ready);
    QVERIFY(ExchangeSession::exchangeCount() > 0);
    session.exit();
    QCOMPARE(ExchangeSession::exchangeCount(), 0);

    session.leave();
    QCOMPARE(session.single(false), StartResult::Busy);
    QCOMPARE(session.startContinuous(false), StartResult::Busy);
    QVERIFY(buttons.count() >= 3);
}

using Phase = ExchangeSession::Phase;
using Event = ExchangeSession::Event;

void tst_exchange::phaseTransitions_data()
{
    QTest::addColumn<Phase>("phase");
    QTest::addColumn<Event>("event");
    QTest::addColumn<int>("next");  // a Phase, or -1: the phase does not take the event

    constexpr int No = -1;
    const Event events[] = {Event::SingleRequested, Event::RunRequested, Event::Tick,     Event::ReplyStored,
                            Event::ReplyMissing,    Event::LinkFailed,   Event::StopRequested, Event::Leave};
    const int Idle = int(Phase::Idle), Exchanging = int(Phase::Exchanging), StartingRun = int(Phase::StartingRun),
              Running = int(Phase::Running), RunExchanging = int(Phase::RunExchanging), Left = int(Phase::Left);
    struct Row
    {
        Phase phase;
        int next[std::size(events)];
    };
    // clang-format off
    const Row table[] = {
        //                      single         run            tick           reply        missing      link failed  stop        leave
        {Phase::Idle,          {Exchanging,    StartingRun,   No,            No,          No,          No,          Idle,       Left}},
        {Phase::Exchanging,    {No,            No,            No,            Idle,        Idle,        Idle,        Exchanging, Left}},
        {Phase::StartingRun,   {No,            No,            No,            Running,     Idle,        Idle,        Exchanging, Left}},
        {Phase::Running,       {RunExchanging, RunExchanging, RunExchanging, No,          No,          Idle,        Idle,       Left}},
        {Phase::RunExchanging, {No,            No,            No,            Running,     Running,     Idle,        Exchanging, Left}},
        {Phase::Left,          {No,            No,            No,            No,          No,          No,          No,         No}},
    };
    // clang-format on
    const QMetaEnum phaseNames = QMetaEnum::fromType<Phase>();
    const QMetaEnum eventNames = QMetaEnum::fromType<Event>();
    for (const Row& row : table) {
        for (std::size_t i = 0; i < std::size(events); ++i) {
            QTest::addRow("%s + %s", phaseNames.valueToKey(int(row.phase)), eventNames.valueToKey(int(events[i])))
                << row.phase << events[i] << row.next[i];
        }
    }
}

// The exchange window's phases, written down: which event each phase takes and where it leads.
void tst_exchange::phaseTransitions()
{
    QFETCH(Phase, phase);
    QFETCH(Event, event);
    QFETCH(int, next);

    const std::optional<Phase> actual = ExchangeSession::transition(phase, event);
    QCOMPARE(actual.has_value(), next >= 0);
    if (actual)
        QCOMPARE(*actual, Phase(next));
}

QTEST_MAIN(tst_exchange)
#include "tst_exchange.moc"
