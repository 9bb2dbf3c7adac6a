// The configuration assistant against the initialisation window and the
// simulated bridge: applying writes exactly the fields it names, as if typed;
// cancelling writes nothing; a configuration past twenty bytes is refused; the
// main window's menu route; the explained hints follow what is typed; and the
// bridge accepts a message the assistant built.

#include "AssistantProfile.h"
#include "DlgAssistant.h"
#include "Fonts.h"
#include "InitHintPanel.h"
#include "InitMessage.h"
#include "MessageBoxRecorder.h"
#include "ModalDriver.h"
#include "Profile.h"
#include "PubType.h"
#include "Texts.h"
#include "ToolWithBridge.h"
#include "UnconfirmedHint.h"
#include "frmInit.h"

#include <QAction>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>

#include <sys/stat.h>

using namespace PubType;

namespace {

const QString ExampleGsd = QStringLiteral(LORVIK_EXAMPLES_DIR "/bridge-sim.gsd");

enum class Route { Button, CtrlG };
enum class Ending { Apply, Cancel };

template<typename T>
T* child(QWidget* window, const QString& name)
{
    T* found = window->findChild<T*>(name);
    if (!found)
        qFatal("%s has no %s", qPrintable(window->objectName()), qPrintable(name));
    return found;
}

void clickButton(QWidget* window, const char* name)
{
    QTest::mouseClick(child<QPushButton>(window, QLatin1String(name)), Qt::LeftButton);
}

// In the dialog: station 5, ident 1234, the example's modules 0 and 10
// (1F, then C1 43 81 11) in place of whatever was there.
void buildExampleConfiguration(QWidget* dialog)
{
    auto* assistant = qobject_cast<DlgAssistant*>(dialog);
    QVERIFY(assistant);
    child<QSpinBox>(dialog, QStringLiteral("spnStation"))->setValue(5);
    QVERIFY(assistant->loadGsd(ExampleGsd));
    QCOMPARE(child<QLineEdit>(dialog, QStringLiteral("txtIdent"))->text(), QStringLiteral("06FA"));  // from the file
    child<QLineEdit>(dialog, QStringLiteral("txtIdent"))->setText(QStringLiteral("1234"));
    auto* modules = child<QTreeWidget>(dialog, QStringLiteral("treModules"));
    while (modules->topLevelItemCount() > 0) {
        modules->setCurrentItem(modules->topLevelItem(0));
        clickButton(dialog, "RemoveButton");
    }
    auto* gsdModules = child<QListWidget>(dialog, QStringLiteral("lstGsdModules"));
    for (int row : {10, 0}) {
        gsdModules->setCurrentRow(row);
        clickButton(dialog, "AddGsdModuleButton");
    }
    // Added after the selected one: 1F went behind C1..., so move it up.
    modules->setCurrentItem(modules->topLevelItem(1));
    clickButton(dialog, "MoveUpButton");
    QCOMPARE(assistant->settings().configuration(), QByteArray::fromHex("1FC1438111"));
}

const QStringList ExampleFieldTexts{"05", "12", "34", "05", "1F", "C1", "43", "81", "11"};

} // namespace

class AssistantTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { InstallFontSubstitutions(); }  // the faces the tool runs with, so hints fit as they do there
    void init();
    void cleanup();

    void applyWritesExactlyItsFields_data();
    void applyWritesExactlyItsFields();
    void applyNoticeSaysWhatASendWrites();
    void refusesMoreThanTwentyBytes();
    void startsFromTheEditorAndRemembersNames();
    void mainWindowMenu_data();
    void mainWindowMenu();
    void hintsFollowTyping();
    void profileKeepsModules();
    void unusableGsdFileIsRefused_data();
    void unusableGsdFileIsRefused();
    void bridgeAcceptsAssistantMessage();

private:
    void openInitWindow();
    QLineEdit* text1(int index) const
    {
        return child<QLineEdit>(m_window.get(), QStringLiteral("Text1_%1").arg(index));
    }

    std::unique_ptr<MessageBoxRecorder> m_boxes;
    std::unique_ptr<ToolWithBridge> m_tool;
    std::unique_ptr<frmInit> m_window;
};

void AssistantTest::init()
{
    m_boxes = std::make_unique<MessageBoxRecorder>();
    m_tool = std::make_unique<ToolWithBridge>();
    DlgAssistant::remembered() = {};
}

