/*
 * Opens a wire log in its own read-only window and indexes it without blocking the interface. The
 * window checks the file on the GUI thread, then a low-priority thread scans it a piece at a time
 * and posts batches of rows back through queued calls. takeBatch appends each batch to the model
 * and moves the progress bar, until a last batch carries what went wrong and finishIndexing ends
 * the run. The thread shares m_cancel and the statistics object with the window, and jumps, time
 * lookup and byte search all work over the model's index, passing over rows the filter hides.
 */
#include "LogViewWindow.h"

#include "ElidedLabel.h"
#include "FaultStrip.h"
#include "Fonts.h"
#include "MessageBoxes.h"
#include "RecordReuse.h"
#include "RecordViewParts.h"
#include "SharedLinkStatistics.h"
#include "StatisticsPane.h"
#include "Texts.h"
#include "WireLogReader.h"

#include <QAction>
#include <QCloseEvent>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QSpinBox>
#include <QStatusBar>
#include <QTabWidget>
#include <QTableView>
#include <QThread>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>

#include <algorithm>

namespace {

// Rows read before the first are shown: a few thousand take milliseconds.
constexpr qsizetype SliceRows = 4096;
// The file is read this much at a time.
constexpr qint64 PieceBytes = 4 * 1024 * 1024;
// After the first slice, rows reach the view in batches this far apart.
constexpr qint64 BatchMs = 100;
// Problems named in the message box; the rest are counted.
constexpr int ProblemsShown = 10;

// The label of a jump kind, used both in the combo box and in the status messages of jump(); a
// value outside the switch gives an empty string.
QString jumpName(LogViewWindow::Jump jump)
{
    switch (jump) {
    case LogViewWindow::Jump::Timeout:
        return QCoreApplication::translate("LogViewWindow", "超时");
    case LogViewWindow::Jump::Stray:
        return QCoreApplication::translate("LogViewWindow", "多余或丢弃的字节");
    case LogViewWindow::Jump::Port:
        return QCoreApplication::translate("LogViewWindow", "端口关闭或断开");
    case LogViewWindow::Jump::Init:
        return QCoreApplication::translate("LogViewWindow", "初始化被拒绝或校验和错误");
    case LogViewWindow::Jump::AnyFault:
        return QCoreApplication::translate("LogViewWindow", "任何故障");
    case LogViewWindow::Jump::GapOver:
        return QCoreApplication::translate("LogViewWindow", "间隔超过");
    case LogViewWindow::Jump::ResponseOver:
        return QCoreApplication::translate("LogViewWindow", "响应超过");
    }
    return {};
}

// The fault bits nextFault looks for; AnyFault is the four bits together, while the gap and
// response jumps get 0 because they are searched by threshold instead.
quint8 maskOf(LogViewWindow::Jump jump)
{
    switch (jump) {
    case LogViewWindow::Jump::Timeout:
        return TimeoutFault;
    case LogViewWindow::Jump::Stray:
        return StrayFault;
    case LogViewWindow::Jump::Port:
        return PortFault;
    case LogViewWindow::Jump::Init:
        return InitFault;
    case LogViewWindow::Jump::AnyFault:
        return TimeoutFault | StrayFault | PortFault | InitFault;
    default:
        return 0;
    }
}

} // namespace

// What the indexing thread hands over: rows, how far it got, and at the end
// what it found wrong.
struct LogViewWindow::Batch
{
    // Only the rows scanned in this batch; rowsSoFar counts every row since the start.
    std::vector<WireLogEntry> rows;
    // The scanner's file position after this batch: progress is position * 1000 / file size, and
    // the first batch's position / rowsSoFar gives the bytes per row used to reserve the index.
    qint64 position = 0;
    qint64 rowsSoFar = 0;
    // Only the first batch with rows applies it, in takeBatch.
    qint64 epochOffsetUs = 0;
    // Set when scanning ended or a cancel was seen; only then are the fields below filled.
    bool last = false;
    // True only when the cancel came while rows remained, so a cancel seen just as the file ended
    // still counts as a complete read.
    bool cancelled = false;
    // The scanner's own verdict, or no rows at all with at least one problem.
    bool notALog = false;
    QList<WireLogProblem> problems;
    qint64 problemCount = 0;
};

