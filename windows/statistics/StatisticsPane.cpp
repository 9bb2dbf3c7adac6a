#include "StatisticsPane.h"

#include "WireSource.h"

#include "Fonts.h"
#include "LineSettings.h"
#include "LineTime.h"
#include "MSComm.h"
#include "PubType.h"
#include "StatisticsCharts.h"
#include "WireSource.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QDateTime>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

const QString None = QStringLiteral("—");
constexpr int DistributionBins = 40;
constexpr int MinimumChartPoints = 10;

QString count(qint64 value)
{
    return QString::number(value);
}

QString milliseconds(qint64 us)
{
    return us < 0 ? None : QStringLiteral("%1 ms").arg(double(us) / 1000.0, 0, 'f', 2);
}

QString seconds(qint64 us)
{
    return QCoreApplication::translate("StatisticsPane", "%1 秒").arg(double(us) / 1'000'000.0, 0, 'f', 2);
}

QString runTime(qint64 us)
{
    const qint64 total = us / 1'000'000;
    return QStringLiteral("%1:%2:%3")
        .arg(total / 3600, 2, 10, QLatin1Char('0'))
        .arg(total / 60 % 60, 2, 10, QLatin1Char('0'))
        .arg(total % 60, 2, 10, QLatin1Char('0'));
}

QString rate(double perSecond, double share)
{
    const QString text = QCoreApplication::translate("StatisticsPane", "%1 次/秒").arg(perSecond, 0, 'f', 1);
    return share < 0 ? text
                     : QCoreApplication::translate("StatisticsPane", "%1 (线路极限的 %2 %)")
                           .arg(text)
                           .arg(share * 100, 0, 'f', 1);
}

} // namespace

StatisticsPane::StatisticsPane(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("StatisticsPane"));
    setWindowTitle(tr("统计"));
    setFont(SongFont(9));
    buildControls();

    m_refreshTimer.setInterval(RefreshInterval);
    connect(&m_refreshTimer, &QTimer::timeout, this, &StatisticsPane::onRefreshTimer);
    m_sinceRefresh.start();
    refresh();
}