void AssistantTest::cleanup()
{
    m_window.reset();
    m_tool.reset();
    m_boxes.reset();
}

void AssistantTest::openInitWindow()
{
    QVERIFY(m_tool->openPort());
    m_window = std::make_unique<frmInit>(m_tool->comm(), m_tool->status(), m_tool->main.get());
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
}

void AssistantTest::applyWritesExactlyItsFields_data()
{
    QTest::addColumn<Route>("route");
    QTest::addColumn<Ending>("ending");
    QTest::newRow("button, apply") << Route::Button << Ending::Apply;
    QTest::newRow("Ctrl+G, apply") << Route::CtrlG << Ending::Apply;
    QTest::newRow("button, cancel") << Route::Button << Ending::Cancel;
}

void AssistantTest::applyWritesExactlyItsFields()
{
    QFETCH(Route, route);
    QFETCH(Ending, ending);
    openInitWindow();

    // Every field different from the defaults and from what the assistant writes.
    for (int i = 0; i < InitBlockLength; ++i)
        text1(i)->setText(QStringLiteral("%1").arg(0x40 + i, 0, 16));
    QTest::mouseClick(child<QPushButton>(m_window.get(), QStringLiteral("Okbutton")), Qt::LeftButton);
    text1(7)->setText(QStringLiteral("3C"));  // typed after the confirm
    const InitBlock confirmed = InitMessage;
    QStringList before;
    for (int i = 0; i < InitBlockLength; ++i)
        before << text1(i)->text();

    bool driven = false;
    whenModalShows([&](QWidget* dialog) {
        driven = true;
        buildExampleConfiguration(dialog);
        clickButton(dialog, ending == Ending::Apply ? "ApplyButton" : "CancelButton");
    });
    if (route == Route::Button)
        clickButton(m_window.get(), "AssistantButton");
    else
        QTest::keyClick(m_window.get(), Qt::Key_G, Qt::ControlModifier);
    QVERIFY(driven);

    QStringList expected = before;
    if (ending == Ending::Apply) {
        for (int k = 0; k < 24; ++k)
            expected[k] = ExampleFieldTexts.value(k, QStringLiteral("0"));
    }
    for (int i = 0; i < InitBlockLength; ++i)
        QCOMPARE(text1(i)->text(), expected.at(i));
    // Nothing confirmed, nothing sent: the checksum field still shows the last confirm.
    QVERIFY(InitMessage == confirmed);
    QVERIFY(!text1(InitChecksum)->isEnabled());
    QVERIFY(m_tool->bridge.initMessagesReceived().isEmpty());
    QCOMPARE(m_boxes->count(), 0);
    // Said where it can be seen: a send still writes the message confirmed before.
    QVERIFY(m_window->unconfirmedHint().isShown());
    const QString notice = m_tool->status().panelText(StatusPanel::Comm);
    QCOMPARE(notice == Texts::AssistantUnconfirmedNotice(), ending == Ending::Apply);
}

void AssistantTest::applyNoticeSaysWhatASendWrites()
{
    openInitWindow();
    // The assistant's note says it before 应用 too.
    whenModalShows([](QWidget* dialog) {
        QVERIFY(child<QLabel>(dialog, QStringLiteral("lblApplyNote"))->text().contains(QStringLiteral("上次确认的报文")));
        buildExampleConfiguration(dialog);
        clickButton(dialog, "ApplyButton");
    });
    clickButton(m_window.get(), "AssistantButton");
    // Nothing confirmed in this process yet: a send writes zeros.
    QCOMPARE(m_tool->status().panelText(StatusPanel::Comm), Texts::AssistantUnconfirmedNoticeNever());

    // Applying what was just confirmed changes nothing a send writes: no notice.
    QTest::mouseClick(child<QPushButton>(m_window.get(), QStringLiteral("Okbutton")), Qt::LeftButton);
    m_tool->status().setPanelText(StatusPanel::Comm, QString());
    whenModalShows([](QWidget* dialog) {
        buildExampleConfiguration(dialog);
        clickButton(dialog, "ApplyButton");
    });
    clickButton(m_window.get(), "AssistantButton");
    QVERIFY(!m_window->unconfirmedHint().isShown());
    QCOMPARE(m_tool->status().panelText(StatusPanel::Comm), QString());
}

