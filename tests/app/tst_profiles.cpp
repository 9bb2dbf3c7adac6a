/*
 * Qt Test suite for profile files: how they are opened, saved, applied to the serial port, fed to
 * the initialisation and exchange editors, and remembered in the recent list and on the command
 * line. Each test gets a fresh MessageBoxRecorder, a fresh ToolWithBridge and file-dialog lambdas
 * whose answers the test sets beforehand. Windows shown modally are handled by a callback
 * registered with whenModalShows before the menu slot is called, and that callback runs before the
 * slot returns. Many tests end with bridgeGotNothing, which shows that opening or saving a profile
 * sent no bytes to the simulated bridge.
 */
#include "CommandLine.h"
#include "DlgAssistant.h"
#include "InitMessage.h"
#include "Launcher.h"
#include "MessageBoxRecorder.h"
#include "ModalDriver.h"
#include "Profile.h"
#include "ProfileSession.h"
#include "PubType.h"
#include "RecentProfiles.h"
#include "ToolWithBridge.h"
#include "frmEmulator.h"
#include "frmInit.h"

#include <QAction>
#include <QApplication>
#include <QSpinBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <functional>
#include <memory>

// Lets Qt's meta-type machinery, such as QVariant, hold a Profile by value.
Q_DECLARE_METATYPE(Profile)

char* toString(const Profile& profile)
{
    // QTest calls this overload to print both sides of a failed QCOMPARE on Profile, and it frees
    // the text with delete[], so the copy comes from qstrdup rather than pointing into a temporary
    // QByteArray.
    return qstrdup(profile.toJson().constData());
}

namespace {

// Copies the raw init block so tests can compare it with QByteArray(49, '\0'), the state the tests
// treat as nothing confirmed yet.
QByteArray bytesOf(const PubType::InitBlock& block)
{
    return QByteArray(reinterpret_cast<const char*>(block.data()), qsizetype(block.size()));
}

// Station 7: send length 4 (three data fields), reply length 3, 9600 baud on port 1.
Profile station7()
{
    // Starts from the editor's default texts and overrides only fields 0, 2, 24 and 25; every
    // other field keeps its default text.
    QStringList typed = DefaultInitTexts();
    typed[0] = "7";
    typed[2] = "fa";
    typed[24] = "4";
    typed[25] = "3";
    Profile profile;
    profile.description = QStringLiteral("站 7，测试台");
    // The result is dereferenced without a check, so these typed texts must be readable.
    profile.initFields = *Profile::initFieldsFromTyped(typed);
    // Three data texts for send length 4, which sessionChoosesWhatToSave expects back from
    // sendFillFor(4) but not from sendFillFor(5).
    profile.sendFields = *Profile::sendFieldsFromTyped(4, {"A", "B", "C"});
    profile.port = 1;
    profile.baudRate = 9600;
    // gsdFile and modules form the assistant's part: ProfileSession::toSave leaves them out, while
    // a save through the menu carries them via DlgAssistant.
    profile.gsdFile = QStringLiteral("/gsd/bridge.gsd");
    profile.modules = {{QStringLiteral("3 Byte Out"), QByteArray::fromHex("22")}};
    return profile;
}

// Reads the line edits named "<array>_<index>" for indexes 0 to count-1, so each such edit must
// exist in the window.
QStringList texts(QWidget* window, const char* array, int count)
{
    QStringList result;
    for (int i = 0; i < count; ++i)
        result << window->findChild<QLineEdit*>(QStringLiteral("%1_%2").arg(QLatin1String(array)).arg(i))->text();
    return result;
}

QLineEdit* field(QWidget* window, const char* array, int index)
{
    // Same naming as texts(); findChild gives null when no child has that name.
    return window->findChild<QLineEdit*>(QStringLiteral("%1_%2").arg(QLatin1String(array)).arg(index));
}

// Ctrl+key typed while the cursor is in a byte field, as a user would.
void pressKeys(QWidget* window, Qt::Key key)
{
    // The window is activated and the field focused so the Ctrl shortcut reaches it as a typed key
    // would. A failing QVERIFY here only returns from this helper, not from the calling test.
    window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(window));
    QLineEdit* typingIn = field(window, "Text1", 10);
    typingIn->setFocus();
    QTest::keyClick(typingIn, key, Qt::ControlModifier);
}

} // namespace

// QTest runs each private slot as a test in declaration order, calling init before and cleanup
// after every one; a slot ending in _data supplies rows to the slot of the same name.
class ProfilesTest : public QObject
{
    Q_OBJECT

private slots:
    // Runs once, before any test.
    void initTestCase();
    void init();
    void cleanup();

