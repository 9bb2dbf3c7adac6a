/*
 * Drives the init window (frmInit) through Qt Test against a simulated bridge on the far end of
 * the serial line. It covers the window's layout, the confirm step that builds InitMessage from
 * the hex fields, the send of that block and the judging of its reply, and what happens when the
 * wait for a reply is cut short. For each test function, init() builds a fresh ToolState,
 * message-box recorder and ToolWithBridge, openWindow() opens the port through the main window and
 * builds a new window, and cleanup() tears them down again. Shared globals such as InitMessage,
 * InitReply, ExchangeOutput and the send count are read directly to see what the window wrote.
 * Message boxes go to a recorder, whose count and last request the tests check.
 */
#include "ConfirmOutcome.h"
#include "HexByte.h"
#include "InitMessage.h"
#include "InitWindowRules.h"
#include "MessageBoxRecorder.h"
#include "ModalDriver.h"
#include "PubType.h"
#include "Texts.h"
#include "ToolState.h"
#include "ToolWithBridge.h"
#include "Twips.h"
#include "UnconfirmedHint.h"
#include "frmInit.h"

#include <QAbstractButton>
#include <QAction>
#include <QElapsedTimer>
#include <QGroupBox>
#include <QHelpEvent>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QToolTip>

#include <functional>
#include <memory>
#include <optional>

using namespace PubType;
using Edits = QList<QPair<int, QString>>;

// Registers the list of (field index, text) edits as a metatype so QTest data columns can carry
// it.
Q_DECLARE_METATYPE(Edits)

namespace {

// The default texts confirmed, as the wire carries them.
const QByteArray DefaultMessage = QByteArray::fromHex("1306FA061F2F1F2F1F2F"
                                                      "0000000000000000000000000000"
                                                      "3232"
                                                      "00000000000000000000000000000000000000000000"
                                                      "67");

// A wait that ends at once, rather than by the reply time limit of about a second.
constexpr qint64 PromptEndMs = 700;

// Qt's tooltip window, while one shows.
QWidget* shownToolTip()
{
    // Scans all top-level widgets for the visible one Qt names qtooltip_label; returns null while
    // no tooltip shows, which is what QTRY_VERIFY polls on.
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (window->isVisible() && window->objectName() == QLatin1String("qtooltip_label"))
            return window;
    }
    return nullptr;
}

QRect globalRect(const QWidget* widget)
{
    // A tooltip is a top-level window placed in screen coordinates, so a widget's rectangle is
    // mapped to the screen before the two are compared.
    return {widget->mapToGlobal(QPoint(0, 0)), widget->size()};
}

QByteArray bytesOf(const InitBlock& block)
{
    // Copies the block's bytes so they can be compared with QByteArray values taken from the
    // bridge and from the fields.
    return QByteArray(reinterpret_cast<const char*>(block.data()), int(block.size()));
}

// A well-formed reply whose status says "rejected".

} // namespace

// Each private slot is a test function; a slot ending in _data supplies rows for the slot of the
// same name, which then runs once per row with init() and cleanup() around it.
class InitWindowTest : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void openingState();
    void layout_data();
    void layout();
    void descriptions_data();
    void descriptions();
    void scrollingMovesThePanel();

    void defaultConfirm();
    void confirmRefusals_data();
    void confirmRefusals();
    void unconfirmedEdits_data();
    void unconfirmedEdits();
    void unconfirmedHintFollowsTypingAndConfirm();
    void toolTipsKeepOffTheButtons_data();
    void toolTipsKeepOffTheButtons();
    void pasteHexDump_data();
    void pasteHexDump();
    void copyRowAsOneHexLine();

    void sendVerdicts_data();
    void sendVerdicts();
    void checksumErrorAfterAcceptanceThenClear();
    void wireCarriesLastConfirmedMessage();
    void sendWithoutConfirmWritesZeros();
    void replyIsFirst49BytesWaiting_data();
    void replyIsFirst49BytesWaiting();
    void reopeningKeepsMessageAndCount();
    void countStopsAt32767();

    void timeLimitDropsPartialReply();
    void closingDuringWait_data();
    void closingDuringWait();
    void handOverDuringWaitThroughMainWindow();
    void destroyedDuringWait();
    void portLostDuringWait_data();
    void portLostDuringWait();
    void confirmClearAndNestedSendDuringWait();

private:
    void openWindow(frmMain::ToggleVariant variant = frmMain::ToggleVariant::Menu);
    void reopenWindow();
    QLineEdit* text1(int index) const { return field("Text1", index); }
    QLineEdit* reply(int index) const { return field("txtReceive", index); }
    QLineEdit* field(const char* array, int index) const;
    QLabel* unconfirmedHint() const;
    QPushButton* button(const char* name) const;
    // A send goes on on the line's thread: the window is checked once its wait has ended.
    void click(const char* name)
    {
        // Polls for up to 15 seconds; a click that starts no send finds awaitingReply() already
        // false and goes on at once, and with m_window null nothing is awaited.
        QTest::mouseClick(button(name), Qt::LeftButton);
        if (m_window)
            QTRY_VERIFY_WITH_TIMEOUT(!m_window->awaitingReply(), 15000);
    }
    // Reads a status bar panel through the tool's status object, which the window was given at
    // construction.
    QString panel(StatusPanel key) const { return m_tool->status().panelText(key); }
    QByteArray replyFieldBytes() const;
    // Runs `action` once the bridge has the next message, that is while the window waits for the reply.
    void duringNextWait(std::function<void()> action);
    void setOptions(std::function<void(SimOptions&)> change);

    // Holds the main window, its comm and the simulated bridge (main, comm(), bridge) that every
    // test works through.
    std::unique_ptr<ToolWithBridge> m_tool;
    // Built by reopenWindow over m_tool's comm, status and main window; null only where a test
    // resets it or never builds it.
    std::unique_ptr<frmInit> m_window;
    // Catches message boxes so their number and the last request can be checked.
    std::unique_ptr<MessageBoxRecorder> m_boxes;
};

void InitWindowTest::init()
{
    // Shared state is reset first, before the recorder, tool and window are built on it.
    ToolState::reset();
    m_boxes = std::make_unique<MessageBoxRecorder>();
    m_tool = std::make_unique<ToolWithBridge>();
}

void InitWindowTest::cleanup()
{
    // The window goes first, since it was built over the tool's comm, status and main window and
    // must not outlive them.
    m_window.reset();
    m_tool.reset();
    m_boxes.reset();
}

void InitWindowTest::openWindow(frmMain::ToggleVariant variant)
{
    // The variant decides the route the port is opened by; sendVerdicts relies on the toolbar
    // route leaving data exchange off.
    m_tool->main->TogglePort(variant);
    QVERIFY(m_tool->comm().PortOpen());
    reopenWindow();
}

