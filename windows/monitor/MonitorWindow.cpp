/*
 * Builds and runs the live record window. The constructor makes the actions, then the toolbars,
 * then the table with its 统计 tab, then the status bar, and wires the model's counts and the
 * window's own log to the labels. Events reach the model in one of two ways: record() is called
 * directly, or an attached source's wireEvent signal feeds recordFrom with that source's index.
 * Following the newest row is state in m_following that the follow action, the scroll bar and
 * model resets all update. Logging uses the attached MSComm's log when there is one and the
 * window's own WireLog otherwise. Exports stream the rows now shown through writeExport.
 */
#include "MonitorWindow.h"

#include "RecordDelegate.h"
#include "RecordReuse.h"
#include "RecordViewParts.h"
#include "StatisticsPane.h"
#include "ElidedLabel.h"
#include "FileDialogs.h"
#include "LogViewWindow.h"
#include "Fonts.h"
#include "MSComm.h"
#include "MessageBoxes.h"
#include "Texts.h"
#include "WholeFile.h"
#include "WireTime.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDropEvent>
#include <QMimeData>
#include <QDateTime>
#include <QFileInfo>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QScrollBar>
#include <QStatusBar>
#include <QTabWidget>
#include <QTableView>
#include <QToolBar>
#include <QToolButton>

#include <algorithm>
#include <limits>

using WireRecord::Direction;
using WireRecord::Kind;