// The statistics are created before the controls because buildControls hands them to the pane, and
// the indexing thread later writes into the same object.
LogViewWindow::LogViewWindow(QWidget* parent)
    : QMainWindow(parent)
    , m_statistics(std::make_shared<SharedLinkStatistics>())
{
    setObjectName(QStringLiteral("LogViewWindow"));
    setWindowTitle(tr("通讯记录文件"));
    setFont(SongFont(9));
    setAcceptDrops(true);
    buildControls();
    resize(1100, 620);
}

LogViewWindow::~LogViewWindow()
{
    // The thread reads m_cancel and posts to this window, so it is stopped and joined before any
    // member goes; a queued call still pending is dropped by Qt along with its context object.
    cancelIndexing();
    if (m_thread) {
        m_thread->wait();
        delete m_thread;
        m_thread = nullptr;
    }
    // Nothing from the scroll bar reaches this window while its children are torn down after this
    // destructor.
    m_view->verticalScrollBar()->disconnect(this);
}

// Makes a window that deletes itself on close; on failure the status text is read before the
// window is deleted and shown in a box over messageParent, and null is returned.
LogViewWindow* LogViewWindow::openLog(const QString& path, QWidget* messageParent)
{
    auto* window = new LogViewWindow;
    window->setAttribute(Qt::WA_DeleteOnClose);
    if (!window->open(path)) {
        const QString text = window->statusText();
        delete window;
        MessageBoxes::show({ messageParent, MessageBoxes::Icon::Warning, Texts::AppTitle(), text,
            MessageBoxes::Buttons::Ok });
        return nullptr;
    }
    window->show();
    return window;
}