void StatisticsPane::buildControls()
{
    m_resetButton = new QPushButton(tr("重置"), this);
    m_resetButton->setObjectName(QStringLiteral("ResetButton"));
    m_resetButton->setToolTip(tr("所有数字和图表从现在起重新统计"));
    connect(m_resetButton, &QPushButton::clicked, this, &StatisticsPane::resetStatistics);

    m_spanBox = new QComboBox(this);
    m_spanBox->setObjectName(QStringLiteral("cmbSpan"));
    m_spanBox->addItem(tr("最近 1 分钟"), int(Span::OneMinute));
    m_spanBox->addItem(tr("最近 10 分钟"), int(Span::TenMinutes));
    m_spanBox->addItem(tr("最近 60 分钟"), int(Span::OneHour));
    m_spanBox->setCurrentIndex(m_spanBox->findData(int(m_span)));
    connect(m_spanBox, &QComboBox::currentIndexChanged, this,
        [this](int index) { setSpan(Span(m_spanBox->itemData(index).toInt())); });

    m_runTime = new QLabel(this);
    m_runTime->setObjectName(QStringLiteral("lblRunTime"));

    // Which line's figures: shown once there is more than one.
    m_sourceCaption = new QLabel(tr("来源:"), this);
    m_sourceBox = new QComboBox(this);
    m_sourceBox->setObjectName(QStringLiteral("cmbSource"));
    m_sourceBox->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    m_sourceCaption->hide();
    m_sourceBox->hide();
    connect(m_sourceBox, &QComboBox::currentIndexChanged, this, &StatisticsPane::showSource);

    auto* top = new QHBoxLayout;
    top->addWidget(m_sourceCaption);
    top->addWidget(m_sourceBox);
    top->addWidget(m_resetButton);
    top->addSpacing(12);
    top->addWidget(new QLabel(tr("图表范围:"), this));
    top->addWidget(m_spanBox);
    top->addSpacing(12);
    top->addWidget(m_runTime);
    top->addStretch();

    const auto group = [this](const QString& title, QVBoxLayout* column) {
        auto* box = new QGroupBox(title, this);
        auto* form = new QFormLayout(box);
        form->setLabelAlignment(Qt::AlignLeft);
        form->setHorizontalSpacing(10);
        form->setVerticalSpacing(2);
        column->addWidget(box);
        return form;
    };

    auto* figures = new QVBoxLayout;
    QFormLayout* exchanges = group(tr("交换"), figures);
    addFigure(exchanges, Exchanges, "figExchanges", tr("发送帧数"), tr("写出的交换帧"));
    addFigure(exchanges, Answered, "figAnswered", tr("已应答"));
    addFigure(exchanges, OutOfStep, "figOutOfStep", tr("错位应答"),
        tr("收到的应答不属于刚发出的帧：以先前已到的多余字节开头，或在帧发出前已收齐。"
           "收发不再同步；不计入已应答和响应时间"));
    addFigure(
        exchanges, TimedOut, "figTimedOut", tr("超时"), tr("在时限内没有收齐应答的交换，包括应答不完整的"));
    addFigure(
        exchanges, ShortReplies, "figShortReplies", tr("其中应答不完整"), tr("超时时已收到部分应答字节"));
    addFigure(
        exchanges, Interrupted, "figInterrupted", tr("被中断"), tr("等待应答时窗口关闭、端口关闭或端口丢失"));
    addFigure(exchanges, StrayBytes, "figStrayBytes", tr("多余字节"),
        tr("不在等待应答时到达的字节：迟到、多出或未经请求"));
    addFigure(exchanges, DroppedBytes, "figDroppedBytes", tr("清除的字节"),
        tr("清除接收缓冲区或关闭端口时丢弃的字节"));
    addFigure(exchanges, PortLost, "figPortLost", tr("端口丢失"));

    QFormLayout* inits = group(tr("初始化"), figures);
    addFigure(inits, InitsSent, "figInitsSent", tr("已发送"));
    addFigure(inits, InitsAccepted, "figInitsAccepted", tr("已接受"));
    addFigure(inits, InitsRejected, "figInitsRejected", tr("被拒绝"));
    addFigure(inits, InitsChecksumWrong, "figInitsChecksumWrong", tr("校验和错误"));
    addFigure(inits, InitsUnanswered, "figInitsUnanswered", tr("无应答"), tr("在时限内没有收齐应答"));
    addFigure(inits, InitsInterrupted, "figInitsInterrupted", tr("被中断"),
        tr("等待应答时窗口关闭、运行被中止、端口关闭或端口丢失"));

    QFormLayout* rates = group(tr("速率"), figures);
    addFigure(rates, RateLastSecond, "figRateLastSecond", tr("最近一秒"), tr("最近一秒内每秒应答的交换次数"));
    addFigure(rates, RateRun, "figRateRun", tr("整个运行"), tr("从第一帧到最近一次交换结束的平均速率"));
    addFigure(rates, LineLimit, "figLineLimit", tr("线路极限"),
        tr("在当前波特率和帧长下线路每秒最多能传的交换次数(每字节 %1 位)").arg(LineBitsPerByte));

    QFormLayout* responses = group(tr("响应时间"), figures);
    addFigure(responses, ResponseLast, "figResponseLast", tr("最近一次"),
        tr("从发送最后一个字节到收到应答最后一个字节"));
    addFigure(responses, ResponseMin, "figResponseMin", tr("最小"));
    addFigure(responses, ResponseMean, "figResponseMean", tr("平均"));
    addFigure(responses, ResponseP50, "figResponseP50", tr("中位数 p50"));
    addFigure(responses, ResponseP99, "figResponseP99", QStringLiteral("p99"), tr("99 % 的应答不超过此时间"));
    addFigure(responses, ResponseMax, "figResponseMax", tr("最大"));

    QFormLayout* gaps = group(tr("中断与超时"), figures);
    addFigure(gaps, LongestGap, "figLongestGap", tr("最长无应答"),
        tr("从第一次超时的发送起等待应答的时间，直到下一次应答；"
           "不算两次发送之间的空闲，等待被中断(窗口关闭、端口关闭或丢失)时结束"));
    addFigure(gaps, CurrentGap, "figCurrentGap", tr("当前无应答"));
    addFigure(gaps, FirstTimeOut, "figFirstTimeOut", tr("首次超时"));
    addFigure(gaps, LastTimeOut, "figLastTimeOut", tr("最近一次超时"));
    figures->addStretch();

    m_responseChart = new ResponseTimeChart(this);
    m_rateChart = new RateChart(this);
    m_histogramChart = new ResponseHistogramChart(this);
    auto* charts = new QVBoxLayout;
    charts->addWidget(m_responseChart);
    charts->addWidget(m_rateChart);
    charts->addWidget(m_histogramChart);

    auto* body = new QHBoxLayout;
    body->addLayout(figures);
    body->addLayout(charts, 1);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addLayout(body, 1);
}