namespace {

// Free functions have no tr(), so this translates under the window's own context, "MonitorWindow",
// where the window's tr() strings live.
QString csvFilter()
{
    return QCoreApplication::translate("MonitorWindow", "CSV 文件 (*.csv)");
}

QString textFilter()
{
    return QCoreApplication::translate("MonitorWindow", "文本文件 (*.txt)");
}

// Suggests a name of the form lorvik-yyyyMMdd-HHmmss.csv from the local clock. The name only
// changes once a second, so two suggestions made in the same second are identical.
QString timestampedName(const QString& suffix)
{
    return QStringLiteral("lorvik-%1.%2")
        .arg(QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss")), suffix);
}

} // namespace

MonitorWindow::MonitorWindow(qint64 rowCap, QWidget* parent)
    : QMainWindow(parent)
    , m_model(rowCap)
    , m_chooseFile([this](const QString& caption, const QString& suggestedName, const QString& filter) {
        // The default suffix is taken from the suggested name, so "lorvik-….csv" makes .csv the
        // dialog's default.
        const QString path = FileDialogs::ask({this, FileDialogs::Mode::Save, caption, suggestedName, filter,
                                               QFileInfo(suggestedName).suffix()});
        // This parses as (empty || confirmed) ? path : empty. A cancelled dialog stays empty, and
        // refusing to replace an existing file also returns empty, so every caller treats both as
        // a cancel.
        return path.isEmpty() || FileDialogs::confirmReplace(this, caption, path) ? path : QString();
    })
{
    setObjectName(QStringLiteral("MonitorWindow"));
    setWindowTitle(tr("通讯记录"));
    setFont(SongFont(9));
    setAttribute(Qt::WA_DeleteOnClose, false);  // closing only hides: capture goes on
    setAcceptDrops(true);

    // The order is needed. The toolbars add actions made in buildActions. buildView sets the find
    // field's font and finds the file toolbar by its object name, so it must follow buildToolbars.
    buildActions();
    buildToolbars();
    buildView();
    buildStatusBar();

    connect(&m_model, &WireRecordModel::countsChanged, this, &MonitorWindow::updateCounts);
    connect(&m_log, &WireLog::failed, this, &MonitorWindow::onLogFailed);
    resize(1100, 620);
    // Neither signal has fired yet, so both labels are filled here once.
    updateCounts();
    updateLogState();
}

MonitorWindow::~MonitorWindow()
{
    // The children go with QWidget's destructor, after this window's own part
    // is gone: what they signal on the way out (the view's scroll range as it
    // hides) must not reach it.
    m_view->verticalScrollBar()->disconnect(this);
}

void MonitorWindow::buildActions()
{
    // Each action is parented to the window, so it is deleted with it. The object name lets
    // findChild and tests reach it.
    auto make = [this](const char* name, const QString& caption) {
        auto* action = new QAction(caption, this);
        action->setObjectName(QLatin1String(name));
        return action;
    };

    m_pauseAction = make("pauseAction", tr("暂停显示"));
    m_pauseAction->setCheckable(true);
    m_pauseAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_P));
    m_pauseAction->setToolTip(tr("暂停显示新的记录（记录仍在继续） Ctrl+P"));
    // Pause uses toggled, so setChecked inside setPaused calls setPaused again once. The
    // isChecked() guard there stops this from going any further.
    connect(m_pauseAction, &QAction::toggled, this, &MonitorWindow::setPaused);

    m_followAction = make("followAction", tr("自动滚动"));
    m_followAction->setCheckable(true);
    m_followAction->setChecked(true);
    m_followAction->setToolTip(tr("始终显示最新一行；向上滚动时停止，滚到底部时恢复"));
    // Follow uses triggered, which fires only on a user click. setChecked from setFollowing or
    // onScrollValue therefore never calls back in.
    connect(m_followAction, &QAction::triggered, this, &MonitorWindow::setFollowing);

    m_clearAction = make("clearAction", tr("清除"));
    m_clearAction->setToolTip(tr("清除窗口中的记录（记录文件不受影响）"));
    connect(m_clearAction, &QAction::triggered, this, &MonitorWindow::clear);

    m_copyAction = make("copyAction", tr("复制"));
    m_copyAction->setShortcut(QKeySequence::Copy);
    // With this context, Ctrl+C fires only while focus is in a widget holding the action (the
    // table, the view toolbar) or one of their children. The find field sits on the other toolbar,
    // so Ctrl+C there still copies its own text.
    m_copyAction->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    m_copyAction->setToolTip(tr("把选中的行作为文本复制 Ctrl+C"));
    connect(m_copyAction, &QAction::triggered, this, &MonitorWindow::copySelection);

    m_logAction = make("logAction", tr("开始记录到文件..."));
    // A single action both starts and stops logging. Its caption is switched by updateLogState
    // after each change.
    connect(m_logAction, &QAction::triggered, this, [this] {
        if (isLogging())
            stopLogging();
        else
            chooseLogFile();
    });

    m_exportCsvAction = make("exportCsvAction", tr("导出CSV..."));
    m_exportCsvAction->setToolTip(tr("把当前显示的行导出为 CSV（与记录文件格式相同）"));
    connect(m_exportCsvAction, &QAction::triggered, this, &MonitorWindow::chooseCsvExport);

    m_exportTextAction = make("exportTextAction", tr("导出文本..."));
    m_exportTextAction->setToolTip(tr("把当前显示的行导出为十六进制文本"));
    connect(m_exportTextAction, &QAction::triggered, this, &MonitorWindow::chooseTextExport);

    m_openLogAction = make("openLogAction", tr("打开记录…"));
    m_openLogAction->setToolTip(tr("在新窗口中打开一个通讯记录文件（CSV），也可把文件拖到本窗口"));
    connect(m_openLogAction, &QAction::triggered, this, &MonitorWindow::chooseLogToOpen);

    m_findNextAction = make("findNextAction", tr("下一个"));
    m_findNextAction->setShortcut(QKeySequence::FindNext);
    connect(m_findNextAction, &QAction::triggered, this, &MonitorWindow::findNext);
    m_findPreviousAction = make("findPreviousAction", tr("上一个"));
    m_findPreviousAction->setShortcut(QKeySequence::FindPrevious);
    connect(m_findPreviousAction, &QAction::triggered, this, &MonitorWindow::findPrevious);
}