void LogViewWindow::buildControls()
{
    m_copyAction = new QAction(tr("复制"), this);
    m_copyAction->setObjectName(QStringLiteral("copyAction"));
    m_copyAction->setShortcut(QKeySequence::Copy);
    // Ctrl+C acts only while focus is in a widget the action was added to or one of its children.
    m_copyAction->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    m_copyAction->setToolTip(tr("把选中的行作为文本复制 Ctrl+C"));
    connect(m_copyAction, &QAction::triggered, this, &LogViewWindow::copySelection);

    auto* findNextAction = new QAction(tr("下一个"), this);
    findNextAction->setObjectName(QStringLiteral("findNextAction"));
    findNextAction->setShortcut(QKeySequence::FindNext);
    connect(findNextAction, &QAction::triggered, this, &LogViewWindow::findNext);
    auto* findPreviousAction = new QAction(tr("上一个"), this);
    findPreviousAction->setObjectName(QStringLiteral("findPreviousAction"));
    findPreviousAction->setShortcut(QKeySequence::FindPrevious);
    connect(findPreviousAction, &QAction::triggered, this, &LogViewWindow::findPrevious);

    m_tabs = new QTabWidget(this);
    m_tabs->setObjectName(QStringLiteral("logTabs"));
    setCentralWidget(m_tabs);
    auto* page = new QWidget(m_tabs);
    auto* layout = new QHBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_view = new QTableView(page);
    m_view->setObjectName(QStringLiteral("recordView"));
    // The returned delegate is kept for the hex font of the find field and the highlight of the
    // current match.
    m_delegate = RecordViewParts::setUpTable(m_view, m_model);
    // A log is one line: no source column.
    m_view->setColumnHidden(RecordTableModel::SourceColumn, true);
    m_view->addAction(m_copyAction);
    m_view->setContextMenuPolicy(Qt::ActionsContextMenu);
    // The strip draws from the same model, is rebuilt on each reset or insert, and a clicked row
    // goes through setCurrentRow.
    m_strip = new FaultStrip(m_model, page);
    layout->addWidget(m_view, 1);
    layout->addWidget(m_strip);
    connect(m_strip, &FaultStrip::rowClicked, this, &LogViewWindow::setCurrentRow);
    connect(&m_model, &QAbstractItemModel::modelReset, m_strip, &FaultStrip::invalidate);
    connect(&m_model, &QAbstractItemModel::rowsInserted, m_strip, &FaultStrip::invalidate);
    connect(&m_model, &QAbstractItemModel::modelReset, this, &LogViewWindow::updateCounts);
    // The model emits this queued, so the box opens outside the paint that found the change.
    connect(&m_model, &LogRecordModel::fileChanged, this, [this](const QString& text) {
        showStatus(text);
        MessageBoxes::show(
            { this, MessageBoxes::Icon::Warning, Texts::AppTitle(), text, MessageBoxes::Buttons::Ok });
    });
    m_tabs->addTab(page, tr("记录"));
    m_statisticsPane = new StatisticsPane(m_tabs);
    m_statisticsPane->setObjectName(QStringLiteral("statisticsPane"));
    // Shown with offset 0 until the first batch brings the log's own offset from UTC.
    m_statisticsPane->showRecorded(m_statistics, 0);
    m_tabs->addTab(m_statisticsPane, tr("统计"));

    QToolBar* viewBar = addToolBar(tr("显示"));
    viewBar->setObjectName(QStringLiteral("viewToolbar"));
    viewBar->setMovable(false);
    viewBar->addWidget(RecordViewParts::makeKindFilter(viewBar, m_model));
    viewBar->addWidget(RecordViewParts::makeDirectionFilter(viewBar, m_model));
    viewBar->addSeparator();
    viewBar->addAction(m_copyAction);
    viewBar->addSeparator();
    viewBar->addWidget(new QLabel(tr(" 查找字节："), viewBar));
    m_findField = new QLineEdit(viewBar);
    m_findField->setObjectName(QStringLiteral("findField"));
    m_findField->setPlaceholderText(tr("例如 A5 5A"));
    m_findField->setMaximumWidth(220);
    m_findField->setFont(m_delegate->hexFont());
    connect(m_findField, &QLineEdit::returnPressed, this, &LogViewWindow::findNext);
    viewBar->addWidget(m_findField);
    viewBar->addAction(findPreviousAction);
    viewBar->addAction(findNextAction);
    RecordReuse::addActions(this, m_view, m_model, viewBar);

    addToolBarBreak();
    QToolBar* jumpBar = addToolBar(tr("跳转"));
    jumpBar->setObjectName(QStringLiteral("jumpToolbar"));
    jumpBar->setMovable(false);
    jumpBar->addWidget(new QLabel(tr(" 跳到："), jumpBar));
    m_jumpBox = new QComboBox(jumpBar);
    m_jumpBox->setObjectName(QStringLiteral("jumpKind"));
    // AnyFault comes first, so it is the default choice.
    for (const Jump jump : {Jump::AnyFault, Jump::Timeout, Jump::Stray, Jump::Port, Jump::Init, Jump::GapOver,
                            Jump::ResponseOver})
        m_jumpBox->addItem(jumpName(jump), int(jump));
    jumpBar->addWidget(m_jumpBox);
    m_thresholdBox = new QSpinBox(jumpBar);
    m_thresholdBox->setObjectName(QStringLiteral("jumpThreshold"));
    // The threshold ranges up to one day in milliseconds; jumpNow multiplies it by 1000 because
    // the index works in microseconds.
    m_thresholdBox->setRange(0, 86'400'000);
    m_thresholdBox->setValue(100);
    m_thresholdBox->setSuffix(QStringLiteral(" ms"));
    // Off at first, since the default AnyFault takes no threshold.
    m_thresholdBox->setEnabled(false);
    jumpBar->addWidget(m_thresholdBox);
    connect(m_jumpBox, &QComboBox::currentIndexChanged, this, [this] {
        const auto jump = Jump(m_jumpBox->currentData().toInt());
        m_thresholdBox->setEnabled(jump == Jump::GapOver || jump == Jump::ResponseOver);
    });
    const auto jumpNow = [this](Direction direction) {
        jump(Jump(m_jumpBox->currentData().toInt()), direction, qint64(m_thresholdBox->value()) * 1000);
    };
    QAction* previousJump
        = jumpBar->addAction(tr("上一处"), this, [jumpNow] { jumpNow(Direction::Backward); });
    previousJump->setObjectName(QStringLiteral("previousJumpAction"));
    previousJump->setShortcut(QKeySequence(Qt::SHIFT | Qt::Key_F8));
    previousJump->setToolTip(tr("上一处 Shift+F8"));
    QAction* nextJump = jumpBar->addAction(tr("下一处"), this, [jumpNow] { jumpNow(Direction::Forward); });
    nextJump->setObjectName(QStringLiteral("nextJumpAction"));
    nextJump->setShortcut(QKeySequence(Qt::Key_F8));
    nextJump->setToolTip(tr("下一处 F8"));
    jumpBar->addSeparator();
    jumpBar->addWidget(new QLabel(tr(" 转到时间："), jumpBar));
    m_timeField = new QLineEdit(jumpBar);
    m_timeField->setObjectName(QStringLiteral("timeField"));
    m_timeField->setPlaceholderText(tr("14:03:22 或 2024-05-01 14:03:22.123"));
    m_timeField->setMaximumWidth(240);
    connect(m_timeField, &QLineEdit::returnPressed, this, [this] { goToTime(m_timeField->text()); });
    jumpBar->addWidget(m_timeField);

    auto* bar = statusBar();
    m_statusLabel = new ElidedLabel(Qt::ElideRight, bar);
    m_statusLabel->setObjectName(QStringLiteral("statusLabel"));
    m_countLabel = new QLabel(bar);
    m_countLabel->setObjectName(QStringLiteral("countLabel"));
    m_progress = new QProgressBar(bar);
    m_progress->setObjectName(QStringLiteral("indexProgress"));
    // The range is in tenths of a percent, matching position * 1000 / size in takeBatch.
    m_progress->setRange(0, 1000);
    m_progress->setMaximumWidth(200);
    m_progress->hide();
    m_cancelButton = new QPushButton(tr("取消"), bar);
    m_cancelButton->setObjectName(QStringLiteral("cancelIndexButton"));
    m_cancelButton->hide();
    connect(m_cancelButton, &QPushButton::clicked, this, &LogViewWindow::cancelIndexing);
    bar->addPermanentWidget(m_statusLabel, 1);
    bar->addPermanentWidget(m_countLabel);
    bar->addPermanentWidget(m_progress);
    bar->addPermanentWidget(m_cancelButton);
}