void AssistantTest::refusesMoreThanTwentyBytes()
{
    // 19 bytes to start with, as a profile might bring.
    AssistantSettings start;
    start.modules << AssistantModule{QStringLiteral("A"), QByteArray(19, '\x1F')};
    DlgAssistant dialog(start);

    QVERIFY(dialog.addModule({QStringLiteral("B"), QByteArray::fromHex("2F")}));
    QCOMPARE(m_boxes->count(), 0);
    QVERIFY(!dialog.addModule({QStringLiteral("C"), QByteArray::fromHex("409F")}));
    QCOMPARE(m_boxes->count(), 1);
    QCOMPARE(m_boxes->last().text, ConfigAssistant::TooLongText(22));
    QVERIFY(m_boxes->last().text.contains(QStringLiteral("20")));
    QCOMPARE(dialog.settings().configuration().size(), 20);

    // Too long already when it opens: applying is refused and the dialog stays.
    start.modules << AssistantModule{QStringLiteral("D"), QByteArray::fromHex("409F")};
    DlgAssistant tooLong(start);
    tooLong.show();
    QVERIFY(child<QLabel>(&tooLong, QStringLiteral("lblProblem"))->text().contains(QStringLiteral("21 字节")));
    clickButton(&tooLong, "ApplyButton");
    QCOMPARE(m_boxes->count(), 2);
    QCOMPARE(m_boxes->last().text, ConfigAssistant::TooLongText(21));
    QVERIFY(tooLong.isVisible());
    QCOMPARE(tooLong.result(), int(QDialog::Rejected));
    QVERIFY(DlgAssistant::remembered().modules.isEmpty());
    QCOMPARE(ConfigAssistant::FieldTexts(start), (QList<QPair<int, QString>>{}));
}

void AssistantTest::startsFromTheEditorAndRemembersNames()
{
    // The editor's defaults: one module per identifier, nothing past CFG_LEN.
    const AssistantSettings fromDefaults = ConfigAssistant::FromFields(DefaultInitTexts(), {});
    QCOMPARE(fromDefaults.stationAddress, std::uint8_t(0x13));
    QCOMPARE(fromDefaults.identNumber, std::uint16_t(0x06FA));
    QCOMPARE(fromDefaults.modules.size(), 6);
    QCOMPARE(fromDefaults.configuration(), QByteArray::fromHex("1F2F1F2F1F2F"));

    // A special identifier stays one module; names come back when the bytes agree.
    AssistantSettings remembered;
    remembered.gsdFile = ExampleGsd;
    remembered.modules = {{QStringLiteral("In"), QByteArray::fromHex("1F")},
                          {QStringLiteral("Tagged"), QByteArray::fromHex("C1438111")}};
    QStringList texts = DefaultInitTexts();
    for (const auto& [index, text] : ConfigAssistant::FieldTexts(remembered))
        texts[index] = text;
    QCOMPARE(ConfigAssistant::FromFields(texts, remembered).modules, remembered.modules);
    texts[4] = QStringLiteral("2F");
    const AssistantSettings changed = ConfigAssistant::FromFields(texts, remembered);
    QCOMPARE(changed.gsdFile, ExampleGsd);
    QCOMPARE(changed.modules.size(), 2);
    QCOMPARE(changed.modules.at(1).identifier, QByteArray::fromHex("C1438111"));
    QVERIFY(changed.modules.at(0).name != QStringLiteral("In"));
}

void AssistantTest::mainWindowMenu_data()
{
    QTest::addColumn<bool>("portOpen");
    QTest::newRow("port closed: applied when the window opens") << false;
    QTest::newRow("port open: the window opens with them") << true;
}