void InitWindowTest::reopenWindow()
{
    // Assigning destroys any earlier window, so a reopen starts from a freshly built window over
    // the same shared state.
    m_window = std::make_unique<frmInit>(m_tool->comm(), m_tool->status(), m_tool->main.get());
    // Without this connection an accepted reply could not enable the main window's exchange menu
    // entry and toolbar button, which sendVerdicts checks.
    QObject::connect(m_window.get(), &frmInit::dataExchangeAllowed, m_tool->main.get(), &frmMain::enableDataExchange);
    m_window->show();
    // Layout, scrolling and tooltip checks need the window really mapped on screen, not only
    // flagged visible.
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
}

// A dump pasted into a field spreads over it and the ones after it, or is
// refused whole with a message.
void InitWindowTest::pasteHexDump_data()
{
    QTest::addColumn<int>("at");
    QTest::addColumn<QString>("clipboard");
    QTest::addColumn<QStringList>("expected");  // texts of fields at.. afterwards; empty: refused, nothing changed

    // Fields show each byte in upper case without a leading zero: 0b appears as B, 06 as 6.
    QTest::newRow("spaced") << 3 << "AA 0b cc" << QStringList{"AA", "B", "CC"};
    QTest::newRow("run of pairs") << 0 << "1306FA" << QStringList{"13", "6", "FA"};
    QTest::newRow("0x and commas") << 10 << "0x13,0x06" << QStringList{"13", "6"};
    QTest::newRow("lines of a dump") << 45 << "01 02\n03\r\n" << QStringList{"1", "2", "3"};
    // From field 46, three bytes land in 46, 47 and 48, the last field; a fourth would need a
    // field 49, so the next row is refused whole.
    QTest::newRow("exactly to the last field") << 46 << "01 02 03" << QStringList{"1", "2", "3"};
    QTest::newRow("one byte too many") << 46 << "01 02 03 04" << QStringList{};
    QTest::newRow("not hex") << 3 << "AA ZZ" << QStringList{};
    // A single digit between pairs is refused here, though a single digit as the whole clipboard
    // is pasted as usual, as the end of pasteHexDump shows.
    QTest::newRow("lone digit") << 3 << "AA 1 BB" << QStringList{};
}

void InitWindowTest::pasteHexDump()
{
    QFETCH(int, at);
    QFETCH(QString, clipboard);
    QFETCH(QStringList, expected);
    openWindow();
    // Snapshot of all 49 fields; a refused row must leave every one of them as it was.
    QStringList before;
    for (int i = 0; i < 49; ++i)
        before << text1(i)->text();

    QApplication::clipboard()->setText(clipboard);
    text1(at)->setFocus();
    // The paste goes through the key sequence so that the field's own paste handling runs.
    QTest::keySequence(text1(at), QKeySequence::Paste);

    QStringList after = before;
    if (expected.isEmpty()) {
        // A refusal raises exactly one box and changes no field.
        QCOMPARE(m_boxes->count(), 1);
    } else {
        QCOMPARE(m_boxes->count(), 0);
        for (int i = 0; i < expected.size(); ++i)
            after[at + i] = expected[i];
    }
    for (int i = 0; i < 49; ++i)
        QCOMPARE(text1(i)->text(), after[i]);

    // One or two digits are pasted into the field as ever.
    text1(5)->setFocus();
    text1(5)->selectAll();
    // A clipboard short enough to be one field's value is not read as a dump: it replaces the
    // selected text.
    QApplication::clipboard()->setText(QStringLiteral("7"));
    QTest::keySequence(text1(5), QKeySequence::Paste);
    QCOMPARE(text1(5)->text(), QStringLiteral("7"));
}

void InitWindowTest::copyRowAsOneHexLine()
{
    openWindow();
    // The confirm fills the checksum field, so the copied line holds all 49 bytes and equals the
    // default message's hex once spaces are removed.
    click("Okbutton");
    text1(0)->setFocus();
    QTest::keyClick(text1(0), Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier);
    QCOMPARE(QApplication::clipboard()->text().remove(u' '), QString::fromLatin1(DefaultMessage.toHex().toUpper()));

    // What was copied goes back in as it came.
    QTest::keyClick(text1(0), Qt::Key_V, Qt::ControlModifier);
    QCOMPARE(m_boxes->count(), 1);  // the checksum field is locked after the confirm: 48 fields take no 49 bytes
    text1(1)->setText(QStringLiteral("1FF"));
    QTest::keyClick(text1(0), Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier);
    QCOMPARE(m_boxes->count(), 2);  // a field holding no byte: nothing copied, and said why
}

QLineEdit* InitWindowTest::field(const char* array, int index) const
{
    // Widgets are found by object names of the form array_index, such as Text1_0 or txtReceive_48.
    auto* found = m_window->findChild<QLineEdit*>(QStringLiteral("%1_%2").arg(QLatin1String(array)).arg(index));
    // A missing widget aborts the whole run through qFatal, so no null pointer ever reaches a
    // check.
    if (!found)
        qFatal("no field %s_%d", array, index);
    return found;
}

QLabel* InitWindowTest::unconfirmedHint() const
{
    auto* found = m_window->findChild<QLabel*>(QStringLiteral("lblUnconfirmed"));
    if (!found)
        qFatal("no lblUnconfirmed");
    return found;
}

QPushButton* InitWindowTest::button(const char* name) const
{
    auto* found = m_window->findChild<QPushButton*>(QLatin1String(name));
    if (!found)
        qFatal("no button %s", name);
    return found;
}

QByteArray InitWindowTest::replyFieldBytes() const
{
    QByteArray bytes;
    // A reply field whose text is not a byte counts as 0, so an emptied field compares as a zero
    // byte.
    for (int i = 0; i < InitBlockLength; ++i)
        bytes.append(char(ParseHexByte(reply(i)->text()).value_or(0)));
    return bytes;
}

// Qt::SingleShotConnection drops the connection after the first message, so only the next send
// triggers the action and later sends in the same test run without it.
void InitWindowTest::duringNextWait(std::function<void()> action)
{
    // Deferred out of the simulator's own read notification, so the action may wait on the port itself.
    connect(
        &m_tool->bridge, &BridgeSimulator::initMessageReceived, this,
        [action = std::move(action)] { QTimer::singleShot(0, action); }, Qt::SingleShotConnection);
}

void InitWindowTest::setOptions(std::function<void(SimOptions&)> change)
{
    // Reads, changes and writes back the whole option set, so options set earlier in the test,
    // such as silent, stay as they were.
    SimOptions options = m_tool->bridge.options();
    change(options);
    m_tool->bridge.setOptions(options);
}