void MonitorWindow::buildToolbars()
{
    QToolBar* viewBar = addToolBar(tr("显示"));
    viewBar->setObjectName(QStringLiteral("viewToolbar"));
    viewBar->setMovable(false);
    viewBar->addAction(m_pauseAction);
    viewBar->addAction(m_followAction);
    viewBar->addAction(m_clearAction);
    viewBar->addSeparator();

    m_kindButton = RecordViewParts::makeKindFilter(viewBar, m_model);
    viewBar->addWidget(m_kindButton);

    m_directionBox = RecordViewParts::makeDirectionFilter(viewBar, m_model);
    viewBar->addWidget(m_directionBox);

    m_sourceBox = new QComboBox(viewBar);
    m_sourceBox->setObjectName(QStringLiteral("sourceFilter"));
    m_sourceBox->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    m_sourceBox->setToolTip(tr("只显示一个来源的记录"));
    m_sourceBox->addItem(tr("全部来源"));
    // "全部来源" was added without data, so its itemData is invalid and clears the source filter.
    // Every other item carries the source index set in updateSources.
    connect(m_sourceBox, &QComboBox::currentIndexChanged, this, [this](int index) {
        const QVariant value = m_sourceBox->itemData(index);
        m_model.showOnlySource(value.isValid() ? std::optional(value.toInt()) : std::nullopt);
    });
    m_sourceBoxAction = viewBar->addWidget(m_sourceBox);
    // Kept hidden until updateSources finds a second source.
    m_sourceBoxAction->setVisible(false);
    viewBar->addSeparator();
    viewBar->addAction(m_copyAction);

    // Puts the find-and-file toolbar on a row of its own, below the view toolbar.
    addToolBarBreak();
    QToolBar* fileBar = addToolBar(tr("查找与文件"));
    fileBar->setObjectName(QStringLiteral("fileToolbar"));
    fileBar->setMovable(false);
    fileBar->addWidget(new QLabel(tr(" 查找字节："), fileBar));
    m_findField = new QLineEdit(fileBar);
    m_findField->setObjectName(QStringLiteral("findField"));
    m_findField->setPlaceholderText(tr("例如 A5 5A"));
    m_findField->setMaximumWidth(220);
    connect(m_findField, &QLineEdit::returnPressed, this, &MonitorWindow::findNext);
    fileBar->addWidget(m_findField);
    fileBar->addAction(m_findPreviousAction);
    fileBar->addAction(m_findNextAction);
    fileBar->addSeparator();
    fileBar->addAction(m_logAction);
    fileBar->addSeparator();
    fileBar->addAction(m_exportCsvAction);
    fileBar->addAction(m_exportTextAction);
    fileBar->addSeparator();
    fileBar->addAction(m_openLogAction);
}

void MonitorWindow::buildView()
{
    m_tabs = new QTabWidget(this);
    m_tabs->setObjectName(QStringLiteral("monitorTabs"));
    setCentralWidget(m_tabs);

    m_view = new QTableView(m_tabs);
    m_view->setObjectName(QStringLiteral("recordView"));
    m_delegate = RecordViewParts::setUpTable(m_view, m_model);
    // Bytes typed in the find field use the same hex font as the bytes in the rows. m_findField
    // exists because buildToolbars ran first.
    m_findField->setFont(m_delegate->hexFont());

    // One line, one source: the column says nothing until a second comes.
    m_view->setColumnHidden(WireRecordModel::SourceColumn, true);

    m_view->addAction(m_copyAction);
    m_view->setContextMenuPolicy(Qt::ActionsContextMenu);
    // The file toolbar is found by the object name given in buildToolbars. If that name changes,
    // this lookup gets nothing.
    RecordReuse::addActions(this, m_view, m_model, findChild<QToolBar*>(QStringLiteral("fileToolbar")));

    QScrollBar* scroll = m_view->verticalScrollBar();
    connect(scroll, &QScrollBar::valueChanged, this, &MonitorWindow::onScrollValue);
    connect(scroll, &QScrollBar::rangeChanged, this, &MonitorWindow::onScrollRange);
    // During a reset the scroll bar jumps for reasons that are not the user's. m_resetting makes
    // onScrollValue ignore those jumps, so a clear or refilter does not turn following off.
    connect(&m_model, &QAbstractItemModel::modelAboutToBeReset, this, [this] { m_resetting = true; });
    connect(&m_model, &QAbstractItemModel::modelReset, this, [this] {
        m_resetting = false;
        // After the reset the view returns to the bottom only if it was following before.
        if (m_following)
            m_view->scrollToBottom();
    });

    m_tabs->addTab(m_view, tr("记录"));
    // Statistics for attached sources come through their own attach(). Events given to record()
    // are handed to the pane one at a time.
    m_statisticsPane = new StatisticsPane(m_tabs);
    m_statisticsPane->setObjectName(QStringLiteral("statisticsPane"));
    m_tabs->addTab(m_statisticsPane, tr("统计"));
}