void AssistantTest::mainWindowMenu()
{
    QFETCH(bool, portOpen);
    if (portOpen)
        QVERIFY(m_tool->openPort());
    auto* item = m_tool->main->findChild<QAction*>(QStringLiteral("mnuAssistant"));
    QVERIFY(item);
    QVERIFY(item->isEnabled());

    QStringList seen;
    auto readInitWindow = [&seen](QWidget* init) {
        for (int i = 0; i < 24; ++i)
            seen << child<QLineEdit>(init, QStringLiteral("Text1_%1").arg(i))->text();
        clickButton(init, "ExitButton");
    };
    whenModalShows([&](QWidget* dialog) {
        buildExampleConfiguration(dialog);
        if (portOpen)
            whenModalShows(readInitWindow);
        clickButton(dialog, "ApplyButton");
    });
    item->trigger();

    if (!portOpen) {
        QVERIFY(seen.isEmpty());
        QVERIFY(m_tool->status().panelText(StatusPanel::Comm).contains(QStringLiteral("配置助手")));
        QVERIFY(m_tool->openPort());
        whenModalShows(readInitWindow);
        m_tool->main->mnuInit_Click();
    }
    QStringList expected;
    for (int k = 0; k < 24; ++k)
        expected << ExampleFieldTexts.value(k, QStringLiteral("0"));
    QCOMPARE(seen, expected);
    QCOMPARE(DlgAssistant::remembered().configuration(), QByteArray::fromHex("1FC1438111"));

    // Applied once: the next opening shows the defaults again.
    seen.clear();
    whenModalShows(readInitWindow);
    m_tool->main->mnuInit_Click();
    QCOMPARE(seen, DefaultInitTexts().mid(0, 24));
}

void AssistantTest::hintsFollowTyping()
{
    openInitWindow();
    auto label = [this](const QString& name) { return child<QLabel>(m_window.get(), name); };
    QCOMPARE(label(QStringLiteral("lblHint_4"))->text(), QStringLiteral("输入16字节"));
    QCOMPARE(label(QStringLiteral("lblInTotal"))->text(), QStringLiteral("配置输入30H"));
    QCOMPARE(label(QStringLiteral("lblHint_0"))->text(), QStringLiteral("= 19 号站"));
    QVERIFY(text1(4)->toolTip().contains(QStringLiteral("输入 16 字节")));
    QCOMPARE(text1(4)->accessibleDescription(), text1(4)->toolTip());

    // Typed, not confirmed: the hints follow and nothing is refused.
    text1(4)->setFocus();
    QTest::keyClick(text1(4), Qt::Key_End);
    QTest::keyClick(text1(4), Qt::Key_Backspace);
    QTest::keyClick(text1(4), Qt::Key_Backspace);
    QTest::keyClicks(text1(4), QStringLiteral("D1"));
    QCOMPARE(label(QStringLiteral("lblHint_4"))->text(), QStringLiteral("输入2字 整体"));
    QCOMPARE(label(QStringLiteral("lblInTotal"))->text(), QStringLiteral("配置输入24H"));  // 4 + 16 + 16
    QTRY_VERIFY(m_window->hints().detailText().startsWith(QStringLiteral("配置 1 = D1H")));

    QTest::keyClicks(text1(0), QStringLiteral("7E"));  // "137E": no byte
    QCOMPARE(label(QStringLiteral("lblHint_0"))->text(), QStringLiteral("不是字节"));
    text1(0)->setText(QStringLiteral("7F"));
    QCOMPARE(label(QStringLiteral("lblHint_0"))->text(), QStringLiteral("127 广播地址"));

    // CFG_LEN past the fields and a special identifier cut off are pointed out.
    text1(3)->setText(QStringLiteral("7"));
    text1(10)->setText(QStringLiteral("80"));
    QCOMPARE(label(QStringLiteral("lblHint_10"))->text(), QStringLiteral("缺长度字节"));
    QVERIFY(m_window->hints().explanation().warnings.join(QString()).contains(QStringLiteral("长度字节不在配置内")));
    QCOMPARE(label(QStringLiteral("lblHint_11"))->text(), QString());  // past CFG_LEN
    QCOMPARE(m_boxes->count(), 0);
}