void InitWindowTest::openingState()
{
    InitMessage[0] = 0x7E;  // confirmed in an earlier opening: the fields still show the defaults
    openWindow();

    QCOMPARE(m_window->windowTitle(), QStringLiteral("通讯初始化"));
    const QStringList& defaults = DefaultInitTexts();
    // Only the fields before the checksum field hold default texts; the checksum field has none
    // until a confirm fills it.
    for (int i = 0; i < InitChecksum; ++i)
        QCOMPARE(text1(i)->text(), defaults.at(i));
    QCOMPARE(text1(0)->text(), QStringLiteral("13"));
    QCOMPARE(text1(24)->text(), QStringLiteral("32"));
    QVERIFY(text1(InitChecksum)->text().isEmpty());
    QVERIFY(text1(InitChecksum)->isEnabled());
    for (int i = 0; i < InitBlockLength; ++i)
        QVERIFY(reply(i)->text().isEmpty());

    // Before anything is sent the indicator is off, the Comm1 panel shows the count label with no
    // number, and every button is usable.
    QVERIFY(!m_window->indicatorShowsOk());
    QCOMPARE(panel(StatusPanel::Comm1), QStringLiteral("发送数据次数:"));
    for (const char* name : {"Okbutton", "SendButton", "ClearButton", "exButton", "ExitButton"})
        QVERIFY2(button(name)->isEnabled(), name);
    // The panel sits at the top, that is with the scroll bar at 0.
    QCOMPARE(m_window->findChild<QWidget*>("Frame4")->pos(), QPoint(0, 0));
    // Opening the window leaves InitMessage as it was; only a confirm writes it.
    QCOMPARE(InitMessage[0], 0x7E);
}

void InitWindowTest::layout_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("container");
    QTest::addColumn<QRect>("twips");

    // Twips between the tops of neighbouring rows: byte 23 sits at 600 + 23 * 360 = 8880.
    const int rowPitch = 360;
    QTest::newRow("panel") << "Frame4" << "frmInit" << QRect(0, 0, 10695, 10275);
    QTest::newRow("scroll bar beside the panel") << "VScroll1" << "frmInit" << QRect(10710, 75, 270, 10200);
    QTest::newRow("message frame") << "Frame1" << "Frame4" << QRect(75, 120, 7935, 9735);
    QTest::newRow("reply frame") << "Frame2" << "Frame4" << QRect(8160, 120, 2415, 9735);
    QTest::newRow("byte 0") << "Text1_0" << "Frame1" << QRect(480, 600, 615, 285);
    QTest::newRow("byte 23, last of the left half") << "Text1_23" << "Frame1" << QRect(480, 600 + 23 * rowPitch, 615, 285);
    // The 48 message bytes are split into two columns of 24, so byte 24 starts the right column at
    // the height of byte 0.
    QTest::newRow("byte 24, first of the right half") << "Text1_24" << "Frame1" << QRect(4095, 600, 615, 285);
    QTest::newRow("byte 47") << "Text1_47" << "Frame1" << QRect(4095, 600 + 23 * rowPitch, 615, 285);
    QTest::newRow("checksum field") << "Text1_48" << "Frame1" << QRect(4095, 9360, 615, 285);
    QTest::newRow("reply byte 0") << "txtReceive_0" << "Frame2" << QRect(480, 600, 615, 285);
    QTest::newRow("reply byte 24") << "txtReceive_24" << "Frame2" << QRect(1560, 600, 615, 285);
    QTest::newRow("reply checksum") << "txtReceive_48" << "Frame2" << QRect(1560, 9360, 615, 285);
    QTest::newRow("confirm") << "Okbutton" << "Frame4" << QRect(2160, 9885, 1215, 345);
    QTest::newRow("send") << "SendButton" << "Frame4" << QRect(3600, 9885, 1100, 345);
    QTest::newRow("clear") << "ClearButton" << "Frame4" << QRect(4920, 9885, 1100, 345);
    QTest::newRow("exchange") << "exButton" << "Frame4" << QRect(6240, 9885, 975, 345);
    QTest::newRow("exit") << "ExitButton" << "Frame4" << QRect(7440, 9885, 1100, 345);
}

void InitWindowTest::layout()
{
    QFETCH(QString, name);
    QFETCH(QString, container);
    QFETCH(QRect, twips);
    openWindow();

    auto* widget = m_window->findChild<QWidget*>(name);
    QVERIFY(widget);
    // The parent is checked too, so a widget at the right spot inside the wrong frame still fails.
    QCOMPARE(widget->parentWidget()->objectName(), container);
    // The expected pixel rectangle is built from twips with the same Twips::rect conversion the
    // window uses, rather than hard-coded in pixels.
    QCOMPARE(widget->geometry(), Twips::rect(twips.x(), twips.y(), twips.width(), twips.height()));
}

void InitWindowTest::descriptions_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QColor>("colour");

    // Labels of the message bytes are blue and the checksum label red, read from the WindowText
    // role of each label's palette.
    const QColor blue(0, 0, 255);
    QTest::newRow("station") << 0 << "站号" << blue;
    QTest::newRow("ident low") << 2 << "ID号低位" << blue;
    QTest::newRow("configuration length") << 3 << "I/O配置数据长CFG_LEN<=20" << blue;
    QTest::newRow("first configuration byte") << 4 << "I/O配置数据1" << blue;
    QTest::newRow("last configuration byte") << 23 << "I/O配置数据20" << blue;
    QTest::newRow("receive length") << 24 << "接收数据长SD_in_len" << blue;
    QTest::newRow("send length") << 25 << "发送数据长SD_out_len" << blue;
    QTest::newRow("user parameters") << 26 << "用户参数长度User_Prm_Dada_len" << blue;
    QTest::newRow("first unused") << 27 << "***不用" << blue;
    QTest::newRow("last unused") << 47 << "***不用" << blue;
    QTest::newRow("checksum") << 48 << "校验和" << QColor(255, 0, 0);
}

void InitWindowTest::descriptions()
{
    QFETCH(int, index);
    QFETCH(QString, text);
    QFETCH(QColor, colour);
    openWindow();

    auto* label = m_window->findChild<QLabel*>(QStringLiteral("Label1_%1").arg(index));
    QVERIFY(label);
    QCOMPARE(label->text(), text);
    QCOMPARE(label->palette().color(QPalette::WindowText), colour);
    // Same row as its field.
    QVERIFY(label->geometry().intersects(QRect(0, text1(index)->y(), 10000, text1(index)->height())));
}