void MonitorWindow::buildStatusBar()
{
    auto* bar = statusBar();
    // Results and failures can be long (a path and the system's reason): each
    // shows what fits and the whole text as its tooltip.
    m_statusLabel = new ElidedLabel(Qt::ElideRight, bar);
    m_statusLabel->setObjectName(QStringLiteral("statusLabel"));
    m_countLabel = new QLabel(bar);
    m_countLabel->setObjectName(QStringLiteral("countLabel"));
    m_logLabel = new ElidedLabel(Qt::ElideMiddle, bar);
    m_logLabel->setObjectName(QStringLiteral("logLabel"));
    // All permanent: a temporary message would hide them.
    bar->addPermanentWidget(m_statusLabel, 1);
    bar->addPermanentWidget(m_countLabel);
    bar->addPermanentWidget(m_logLabel);
}

void MonitorWindow::setFileChooser(FileChooser chooser)
{
    m_chooseFile = std::move(chooser);
}

void MonitorWindow::attach(MSComm& comm)
{
    // The log file and the statistics are kept on the line's own thread; the
    // view only shows what comes.
    m_comm = &comm;
    connect(&comm, &MSComm::logFailed, this, &MonitorWindow::onLogFailed);
    attach(static_cast<WireSource&>(comm));
}

void MonitorWindow::attach(WireSource& source)
{
    const int index = m_model.addSource(source.sourceName());
    connect(&source, &WireSource::wireEvent, &m_model,
        [this, index](const WireEvent& event) { m_model.recordFrom(event, index); });
    m_statisticsPane->attach(source);
    updateSources();
}

void MonitorWindow::updateSources()
{
    const int count = m_model.sourceCount();
    QHeaderView* header = m_view->horizontalHeader();
    // The combo holds "全部来源" plus one item per source already listed, so count()-1 is the first
    // source not yet listed. With 2 items (all, source 0) and 3 sources, the loop adds sources 1
    // and 2.
    for (int source = m_sourceBox->count() - 1; source < count; ++source) {
        m_sourceBox->addItem(m_model.sourceName(source), source);
        // A name longer than the column was made for (another language's) is shown whole.
        const int width = m_view->fontMetrics().horizontalAdvance(m_model.sourceName(source)) + 16;
        // The column is only ever widened here, never narrowed.
        if (width > header->sectionSize(WireRecordModel::SourceColumn))
            header->resizeSection(WireRecordModel::SourceColumn, width);
    }
    // With a single source both the filter and the column are hidden. They appear together once a
    // second source is added.
    const bool several = count > 1;
    m_sourceBoxAction->setVisible(several);
    m_view->setColumnHidden(WireRecordModel::SourceColumn, !several);
}

void MonitorWindow::record(const WireEvent& event)
{
    // Events given directly go to the view, the window's own log and the statistics. Attached
    // sources skip this and reach the model through their signal.
    m_model.record(event);
    m_log.record(event);
    m_statisticsPane->addEvent(event);
}

void MonitorWindow::setPaused(bool paused)
{
    m_model.setPaused(paused);
    // setPaused can come from outside (a slot) or from the action's toggled signal. Calling
    // setChecked only on a mismatch keeps the action in step without looping.
    if (m_pauseAction->isChecked() != paused)
        m_pauseAction->setChecked(paused);
    updateCounts();
}

void MonitorWindow::setFollowing(bool following)
{
    m_following = following;
    if (m_followAction->isChecked() != following)
        m_followAction->setChecked(following);
    if (following)
        m_view->scrollToBottom();
}

void MonitorWindow::onScrollValue(int value)
{
    // Ignores value changes caused by a model reset (see buildView).
    if (m_resetting)
        return;
    // The user scrolling up stops following; back at the bottom it resumes.
    const bool atBottom = value >= m_view->verticalScrollBar()->maximum();
    if (atBottom != m_following) {
        m_following = atBottom;
        m_followAction->setChecked(atBottom);
    }
}

void MonitorWindow::onScrollRange()
{
    // New rows grow the range. Moving to the new maximum emits valueChanged at the bottom, so
    // onScrollValue leaves following on.
    if (m_following)
        m_view->verticalScrollBar()->setValue(m_view->verticalScrollBar()->maximum());
}

void MonitorWindow::clear()
{
    m_model.clear();
    // The rows the last match pointed into are gone, so the highlight is cleared too.
    setMatch({});
    showStatus(QString());
}

void MonitorWindow::copySelection()
{
    showStatus(RecordViewParts::copySelection(m_view, m_model));
}

void MonitorWindow::setFindText(const QString& text)
{
    m_findField->setText(text);
}

bool MonitorWindow::findNext()
{
    return find(WireRecordModel::SearchDirection::Forward);
}

bool MonitorWindow::findPrevious()
{
    return find(WireRecordModel::SearchDirection::Backward);
}