    void sessionChoosesWhatToSave();
    void menuOpenFillsEditorAtNextOpeningOnly();
    void keysFillEditorWithoutConfirmingOrSending();
    void keysSaveEditorTexts();
    void unreadableEditorFieldIsNotSaved();
    void refusedOpenChangesNothing_data();
    void refusedOpenChangesNothing();
    void openPortKeepsItsSettings();
    void sendGridTakesProfileSendFields();
    void failedSaveIsReported();
    void assistantPartGoesThroughOpenAndSave();
    void emulatorSetupGoesThroughOpenAndSave();
    void recentListOnlyWhenAsked();
    void commandLineProfile_data();
    void commandLineProfile();
    void launcherOpensProfile();

private:
    // Every profile file lives in a temporary directory that is removed when the test object goes
    // away.
    QString path(const QString& name) const { return m_files.filePath(name); }
    // Where the tool's settings land once QSettings is redirected; tests use its existence to tell
    // whether anything, such as the recent list, was stored.
    QString settingsFile() const { return m_settings.filePath("Lorvik/lorvik.ini"); }
    void writeProfile(const QString& name, const Profile& profile);
    // Opens the initialisation window as the menu does, runs `inside` while it
    // is up, then closes it.
    void insideInitWindow(const std::function<void(frmInit*)>& inside);
    // Returns the exchange window's send texts followed by "enabled" or "disabled" for
    // SingleButton, so one comparison checks both.
    QStringList exchangeSendTexts();
    // Fails the test if the bridge received anything after waiting out its partial-message limit.
    void bridgeGotNothing();

    // Receives every QSettings file the tool writes during the run.
    QTemporaryDir m_settings;
    QTemporaryDir m_files;
    // Rebuilt in init, so count() starts at zero in every test.
    std::unique_ptr<MessageBoxRecorder> m_boxes;
    std::unique_ptr<ToolWithBridge> m_tool;
    QString m_openAnswer;
    QString m_saveAnswer;
    // nullopt makes the description question behave as cancelled; failedSaveIsReported shows
    // nothing is written then.
    std::optional<QString> m_descriptionAnswer;
    // Counts calls to both file dialogs, so a test can prove a save was refused before any file
    // was asked for.
    int m_fileQuestions = 0;
};

void ProfilesTest::initTestCase()
{
    // The user's own settings are never touched.
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, m_settings.path());
}

void ProfilesTest::init()
{
    // Removes the previous test's settings, including its recent list, so tests that assert the
    // file is absent start clean.
    QFile::remove(settingsFile());
    m_boxes = std::make_unique<MessageBoxRecorder>();
    m_tool = std::make_unique<ToolWithBridge>();
    m_openAnswer.clear();
    m_saveAnswer.clear();
    // A description is supplied by default so saves go through unless a test resets it.
    m_descriptionAnswer = QStringLiteral("saved by test");
    m_fileQuestions = 0;
    // The tool's file and description dialogs are replaced by lambdas that return whatever answer
    // the running test has set; they capture this, which outlives every m_tool.
    ProfileDialogs dialogs;
    dialogs.openFileName = [this](QWidget*, const QString&) {
        ++m_fileQuestions;
        return m_openAnswer;
    };
    dialogs.saveFileName = [this](QWidget*, const QString&) {
        ++m_fileQuestions;
        return m_saveAnswer;
    };
    dialogs.description = [this](QWidget*, const QString&) { return m_descriptionAnswer; };
    m_tool->main->setProfileDialogs(dialogs);
}

void ProfilesTest::cleanup()
{
    // The tool goes first, so it never outlives the recorder created before it.
    m_tool.reset();
    m_boxes.reset();
}

void ProfilesTest::writeProfile(const QString& name, const Profile& profile)
{
    QString error;
    // The save's own error text becomes the failure message.
    QVERIFY2(profile.save(path(name), &error), qPrintable(error));
}

void ProfilesTest::insideInitWindow(const std::function<void(frmInit*)>& inside)
{
    // Set only when the modal is a frmInit. Any modal is closed either way, so an unexpected
    // window cannot leave the menu slot waiting.
    bool ran = false;
    whenModalShows([&](QWidget* modal) {
        auto* window = qobject_cast<frmInit*>(modal);
        if (window) {
            ran = true;
            inside(window);
        }
        modal->close();
    });
    // Calls the menu slot directly; the callback above runs and closes the window before this call
    // returns.
    m_tool->main->mnuInit_Click();
    QVERIFY(ran);
}