bool LogViewWindow::open(const QString& path)
{
    // m_file only checks the file and keeps its name and size; the model and the thread open their
    // own handles.
    m_file.setFileName(path);
    setWindowTitle(tr("通讯记录文件 - %1").arg(QFileInfo(path).fileName()));
    if (!m_file.open(QIODevice::ReadOnly)) {
        showStatus(tr("无法打开通讯记录文件 %1（%2）。").arg(path, m_file.errorString()));
        return false;
    }
    if (m_file.size() == 0) {
        showStatus(tr("文件 %1 是空的，不是通讯记录。").arg(path));
        return false;
    }
    // Read, never mapped: a mapped file that shrinks under the tool (a log of
    // the same name started again, another program rewriting it) would end the
    // tool. What shrinks is read no further and named when a row is shown.
    m_fileSize = m_file.size();
    m_file.close();
    if (!m_model.setFile(path)) {
        showStatus(tr("无法打开通讯记录文件 %1（%2）。").arg(path, m_model.fileError()));
        return false;
    }

    m_progress->setValue(0);
    m_progress->show();
    m_cancelButton->show();
    showStatus(tr("正在读取 %1 …").arg(path));
    const qint64 size = m_fileSize;
    auto statistics = m_statistics;
    // The thread captures this for m_cancel and for posting batches, and reads through its own
    // QFile.
    m_thread = QThread::create([this, path, size, statistics] {
        QFile file(path);
        const bool opened = file.open(QIODevice::ReadOnly);
        WireLogScanner scanner;
        QByteArray buffer;
        qint64 bufferOffset = 0;  // file offset of buffer[0]
        qint64 readTo = 0;
        // A file that cannot be opened here is reported at the end as having shrunk, with 0 bytes
        // read.
        bool shrank = !opened;
        bool more = true;
        bool first = true;
        // The next piece after what the scanner used, up to the size the file had
        // when opened (a log still being written is read as it stood).
        const auto nextPiece = [&] {
            // Drops the bytes the scanner consumed and keeps the unconsumed tail, such as half a
            // line, ahead of the new read.
            buffer.remove(0, scanner.pieceUsed());
            bufferOffset += scanner.pieceUsed();
            // With a 10 MiB snapshot the reads are 4, 4 and 2 MiB, after which want is 0.
            const qint64 want = std::min<qint64>(PieceBytes, size - readTo);
            const qsizetype kept = buffer.size();
            buffer.resize(kept + want);
            // read gives -1 on error; the next two lines clamp it to 0 so the buffer and readTo
            // never go backwards.
            const qint64 got = want > 0 && opened ? file.read(buffer.data() + kept, want) : 0;
            buffer.resize(kept + std::max<qint64>(got, 0));
            readTo += std::max<qint64>(got, 0);
            if (got < want)
                shrank = true;
            // The last argument marks the final piece: the snapshot size was reached or a read
            // came back short.
            scanner.setPiece(buffer, bufferOffset, readTo >= size || got < want);
        };
        // Each pass builds one batch. The first pass stops after one scan of at most SliceRows
        // rows so the first rows appear quickly; later passes keep scanning until BatchMs pass or
        // a cancel is seen. A scanner waiting for more data always gets its next piece before the
        // batch is sent.
        while (more) {
            auto batch = std::make_shared<Batch>();
            QElapsedTimer clock;
            clock.start();
            do {
                if (scanner.needsPiece())
                    nextPiece();
                more = scanner.scan(batch->rows, SliceRows, statistics.get());
            } while (more && (scanner.needsPiece() || (!first && !m_cancel && clock.elapsed() < BatchMs)));
            first = false;
            // The flag is read once, so last and cancelled agree even if a cancel lands in
            // between.
            const bool cancelled = m_cancel;
            batch->position = scanner.position();
            batch->rowsSoFar = scanner.rows();
            batch->epochOffsetUs = scanner.epochOffsetUs();
            batch->last = !more || cancelled;
            if (batch->last) {
                batch->cancelled = cancelled && more;
                batch->notALog = scanner.notALog() || (scanner.rows() == 0 && scanner.problemCount() > 0);
                batch->problems = scanner.problems();
                batch->problemCount = scanner.problemCount();
                // The shrink goes first in the list so the message box names it, and it is counted
                // with the others; it is not reported after a cancel.
                if (shrank && !batch->cancelled) {
                    batch->problems.prepend({ scanner.lines(),
                        tr("文件在读取时变短了：打开时 %1 字节，只读到 %2 字节").arg(size).arg(readTo) });
                    ++batch->problemCount;
                }
            }
            // Runs takeBatch on the window's thread; the shared pointer keeps the rows alive until
            // then.
            QMetaObject::invokeMethod(this, [this, batch] { takeBatch(batch); }, Qt::QueuedConnection);
            if (batch->last)
                break;
        }
    });
    m_thread->setObjectName(QStringLiteral("log index"));
    // Low priority keeps painting and input ahead of indexing.
    m_thread->start(QThread::LowPriority);
    return true;
}

