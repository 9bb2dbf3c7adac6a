#pragma once

#include "BridgeSteps.h"

#include <QDialog>
#include <QList>
#include <QString>

#include <cstdint>

class InitHintPanel;
class KeyedStatusBar;
class MSComm;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollBar;
class UnconfirmedHint;
struct AssistantSettings;
struct ConfirmOutcome;

// The initialisation window: edits, confirms and sends the 49-byte
// initialisation message and shows the bridge's reply.
//
// A send waits for the reply with the event loop running, so the window's own
// buttons stay live during it. However the window closes or goes away, its
// transaction ends the wait as Abandoned and the handler returns without
// touching anything.
class frmInit : public QDialog
{
    Q_OBJECT

public:
    // exec() result when the user goes on to the exchange window ("数据交换").
    static constexpr int HandOverToExchange = 2;

    // Initialisation messages sent in this process (ToolState::initSendCount).
    // It outlives every opening of the window; it stops at 32767 instead of overflowing.
    static std::int16_t InitSendCount();

    frmInit(MSComm& comm, KeyedStatusBar& status, QWidget* parent = nullptr);

    // Which dot is in front: the green one after an accepted reply, the red one
    // when the window opens and after a rejected or missing reply.
    bool indicatorShowsOk() const;

    // Writes the station address, ident number, CFG_LEN and configuration
    // fields as if typed; nothing is confirmed and every other field keeps its
    // text. False (and nothing written) when the configuration does not fit.
    // Panel "comm" then says when the fields are not what a send writes.
    bool applyAssistantSettings(const AssistantSettings& settings);

    const InitHintPanel& hints() const { return *m_hints; }
    // Shown while the fields differ from the message last confirmed.
    const UnconfirmedHint& unconfirmedHint() const { return *m_unconfirmed; }

    // The texts of message fields 0..47 as they stand (the checksum field is never read).
    QStringList messageFieldTexts() const;
    // Puts texts into message fields 0..47 as if typed; nothing is confirmed.
    // The checksum field is emptied, since the checksum it showed belonged to
    // other texts; it stays disabled if a confirm disabled it.
    void fillMessageFields(const QStringList& texts);
    // A whole recorded message (49 bytes) into the fields, as if typed: its
    // checksum goes into the checksum field too, unless a confirm disabled it.
    void fillMessageBytes(const QByteArray& message);

    // Whether a sent message still waits for its reply.
    bool awaitingReply() const { return m_send.isBusy(); }

public slots:
    void VScroll1_Change(int value);
    void Okbutton_Click();
    void SendButton_Click();
    void ClearButton_Click();
    void exButton_Click();
    void ExitButton_Click();
    // The configuration assistant (button 配置助手 or Ctrl+G).
    void AssistantButton_Click();

    // Every way of closing ends here (buttons, close box, Esc).
    void done(int result) override;

signals:
    // A correct reply: the main window enables data exchange.
    void dataExchangeAllowed();
    // 数据确认 went through with these texts of fields 0..47.
    void messageConfirmed(const QStringList& texts);
    // Ctrl+O and Ctrl+S: the owner opens or saves a profile for this window.
    void openProfileRequested();
    void saveProfileRequested();
    // Ctrl+M: the main window shows the 通讯记录 window beside this one.
    void monitorRequested();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    enum class Indicator { Ok, Err };

    void buildFrame1();
    void buildFrame2();
    void buildButtons();
    void buildAssistantEntry();
    QLabel* addLabel(QWidget* frame, const QString& name, const QString& text, int left, int top, int width);
    QLabel* addAddressLabel(QWidget* frame, int index, int textFieldLeft, int top);
    QLineEdit* addByteField(QWidget* frame, const QString& name, int left, int top);
    void addHeaders(QWidget* frame, int addressLeft, int dataLeft, int descriptionLeft);
    void addSeparator(QWidget* frame);

    void Form_Load();
    void Form_Unload();

    void refuseConfirm(const ConfirmOutcome& outcome);
    void onSent();
    void onReplyEnded(const BridgeSteps::InitResult& result);
    void takeReply(const PubType::InitBlock& block);
    void judgeReply(InitReplyVerdict verdict);
    void endWithoutReply(const QString& notice);
    void showIndicator(Indicator indicator);
    void updateScrollRange();

    MSComm& m_comm;
    KeyedStatusBar& m_status;
    BridgeSteps m_send;
    int m_addressLabels = 0;
    QString m_refusalNotice;

    QWidget* m_frame4 = nullptr;
    QScrollBar* m_vScroll1 = nullptr;
    QGroupBox* m_frame1 = nullptr;
    QGroupBox* m_frame2 = nullptr;
    QList<QLineEdit*> m_text1;
    QList<QLineEdit*> m_txtReceive;
    QLabel* m_imgOk = nullptr;
    QLabel* m_imgErr = nullptr;
    QPushButton* m_okButton = nullptr;
    QPushButton* m_sendButton = nullptr;
    QPushButton* m_clearButton = nullptr;
    QPushButton* m_exButton = nullptr;
    QPushButton* m_exitButton = nullptr;
    QPushButton* m_assistantButton = nullptr;
    InitHintPanel* m_hints = nullptr;
    UnconfirmedHint* m_unconfirmed = nullptr;
};