QLabel* StatisticsPane::addFigure(
    QFormLayout* form, Figure figure, const char* objectName, const QString& caption, const QString& toolTip)
{
    auto* captionLabel = new QLabel(caption, this);
    auto* value = new QLabel(this);
    value->setObjectName(QString::fromLatin1(objectName));
    value->setTextInteractionFlags(Qt::TextSelectableByMouse);
    value->setMinimumWidth(value->fontMetrics().horizontalAdvance(rate(999.9, 1.0)));
    if (!toolTip.isEmpty()) {
        captionLabel->setToolTip(toolTip);
        value->setToolTip(toolTip);
    }
    form->addRow(captionLabel, value);
    m_figures[figure] = value;
    return value;
}

void StatisticsPane::attach(WireSource& source)
{
    // A source's figures have seen every event since it was made.
    const QString name = source.sourceName();
    auto known = std::find_if(m_sources.begin(), m_sources.end(), [&](const Source& s) { return s.name == name; });
    if (known == m_sources.end()) {
        m_sources.push_back({name, source.statistics()});
        m_sourceBox->addItem(name);
    } else {
        known->statistics = source.statistics();
    }
    const bool several = m_sources.size() > 1;
    m_sourceCaption->setVisible(several);
    m_sourceBox->setVisible(several);
    m_liveClock = true;
    showSource(m_sourceBox->currentIndex() < 0 ? 0 : m_sourceBox->currentIndex());
}

int StatisticsPane::shownSource() const
{
    return m_sources.empty() ? -1 : m_sourceBox->currentIndex();
}

void StatisticsPane::showSource(int index)
{
    if (index < 0 || index >= int(m_sources.size()))
        return;
    if (m_sourceBox->currentIndex() != index)
        m_sourceBox->setCurrentIndex(index);  // comes back here
    m_statistics = m_sources[std::size_t(index)].statistics;
    m_shownRevision = 0;
    refresh();
}

void StatisticsPane::showRecorded(std::shared_ptr<SharedLinkStatistics> statistics, qint64 epochOffsetUs)
{
    m_statistics = std::move(statistics);
    m_liveClock = false;
    m_recorded = true;
    m_recordedEpochOffsetUs = epochOffsetUs;
    m_resetButton->hide();
    refresh();
}

void StatisticsPane::setBaudRate(qint32 baudRate)
{
    m_statistics->setBaudRate(baudRate);
}

void StatisticsPane::setFrameLengths(int sendLength, int replyLength)
{
    m_statistics->setFrameLengths(sendLength, replyLength);
}

void StatisticsPane::setSpan(Span span)
{
    if (span == m_span)
        return;
    m_span = span;
    const int index = m_spanBox->findData(int(span));
    if (m_spanBox->currentIndex() != index)
        m_spanBox->setCurrentIndex(index);
    refresh();
}

void StatisticsPane::addEvent(const WireEvent& event)
{
    m_statistics->add(event);
    m_sinceLatestEvent.start();
}

qint64 StatisticsPane::eventClockNow() const
{
    const qint64 latest = m_statistics->latestEventUs();
    if (m_recorded)
        return latest;
    if (m_liveClock)
        return latest < 0 ? latest : WireEvent::nowUs();
    if (latest < 0 || !m_sinceLatestEvent.isValid())
        return latest;
    return latest + m_sinceLatestEvent.nsecsElapsed() / 1000;
}

void StatisticsPane::resetStatistics()
{
    const qint64 now = eventClockNow();
    m_statistics->reset(now);
    if (now >= 0)
        m_sinceLatestEvent.start(); // the reset is now the latest moment the engine knows
    refresh();
}

void StatisticsPane::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    refresh();
    m_refreshTimer.start();
}

void StatisticsPane::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    m_refreshTimer.stop();
}

void StatisticsPane::onRefreshTimer()
{
    // A quiet line changes nothing but the clock: that is shown less often.
    if (m_statistics->revision() == m_shownRevision && m_sinceRefresh.elapsed() < IdleRefreshInterval.count())
        return;
    refresh();
}