QStringList ProfilesTest::exchangeSendTexts()
{
    QStringList result;
    whenModalShows([&](QWidget* modal) {
        // The exchange window has as many send fields as PubType::SendFrameLength() reports for
        // the confirmed message.
        result = texts(modal, "txtchSend", PubType::SendFrameLength());
        result << (modal->findChild<QPushButton*>("SingleButton")->isEnabled() ? "enabled" : "disabled");
        modal->close();
    });
    m_tool->main->mnuExchange_Click();
    return result;
}

void ProfilesTest::bridgeGotNothing()
{
    // Spy created before the wait so drops during it are counted.
    QSignalSpy partial(&m_tool->bridge, &BridgeSimulator::partialDropped);
    QTest::qWait(300);  // longer than the bridge's idle limit for a partial message
    QCOMPARE(m_tool->bridge.initMessagesReceived().size(), 0);
    QCOMPARE(m_tool->bridge.framesReceived().size(), 0);
    QCOMPARE(partial.size(), 0);
}

void ProfilesTest::sessionChoosesWhatToSave()
{
    // Tested without any window: the session alone decides what to save.
    ProfileSession session;
    const Profile opened = station7();

    // Nothing opened or confirmed: the default message and pattern.
    Profile expected = Profile::defaults();
    expected.port = 2;
    expected.baudRate = 19200;
    // With nothing opened or confirmed, only port and baud rate, taken from the arguments, differ
    // from the defaults.
    QCOMPARE(*session.toSave(std::nullopt, 2, 19200), expected);
    QVERIFY(!session.takeInitFill());

    // A confirm in the editor, then an exchange confirm of that length.
    QStringList confirmed = DefaultInitTexts();
    confirmed[24] = "2";
    confirmed[5] = " 1 G";  // reads as 01
    session.initConfirmed(confirmed);
    session.sendConfirmed({"EE"});
    // A nullopt editor means the confirmed texts are used: field 5's " 1 G" is stored in its read
    // form "1", and the confirmed {"EE"} at send length 2 is expected as {"EE", "EE"}.
    Profile saved = *session.toSave(std::nullopt, 1, 115200);
    QCOMPARE(saved.initFields[5], QStringLiteral("1"));
    QCOMPARE(saved.sendFields, (QStringList{"EE", "EE"}));

    // A profile opened later wins; its send fields fit its own length.
    session.opened(opened, "/p/station7.lorvik.json", ProfileSession::InitEditor::Closed);
    Profile withoutAssistant = opened;
    withoutAssistant.gsdFile.clear();
    withoutAssistant.modules.clear();
    QCOMPARE(*session.toSave(std::nullopt, 1, 9600), withoutAssistant);
    // pendingInitFill only looks, takeInitFill hands the texts over, and a second take gets
    // nothing.
    QCOMPARE(session.pendingInitFill(), opened.initMessageTexts());
    QCOMPARE(session.takeInitFill(), opened.initMessageTexts());
    QVERIFY(!session.takeInitFill());  // once
    // Send fields are handed out only for the length they were saved with: 4 yes, 5 no.
    QCOMPARE(session.sendFillFor(4), (QStringList{"A", "B", "C"}));
    QVERIFY(!session.sendFillFor(5));

    // The editor's texts when it is open; send fields of another length give way to the pattern.
    QStringList editor = opened.initMessageTexts();
    editor[24] = "3";
    // Editor texts passed in win over the opened profile; send length 3 no longer matches the
    // profile's 4, so the default pattern for 3, "0" and "1", is saved, while the description
    // still comes from the opened profile.
    saved = *session.toSave(editor, 1, 9600);
    QCOMPARE(saved.sendFields, *Profile::sendFieldsFromTyped(3, {"0", "1"}));
    QCOMPARE(saved.description, opened.description);

    // Three hex digits do not fit one byte, so toSave gives no profile and reports the field's
    // index through badField.
    editor[7] = "100";
    int badField = -1;
    QVERIFY(!session.toSave(editor, 1, 9600, &badField));
    QCOMPARE(badField, 7);
}

