#pragma once

#include "RecordDelegate.h"
#include "RecordViewParts.h"
#include "WireLog.h"
#include "WireRecordModel.h"

#include <QMainWindow>

#include <functional>

class ElidedLabel;
class MSComm;
class WireSource;
class QAction;
class QComboBox;
class QLabel;
class QLineEdit;
class QTabWidget;
class StatisticsPane;
class QTableView;
class QToolButton;

// 通讯记录: every event of the line in a table, newest at the bottom, and the
// log file. A window of its own (no parent), so that it stays usable while the
// initialisation or exchange window is up.
//
// The view can be paused while capture goes on; it follows the newest row
// until the user scrolls up and again once they are back at the bottom. Rows
// can be filtered by kind and direction, searched for a byte sequence, copied
// as text and exported (CSV in the log file's format, or a hex dump).
class MonitorWindow : public QMainWindow
{
    Q_OBJECT

public:
    // Asks for the name of a file to write; empty when the user cancels. Tests
    // put their own in place of the file dialog.
    using FileChooser = std::function<QString(const QString& caption, const QString& suggestedName,
                                              const QString& filter)>;

    // More than this goes through an export: the clipboard would hold the text
    // of a million rows twice over.
    static constexpr int CopyLimit = RecordViewParts::CopyLimit;

    explicit MonitorWindow(qint64 rowCap = WireRowStore::DefaultCap, QWidget* parent = nullptr);
    ~MonitorWindow() override;

    WireRecordModel& model() { return m_model; }
    // The window's own log file, for events given to record(); once attached
    // to a component the line's own log is used (see isLogging()).
    WireLog& log() { return m_log; }
    bool isLogging() const;
    QTableView* view() const { return m_view; }
    QTabWidget* tabs() const { return m_tabs; }
    StatisticsPane* statisticsPane() const { return m_statisticsPane; }

    void setFileChooser(FileChooser chooser);

    // Records what `comm` reports of the line, from now on, in the view and
    // (while logging) in the log file; 开始记录到文件… logs this line.
    void attach(MSComm& comm);
    // Records the rows of another line beside it (a tap, the emulator): the
    // view names each row's source and can show one source only, 统计 can
    // show its figures. The source keeps its own log file. Its rows stay when
    // it goes.
    void attach(WireSource& source);

    // True while the view keeps the newest row in sight.
    bool isFollowing() const { return m_following; }

    bool startLogging(const QString& path);
    void stopLogging();

    bool exportCsv(const QString& path);
    bool exportText(const QString& path);

    // Finds the next (or previous) place holding the bytes typed in the find
    // field, and marks those bytes in the row.
    bool findNext();
    bool findPrevious();
    void setFindText(const QString& text);

    // Shown in the status line: results of a search, an export, a bad input.
    QString statusText() const;
    QString logStatusText() const;
    // Why logging stopped or never started; empty while it runs or was stopped by the user.
    QString logFailure() const;

public slots:
    void record(const WireEvent& event);
    void setPaused(bool paused);
    void setFollowing(bool following);
    void copySelection();
    void clear();
    void chooseLogFile();
    void chooseCsvExport();
    void chooseTextExport();
    // 打开记录…: a recorded log in a window of its own.
    void chooseLogToOpen();

signals:
    // The log file could not be written; logging has stopped.
    void logFailed(const QString& text);

protected:
    // A log file dropped on the window opens as 打开记录… does.
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void buildActions();
    void buildToolbars();
    void buildView();
    void buildStatusBar();
    bool find(WireRecordModel::SearchDirection direction);
    void setMatch(const RecordDelegate::Match& match);
    void onScrollValue(int value);
    void onScrollRange();
    void onLogFailed(const QString& text);
    void showStatus(const QString& text);
    void updateCounts();
    void updateLogState();
    void updateSources();
    bool writeExport(const QString& path, const QByteArray& heading,
                     const std::function<void(int row, QByteArray& out)>& appendRow);

    WireRecordModel m_model;
    WireLog m_log;
    MSComm* m_comm = nullptr;  // attached: its log and statistics are the ones shown
    FileChooser m_chooseFile;

    QTabWidget* m_tabs = nullptr;
    StatisticsPane* m_statisticsPane = nullptr;  // the 统计 tab
    QTableView* m_view = nullptr;
    RecordDelegate* m_delegate = nullptr;
    QAction* m_pauseAction = nullptr;
    QAction* m_followAction = nullptr;
    QAction* m_clearAction = nullptr;
    QAction* m_copyAction = nullptr;
    QAction* m_logAction = nullptr;
    QAction* m_exportCsvAction = nullptr;
    QAction* m_exportTextAction = nullptr;
    QAction* m_openLogAction = nullptr;
    QAction* m_findNextAction = nullptr;
    QAction* m_findPreviousAction = nullptr;
    QToolButton* m_kindButton = nullptr;
    QComboBox* m_directionBox = nullptr;
    QComboBox* m_sourceBox = nullptr;  // shown once there is a second source
    QAction* m_sourceBoxAction = nullptr;
    QLineEdit* m_findField = nullptr;
    ElidedLabel* m_statusLabel = nullptr;
    QLabel* m_countLabel = nullptr;
    ElidedLabel* m_logLabel = nullptr;

    RecordDelegate::Match m_match;  // the bytes the last search found
    bool m_following = true;
    bool m_resetting = false;
    QString m_logFailure;
};