void AssistantTest::profileKeepsModules()
{
    // A profile saved after the assistant was used, and opened again in a fresh process.
    DlgAssistant::remembered().gsdFile = ExampleGsd;
    DlgAssistant::remembered().modules = {{QStringLiteral("Input 16 bytes"), QByteArray::fromHex("1F")},
                                          {QStringLiteral("Tagged"), QByteArray::fromHex("C1438111")}};
    Profile profile = Profile::defaults();
    AssistantProfile::store(profile);
    const ProfileLoadResult loaded = Profile::fromJson(profile.toJson(), QStringLiteral("p.json"));
    QVERIFY2(loaded.profile, qPrintable(loaded.error));
    DlgAssistant::remembered() = {};
    AssistantProfile::restore(*loaded.profile);

    // The editor shows the profile's configuration: the assistant lists the named modules.
    openInitWindow();
    text1(CFG_LEN)->setText(QStringLiteral("05"));
    const QStringList bytes{"1F", "C1", "43", "81", "11"};
    for (int k = 0; k < bytes.size(); ++k)
        text1(CfgData + k)->setText(bytes.at(k));
    QStringList names;
    QString gsd;
    whenModalShows([&](QWidget* dialog) {
        auto* modules = child<QTreeWidget>(dialog, QStringLiteral("treModules"));
        for (int i = 0; i < modules->topLevelItemCount(); ++i)
            names << modules->topLevelItem(i)->text(0);
        gsd = child<QLineEdit>(dialog, QStringLiteral("txtGsdFile"))->text();
        clickButton(dialog, "CancelButton");
    });
    clickButton(m_window.get(), "AssistantButton");
    QCOMPARE(names, (QStringList{"Input 16 bytes", "Tagged"}));
    QCOMPARE(gsd, ExampleGsd);
}

void AssistantTest::unusableGsdFileIsRefused_data()
{
    QTest::addColumn<QString>("path");  // FIFO stands for a FIFO in a fresh folder
    QTest::addColumn<QString>("reason");
    QTest::newRow("FIFO") << "FIFO" << "不是普通文件";
    QTest::newRow("endless device") << "/dev/zero" << "不是普通文件";
    QTest::newRow("too large") << "BIG" << "超过 1048576 字节";
}

// A profile may name any path as its GSD file: opening the assistant on it
// neither hangs nor fills memory, and says why the file is not used; picking
// such a file is refused with a message.
void AssistantTest::unusableGsdFileIsRefused()
{
    QFETCH(QString, path);
    QFETCH(QString, reason);
    QTemporaryDir dir;
    if (path == QLatin1String("FIFO")) {
        path = dir.filePath(QStringLiteral("device.gsd"));
        QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    } else if (path == QLatin1String("BIG")) {
        path = dir.filePath(QStringLiteral("device.gsd"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QVERIFY(file.resize(MaxGsdFileSize + 1));
    }
    Profile profile = Profile::defaults();
    profile.gsdFile = path;
    AssistantProfile::restore(profile);

    DlgAssistant dialog(DlgAssistant::remembered());
    const QString shown = child<QLabel>(&dialog, QStringLiteral("lblGsdDevice"))->text();
    QVERIFY2(shown.startsWith(QFileInfo(path).fileName() + QStringLiteral("：")) && shown.contains(reason),
             qPrintable(shown));
    QCOMPARE(child<QListWidget>(&dialog, QStringLiteral("lstGsdModules"))->count(), 0);
    QCOMPARE(m_boxes->count(), 0);

    QVERIFY(!dialog.loadGsd(path));
    QCOMPARE(m_boxes->count(), 1);
    QCOMPARE(m_boxes->last().icon, MessageBoxes::Icon::Critical);
    QVERIFY2(m_boxes->last().text.startsWith(QStringLiteral("无法使用这个文件：")) && m_boxes->last().text.contains(reason),
             qPrintable(m_boxes->last().text));
}

void AssistantTest::bridgeAcceptsAssistantMessage()
{
    openInitWindow();
    whenModalShows([](QWidget* dialog) {
        buildExampleConfiguration(dialog);
        clickButton(dialog, "ApplyButton");
    });
    clickButton(m_window.get(), "AssistantButton");
    // The lengths the configuration declares (in 16 + 2, out 8), each plus the checksum byte.
    text1(SD_in_len)->setText(QStringLiteral("13"));
    text1(SD_out_len)->setText(QStringLiteral("8"));

    clickButton(m_window.get(), "Okbutton");
    clickButton(m_window.get(), "SendButton");
    QTRY_VERIFY(m_window->indicatorShowsOk());
    const QByteArray wire = m_tool->bridge.initMessagesReceived().value(0);
    QCOMPARE(wire.left(9), QByteArray::fromHex("0512340" "51FC1438111"));
    QCOMPARE(wire.mid(9, 15), QByteArray(15, '\0'));
    QCOMPARE(quint8(wire.at(SD_in_len)), quint8(0x13));
}

QTEST_MAIN(AssistantTest)
#include "tst_assistant.moc"