void ProfilesTest::menuOpenFillsEditorAtNextOpeningOnly()
{
    writeProfile("station7.lorvik.json", station7());
    m_openAnswer = path("station7.lorvik.json");
    // The action asks the replaced open dialog, which returns m_openAnswer.
    m_tool->main->findChild<QAction*>("mnuOpenProfile")->trigger();

    // No box: with the port closed, the profile's port and baud rate can be applied without
    // asking.
    QCOMPARE(m_boxes->count(), 0);
    // Port closed: applied as the port dialog's 确认 would.
    QCOMPARE(m_tool->comm().CommPort(), 1);
    QCOMPARE(m_tool->comm().Settings(), QStringLiteral("9600,e,8,1"));
    QCOMPARE(m_tool->status().panelText(StatusPanel::Comm), QStringLiteral("信息提示:已打开配置 station7.lorvik.json"));
    // Opening only fills the editor; the init block stays unconfirmed.
    QCOMPARE(bytesOf(PubType::InitMessage), QByteArray(49, '\0'));

    QVERIFY(m_tool->openPort());
    QStringList shown;
    QString checksum;
    insideInitWindow([&](frmInit* window) {
        shown = window->messageFieldTexts();
        // Field 48 is the checksum field, left empty when the editor is filled from a profile.
        checksum = field(window, "Text1", 48)->text();
    });
    QCOMPARE(shown, station7().initMessageTexts());
    QCOMPARE(checksum, QString());
    QCOMPARE(bytesOf(PubType::InitMessage), QByteArray(49, '\0'));

    // Like typed texts, they are gone at the next opening.
    insideInitWindow([&](frmInit* window) { shown = window->messageFieldTexts(); });
    QCOMPARE(shown, DefaultInitTexts());
    // Neither the opening nor the editor's two openings sent anything.
    bridgeGotNothing();
}

void ProfilesTest::keysFillEditorWithoutConfirmingOrSending()
{
    writeProfile("station7.lorvik.json", station7());
    m_openAnswer = path("station7.lorvik.json");
    QVERIFY(m_tool->openPort());
    QStringList shown;
    QString checksum;
    bool checksumEnabled = true;
    QByteArray messageBeforeOpen;
    QByteArray messageAfterOpen;
    insideInitWindow([&](frmInit* window) {
        QTest::mouseClick(window->findChild<QPushButton*>("Okbutton"), Qt::LeftButton);  // the defaults confirmed
        messageBeforeOpen = bytesOf(PubType::InitMessage);
        // Ctrl+O inside the editor asks for one file and fills the fields in place.
        pressKeys(window, Qt::Key_O);
        shown = window->messageFieldTexts();
        checksum = field(window, "Text1", 48)->text();
        checksumEnabled = field(window, "Text1", 48)->isEnabled();
        messageAfterOpen = bytesOf(PubType::InitMessage);
    });
    QCOMPARE(m_fileQuestions, 1);
    QCOMPARE(shown, station7().initMessageTexts());
    // The checksum shown belonged to the old texts; 数据确认 computes the new one.
    QCOMPARE(checksum, QString());
    QVERIFY(!checksumEnabled);
    // Still the defaults confirmed before: opening confirmed nothing.
    QCOMPARE(messageBeforeOpen.at(0), char(0x13));
    QCOMPARE(messageAfterOpen, messageBeforeOpen);
    QCOMPARE(bytesOf(PubType::InitMessage), messageBeforeOpen);
    // The port is open at 115200: the profile's 9600 is not applied, and the user is told.
    QCOMPARE(m_tool->comm().Settings(), QStringLiteral("115200,e,8,1"));
    QCOMPARE(m_boxes->count(), 1);
    // The one box names the profile's 9600 that was not applied.
    QVERIFY(m_boxes->last().text.contains("9600"));
    bridgeGotNothing();
}

void ProfilesTest::keysSaveEditorTexts()
{
    m_saveAnswer = path("edited.lorvik.json");
    m_descriptionAnswer = QStringLiteral("bench B");
    QVERIFY(m_tool->openPort());
    QStringList typed;
    QString notice;
    insideInitWindow([&](frmInit* window) {
        field(window, "Text1", 0)->setText("2A");
        field(window, "Text1", 3)->setText("1G");  // reads as 01, as 数据确认 would read it
        field(window, "Text1", 48)->setText("99");  // never read
        typed = window->messageFieldTexts();
        // Ctrl+S saves the texts as typed; the checksum field's "99" does not reach the file.
        pressKeys(window, Qt::Key_S);
        notice = m_tool->status().panelText(StatusPanel::Comm);
    });
    QCOMPARE(m_boxes->count(), 0);
    const ProfileLoadResult loaded = Profile::load(m_saveAnswer);
    QVERIFY2(loaded.profile, qPrintable(loaded.error));
    QStringList expectedTexts = typed;
    // Field 3 typed as "1G" is stored as read, "1"; the other fields are stored as typed.
    expectedTexts[3] = "1";
    QCOMPARE(loaded.profile->initMessageTexts(), expectedTexts);
    QCOMPARE(loaded.profile->description, QStringLiteral("bench B"));
    // Nothing was confirmed in the exchange window, so the default send fields are saved.
    QCOMPARE(loaded.profile->sendFields, Profile::defaults().sendFields);
    // Port and baud rate are those of the port in force when saving.
    QCOMPARE(loaded.profile->port, 1);
    QCOMPARE(loaded.profile->baudRate, 115200);
    QCOMPARE(notice, QStringLiteral("信息提示:配置已保存到 edited.lorvik.json"));
    // Saving confirmed nothing either.
    QCOMPARE(bytesOf(PubType::InitMessage), QByteArray(49, '\0'));
    bridgeGotNothing();
}