void LogViewWindow::takeBatch(const std::shared_ptr<Batch>& batch)
{
    // Only the first batch with rows does this. For example, 4096 rows in 409,600 bytes is 100
    // bytes per row, so a 100,000,000-byte file reserves 1,000,000 * 1.02 + 16 = 1,020,016 rows.
    if (m_model.logIndex().size() == 0 && batch->rowsSoFar > 0) {
        // Room for the whole file at the rate of its first rows, so the index
        // does not double its way up.
        const double perRow = double(batch->position) / double(batch->rowsSoFar);
        m_model.reserve(qint64(double(m_fileSize) / perRow * 1.02) + 16);
        m_epochOffsetUs = batch->epochOffsetUs;
        m_statisticsPane->showRecorded(m_statistics, m_epochOffsetUs);
    }
    m_model.appendRows(batch->rows);
    // The maximum only guards the division; open refuses an empty file.
    m_progress->setValue(int(batch->position * 1000 / std::max<qint64>(m_fileSize, 1)));
    updateCounts();
    // The first row becomes current without being selected, so jumps and searches have a starting
    // point.
    if (m_view->currentIndex().row() < 0 && m_model.rowCount() > 0)
        m_view->selectionModel()->setCurrentIndex(m_model.index(0, 0), QItemSelectionModel::NoUpdate);
    if (batch->last)
        finishIndexing(batch);
}