void InitWindowTest::scrollingMovesThePanel()
{
    openWindow();
    auto* bar = m_window->findChild<QScrollBar*>("VScroll1");
    auto* panel = m_window->findChild<QWidget*>("Frame4");
    QCOMPARE(bar->maximum(), 0);  // nothing overflows at the designed size

    // At 300 pixels high the panel overflows, and the bar's range becomes exactly the part that
    // does not fit.
    m_window->resize(m_window->width(), 300);
    QTRY_COMPARE(bar->maximum(), panel->height() - 300);
    // Moving the bar shifts the panel up by the same amount: a value of 120 puts its top at -120.
    bar->setValue(120);
    QCOMPARE(panel->pos(), QPoint(0, -120));
    QCOMPARE(bar->pos(), Twips::point(10710, 75));  // the bar itself stays put
}

void InitWindowTest::defaultConfirm()
{
    openWindow();
    // A foreign panel text, to show that a successful confirm leaves the Comm panel alone.
    m_tool->status().setPanelText(StatusPanel::Comm, "before");
    text1(InitChecksum)->setText("FF");  // never read

    click("Okbutton");
    QCOMPARE(bytesOf(InitMessage), DefaultMessage);
    QCOMPARE(text1(InitChecksum)->text(), QStringLiteral("67"));
    QVERIFY(!text1(InitChecksum)->isEnabled());
    // ExchangeOutput's size follows byte 24, SD_in_len, whose default 32 hex is 50;
    // confirmClearAndNestedSendDuringWait sees it drop to 4.
    QCOMPARE(ExchangeOutput.size(), std::size_t(50));
    QCOMPARE(ExchangeInput.size(), std::size_t(50));
    QCOMPARE(panel(StatusPanel::Comm), QStringLiteral("before"));

    // A second confirm of the same texts gives the same block and checksum and leaves sending
    // enabled.
    click("Okbutton");
    QCOMPARE(bytesOf(InitMessage), DefaultMessage);
    QCOMPARE(text1(InitChecksum)->text(), QStringLiteral("67"));
    QVERIFY(button("SendButton")->isEnabled());
}

void InitWindowTest::confirmRefusals_data()
{
    QTest::addColumn<Edits>("edits");
    QTest::addColumn<int>("focused");
    QTest::addColumn<QString>("notice");

    QTest::newRow("1FF in byte 25, after a good edit of byte 0")
        << Edits{{0, "7E"}, {25, "1FF"}} << 25 << "信息提示:第 25 字节超出范围(0-FF)！";
    // Byte 30 is edited first, yet byte 3 is named and focused: the fields are checked in index
    // order, not in the order of the edits.
    QTest::newRow("the first of two bad fields is named")
        << Edits{{30, "1FF"}, {3, "FFFF"}} << 3 << "信息提示:第 3 字节超出范围(0-FF)！";
    // A length of 0 is refused on its own, even though a good edit of byte 0 came with it.
    QTest::newRow("SD_in_len 0") << Edits{{0, "7E"}, {24, "0"}} << 24
                                 << "信息提示:数据长度SD_in_len和SD_out_len不能为0！";
    // An empty length field counts as 0 and is refused the same way.
    QTest::newRow("SD_out_len empty") << Edits{{25, ""}} << 25 << "信息提示:数据长度SD_in_len和SD_out_len不能为0！";
}

void InitWindowTest::confirmRefusals()
{
    QFETCH(Edits, edits);
    QFETCH(int, focused);
    QFETCH(QString, notice);
    openWindow();
    click("Okbutton");  // a known state the refusal must leave alone

    for (const auto& [index, text] : edits)
        text1(index)->setText(text);
    click("Okbutton");

    // A refused confirm keeps the earlier block, both buffer sizes and the checksum text.
    QCOMPARE(bytesOf(InitMessage), DefaultMessage);
    QCOMPARE(ExchangeOutput.size(), std::size_t(50));
    QCOMPARE(ExchangeInput.size(), std::size_t(50));
    QCOMPARE(text1(InitChecksum)->text(), QStringLiteral("67"));
    QCOMPARE(panel(StatusPanel::Comm), notice);
    // Focus moves to the offending field with its whole text selected, ready to be typed over.
    QCOMPARE(m_window->focusWidget(), text1(focused));
    QCOMPARE(text1(focused)->selectedText(), text1(focused)->text());

    // Put right, the confirm goes through and the notice goes.
    const QStringList& defaults = DefaultInitTexts();
    // Putting back the default texts of the edited fields restores the confirmed state, and the
    // successful confirm then clears the refusal notice.
    for (const auto& [index, text] : edits)
        text1(index)->setText(defaults.at(index));
    click("Okbutton");
    QCOMPARE(bytesOf(InitMessage), DefaultMessage);
    QVERIFY(panel(StatusPanel::Comm).isEmpty());
}

// After a confirm of the defaults: edits that change what a send would write
// show the hint, edits the confirm reads as the same bytes do not.
void InitWindowTest::unconfirmedEdits_data()
{
    QTest::addColumn<Edits>("edits");
    QTest::addColumn<bool>("shown");

    QTest::newRow("nothing edited") << Edits{} << false;
    QTest::newRow("a digit taken away") << Edits{{0, "1"}} << true;
    QTest::newRow("same value typed again") << Edits{{0, "13"}} << false;
    QTest::newRow("leading zero, blanks, lower case") << Edits{{0, "013"}, {1, " 0 6 "}, {2, "fa"}} << false;
    // Only the leading hex digits are read, so 1Fz parses as 1F, the byte already confirmed there.
    QTest::newRow("trailing rubbish is not read") << Edits{{4, "1Fz"}} << false;
    QTest::newRow("empty reads as 0") << Edits{{10, ""}} << false;
    QTest::newRow("a length") << Edits{{25, "33"}} << true;
    QTest::newRow("last message byte") << Edits{{47, "1"}} << true;
    // 12F is more than one byte, so the field holds no byte and the hint shows.
    QTest::newRow("no byte") << Edits{{5, "12F"}} << true;
    // The checksum field is filled by the confirm and not parsed, so FF typed there changes
    // nothing.
    QTest::newRow("checksum field is never read") << Edits{{InitChecksum, "FF"}} << false;
    QTest::newRow("changed and changed back") << Edits{{7, "30"}, {7, "2F"}} << false;
}

void InitWindowTest::unconfirmedEdits()
{
    QFETCH(Edits, edits);
    QFETCH(bool, shown);
    openWindow();
    click("Okbutton");

    for (const auto& [index, text] : edits)
        text1(index)->setText(text);
    // Checked both on the label and on the window's own hint state, so the two cannot drift apart.
    QCOMPARE(unconfirmedHint()->isVisible(), shown);
    QCOMPARE(m_window->unconfirmedHint().isShown(), shown);
    if (shown) {
        // UnconfirmedText is the wording once something has been confirmed; before any confirm
        // UnconfirmedTextNever is used instead, as unconfirmedHintFollowsTypingAndConfirm shows.
        QCOMPARE(unconfirmedHint()->toolTip(), Texts::UnconfirmedText());
        QCOMPARE(unconfirmedHint()->accessibleDescription(), Texts::UnconfirmedText());
    }
}