void StatisticsPane::refresh()
{
    m_shownRevision = m_statistics->revision();
    m_sinceRefresh.start();

    const qint64 now = eventClockNow();
    const LinkStatistics::Snapshot s = m_statistics->snapshot(now);
    const auto show = [this](Figure figure, const QString& text) {
        if (m_figures[figure]->text() != text)
            m_figures[figure]->setText(text);
    };

    show(Exchanges, count(s.exchanges));
    show(Answered, count(s.answered));
    show(OutOfStep, count(s.outOfStep));
    show(TimedOut, count(s.timedOut));
    show(ShortReplies, count(s.shortReplies));
    show(Interrupted, count(s.interrupted));
    show(StrayBytes,
        s.strayBursts ? tr("%1 字节 (%2 次)").arg(s.strayBytes).arg(s.strayBursts) : QStringLiteral("0"));
    show(DroppedBytes, s.droppedBytes ? tr("%1 字节").arg(s.droppedBytes) : QStringLiteral("0"));
    show(PortLost, count(s.portLost));

    show(InitsSent, count(s.initsSent));
    show(InitsAccepted, count(s.initsAccepted));
    show(InitsRejected, count(s.initsRejected));
    show(InitsChecksumWrong, count(s.initsChecksumWrong));
    show(InitsUnanswered, count(s.initsUnanswered));
    show(InitsInterrupted, count(s.initsInterrupted));

    show(RateLastSecond, rate(s.rateLastSecond, s.lineShareLastSecond));
    show(RateRun, rate(s.rateRun, s.lineShareRun));
    if (s.lineLimit > 0) {
        show(LineLimit,
            tr("%1 次/秒 (%2 波特, %3 + %4 字节)")
                .arg(s.lineLimit, 0, 'f', 1)
                .arg(s.baudRate)
                .arg(s.sendLength)
                .arg(s.replyLength));
    } else {
        show(LineLimit, s.baudRate > 0 ? tr("— (%1 波特, 帧长未知)").arg(s.baudRate) : None);
    }

    show(ResponseLast, milliseconds(s.lastResponseUs));
    show(ResponseMin, milliseconds(s.minResponseUs));
    show(ResponseMean, milliseconds(s.meanResponseUs < 0 ? -1 : qRound64(s.meanResponseUs)));
    show(ResponseP50, milliseconds(s.p50ResponseUs));
    show(ResponseP99, milliseconds(s.p99ResponseUs));
    show(ResponseMax, milliseconds(s.maxResponseUs));

    // Moments on the event clock are named on the wall clock, with the run time beside.
    const qint64 epochOffsetUs = m_recorded ? m_recordedEpochOffsetUs
                                            : QDateTime::currentMSecsSinceEpoch() * 1000 - std::max<qint64>(now, 0);
    const auto moment = [&](qint64 us) {
        if (us < 0)
            return None;
        return tr("%1 (运行 %2)")
            .arg(QDateTime::fromMSecsSinceEpoch((us + epochOffsetUs) / 1000)
                     .toString(QStringLiteral("hh:mm:ss.zzz")),
                runTime(us - s.runStartUs));
    };
    show(LongestGap, s.longestGapUs > 0 ? seconds(s.longestGapUs) : None);
    show(CurrentGap, s.currentGapUs > 0 ? seconds(s.currentGapUs) : None);
    show(FirstTimeOut, moment(s.firstTimeoutUs));
    show(LastTimeOut, moment(s.lastTimeoutUs));
    m_runTime->setText(tr("运行时间 %1").arg(s.runStartUs < 0 ? None : runTime(s.runUs)));

    ChartTimeSpan span;
    span.intervalUs = m_statistics->seriesIntervalUs();
    span.nowUs = std::max<qint64>(now, 0);
    span.toUs = span.nowUs;
    span.fromUs = span.toUs - qint64(int(m_span)) * 60 * 1'000'000;
    // A run shorter than the span fills the charts from its start rather than
    // sitting squeezed at their right edge; a few points wide at the least.
    if (s.runStartUs >= 0 && s.runStartUs > span.fromUs) {
        span.fromUs = s.runStartUs;
        span.toUs = std::max(span.toUs, span.fromUs + MinimumChartPoints * span.intervalUs);
    }
    span.epochOffsetUs = epochOffsetUs;
    const QList<LinkStatistics::SeriesPoint> points = m_statistics->series(span.fromUs);
    m_responseChart->setData(points, span);
    m_rateChart->setData(points, span);
    m_histogramChart->setData(
        m_statistics->responseDistribution(DistributionBins), s.p50ResponseUs, s.p99ResponseUs);
}