void LogViewWindow::finishIndexing(const std::shared_ptr<Batch>& last)
{
    // The last batch is posted just before the thread returns, so this wait is short and joins it.
    if (m_thread) {
        m_thread->wait();
        delete m_thread;
        m_thread = nullptr;
    }
    m_progress->hide();
    m_cancelButton->hide();
    m_cancelled = last->cancelled;
    m_notALog = last->notALog;
    m_problems = last->problems;
    m_problemCount = last->problemCount;
    // Refreshed once, after the thread has stopped writing the statistics.
    m_statisticsPane->refresh();
    const qint64 rows = m_model.logIndex().size();
    if (m_cancelled)
        showStatus(tr("已取消读取：只显示文件前面的 %1 行。").arg(rows));
    else if (m_problemCount > 0)
        showStatus(tr("已读取 %1 行，%2 行有问题（见提示）。").arg(rows).arg(m_problemCount));
    else
        showStatus(tr("已读取 %1 行。").arg(rows));
    emit indexed();
    reportProblems();
}

// Lists the first ProblemsShown problems and counts the rest: with 25 problems, 10 lines are shown
// and then a line for the other 15.
void LogViewWindow::reportProblems()
{
    if (m_problemCount == 0 && !m_notALog)
        return;
    const QString path = m_file.fileName();
    QStringList lines;
    for (int i = 0; i < std::min<int>(ProblemsShown, m_problems.size()); ++i)
        lines << m_problems[i].text;
    if (m_problemCount > lines.size())
        lines << tr("……另有 %1 处问题。").arg(m_problemCount - lines.size());
    QString text;
    if (m_notALog) {
        text = tr("文件 %1 不是通讯记录，没有可显示的行：\n%2").arg(path, lines.join(u'\n'));
        showStatus(tr("文件 %1 不是通讯记录。").arg(path));
    } else {
        text = tr("通讯记录文件 %1 中有 %2 处问题；能读取的 %3 行都已显示。\n%4")
                   .arg(path)
                   .arg(m_problemCount)
                   .arg(m_model.logIndex().size())
                   .arg(lines.join(u'\n'));
    }
    MessageBoxes::show(
        { this, MessageBoxes::Icon::Warning, Texts::AppTitle(), text, MessageBoxes::Buttons::Ok });
}

