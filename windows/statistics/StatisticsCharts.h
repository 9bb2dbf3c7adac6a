#pragma once

#include "LinkStatistics.h"

#include <QList>
#include <QString>
#include <QWidget>

class QPainter;

// The charts of the statistics pane. They are handed aggregated data (points
// of the time series, a distribution) by the pane's refresh and paint only
// that: no chart ever sees an event.

// The stretch of the event clock a time chart shows, and how to name its
// moments on the wall clock.
struct ChartTimeSpan
{
    qint64 fromUs = 0;
    qint64 toUs = 0;
    qint64 nowUs = 0; // the latest moment counted; a run shorter than the span ends before toUs
    qint64 intervalUs = 1'000'000; // the width of one point
    qint64 epochOffsetUs = 0; // event clock + offset = microseconds since the epoch
};

// Frame, title, axes and the "no data yet" state shared by the charts.
class ChartView : public QWidget
{
    Q_OBJECT

public:
    explicit ChartView(const QString& title, QWidget* parent = nullptr);

    // Replies out of step with their frames, in every chart that shows them.
    static QColor outOfStepColour();

    QSize minimumSizeHint() const override;
    QSize sizeHint() const override;

protected:
    struct Axis
    {
        double low = 0;
        double high = 1;
        double step = 1;
        double span() const { return high - low; }
    };
    // From 0 (or low) to a round value at or above high, in about `ticks` round steps.
    static Axis roundAxis(double low, double high, int ticks);

    void paintEvent(QPaintEvent* event) override;
    // True when there is something to draw; otherwise the chart says so.
    virtual bool hasData() const = 0;
    virtual void paintPlot(QPainter& painter, const QRectF& plot) = 0;

    void drawValueAxis(QPainter& painter, const QRectF& plot, const Axis& axis, int decimals) const;
    void drawTimeAxis(QPainter& painter, const QRectF& plot, const ChartTimeSpan& span) const;
    static double xOf(const QRectF& plot, const ChartTimeSpan& span, qint64 us);
    static double yOf(const QRectF& plot, const Axis& axis, double value);
    // A short key in the top right corner: colour and text per entry.
    void drawLegend(
        QPainter& painter, const QRectF& plot, const QList<QPair<QColor, QString>>& entries) const;

private:
    QString m_title;
};

// A chart of the statistics' time series over the chosen span.
class TimeSeriesChart : public ChartView
{
    Q_OBJECT

public:
    using ChartView::ChartView;
    void setData(const QList<LinkStatistics::SeriesPoint>& points, const ChartTimeSpan& span);
    const ChartTimeSpan& span() const { return m_span; }

protected:
    const QList<LinkStatistics::SeriesPoint>& points() const { return m_points; }

private:
    QList<LinkStatistics::SeriesPoint> m_points;
    ChartTimeSpan m_span;
};

// Response time over the chosen span: the spread (min to max) and the mean of
// every interval, time-outs, replies out of step and lost ports marked where
// they happened.
class ResponseTimeChart : public TimeSeriesChart
{
    Q_OBJECT

public:
    explicit ResponseTimeChart(QWidget* parent = nullptr);

protected:
    bool hasData() const override;
    void paintPlot(QPainter& painter, const QRectF& plot) override;
};

// Answered exchanges a second per interval, against the line limit, and the
// replies out of step a second beside them.
class RateChart : public TimeSeriesChart
{
    Q_OBJECT

public:
    explicit RateChart(QWidget* parent = nullptr);

protected:
    bool hasData() const override;
    void paintPlot(QPainter& painter, const QRectF& plot) override;
};

// How response times are spread over the run, with the median and p99 marked.
class ResponseHistogramChart : public ChartView
{
    Q_OBJECT

public:
    explicit ResponseHistogramChart(QWidget* parent = nullptr);
    void setData(const LinkStatistics::Distribution& distribution, qint64 p50Us, qint64 p99Us);

protected:
    bool hasData() const override;
    void paintPlot(QPainter& painter, const QRectF& plot) override;

private:
    LinkStatistics::Distribution m_distribution;
    qint64 m_p50Us = -1;
    qint64 m_p99Us = -1;
};