void ProfilesTest::unreadableEditorFieldIsNotSaved()
{
    m_saveAnswer = path("never.lorvik.json");
    QVERIFY(m_tool->openPort());
    insideInitWindow([&](frmInit* window) {
        // "1FF" in field 25 cannot be read as a byte.
        field(window, "Text1", 25)->setText("1FF");
        pressKeys(window, Qt::Key_S);
    });
    QCOMPARE(m_fileQuestions, 0);  // refused before any file is chosen
    QCOMPARE(m_boxes->count(), 1);
    // The message counts bytes the same way as the field names, so field 25 is named "第 25 字节".
    QVERIFY2(m_boxes->last().text.contains("第 25 字节"), qPrintable(m_boxes->last().text));
    QVERIFY(!QFile::exists(m_saveAnswer));
    // A refused save adds no recent-list entry, so no settings file is written.
    QVERIFY(!QFile::exists(settingsFile()));
}

void ProfilesTest::refusedOpenChangesNothing_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("named");  // what the message must name besides the file

    Profile badSend = station7();
    badSend.sendFields[0] = "1FF";
    // Each row's tag becomes the file name; the "missing file" row has empty content, so no file
    // is written for it.
    QTest::newRow("not JSON") << QByteArray("station 7: 13 06 FA") << "JSON";
    QTest::newRow("bad send field") << badSend.toJson() << "sendFields[0]";
    // Only the baud rate is changed, to 4800, a rate the profile reader refuses.
    QTest::newRow("baud not offered") << station7().toJson().replace("9600", "4800") << "baudRate";
    QTest::newRow("missing file") << QByteArray() << "无法读取";
}

void ProfilesTest::refusedOpenChangesNothing()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, named);
    m_openAnswer = path(QStringLiteral("%1.lorvik.json").arg(QLatin1String(QTest::currentDataTag())));
    // No file is created for empty content, so the dialog's answer names a file that does not
    // exist.
    if (!content.isEmpty()) {
        QFile file(m_openAnswer);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content);
    }
    QVERIFY(m_tool->openPort());
    const QString settingsBefore = m_tool->comm().Settings();

    QStringList shown;
    insideInitWindow([&](frmInit* window) {
        // Typed before the refused open, to show the editor keeps what the user typed.
        field(window, "Text1", 0)->setText("55");
        pressKeys(window, Qt::Key_O);
        shown = window->messageFieldTexts();
    });
    QCOMPARE(m_boxes->count(), 1);
    const QString message = m_boxes->last().text;
    QVERIFY2(message.contains(m_openAnswer) && message.contains(named), qPrintable(message));
    QCOMPARE(m_boxes->last().title, QStringLiteral("打开配置"));
    QCOMPARE(shown.value(0), QStringLiteral("55"));
    // Fields after the first are still the defaults: nothing from the file was taken.
    QCOMPARE(shown.mid(1), DefaultInitTexts().mid(1));
    QCOMPARE(m_tool->comm().Settings(), settingsBefore);
    QVERIFY(!QFile::exists(settingsFile()));

    // The exchange window keeps its default pattern.
    QVERIFY(ConfirmInitMessage(DefaultInitTexts()).ok());
    QCOMPARE(exchangeSendTexts().mid(0, 3), (QStringList{"0", "1", "2"}));
}

void ProfilesTest::openPortKeepsItsSettings()
{
    Profile onPort2 = station7();
    onPort2.port = 2;
    onPort2.baudRate = 115200;
    writeProfile("port2.lorvik.json", onPort2);
    // The defaults carry the same port and baud rate as the port opened by openPort.
    writeProfile("same.lorvik.json", Profile::defaults());
    QVERIFY(m_tool->openPort());

    // Same port and baud rate as in force: nothing to say.
    QVERIFY(m_tool->main->openProfile(path("same.lorvik.json")));
    QCOMPARE(m_boxes->count(), 0);

    // While the port is open, a different port is not applied; the user gets an information box
    // naming port 2 and the port stays on 1 and open.
    QVERIFY(m_tool->main->openProfile(path("port2.lorvik.json")));
    QCOMPARE(m_boxes->count(), 1);
    QCOMPARE(m_boxes->last().icon, MessageBoxes::Icon::Information);
    QVERIFY2(m_boxes->last().text.contains("端口 2"), qPrintable(m_boxes->last().text));
    QCOMPARE(m_tool->comm().CommPort(), 1);
    QVERIFY(m_tool->comm().PortOpen());

    // Closed, the same profile is applied, and the port dialog shows its choice.
    m_tool->main->TogglePort(frmMain::ToggleVariant::Menu);
    QVERIFY(m_tool->main->openProfile(path("port2.lorvik.json")));
    QCOMPARE(m_boxes->count(), 1);
    QCOMPARE(m_tool->comm().CommPort(), 2);
}