void InitWindowTest::unconfirmedHintFollowsTypingAndConfirm()
{
    openWindow();
    // Nothing confirmed yet in this process: a send would write 49 bytes 00.
    QVERIFY(unconfirmedHint()->isVisible());
    QCOMPARE(unconfirmedHint()->toolTip(), Texts::UnconfirmedTextNever());

    click("Okbutton");
    QVERIFY(!unconfirmedHint()->isVisible());

    // Each keystroke counts.
    text1(24)->setFocus();
    // End then Backspace turns 32 into 3, a different byte, so the hint appears; typing 2 brings
    // back 32 and hides it again.
    QTest::keyClick(text1(24), Qt::Key_End);
    QTest::keyClick(text1(24), Qt::Key_Backspace);
    QVERIFY(unconfirmedHint()->isVisible());
    QCOMPARE(unconfirmedHint()->toolTip(), Texts::UnconfirmedText());
    QTest::keyClicks(text1(24), QStringLiteral("2"));
    QVERIFY(!unconfirmedHint()->isVisible());
    QTest::keyClicks(text1(24), QStringLiteral("1"));  // "321": no byte
    QVERIFY(unconfirmedHint()->isVisible());

    // Sending while it shows still writes what was confirmed; a confirm ends it.
    click("SendButton");
    // The bridge received the block confirmed earlier, not the unparsable 321 in the field.
    QCOMPARE(m_tool->bridge.initMessagesReceived().value(0), DefaultMessage);
    text1(24)->setText(QStringLiteral("40"));
    click("Okbutton");
    QVERIFY(!unconfirmedHint()->isVisible());

    // Reopened, the window shows the defaults while InitMessage holds 40 in byte 24.
    reopenWindow();
    QVERIFY(unconfirmedHint()->isVisible());
    QCOMPARE(unconfirmedHint()->toolTip(), Texts::UnconfirmedText());
    // Typing the confirmed value back into byte 24 matches InitMessage again and hides the hint.
    text1(24)->setText(QStringLiteral("40"));
    QVERIFY(!unconfirmedHint()->isVisible());
    QCOMPARE(m_boxes->count(), 0);
}

// A tooltip near the button row must not lie over a button: the click meant
// for the button would land on the tooltip.
void InitWindowTest::toolTipsKeepOffTheButtons_data()
{
    QTest::addColumn<QString>("widget");
    QTest::newRow("hint line under the rows") << "lblHintLine";
    QTest::newRow("field in the last row") << "Text1_23";
    QTest::newRow("unconfirmed hint") << "lblUnconfirmed";
}

void InitWindowTest::toolTipsKeepOffTheButtons()
{
    QFETCH(QString, widget);
    QToolTip::hideText();
    openWindow();
    // Room under the window, so that the screen's edge alone does not push a
    // tooltip under the pointer up and off the buttons.
    const QRect screen = m_window->screen()->availableGeometry();
    // Overflow is how far the frame's bottom plus 120 pixels passes the screen's usable bottom; a
    // positive value moves the window up by that much.
    const int overflow = m_window->frameGeometry().bottom() + 120 - screen.bottom();
    if (overflow > 0)
        m_window->move(m_window->x(), m_window->y() - overflow);
    text1(24)->setText(QStringLiteral("33"));  // brings up the unconfirmed hint
    auto* anchor = m_window->findChild<QWidget*>(widget);
    QVERIFY(anchor && anchor->isVisible());
    QVERIFY(!anchor->toolTip().isEmpty());

    // The pointer rests low in the widget, near its left end, as over the start of a text.
    const QPoint local(std::min(30, anchor->width() / 2), anchor->height() - 3);
    // A ToolTip help event sent straight to the widget makes Qt show its tooltip as if the pointer
    // rested at that spot.
    QHelpEvent help(QEvent::ToolTip, local, anchor->mapToGlobal(local));
    QApplication::sendEvent(anchor, &help);
    QTRY_VERIFY(shownToolTip());
    const QRect tip = shownToolTip()->geometry();
    // Every button in the window, not just the bottom row, is checked against the tooltip's screen
    // rectangle.
    for (const QAbstractButton* other : m_window->findChildren<QAbstractButton*>())
        QVERIFY2(!tip.intersects(globalRect(other)), qPrintable(other->objectName()));

    // A click on 数据确认 reaches it while the tooltip shows.
    QPushButton* ok = button("Okbutton");
    const QPoint centre = ok->mapToGlobal(ok->rect().center());
    // widgetAt proves that the button, not the tooltip, is the topmost widget at the button's
    // centre.
    QWidget* under = QApplication::widgetAt(centre);
    QCOMPARE(under, ok);
    QTest::mouseClick(under, Qt::LeftButton, {}, under->mapFromGlobal(centre));
    // Field 24 went from 32 to 33, one more, and the confirm gives checksum 68, one more than the
    // default 67.
    QCOMPARE(text1(InitChecksum)->text(), QStringLiteral("68"));
    QVERIFY(!text1(InitChecksum)->isEnabled());
    QToolTip::hideText();
}

void InitWindowTest::sendVerdicts_data()
{
    QTest::addColumn<bool>("reject");
    QTest::addColumn<bool>("accepted");

    // With reject set, the simulated bridge answers with 55 in byte 3 instead of AA, as the check
    // on reply(3) below shows.
    QTest::newRow("accepted") << false << true;
    QTest::newRow("rejected (byte 3 = 55)") << true << false;
}

void InitWindowTest::sendVerdicts()
{
    QFETCH(bool, reject);
    QFETCH(bool, accepted);
    // The toolbar route leaves data exchange off, so only an accepted reply can switch it on.
    openWindow(frmMain::ToggleVariant::Toolbar);
    auto* mnuExchange = m_tool->main->findChild<QAction*>("mnuExchange");
    QVERIFY(!mnuExchange->isEnabled());
    QVERIFY(!m_tool->main->toolbarButton(frmMain::ToolbarButton::Exchange)->isEnabled());
    setOptions([&](SimOptions& o) { o.reject = reject; });
    // Spies on the signal that reopenWindow connected to the main window's enableDataExchange.
    QSignalSpy allowed(m_window.get(), &frmInit::dataExchangeAllowed);

    click("Okbutton");
    click("SendButton");

    // Exactly one block reached the bridge, equal to the confirmed defaults.
    QCOMPARE(m_tool->bridge.initMessagesReceived(), QList<QByteArray>{DefaultMessage});
    const QByteArray sent = m_tool->bridge.repliesSent().value(0);
    // The whole reply lands in InitReply and, byte by byte, in the reply fields.
    QCOMPARE(sent.size(), InitBlockLength);
    QCOMPARE(bytesOf(InitReply), sent);
    QCOMPARE(replyFieldBytes(), sent);
    QCOMPARE(reply(3)->text(), accepted ? QStringLiteral("AA") : QStringLiteral("55"));

    QCOMPARE(m_window->indicatorShowsOk(), accepted);
    QCOMPARE(m_boxes->count(), 0);
    // With either verdict the Comm panel shows the same notice, sending stays disabled until
    // Clear, and the exchange button stays enabled.
    QCOMPARE(panel(StatusPanel::Comm), QStringLiteral("信息提示:数据接收中......"));
    QVERIFY(!button("SendButton")->isEnabled());
    QVERIFY(button("exButton")->isEnabled());
    // Only the accepted reply emits dataExchangeAllowed, and through the connection it enables
    // both the menu entry and the toolbar button.
    QCOMPARE(allowed.count(), accepted ? 1 : 0);
    QCOMPARE(mnuExchange->isEnabled(), accepted);
    QCOMPARE(m_tool->main->toolbarButton(frmMain::ToolbarButton::Exchange)->isEnabled(), accepted);
    QCOMPARE(frmInit::InitSendCount(), 1);
}