void LogViewWindow::cancelIndexing()
{
    // Only sets the flag: the thread sees it between scans and ends with a last batch, which
    // finishIndexing handles, and nothing waits here.
    m_cancel = true;
}

void LogViewWindow::closeEvent(QCloseEvent* event)
{
    // Stops indexing before the window, deleted on close, runs its destructor, which waits for the
    // thread.
    cancelIndexing();
    QMainWindow::closeEvent(event);
}

void LogViewWindow::showStatus(const QString& text)
{
    // The label elides what it shows but keeps the full text, which statusText returns for
    // openLog's message box.
    m_statusLabel->setFullText(text);
}

QString LogViewWindow::statusText() const
{
    return m_statusLabel->fullText();
}

void LogViewWindow::updateCounts()
{
    // Rows the filter shows against all rows indexed so far.
    m_countLabel->setText(tr("显示 %1 行，共 %2 行").arg(m_model.rowCount()).arg(m_model.logIndex().size()));
}

int LogViewWindow::currentRow() const
{
    return m_view->currentIndex().row();
}

void LogViewWindow::setCurrentRow(int row)
{
    // Out-of-range rows are ignored, including -1 from rowOf for a hidden id.
    if (row < 0 || row >= m_model.rowCount())
        return;
    const QModelIndex index = m_model.index(row, 0);
    m_view->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    m_view->scrollTo(index, QAbstractItemView::PositionAtCenter);
}

void LogViewWindow::selectId(qint64 id)
{
    // Exact placement, so an id the filter hides leaves the current row as it is.
    setCurrentRow(m_model.rowOf(id));
}

bool LogViewWindow::jump(Jump kind, Direction direction, qint64 thresholdUs)
{
    const WireLogIndex& index = m_model.logIndex();
    const bool forward = direction == Direction::Forward;
    const int row = currentRow();
    // With no current row, the search starts just before the first id going forward or just after
    // the last going back.
    qint64 from = row >= 0 ? m_model.idAt(row) : (forward ? -1 : index.size());
    const auto dir = forward ? WireLogIndex::Direction::Forward : WireLogIndex::Direction::Backward;
    // Rows the filter hides are passed over: the jump lands on a row in sight.
    qint64 found = -1;
    // A hit the filter hides becomes the new starting point and the search goes on past it, so the
    // jump lands only on a shown row or finds none.
    while (true) {
        if (kind == Jump::GapOver)
            found = index.nextGapOver(from, thresholdUs, dir);
        else if (kind == Jump::ResponseOver)
            found = index.nextResponseOver(from, thresholdUs, dir);
        else
            found = index.nextFault(from, maskOf(kind), dir);
        if (found < 0 || m_model.shows(found))
            break;
        from = found;
    }
    QString what = jumpName(kind);
    if (kind == Jump::GapOver || kind == Jump::ResponseOver)
        what += QStringLiteral(" %1 ms").arg(RecordTableModel::milliseconds(thresholdUs, 3));
    if (found < 0) {
        showStatus(forward ? tr("后面没有%1。").arg(what) : tr("前面没有%1。").arg(what));
        return false;
    }
    selectId(found);
    // Rows are shown to the user counting from 1.
    showStatus(tr("第 %1 行：%2。").arg(m_model.rowOf(found) + 1).arg(what));
    return true;
}