bool MonitorWindow::find(WireRecordModel::SearchDirection direction)
{
    // The previous match is passed in so that the search carries on from it, not from the top. The
    // returned match becomes the start point of the next search.
    const RecordViewParts::FindResult result
        = RecordViewParts::find(m_view, m_model, m_match, m_findField->text(), direction);
    setMatch(result.match);
    showStatus(result.status);
    return result.found;
}

void MonitorWindow::setMatch(const RecordDelegate::Match& match)
{
    m_match = match;
    m_delegate->setMatch(match);
    // Only the delegate changed, not the model, so the viewport has to be repainted by hand.
    m_view->viewport()->update();
}

void MonitorWindow::chooseLogFile()
{
    const QString path = m_chooseFile(tr("记录到文件"), timestampedName(QStringLiteral("csv")), csvFilter());
    if (!path.isEmpty())
        startLogging(path);
}

bool MonitorWindow::startLogging(const QString& path)
{
    // Clearing the old failure first makes a successful start show the normal label, not the red
    // failure text.
    m_logFailure.clear();
    bool started = false;
    if (m_comm) {
        started = m_comm->startLog(path);
        // A failed start through the component is reported through onLogFailed. That turns the
        // label red and emits logFailed, as a failure during logging would.
        if (!started)
            onLogFailed(m_comm->ErrorDescription());
    } else {
        started = m_log.start(path);
    }
    updateLogState();
    return started;
}

void MonitorWindow::stopLogging()
{
    if (m_comm)
        m_comm->stopLog();
    else
        m_log.stop();
    updateLogState();
}

bool MonitorWindow::isLogging() const
{
    // With a component attached, its log is the one that counts; m_log is then left unused by
    // these calls.
    return m_comm ? m_comm->isLogging() : m_log.isActive();
}

void MonitorWindow::onLogFailed(const QString& text)
{
    // The failure text stays until the next startLogging. stopLogging does not clear it.
    m_logFailure = text;
    updateLogState();
    emit logFailed(text);
}

void MonitorWindow::updateLogState()
{
    if (isLogging()) {
        m_logAction->setText(tr("停止记录"));
        m_logLabel->setStyleSheet(QString());
        m_logLabel->setFullText(tr("正在记录到 %1").arg(m_comm ? m_comm->logFileName() : m_log.fileName()));
    } else {
        m_logAction->setText(tr("开始记录到文件..."));
        // Red is shown only while there is a failure to report; otherwise the label uses the
        // default style.
        m_logLabel->setStyleSheet(m_logFailure.isEmpty() ? QString() : QStringLiteral("color: #b00000;"));
        m_logLabel->setFullText(m_logFailure.isEmpty() ? tr("未记录到文件") : m_logFailure);
    }
}

QString MonitorWindow::logStatusText() const
{
    return m_logLabel->fullText();
}

QString MonitorWindow::logFailure() const
{
    return m_logFailure;
}

void MonitorWindow::showStatus(const QString& text)
{
    m_statusLabel->setFullText(text);
}

QString MonitorWindow::statusText() const
{
    return m_statusLabel->fullText();
}

void MonitorWindow::updateCounts()
{
    const int shown = m_model.rowCount();
    const qint64 stored = m_model.storedRows();
    // shown is the rows left after the filters and pause, and stored is every row kept. While
    // paused, the label also counts the rows waiting to appear.
    if (m_model.isPaused())
        m_countLabel->setText(tr("显示 %1 行，共 %2 行（已暂停，%3 行待显示）")
                                  .arg(shown)
                                  .arg(stored)
                                  .arg(m_model.pendingRows()));
    else
        m_countLabel->setText(tr("显示 %1 行，共 %2 行").arg(shown).arg(stored));
}

void MonitorWindow::chooseLogToOpen()
{
    // Opening allows "all files" as well as CSV. openLog puts up its own message when the file
    // cannot be opened.
    const QString path = FileDialogs::ask({ this, FileDialogs::Mode::Open, tr("打开记录"), QString(),
        csvFilter() + QStringLiteral(";;") + tr("所有文件 (*)"), QString() });
    if (!path.isEmpty())
        LogViewWindow::openLog(path, this);
}

void MonitorWindow::dragEnterEvent(QDragEnterEvent* event)
{
    // Any drag carrying URLs is accepted here. Files that are not local are skipped at the drop.
    if (event->mimeData()->hasUrls())
        event->acceptProposedAction();
}