void InitWindowTest::checksumErrorAfterAcceptanceThenClear()
{
    openWindow();
    click("Okbutton");
    click("SendButton");
    QVERIFY(m_window->indicatorShowsOk());

    // "清除": reply fields emptied, stray bytes dropped, sending allowed again; the dot stays.
    m_tool->bridge.sendRaw(QByteArray("\x01\x02\x03", 3));
    QTRY_COMPARE(m_tool->comm().InBufferCount(), 3);
    click("ClearButton");
    for (int i = 0; i < InitBlockLength; ++i)
        QVERIFY(reply(i)->text().isEmpty());
    QCOMPARE(m_tool->comm().InBufferCount(), 0);
    QVERIFY(button("SendButton")->isEnabled());
    // After Clear the Comm panel shows the send count, here 1.
    QCOMPARE(panel(StatusPanel::Comm), QStringLiteral("发送数据次数:1"));
    QVERIFY(m_window->indicatorShowsOk());

    setOptions([](SimOptions& o) { o.badChecksum = true; });
    bool exButtonEnabledDuringBox = true;
    // The recorder calls this while the box is up, capturing the exchange button's state at that
    // moment.
    m_boxes->setOnShow([&](const MessageBoxes::Request&) {
        exButtonEnabledDuringBox = button("exButton")->isEnabled();
    });
    click("SendButton");

    QCOMPARE(m_boxes->count(), 1);
    const MessageBoxes::Request box = m_boxes->last();
    QCOMPARE(box.title, QStringLiteral("提示"));
    QCOMPARE(box.text, QStringLiteral("通讯数据出现错误,如果初始化正确后，请进入数据交换窗口!"));
    QCOMPARE(box.icon, MessageBoxes::Icon::Warning);
    QCOMPARE(box.buttons, MessageBoxes::Buttons::Ok);
    QCOMPARE(box.parent, m_window.get());
    QVERIFY(exButtonEnabledDuringBox);  // never disabled

    // The bad-checksum reply leaves the indicator as the earlier accepted reply set it, while the
    // count moves to 2 and the reply fields show the second reply as it came.
    QVERIFY(m_window->indicatorShowsOk());
    QCOMPARE(panel(StatusPanel::Comm), QStringLiteral("发送数据次数:2"));
    QCOMPARE(replyFieldBytes(), m_tool->bridge.repliesSent().value(1));
    QVERIFY(!button("SendButton")->isEnabled());
    QVERIFY(button("exButton")->isEnabled());
}

void InitWindowTest::wireCarriesLastConfirmedMessage()
{
    openWindow();
    // Byte 0 is confirmed as 7E; the later edits to bytes 0 and 24 stay in the fields only.
    text1(0)->setText("7E");
    click("Okbutton");
    text1(0)->setText("55");  // edited after the confirm: not sent
    text1(24)->setText("0");

    click("SendButton");
    const QByteArray wire = m_tool->bridge.initMessagesReceived().value(0);
    QCOMPARE(wire, bytesOf(InitMessage));
    QCOMPARE(quint8(wire.at(0)), 0x7E);
    // Byte 24 is still 32 on the wire, though its field now reads 0.
    QCOMPARE(quint8(wire.at(24)), 0x32);
}

void InitWindowTest::sendWithoutConfirmWritesZeros()
{
    openWindow();
    click("SendButton");
    // Without a confirm the bridge receives 49 zero bytes.
    QCOMPARE(m_tool->bridge.initMessagesReceived(), QList<QByteArray>{QByteArray(InitBlockLength, '\0')});
}

void InitWindowTest::replyIsFirst49BytesWaiting_data()
{
    QTest::addColumn<int>("surplus");
    QTest::addColumn<QByteArray>("stray");

    // Eleven surplus bytes after the reply make 60 waiting; the first 49 are read and the other 11
    // are drained.
    QTest::newRow("60 bytes waiting: the last 11 are dropped") << 11 << QByteArray();
    // Five stray bytes come first, so the block read is those five plus the first 44 bytes of the
    // reply.
    QTest::newRow("bytes left from earlier traffic come first") << 0 << QByteArray("\xA1\xA2\xA3\xA4\xA5", 5);
}

void InitWindowTest::replyIsFirst49BytesWaiting()
{
    QFETCH(int, surplus);
    QFETCH(QByteArray, stray);
    openWindow();
    setOptions([&](SimOptions& o) { o.surplusBytes = surplus; });
    if (!stray.isEmpty()) {
        m_tool->bridge.sendRaw(stray);
        QTRY_COMPARE(m_tool->comm().InBufferCount(), stray.size());
    }

    click("SendButton");
    // What reached the port, in order: the stray bytes, then the reply.
    const QByteArray arrived = stray + m_tool->bridge.repliesSent().value(0);
    QVERIFY(arrived.size() >= InitBlockLength);
    QCOMPARE(bytesOf(InitReply), arrived.left(InitBlockLength));
    QCOMPARE(replyFieldBytes(), arrived.left(InitBlockLength));
    // Surplus bytes are dropped from the buffer once the block has been read.
    if (surplus > 0)
        QCOMPARE(m_tool->comm().InBufferCount(), 0);
}

