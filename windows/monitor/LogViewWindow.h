#pragma once

#include "LogRecordModel.h"
#include "RecordDelegate.h"
#include "WireLogIndex.h"

#include <QFile>
#include <QMainWindow>

#include <atomic>
#include <memory>

class ElidedLabel;
class FaultStrip;
class QAction;
class QComboBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QSpinBox;
class QTabWidget;
class QTableView;
class QThread;
class SharedLinkStatistics;
class StatisticsPane;

// A recorded log, read-only, in a window of its own: the rows as the live
// record shows them (columns, colours, filters, find, copy), its 统计 from the
// same engine on the log's own clock, jumps to the next or previous fault or
// moment, and a strip beside the scroll bar marking where the faults lie.
//
// The file is read in pieces, never whole, and indexed on a thread of its own:
// the first rows show at once, the rest follow with a progress bar and a
// cancel. Lines that cannot be read are named (file and line) once the index
// is done; every row that can be read is shown.
class LogViewWindow : public QMainWindow
{
    Q_OBJECT

public:
    enum class Jump { Timeout, Stray, Port, Init, AnyFault, GapOver, ResponseOver };
    using Direction = RecordTableModel::SearchDirection;

    explicit LogViewWindow(QWidget* parent = nullptr);
    ~LogViewWindow() override;

    // Opens a window on `path` and shows it; nullptr (after a message naming
    // the file) when the file cannot be opened at all.
    static LogViewWindow* openLog(const QString& path, QWidget* messageParent = nullptr);
    // True when the file could be opened and indexing began.
    bool open(const QString& path);

    bool isIndexing() const { return m_thread != nullptr; }
    void cancelIndexing();
    bool wasCancelled() const { return m_cancelled; }

    LogRecordModel& model() { return m_model; }
    QTableView* view() const { return m_view; }
    FaultStrip* faultStrip() const { return m_strip; }
    StatisticsPane* statisticsPane() const { return m_statisticsPane; }
    QString fileName() const { return m_file.fileName(); }
    // What the index found wrong with the file, one line each ("第 N 行…").
    const QList<WireLogProblem>& problems() const { return m_problems; }
    qint64 problemCount() const { return m_problemCount; }
    bool isNotALog() const { return m_notALog; }
    QString statusText() const;

    // The row of the view now current, -1 for none.
    int currentRow() const;
    void setCurrentRow(int row);
    // Moves to the next or previous row of that kind (thresholds in µs) from
    // the current row; false, with the status line saying so, when there is none.
    bool jump(Jump kind, Direction direction, qint64 thresholdUs = 0);
    // "14:03:22", "14:03:22.5" or "2024-05-01 14:03:22.123", in the log's own
    // time: the first row at or after that moment.
    bool goToTime(const QString& text);
    bool findNext();
    bool findPrevious();
    void setFindText(const QString& text);
    void copySelection();

signals:
    void indexed();

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    struct Batch;
    void buildControls();
    void takeBatch(const std::shared_ptr<Batch>& batch);
    void finishIndexing(const std::shared_ptr<Batch>& last);
    void reportProblems();
    void showStatus(const QString& text);
    void updateCounts();
    bool find(Direction direction);
    void selectId(qint64 id);

    QFile m_file;
    qint64 m_fileSize = 0;  // when opened
    LogRecordModel m_model;
    std::shared_ptr<SharedLinkStatistics> m_statistics;
    QThread* m_thread = nullptr;
    std::atomic_bool m_cancel{false};
    bool m_cancelled = false;
    bool m_notALog = false;
    QList<WireLogProblem> m_problems;
    qint64 m_problemCount = 0;
    qint64 m_epochOffsetUs = 0;

    QTabWidget* m_tabs = nullptr;
    QTableView* m_view = nullptr;
    RecordDelegate* m_delegate = nullptr;
    FaultStrip* m_strip = nullptr;
    StatisticsPane* m_statisticsPane = nullptr;
    QLineEdit* m_findField = nullptr;
    QComboBox* m_jumpBox = nullptr;
    QSpinBox* m_thresholdBox = nullptr;
    QLineEdit* m_timeField = nullptr;
    QAction* m_copyAction = nullptr;
    ElidedLabel* m_statusLabel = nullptr;
    QLabel* m_countLabel = nullptr;
    QProgressBar* m_progress = nullptr;
    QPushButton* m_cancelButton = nullptr;
    RecordDelegate::Match m_match;
};