void ProfilesTest::sendGridTakesProfileSendFields()
{
    writeProfile("station7.lorvik.json", station7());
    // Opened before the port, so the profile's port and baud rate are applied.
    QVERIFY(m_tool->main->openProfile(path("station7.lorvik.json")));
    QVERIFY(m_tool->openPort());
    insideInitWindow([&](frmInit* window) {
        // Confirming the profile's texts makes its send length of 4 the frame length.
        QTest::mouseClick(window->findChild<QPushButton*>("Okbutton"), Qt::LeftButton);
    });
    QCOMPARE(PubType::SendFrameLength(), 4);

    // Filled as if typed: the checksum field empty, sending not yet allowed.
    QCOMPARE(exchangeSendTexts(), (QStringList{"A", "B", "C", "", "disabled"}));
    // At every opening, while the length matches.
    QCOMPARE(exchangeSendTexts(), (QStringList{"A", "B", "C", "", "disabled"}));

    // Another send length: the default pattern.
    QStringList typed = station7().initMessageTexts();
    // Send length 5 no longer matches the profile's 4, so the exchange window shows the default
    // pattern: four data fields and an empty checksum.
    typed[24] = "5";
    QVERIFY(ConfirmInitMessage(typed).ok());
    QCOMPARE(exchangeSendTexts(), (QStringList{"0", "1", "2", "3", "", "disabled"}));
    bridgeGotNothing();
}

void ProfilesTest::failedSaveIsReported()
{
    // A regular file named "file" means the next path has a file where a directory should be, so
    // the save cannot be written.
    writeProfile("file", Profile::defaults());
    m_saveAnswer = path("file/under-a-file.lorvik.json");
    m_tool->main->findChild<QAction*>("mnuSaveProfile")->trigger();
    QCOMPARE(m_boxes->count(), 1);
    QCOMPARE(m_boxes->last().title, QStringLiteral("保存配置"));
    QVERIFY2(m_boxes->last().text.contains(m_saveAnswer), qPrintable(m_boxes->last().text));
    QVERIFY(!QFile::exists(settingsFile()));

    // An existing file is replaced only when the user agrees.
    m_saveAnswer = path("file");
    // Saving over an existing file asks first; Cancel keeps the old file, whose defaults
    // description is empty.
    m_boxes->setAnswer(MessageBoxes::Answer::Cancel);
    m_tool->main->findChild<QAction*>("mnuSaveProfile")->trigger();
    QCOMPARE(m_boxes->count(), 2);
    QVERIFY(m_boxes->last().text.contains(m_saveAnswer));
    QCOMPARE(Profile::load(m_saveAnswer).profile->description, QString());
    m_boxes->setAnswer(MessageBoxes::Answer::Ok);
    // Ok replaces it, now with the description answered by the test.
    m_tool->main->findChild<QAction*>("mnuSaveProfile")->trigger();
    QCOMPARE(m_boxes->count(), 3);
    QCOMPARE(Profile::load(m_saveAnswer).profile->description, QStringLiteral("saved by test"));

    // Cancelled at the description: nothing written.
    m_saveAnswer = path("cancelled.lorvik.json");
    // The description lambda now returns nullopt, so the save stops before writing and without a
    // box.
    m_descriptionAnswer.reset();
    m_tool->main->findChild<QAction*>("mnuSaveProfile")->trigger();
    QVERIFY(!QFile::exists(m_saveAnswer));
    QCOMPARE(m_boxes->count(), 3);
}