void InitWindowTest::reopeningKeepsMessageAndCount()
{
    openWindow();
    text1(0)->setText("7E");
    click("Okbutton");
    click("SendButton");
    click("ClearButton");
    QCOMPARE(panel(StatusPanel::Comm), QStringLiteral("发送数据次数:1"));
    // Exit hides the window and empties the Comm panel, while the confirmed block and the send
    // count carry over.
    click("ExitButton");
    QVERIFY(!m_window->isVisible());
    QVERIFY(panel(StatusPanel::Comm).isEmpty());

    reopenWindow();
    // The new window shows the default texts again, not the confirmed 7E, with the checksum field
    // editable and nothing judged yet.
    QCOMPARE(text1(0)->text(), QStringLiteral("13"));
    QVERIFY(text1(InitChecksum)->isEnabled());
    QVERIFY(button("SendButton")->isEnabled());
    QVERIFY(!m_window->indicatorShowsOk());
    QCOMPARE(panel(StatusPanel::Comm1), QStringLiteral("发送数据次数:"));

    click("SendButton");
    // The second send still carries the 7E confirmed in the first window.
    QTRY_COMPARE(m_tool->bridge.initMessagesReceived().size(), 2);
    QCOMPARE(quint8(m_tool->bridge.initMessagesReceived().at(1).at(0)), 0x7E);
    click("ClearButton");
    // The count carried on from 1 to 2 across the reopen.
    QCOMPARE(panel(StatusPanel::Comm), QStringLiteral("发送数据次数:2"));
}

void InitWindowTest::countStopsAt32767()
{
    // 32766 plus one send reaches 32767, the largest value of a signed 16-bit count; the next send
    // leaves it there.
    ToolState::current().initSendCount = 32766;
    openWindow();
    click("SendButton");
    click("ClearButton");
    QCOMPARE(panel(StatusPanel::Comm), QStringLiteral("发送数据次数:32767"));
    click("SendButton");
    click("ClearButton");
    QCOMPARE(panel(StatusPanel::Comm), QStringLiteral("发送数据次数:32767"));
    QCOMPARE(frmInit::InitSendCount(), 32767);
}

void InitWindowTest::timeLimitDropsPartialReply()
{
    openWindow();
    click("SendButton");  // all-zero message, accepted
    QVERIFY(m_window->indicatorShowsOk());
    // Kept to show that a reply which never completes does not touch InitReply.
    const QByteArray lastReply = bytesOf(InitReply);
    click("ClearButton");
    reply(0)->setText("AB");  // reply fields are editable; a missing reply leaves them be

    // The bridge sends 10 bytes short, 39 of 49, so the wait runs on to its time limit.
    setOptions([](SimOptions& o) { o.shortBy = 10; });
    QElapsedTimer elapsed;
    elapsed.start();
    click("SendButton");

    // At least 1000 ms: the window waited out the full limit before giving up.
    QVERIFY2(elapsed.elapsed() >= 1000, qPrintable(QString::number(elapsed.elapsed())));
    QCOMPARE(m_tool->bridge.repliesSent().value(1).size(), InitBlockLength - 10);
    QCOMPARE(bytesOf(InitReply), lastReply);
    QCOMPARE(reply(0)->text(), QStringLiteral("AB"));
    // Clear emptied the reply fields; a timed-out send fills none of them and keeps the AB typed
    // by hand.
    QVERIFY(reply(1)->text().isEmpty());
    // The indicator, on from the earlier accepted reply, goes off on a timeout.
    QVERIFY(!m_window->indicatorShowsOk());
    QCOMPARE(panel(StatusPanel::Comm), QStringLiteral("信息提示:应答超时！"));
    QCOMPARE(m_tool->comm().InBufferCount(), 0);  // the 39 that came are gone
    QVERIFY(!button("SendButton")->isEnabled());
    QCOMPARE(m_boxes->count(), 0);
}

void InitWindowTest::closingDuringWait_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<int>("result");

    QTest::newRow("退出") << "ExitButton" << int(QDialog::Rejected);
    // HandOverToExchange is the dialog result the exchange button ends with; the other two ways
    // reject the dialog.
    QTest::newRow("数据交换") << "exButton" << frmInit::HandOverToExchange;
    QTest::newRow("close box") << "" << int(QDialog::Rejected);
}

void InitWindowTest::closingDuringWait()
{
    QFETCH(QString, how);
    QFETCH(int, result);
    openWindow();
    // A silent bridge never answers, so without the close the wait would run on to its time limit.
    setOptions([](SimOptions& o) { o.silent = true; });
    // Marks InitReply so that any write to it after the close would show.
    InitReply.fill(0x5A);

    // Closes the window in one of three ways while the comm still reports a wait in progress.
    duringNextWait([&] {
        QVERIFY(m_tool->comm().isWaiting());
        if (how.isEmpty())
            m_window->close();
        else
            click(qPrintable(how));
    });
    QElapsedTimer elapsed;
    elapsed.start();
    click("SendButton");

    // Under PromptEndMs: closing ended the wait at once instead of letting it run to its limit.
    QVERIFY2(elapsed.elapsed() < PromptEndMs, qPrintable(QString::number(elapsed.elapsed())));
    QVERIFY(!m_tool->comm().isWaiting());
    QVERIFY(!m_window->isVisible());
    QCOMPARE(m_window->result(), result);
    // The ended transaction wrote nothing after the window closed.
    QVERIFY(panel(StatusPanel::Comm).isEmpty());
    QCOMPARE(bytesOf(InitReply), QByteArray(InitBlockLength, char(0x5A)));
    QVERIFY(reply(0)->text().isEmpty());
    QCOMPARE(m_boxes->count(), 0);
}

void InitWindowTest::handOverDuringWaitThroughMainWindow()
{
    // The port is opened directly and m_window stays null, because the main window's menu handler
    // builds and shows its own modal frmInit; click() therefore does not wait here.
    QVERIFY(m_tool->openPort());
    setOptions([](SimOptions& o) { o.silent = true; });
    QString nextWindow;

    // The callback runs once the next modal window shows; mnuInit_Click returns only after the
    // modal windows it opens have closed, so the checks below see their outcome.
    whenModalShows([&](QWidget* modal) {
        QCOMPARE(modal->objectName(), QStringLiteral("frmInit"));
        auto* send = modal->findChild<QPushButton*>("SendButton");
        auto* exchange = modal->findChild<QPushButton*>("exButton");
        // exchange is captured by value because this callback runs later, after the enclosing
        // lambda's locals are gone.
        duringNextWait([&, exchange] {
            QTest::mouseClick(exchange, Qt::LeftButton);
            whenModalShows([&](QWidget* next) {
                nextWindow = next->objectName();
                // Closing the exchange window lets mnuInit_Click return.
                next->close();
            });
        });
        QTest::mouseClick(send, Qt::LeftButton);
    });
    QElapsedTimer elapsed;
    elapsed.start();
    m_tool->main->mnuInit_Click();

    QCOMPARE(nextWindow, QStringLiteral("frmExchange"));
    QVERIFY(!m_tool->comm().isWaiting());
    // The exchange window came up at once: the wait did not run on to its time limit first.
    QVERIFY2(elapsed.elapsed() < PromptEndMs, qPrintable(QString::number(elapsed.elapsed())));
}

