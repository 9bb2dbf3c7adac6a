#pragma once

#include "LinkStatistics.h"
#include "SharedLinkStatistics.h"
#include "WireEvent.h"

#include <QElapsedTimer>
#include <QTimer>
#include <QWidget>

#include <array>
#include <chrono>
#include <memory>
#include <vector>

class WireSource;
class QComboBox;
class QFormLayout;
class QLabel;
class QPushButton;
class RateChart;
class ResponseHistogramChart;
class ResponseTimeChart;

// The 统计 pane: the figures of a LinkStatistics with a 重置 button, and charts
// of response time, exchange rate and the spread of response times.
//
// Events go into the engine as they come (addEvent, a cheap call); what is
// shown is redrawn from the engine's aggregates by a timer, a few times a
// second and only while the pane is visible, never once per event.
class StatisticsPane : public QWidget
{
    Q_OBJECT

public:
    static constexpr std::chrono::milliseconds RefreshInterval { 250 };
    // With nothing new on the line the pane still moves its clock on, but only this often.
    static constexpr std::chrono::milliseconds IdleRefreshInterval { 1000 };

    // What the time charts cover; the values are minutes.
    enum class Span
    {
        OneMinute = 1,
        TenMinutes = 10,
        OneHour = 60
    };
    Q_ENUM(Span)

    explicit StatisticsPane(QWidget* parent = nullptr);

    // Shows the figures `source` keeps of its line (all of them, from before
    // the pane was attached too). With more than one source attached, a list
    // at the top chooses whose figures are shown; the first stays shown until
    // then. A source attached again under a known name takes that entry's place.
    void attach(WireSource& source);
    // The source whose figures are shown; -1 before any is attached.
    int shownSource() const;
    void showSource(int index);

    // Shows the figures of a recorded log instead: `statistics` is filled from
    // its rows (times on its own elapsed clock), the pane's clock stands at its
    // last row, and `epochOffsetUs` turns that clock into the log's wall-clock
    // times. Nothing to reset there.
    void showRecorded(std::shared_ptr<SharedLinkStatistics> statistics, qint64 epochOffsetUs);

    const SharedLinkStatistics& statistics() const { return *m_statistics; }

    // What the line cannot tell an observer that starts late.
    void setBaudRate(qint32 baudRate);
    void setFrameLengths(int sendLength, int replyLength);

    Span span() const { return m_span; }
    void setSpan(Span span);

public slots:
    void addEvent(const WireEvent& event);
    // 重置: the figures start again from now.
    void resetStatistics();
    // Shows the engine's figures now (the timer calls it).
    void refresh();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    enum Figure
    {
        Exchanges,
        Answered,
        OutOfStep,
        TimedOut,
        ShortReplies,
        Interrupted,
        StrayBytes,
        DroppedBytes,
        PortLost,
        InitsSent,
        InitsAccepted,
        InitsRejected,
        InitsChecksumWrong,
        InitsUnanswered,
        InitsInterrupted,
        RateLastSecond,
        RateRun,
        LineLimit,
        ResponseLast,
        ResponseMin,
        ResponseMean,
        ResponseP50,
        ResponseP99,
        ResponseMax,
        LongestGap,
        CurrentGap,
        FirstTimeOut,
        LastTimeOut,
        FigureCount
    };

    void buildControls();
    QLabel* addFigure(QFormLayout* form, Figure figure, const char* objectName, const QString& caption,
        const QString& toolTip = {});
    void onRefreshTimer();
    // The event clock now: the latest event's time plus what has passed since it came.
    qint64 eventClockNow() const;

    // Its own, fed by addEvent(); once attached, the component's, fed on the line's thread.
    std::shared_ptr<SharedLinkStatistics> m_statistics = std::make_shared<SharedLinkStatistics>();
    bool m_liveClock = false;
    bool m_recorded = false;  // a log's figures: the clock stands at its last row
    qint64 m_recordedEpochOffsetUs = 0;  // the events' clock is the steady clock of this process
    QElapsedTimer m_sinceLatestEvent;
    QTimer m_refreshTimer;
    QElapsedTimer m_sinceRefresh;
    quint64 m_shownRevision = 0;
    Span m_span = Span::TenMinutes;

    struct Source
    {
        QString name;
        std::shared_ptr<SharedLinkStatistics> statistics;
    };
    std::vector<Source> m_sources;

    std::array<QLabel*, FigureCount> m_figures {};
    QComboBox* m_sourceBox = nullptr;
    QLabel* m_sourceCaption = nullptr;
    QLabel* m_runTime = nullptr;
    QPushButton* m_resetButton = nullptr;
    QComboBox* m_spanBox = nullptr;
    ResponseTimeChart* m_responseChart = nullptr;
    RateChart* m_rateChart = nullptr;
    ResponseHistogramChart* m_histogramChart = nullptr;
};