void ProfilesTest::assistantPartGoesThroughOpenAndSave()
{
    writeProfile("station7.lorvik.json", station7());
    QVERIFY(m_tool->main->openProfile(path("station7.lorvik.json")));
    // Opening stores the assistant's part in DlgAssistant::remembered(), which the menu save reads
    // back.
    QCOMPARE(DlgAssistant::remembered().gsdFile, station7().gsdFile);
    QCOMPARE(DlgAssistant::remembered().modules.size(), 1);

    m_saveAnswer = path("again.lorvik.json");
    m_tool->main->findChild<QAction*>("mnuSaveProfile")->trigger();
    const ProfileLoadResult saved = Profile::load(m_saveAnswer);
    QVERIFY2(saved.profile, qPrintable(saved.error));
    QCOMPARE(saved.profile->gsdFile, station7().gsdFile);
    QCOMPARE(saved.profile->modules, station7().modules);
    // What was opened, apart from the description asked at saving.
    Profile expected = station7();
    expected.description = *m_descriptionAnswer;
    // The whole profile comes back as opened, only with the description asked at saving.
    QCOMPARE(*saved.profile, expected);

    // A profile without the assistant's part leaves the assistant empty.
    writeProfile("plain.lorvik.json", Profile::defaults());
    QVERIFY(m_tool->main->openProfile(path("plain.lorvik.json")));
    QVERIFY(DlgAssistant::remembered().gsdFile.isEmpty());
    QVERIFY(DlgAssistant::remembered().modules.isEmpty());
}

void ProfilesTest::emulatorSetupGoesThroughOpenAndSave()
{
    // The emulator window is not modal, so it is found among the top-level widgets after
    // triggering its menu action.
    auto emulatorWindow = [this]() -> frmEmulator* {
        m_tool->main->findChild<QAction*>("mnuEmulator")->trigger();
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (auto* window = qobject_cast<frmEmulator*>(widget))
                return window;
        }
        return nullptr;
    };
    // Saves through the menu to the named file and loads it back; an empty optional means the file
    // could not be read.
    auto saved = [this](const char* name) -> std::optional<Profile> {
        m_saveAnswer = path(name);
        m_tool->main->findChild<QAction*>("mnuSaveProfile")->trigger();
        return Profile::load(m_saveAnswer).profile;
    };

    // Never used: the profile has no emulator section, as before.
    const std::optional<Profile> plain = saved("plain.lorvik.json");
    QVERIFY(plain);
    QVERIFY(!plain->emulator);
    QFile plainFile(path("plain.lorvik.json"));
    QVERIFY(plainFile.open(QIODevice::ReadOnly));
    // The file text itself must not contain the word, not just load without the section.
    QVERIFY(!plainFile.readAll().contains("emulator"));

    // Opened with the window closed: kept for its first opening, and saved again unchanged.
    Profile withEmulator = Profile::defaults();
    BridgeModel::Setup setup;
    setup.mode = BridgeModel::ReplyMode::Typed;
    setup.typedData = QByteArray::fromHex("0A0B0C");
    setup.faults.delayMs = 25;
    setup.faults.garbageBytes = 2;
    withEmulator.emulator = setup;
    writeProfile("emulator.lorvik.json", withEmulator);
    QVERIFY(m_tool->main->openProfile(path("emulator.lorvik.json")));
    const std::optional<Profile> again = saved("again.lorvik.json");
    QVERIFY(again);
    // Saved again before the window was ever shown, so the opened setup is kept as it was.
    QCOMPARE(again->emulator, std::optional(setup));

    frmEmulator* window = emulatorWindow();
    QVERIFY(window);
    QCOMPARE(window->setupShown().mode, setup.mode);
    // Only the start of the shown typed data is compared with the opened bytes.
    QVERIFY(window->setupShown().typedData.startsWith(setup.typedData));
    QCOMPARE(window->setupShown().faults, setup.faults);
    QCOMPARE(window->emulator().setup().faults, setup.faults);

    // Changed in the window: saved as the window shows it.
    window->findChild<QSpinBox*>("spnDelay")->setValue(40);
    const std::optional<Profile> changed = saved("changed.lorvik.json");
    QVERIFY(changed && changed->emulator);
    QCOMPARE(changed->emulator->faults.delayMs, 40);
    QCOMPARE(*changed->emulator, window->setupShown());

    // A profile without the section leaves the window as it is; one with it sets it.
    writeProfile("plain.lorvik.json", Profile::defaults());
    // Opening a profile without the section keeps the window's 40 ms delay.
    QVERIFY(m_tool->main->openProfile(path("plain.lorvik.json")));
    QCOMPARE(window->setupShown().faults.delayMs, 40);
    QVERIFY(m_tool->main->openProfile(path("emulator.lorvik.json")));
    QCOMPARE(window->setupShown().faults, setup.faults);
    QCOMPARE(window->emulator().setup().faults, setup.faults);
}