void InitWindowTest::destroyedDuringWait()
{
    openWindow();
    setOptions([](SimOptions& o) { o.silent = true; });
    m_tool->status().setPanelText(StatusPanel::Comm, "kept");
    // The QPointer turns null when the window is deleted, so its end can be awaited after m_window
    // is reset during the wait.
    QPointer<frmInit> window(m_window.get());
    // Resetting m_window deletes the window while its send still waits for the reply.
    duringNextWait([&] { m_window.reset(); });

    // SendButton_Click is called through the QPointer, because click() would read m_window, which
    // the wait resets.
    QElapsedTimer elapsed;
    elapsed.start();
    window->SendButton_Click();  // the reply ends into a window that is gone: it must touch nothing

    QTRY_VERIFY(!window);
    // A further 50 ms lets any late work from the ended wait run before the panel is checked.
    QTest::qWait(50);
    QVERIFY2(elapsed.elapsed() < PromptEndMs, qPrintable(QString::number(elapsed.elapsed())));
    QVERIFY(!m_tool->comm().isWaiting());
    // The send wrote its count over the earlier panel text before the window went, and nothing
    // wrote after that.
    QCOMPARE(panel(StatusPanel::Comm), QStringLiteral("发送数据次数:1"));
}

// The two ways the port is lost mid-wait: the bridge hangs up, or the main window's toolbar closes
// the port.
enum class PortEnd { FarEndHungUp, ClosedByToolbar };
// Registered so that QTest data columns can hold the enum.
Q_DECLARE_METATYPE(PortEnd)

void InitWindowTest::portLostDuringWait_data()
{
    QTest::addColumn<PortEnd>("end");
    QTest::newRow("far end hung up") << PortEnd::FarEndHungUp;
    QTest::newRow("closed from the toolbar") << PortEnd::ClosedByToolbar;
}

void InitWindowTest::portLostDuringWait()
{
    QFETCH(PortEnd, end);

    openWindow();
    click("Okbutton");
    setOptions([](SimOptions& o) { o.silent = true; });
    duringNextWait([&] {
        if (end == PortEnd::FarEndHungUp)
            m_tool->bridge.hangUp();
        else
            m_tool->main->Toolbar_ButtonClick(frmMain::ToolbarButton::PortOpen);
    });
    // Read before the send, for the device path in the expected toolbar-close text.
    const QString device = m_tool->bridge.devicePath();

    QElapsedTimer elapsed;
    elapsed.start();
    click("SendButton");

    QVERIFY2(elapsed.elapsed() < PromptEndMs, qPrintable(QString::number(elapsed.elapsed())));
    QVERIFY(!m_tool->comm().PortOpen());
    QVERIFY(!m_window->indicatorShowsOk());
    // The panel names the cause, as the main window's box does, not a missing reply.
    int boxes = 0;
    if (end == PortEnd::FarEndHungUp) {
        QTRY_COMPARE(m_boxes->count(), 1);  // the main window's port-lost box
        QCOMPARE(m_boxes->last().title, Texts::AppTitle());
        QVERIFY2(m_boxes->last().text.contains(QStringLiteral("已断开")), qPrintable(m_boxes->last().text));
        QCOMPARE(panel(StatusPanel::Comm), QStringLiteral("信息提示:") + m_boxes->last().text);
        boxes = 1;
    } else {
        // Closing from the toolbar raises no box, and the panel names port 1 with its device path.
        QCOMPARE(panel(StatusPanel::Comm), QStringLiteral("信息提示:端口 1（%1）已关闭。").arg(device));
        QCOMPARE(m_boxes->count(), 0);
    }

    // With the port gone a send cannot go out: it says so and counts nothing.
    click("ClearButton");
    click("SendButton");
    QCOMPARE(m_boxes->count(), boxes + 1);
    QCOMPARE(m_boxes->last().text, m_tool->comm().ErrorDescription());
    // The refused send is not counted; the one count is the send whose wait was cut.
    QCOMPARE(frmInit::InitSendCount(), 1);
    QVERIFY(!button("SendButton")->isEnabled());
}

void InitWindowTest::confirmClearAndNestedSendDuringWait()
{
    openWindow();
    click("Okbutton");
    setOptions([](SimOptions& o) { o.silent = true; });
    std::optional<bool> waitingBeforeSecondSend;

    duringNextWait([&] {
        // A confirm during the wait: the new message and buffers, the block already written stays.
        text1(24)->setText("4");
        QTest::mouseClick(button("Okbutton"), Qt::LeftButton);
        QCOMPARE(InitMessage[SD_in_len], 4);
        QCOMPARE(ExchangeOutput.size(), std::size_t(4));

        // "清除" allows a second send, which takes the place of the first wait.
        QTest::mouseClick(button("ClearButton"), Qt::LeftButton);
        QVERIFY(button("SendButton")->isEnabled());
        // Recorded to show that the first wait is still in progress when the second send starts.
        waitingBeforeSecondSend = m_tool->comm().isWaiting();
        // The bridge answers again, so the second send gets a reply.
        setOptions([](SimOptions& o) { o.silent = false; });
        QTest::mouseClick(button("SendButton"), Qt::LeftButton);
    });
    QElapsedTimer elapsed;
    elapsed.start();
    // A raw click rather than click(): the first wait ends inside the nested send, so the checks
    // below poll for the count and for the wait's end instead.
    QTest::mouseClick(button("SendButton"), Qt::LeftButton);
    QTRY_COMPARE(frmInit::InitSendCount(), 2);
    QTRY_VERIFY(!m_window->awaitingReply());

    QVERIFY2(elapsed.elapsed() < PromptEndMs, qPrintable(QString::number(elapsed.elapsed())));
    QCOMPARE(waitingBeforeSecondSend, std::optional<bool>(true));
    const QList<QByteArray> messages = m_tool->bridge.initMessagesReceived();
    QCOMPARE(messages.size(), 2);
    QCOMPARE(messages.at(0), DefaultMessage);
    // The second block carries the new SD_in_len and equals the InitMessage confirmed during the
    // wait.
    QCOMPARE(quint8(messages.at(1).at(SD_in_len)), 4);
    QCOMPARE(messages.at(1), bytesOf(InitMessage));

    // The second message's reply is the one judged.
    QVERIFY(m_window->indicatorShowsOk());
    QCOMPARE(panel(StatusPanel::Comm), QStringLiteral("信息提示:数据接收中......"));
    QCOMPARE(frmInit::InitSendCount(), 2);
    QVERIFY(!m_tool->comm().isWaiting());
}

// The Q_OBJECT test class is declared in this .cpp, so its generated moc file is included below,
// and QTEST_MAIN supplies main with the application object the widgets need.
QTEST_MAIN(InitWindowTest)
#include "tst_init.moc"
