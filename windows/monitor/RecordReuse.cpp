/*
 * Hands the bytes of a record window's current row to whatever listens on one RecordReuse object
 * for the whole process. addActions installs two actions on the view and, optionally, on a tool
 * bar. Each action calls request, which checks the row through bytesFor and shows any refusal in a
 * message box. Otherwise request emits loadRequested from hub. Sender and receiver never refer to
 * each other: only the connection on hub joins them.
 */
#include "RecordReuse.h"

#include "MessageBoxes.h"
#include "RecordTableModel.h"
#include "Texts.h"
#include "WireRecord.h"

#include <QAction>
#include <QMetaMethod>
#include <QTableView>
#include <QToolBar>

namespace {

// An initialisation message, checksum included.
constexpr int InitMessageBytes = 49;

} // namespace

// A function-local static, built on first use. request emits on this one instance, so listeners
// must connect to it.
RecordReuse& RecordReuse::hub()
{
    static RecordReuse instance;
    return instance;
}

QByteArray RecordReuse::bytesFor(Target target, const QTableView* view, const RecordTableModel& model, QString* why)
{
    // Uses the current index, not the selection; with no current index the row is -1 and the
    // request is refused.
    const int row = view->currentIndex().row();
    if (row < 0 || row >= model.rowCount()) {
        *why = tr("请先选中一行。");
        return {};
    }
    // The kind is read through data() with KindRole on column 0, so the model must answer that
    // role there.
    const auto kind = WireRecord::Kind(model.index(row, 0).data(RecordTableModel::KindRole).toInt());
    const WireRecord::Kind wanted = target == Target::InitMessage ? WireRecord::Kind::Init : WireRecord::Kind::Frame;
    if (kind != wanted) {
        *why = (target == Target::InitMessage ? tr("第 %1 行是「%2」，不是发送的初始化报文，未载入。")
                                              : tr("第 %1 行是「%2」，不是发送的数据帧，未载入。"))
                   .arg(row + 1)
                   .arg(WireRecord::displayName(kind));
        return {};
    }
    // Copied into a QByteArray because the view from bytesAt is valid only until another row's
    // bytes are asked for.
    const QByteArray bytes = QByteArray(model.bytesAt(row).data(), model.bytesAt(row).size());
    if (bytes.isEmpty()) {
        *why = tr("第 %1 行的字节已无法读取，未载入。").arg(row + 1);
        return {};
    }
    // An initialisation message must have exactly 49 bytes; a data frame of any length passes
    // here.
    if (target == Target::InitMessage && bytes.size() != InitMessageBytes) {
        *why = tr("第 %1 行有 %2 个字节，初始化报文应有 %3 个字节，未载入。")
                   .arg(row + 1)
                   .arg(bytes.size())
                   .arg(InitMessageBytes);
        return {};
    }
    return bytes;
}

bool RecordReuse::request(Target target, QWidget* window, const QTableView* view, const RecordTableModel& model)
{
    QString why;
    const QByteArray bytes = bytesFor(target, view, model, &why);
    // With no slot connected, an emit would do nothing, so the user is told instead. The check
    // runs only when the row's bytes were valid, so the row's own reason takes precedence.
    if (!bytes.isEmpty() && !hub().isSignalConnected(QMetaMethod::fromSignal(&RecordReuse::loadRequested)))
        why = tr("没有可载入的窗口：请从主窗口打开通讯记录。");
    if (!why.isEmpty()) {
        MessageBoxes::show(
            { window, MessageBoxes::Icon::Warning, Texts::AppTitle(), why, MessageBoxes::Buttons::Ok });
        return false;
    }
    emit hub().loadRequested(target, bytes, window);
    return true;
}

// Both actions belong to `window`, and their lambdas use it as context, so they go when the window
// goes. The model is captured by reference and must live as long as the window.
void RecordReuse::addActions(QWidget* window, QTableView* view, RecordTableModel& model, QToolBar* bar)
{
    auto* init = new QAction(tr("载入初始化报文"), window);
    init->setObjectName(QStringLiteral("loadInitAction"));
    init->setToolTip(tr("把选中的初始化报文的 49 个字节填入初始化窗口（不确认，不发送）"));
    QObject::connect(init, &QAction::triggered, window,
                     [=, &model] { request(Target::InitMessage, window, view, model); });
    auto* send = new QAction(tr("载入发送数据"), window);
    send->setObjectName(QStringLiteral("loadSendAction"));
    send->setToolTip(tr("把选中的数据帧填入数据交换窗口的发送字段（长度须与当前发送长度相同）"));
    QObject::connect(send, &QAction::triggered, window, [=, &model] { request(Target::SendData, window, view, model); });
    auto* separator = new QAction(window);
    separator->setSeparator(true);
    view->addActions({separator, init, send});
    if (bar) {
        bar->addSeparator();
        bar->addAction(init);
        bar->addAction(send);
    }
}
