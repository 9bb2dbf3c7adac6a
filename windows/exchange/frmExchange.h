#pragma once

#include "DisplayPacing.h"
#include "ExchangeSession.h"

#include <QDialog>
#include <QStringList>
#include <QElapsedTimer>
#include <QTimer>

#include <cstdint>
#include <vector>

class GridField;
class GridFrame;
class KeyedStatusBar;
class MSComm;
class QLabel;
class QPushButton;
class QScrollBar;

// The exchange window: send and receive grids built to the configured lengths
// when the window opens, single and continuous exchange. The rules live in
// ExchangeSession; this class builds the controls and forwards the clicks.
//
// Object names follow the window's control names: Frame1, VScroll1, Label1,
// Label2, lbladdr_i, txtchSend_i, lblRaddr_i, txtChReceive_i, Okbutton,
// SingleButton, ContinueButton, StopButton, ExitButton (the timer is the
// session's Timer1).
class frmExchange : public QDialog
{
    Q_OBJECT

public:
    // A run shows its frames and replies at most this often (milliseconds).
    static constexpr int DisplayInterval = DisplayPacing::IntervalMs;

    frmExchange(MSComm& comm, KeyedStatusBar& status, QWidget* parent = nullptr);
    ~frmExchange() override;

    // Kept across openings; only 退出 sets it back to 0.
    static std::int32_t ExchangeCount() { return ExchangeSession::exchangeCount(); }

    ExchangeSession& session() { return m_session; }

    // Puts texts into the data fields 0..n-2 as if typed (extra texts are
    // dropped, missing ones leave a field as it is); nothing is confirmed.
    void fillSendFields(const QStringList& texts);

    // Every way of leaving (退出, the close box, Esc) ends here.
    void done(int result) override;

public slots:
    void Okbutton_Click();
    void SingleButton_Click();
    void ContinueButton_Click();
    void StopButton_Click();
    void ExitButton_Click();
    void VScroll1_Change(int value);
    void ClearCommStatus();

signals:
    // 发送数据确认 went through with these texts of data fields 0..n-2.
    void sendFieldsConfirmed(const QStringList& texts);
    // The receive grid was refreshed with the reply in ExchangeInput. During a
    // run the fields may only hold the texts they show (GridField::shownText)
    // until the run pauses or ends.
    void replyShown();
    // Ctrl+M: the main window shows the 通讯记录 window beside this one.
    void monitorRequested();

private:
    void buildControls();
    void Form_Load();
    void buildGrid(int length, std::vector<QLabel*>& labels, std::vector<GridField*>& fields, int grid);

    GridField* checksumField() const;
    void showChecksumGuard();
    // A running run refreshes both grids many times a second, so it holds the
    // fields' texts (GridField::holdText): every refresh shows on screen at
    // once, and the line edits take the last frame and reply once the run
    // pauses or ends, or before a click reads them. Everything else gives the
    // fields their texts at once.
    enum class Refresh { Running, Settled };
    void showSendFrame(Refresh refresh);
    void showReply(Refresh refresh);
    void releaseSendTexts();
    void releaseReplyTexts();
    enum DisplayPart { SendFramePart = 1, ReplyPart = 2 };
    void holdForDisplay(DisplayPart part);
    void showPendingNow();
    void showPending(Refresh refresh);
    void dropPending();
    void showCount(std::int32_t count);
    void showNotice(const QString& text);
    void setSendButtonsEnabled(bool enabled);

    MSComm& m_comm;
    KeyedStatusBar& m_status;
    ExchangeSession m_session;

    // Owned by the window's widget tree.
    GridFrame* m_frame1 = nullptr;
    QScrollBar* m_vScroll1 = nullptr;
    QPushButton* m_okbutton = nullptr;
    QPushButton* m_singleButton = nullptr;
    QPushButton* m_continueButton = nullptr;
    QPushButton* m_stopButton = nullptr;
    QPushButton* m_exitButton = nullptr;
    std::vector<QLabel*> m_lbladdr;
    std::vector<GridField*> m_txtchSend;
    std::vector<QLabel*> m_lblRaddr;
    std::vector<GridField*> m_txtChReceive;

    int m_sendLength = 0;   // n as the grids were built
    int m_replyLength = 0;  // m as the grids were built
    QString m_confirmNotice;  // the last refusal this window put in panel "comm"

    // During a run the grids are refreshed at most every DisplayInterval, for
    // the latest frame and reply; the buffers hold every one of them.
    QTimer m_displayTimer;  // shows what a run held back if no frame follows
    QElapsedTimer m_lastFrameRefresh;
    int m_displayPending = 0;  // DisplayPart flags not yet shown
    bool m_sendTextsHeld = false;
    bool m_replyTextsHeld = false;
};