void ProfilesTest::recentListOnlyWhenAsked()
{
    auto* recent = m_tool->main->findChild<QMenu*>("mnuRecentProfiles");
    auto* control = m_tool->main->findChild<QMenu*>("mnuControl");
    QVERIFY(recent && control);

    // Using the tool without profiles stores nothing.
    QVERIFY(m_tool->openPort());
    insideInitWindow([](frmInit* window) {
        QTest::mouseClick(window->findChild<QPushButton*>("Okbutton"), Qt::LeftButton);
    });
    // Emitted by hand so the main window refreshes the recent menu as it does when the Control
    // menu opens.
    emit control->aboutToShow();
    QVERIFY(!recent->isEnabled());
    QVERIFY(!QFile::exists(settingsFile()));

    // MaxCount + 1 profiles are opened, one more than the list holds.
    for (int i = 1; i <= RecentProfiles::MaxCount + 1; ++i)
        writeProfile(QStringLiteral("p%1.lorvik.json").arg(i), Profile::defaults());
    for (int i = 1; i <= RecentProfiles::MaxCount + 1; ++i)
        QVERIFY(m_tool->main->openProfile(path(QStringLiteral("p%1.lorvik.json").arg(i))));
    // Reopening p3 moves it to the front instead of adding it twice.
    QVERIFY(m_tool->main->openProfile(path("p3.lorvik.json")));  // moves to the front
    QVERIFY(QFile::exists(settingsFile()));

    emit control->aboutToShow();
    QVERIFY(recent->isEnabled());
    const QList<QAction*> items = recent->actions();
    QCOMPARE(items.size(), RecentProfiles::MaxCount);
    // Entries carry an "&n " prefix; p3 is first, then p7, the last file the loop opened, which
    // holds only when MaxCount is 6. With seven distinct files the oldest, p1, falls off.
    QCOMPARE(items[0]->text(), QStringLiteral("&1 ") + path("p3.lorvik.json"));
    QCOMPARE(items[1]->text(), QStringLiteral("&2 ") + path("p7.lorvik.json"));

    // An entry opens its profile.
    writeProfile("p7.lorvik.json", station7());
    items[1]->trigger();
    QCOMPARE(m_tool->main->profiles().path(), path("p7.lorvik.json"));
    QCOMPARE(m_tool->main->profiles().description(), station7().description);
}

void ProfilesTest::commandLineProfile_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("profile");  // "-" when refused

    // Rows without "-" give the path parse must return; "-" rows must fail with an error naming
    // --profile.
    QTest::newRow("separate") << QStringList{"--profile", "a.json"} << "a.json";
    QTest::newRow("joined") << QStringList{"--profile=/x/b c.json"} << "/x/b c.json";
    QTest::newRow("with --com") << QStringList{"--com", "1=/dev/pts/3", "--profile", "a.json"} << "a.json";
    QTest::newRow("twice") << QStringList{"--profile", "a.json", "--profile", "b.json"} << "-";
    QTest::newRow("no file") << QStringList{"--profile"} << "-";
    QTest::newRow("empty file") << QStringList{"--profile="} << "-";
}

void ProfilesTest::commandLineProfile()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, profile);
    QString error;
    const auto parsed = CommandLine::parse(arguments, &error);
    // Parsing succeeds exactly when the row expects a path.
    QCOMPARE(parsed.has_value(), profile != "-");
    if (parsed)
        QCOMPARE(parsed->profilePath, profile);
    else
        QVERIFY(error.contains("--profile"));
    // The usage text must document the option with its argument.
    QVERIFY(CommandLine::usage().contains("--profile FILE"));
}

void ProfilesTest::launcherOpensProfile()
{
    // Drops the fixture's tool so only the launcher's main window is present.
    m_tool.reset();
    writeProfile("station7.lorvik.json", station7());
    {
        // Each launcher lives in its own block and is destroyed before the next one is built.
        Launcher launcher({}, {.profile = path("station7.lorvik.json"), .log = {}, .openLog = {}});
        launcher.showMainWindow();
        // Polled, since the profile may be opened only after showMainWindow returns.
        QTRY_COMPARE(launcher.mainWindow()->profiles().path(), path("station7.lorvik.json"));
        QCOMPARE(launcher.mainWindow()->MSComm1().Settings(), QStringLiteral("9600,e,8,1"));
        QCOMPARE(m_boxes->count(), 0);
    }
    {
        Launcher launcher({}, {.profile = path("missing.lorvik.json"), .log = {}, .openLog = {}});
        launcher.showMainWindow();
        // A missing file is reported in one box naming the path, and the port keeps 115200, the
        // setting also in force when no profile was applied.
        QTRY_COMPARE(m_boxes->count(), 1);
        QVERIFY(m_boxes->last().text.contains(path("missing.lorvik.json")));
        QCOMPARE(launcher.mainWindow()->MSComm1().Settings(), QStringLiteral("115200,e,8,1"));
    }
}

// QTEST_MAIN builds the QApplication and runs every slot; the moc include is needed because the
// Q_OBJECT class is defined in this .cpp file.
QTEST_MAIN(ProfilesTest)
#include "tst_profiles.moc"