bool LogViewWindow::goToTime(const QString& text)
{
    const WireLogIndex& index = m_model.logIndex();
    if (index.size() == 0) {
        showStatus(tr("记录中没有行。"));
        return false;
    }
    // In the log's own time: its offset from UTC is that of its first row.
    const QByteArray firstTime = m_model.timeTextOf(0);
    // A time text shorter than 24 characters means row 0 was not read back as it was indexed, so
    // the model's changed message is shown instead.
    if (firstTime.size() < 24) {
        showStatus(m_model.changedText());
        return false;
    }
    // A 29-character time ends in a six-character offset such as +08:00 starting at index 23; a
    // shorter one is taken as UTC.
    const QByteArray offset = firstTime.size() == 29 ? firstTime.sliced(23) : QByteArray("Z");
    // An optional date, then hour:minute, optional seconds and one to three digits of fraction,
    // with spaces allowed around them.
    static const QRegularExpression Pattern(
        QStringLiteral("^\\s*(?:(\\d{4}-\\d{2}-\\d{2})[ T])?(\\d{1,2}):(\\d{2})(?::(\\d{2})(?:\\.(\\d{1,3}))?)?\\s*$"));
    const QRegularExpressionMatch m = Pattern.match(text);
    qint64 wallMs = 0;
    bool ok = m.hasMatch();
    if (ok) {
        // Without a date, the first row's date is used.
        const QString date = m.captured(1).isEmpty() ? QString::fromLatin1(firstTime.first(10)) : m.captured(1);
        // For 9:05:07.5 the hour is padded to 09 and the fraction to 500, giving the date, then
        // T09:05:07.500, then the log's offset.
        const QString iso = QStringLiteral("%1T%2:%3:%4.%5")
                                .arg(date)
                                .arg(m.captured(2).toInt(), 2, 10, QLatin1Char('0'))
                                .arg(m.captured(3))
                                .arg(m.captured(4).isEmpty() ? QStringLiteral("00") : m.captured(4))
                                .arg(m.captured(5).leftJustified(3, u'0'))
            + QString::fromLatin1(offset);
        ok = WireLogReader::parseIsoTime(iso.toLatin1(), &wallMs);
        // A time of day alone: its first moment at or after the log's start.
        if (ok && m.captured(1).isEmpty() && wallMs < index.at(0).wallMs)
            wallMs += 86'400'000;
    }
    if (!ok) {
        showStatus(tr("时间无效：请输入 14:03:22、14:03:22.5 或 2024-05-01 14:03:22.123。"));
        return false;
    }
    qint64 id = index.rowAtWallMs(wallMs);
    // An id at or past the size means every row is earlier than the time asked for.
    if (id >= index.size()) {
        showStatus(tr("记录在 %1 之前已结束。").arg(text.trimmed()));
        return false;
    }
    // With a filter, this is the first shown row at or after that id.
    int row = m_model.rowOf(id, LogRecordModel::Placement::AtOrAfter);
    if (row < 0) {
        showStatus(tr("%1 之后没有显示的行。").arg(text.trimmed()));
        return false;
    }
    setCurrentRow(row);
    showStatus(tr("第 %1 行：%2 或之后的第一行。").arg(row + 1).arg(text.trimmed()));
    return true;
}

void LogViewWindow::setFindText(const QString& text)
{
    m_findField->setText(text);
}

bool LogViewWindow::findNext()
{
    return find(Direction::Forward);
}

bool LogViewWindow::findPrevious()
{
    return find(Direction::Backward);
}

bool LogViewWindow::find(Direction direction)
{
    // The previous match is passed in and kept, so the next search continues from it and the
    // delegate highlights the new one.
    const RecordViewParts::FindResult result
        = RecordViewParts::find(m_view, m_model, m_match, m_findField->text(), direction);
    m_match = result.match;
    m_delegate->setMatch(m_match);
    m_view->viewport()->update();
    showStatus(result.status);
    return result.found;
}

void LogViewWindow::copySelection()
{
    showStatus(RecordViewParts::copySelection(m_view, m_model));
}

void LogViewWindow::dragEnterEvent(QDragEnterEvent* event)
{
    // Any drag carrying URLs is accepted; non-local ones are skipped on drop.
    if (event->mimeData()->hasUrls())
        event->acceptProposedAction();
}

void LogViewWindow::dropEvent(QDropEvent* event)
{
    for (const QUrl& url : event->mimeData()->urls()) {
        // Each local file opens in its own window, and a failure shows a box over this window.
        if (url.isLocalFile())
            openLog(url.toLocalFile(), this);
    }
    event->acceptProposedAction();
}