void MonitorWindow::dropEvent(QDropEvent* event)
{
    for (const QUrl& url : event->mimeData()->urls()) {
        // Each local file dropped gets a window of its own, parented for messages to this window.
        if (url.isLocalFile())
            LogViewWindow::openLog(url.toLocalFile(), this);
    }
    event->acceptProposedAction();
}

void MonitorWindow::chooseCsvExport()
{
    const QString path = m_chooseFile(tr("导出为 CSV"), timestampedName(QStringLiteral("csv")), csvFilter());
    if (!path.isEmpty())
        exportCsv(path);
}

void MonitorWindow::chooseTextExport()
{
    const QString path = m_chooseFile(tr("导出为文本"), timestampedName(QStringLiteral("txt")), textFilter());
    if (!path.isEmpty())
        exportText(path);
}

bool MonitorWindow::exportCsv(const QString& path)
{
    const int rows = m_model.rowCount();
    // Elapsed from the first row exported, as a log begins with its first row.
    const qint64 origin = rows > 0 ? m_model.store().row(m_model.idAt(0)).timeUs : 0;
    return writeExport(path, WireLog::header(), [&](int row, QByteArray& out) {
        WireLog::appendRow(out, m_model.logRow(row, origin));
    });
}

bool MonitorWindow::exportText(const QString& path)
{
    const QString heading
        = tr("通讯记录，%1 行，导出于 %2\n")
              .arg(m_model.rowCount())
              .arg(QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
    // Looked up once, not once a row.
    const QString length = tr("%1 字节");
    const QString responseTime = tr("响应 %1 ms");
    return writeExport(path, heading.toUtf8(), [&](int row, QByteArray& out) {
        const auto cell = [&](int column) { return m_model.displayText(row, column); };
        // Each entry starts with a line break. Because the heading already ends in one, a blank
        // line separates the heading from the first row.
        QString text = u'\n' + cell(WireRecordModel::TimeColumn) + QStringLiteral("  ")
            + cell(WireRecordModel::DirectionColumn) + QStringLiteral("  ")
            + cell(WireRecordModel::KindColumn) + QStringLiteral("  ")
            + length.arg(cell(WireRecordModel::LengthColumn));
        const QString response = cell(WireRecordModel::ResponseColumn);
        if (!response.isEmpty())
            text += QStringLiteral("  ") + responseTime.arg(response);
        const QString note = cell(WireRecordModel::NoteColumn);
        if (!note.isEmpty())
            text += QStringLiteral("  ") + note;
        const QByteArrayView bytes = m_model.bytesAt(row);
        if (!bytes.isEmpty())
            text += u'\n' + WireRecordModel::hexLines(bytes, QStringLiteral("    "));
        // Only the last row ends with a line break, so the file ends on one without an extra blank
        // line.
        if (row == m_model.rowCount() - 1)
            text += u'\n';
        out += text.toUtf8();
    });
}

bool MonitorWindow::writeExport(const QString& path, const QByteArray& heading,
                                const std::function<void(int, QByteArray&)>& appendRow)
{
    // All or nothing: a failed export leaves no half-written file behind. The
    // rows go out a slice at a time, so a million of them never sit in memory
    // as one text.
    constexpr qsizetype Slice = 1 << 20;
    WholeFile file(path);
    bool written = file.open();
    QByteArray pending = heading;
    const int rows = m_model.rowCount();
    // The loop stops at the first failed write, so the rows after it are never built.
    for (int row = 0; written && row < rows; ++row) {
        appendRow(row, pending);
        if (pending.size() >= Slice) {
            written = file.write(pending);
            pending.clear();
        }
    }
    // The rest is written out and the file committed. Because of the short-circuit, a failed open
    // or write skips both, and commit is never reached.
    written = written && file.write(pending) && file.commit();
    if (!written) {
        const QString text
            = tr("无法导出到 %1（%2）。").arg(path, file.errorString(tr("写入不完整（磁盘已满？）")));
        showStatus(text);
        MessageBoxes::show(
            { this, MessageBoxes::Icon::Warning, Texts::AppTitle(), text, MessageBoxes::Buttons::Ok });
        return false;
    }
    // rows is the count taken before writing began, which is exactly the number of rows written.
    showStatus(tr("已导出 %1 行到 %2。").arg(rows).arg(path));
    return true;
}
