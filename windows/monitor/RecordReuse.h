#pragma once

#include <QByteArray>
#include <QObject>

class QTableView;
class QToolBar;
class QWidget;
class RecordTableModel;

// Sending again what a record shows: 载入初始化报文 and 载入发送数据 on a selected
// row, in the live record and in every log's window. The windows that take
// the bytes belong to the main window, so the request goes out through one
// hub the main window listens to; a record window knows nothing of them.
class RecordReuse : public QObject
{
    Q_OBJECT

public:
    enum class Target { InitMessage, SendData };

    static RecordReuse& hub();

    // The two actions, in `view`'s context menu and on `bar`, working on its
    // current row. `window` is where a refusal is shown.
    static void addActions(QWidget* window, QTableView* view, RecordTableModel& model, QToolBar* bar);

    // The current row's bytes for `target`; empty, with the reason, when the
    // row is not one to load (no row, another kind, a row the file lost).
    static QByteArray bytesFor(Target target, const QTableView* view, const RecordTableModel& model,
                               QString* why);

    // Asks for the current row to be loaded: a refusal or no listener is shown
    // in `window`. True when the request went out.
    static bool request(Target target, QWidget* window, const QTableView* view, const RecordTableModel& model);

signals:
    // `from` is the record window that asked; refusals are shown there.
    void loadRequested(RecordReuse::Target target, const QByteArray& bytes, QWidget* from);
};
