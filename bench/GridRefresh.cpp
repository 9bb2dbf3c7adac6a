#include "GridRefresh.h"

#include "ExchangeFrames.h"
#include "ExchangeSession.h"
#include "HexByte.h"
#include "ProcessStats.h"
#include "PubType.h"
#include "frmExchange.h"
#include "frmMain.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QLineEdit>
#include <QTimer>
#include <QWindow>

#include <cstdint>

namespace {

constexpr int FullGrid = 255;

} // namespace

// Tells when a widget has been painted. The window's repaint is one pass
// over everything that changed, so the pass is over once the event loop comes
// round again.
class GridRefresh::PaintWatch : public QObject
{
    Q_OBJECT

public:
    int paints = 0;
    QEventLoop* loop = nullptr;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint) {
            ++paints;
            if (loop)
                QMetaObject::invokeMethod(loop, &QEventLoop::quit, Qt::QueuedConnection);
        }
        return QObject::eventFilter(watched, event);
    }
};

GridRefresh::GridRefresh() = default;

GridRefresh::~GridRefresh()
{
    // The window first: it is also a child of the main window.
    m_window.reset();
    m_main.reset();
}

bool GridRefresh::start(QString* error)
{
    PubType::Reset();
    PubType::InitMessage[PubType::SD_in_len] = FullGrid;
    PubType::InitMessage[PubType::SD_out_len] = FullGrid;
    if (!SizeExchangeBuffers()) {
        *error = QStringLiteral("the exchange buffers could not be sized for 255/255");
        return false;
    }
    m_main = std::make_unique<frmMain>();
    m_main->show();
    m_window = std::make_unique<frmExchange>(m_main->MSComm1(), m_main->SbrStatus(), m_main.get());
    m_window->show();
    QCoreApplication::processEvents();
    if (!m_window->windowHandle() || !m_window->windowHandle()->isExposed()) {
        *error = QStringLiteral("the exchange window was not shown");
        return false;
    }
    const auto* lastReceive
        = m_window->findChild<QLineEdit*>(QStringLiteral("txtChReceive_%1").arg(FullGrid - 1));
    if (!lastReceive) {
        *error = QStringLiteral("the receive grid has no field %1").arg(FullGrid - 1);
        return false;
    }
    return true;
}

// Every byte of both frames moves on by one, so every field's text changes;
// then the event loop runs until the window has been painted, as on screen.
// Waiting for the paint costs the thread no CPU.
bool GridRefresh::refreshOnce(PaintWatch& watch)
{
    ++m_step;
    for (std::size_t i = 0; i < PubType::ExchangeOutput.size(); ++i)
        PubType::ExchangeOutput[i] = std::uint8_t(m_step + int(i));
    for (std::size_t i = 0; i < PubType::ExchangeInput.size(); ++i)
        PubType::ExchangeInput[i] = std::uint8_t(m_step + int(i) + 1);

    QEventLoop loop;
    QTimer deadline;
    deadline.setSingleShot(true);
    QObject::connect(&deadline, &QTimer::timeout, &loop, &QEventLoop::quit);
    deadline.start(5000);
    watch.loop = &loop;
    const int paintsBefore = watch.paints;

    // As a single exchange reports its frame and reply: shown at once.
    ExchangeSession& session = m_window->session();
    emit session.sendFrameAdvanced();
    emit session.replyStored(ExchangeSession::Origin::OnItsOwn);
    loop.exec();
    watch.loop = nullptr;
    return watch.paints > paintsBefore;
}

std::optional<std::vector<double>> GridRefresh::measure(int warmUp, int count, std::chrono::milliseconds idleBefore,
                                                      QString* error)
{
    // The frame beneath the grids is painted in every pass that paints a field.
    auto* watched = m_window->findChild<QWidget*>(QStringLiteral("Frame1"));
    auto* lastField = m_window->findChild<QLineEdit*>(QStringLiteral("txtChReceive_%1").arg(FullGrid - 1));
    PaintWatch watch;
    watched->installEventFilter(&watch);
    std::vector<double> cpu;
    cpu.reserve(std::size_t(count));
    for (int i = 0; i < warmUp + count; ++i) {
        if (idleBefore.count() > 0) {
            QEventLoop idle;
            QTimer::singleShot(idleBefore, &idle, &QEventLoop::quit);
            idle.exec();
        }
        const double before = ProcessStats::threadCpuSeconds();
        const bool painted = refreshOnce(watch);
        const double spent = ProcessStats::threadCpuSeconds() - before;
        if (!painted) {
            *error = QStringLiteral("refresh %1 was not painted within 5 s").arg(i + 1);
            return std::nullopt;
        }
        if (i >= warmUp)
            cpu.push_back(spent);
    }
    watched->removeEventFilter(&watch);
    if (lastField->text() != FormatHexByte(PubType::ExchangeInput.back())) {
        *error = QStringLiteral("the receive grid does not show the last reply");
        return std::nullopt;
    }
    return cpu;
}

#include "GridRefresh.moc"
