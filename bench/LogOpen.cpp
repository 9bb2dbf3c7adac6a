#include "LogOpen.h"

#include "LogViewWindow.h"
#include "WireLog.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <vector>

namespace {

bool writeLog(const QString& path, qint64 rows, QString* error)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        *error = QStringLiteral("cannot write %1: %2").arg(path, file.errorString());
        return false;
    }
    QByteArray out = WireLog::header();
    QByteArray frame(50, '\0');
    QByteArray answer(50, '\0');
    const QByteArray stray = QByteArray::fromHex("FFFE");
    qint64 wallMs = 1'714'543'402'000;  // 2024-05-01T14:03:22+08:00
    qint64 us = 0;
    for (qint64 i = 0; i < rows; ++i) {
        const bool tx = i % 2 == 0;
        WireLogRow row;
        us += tx ? 3000 : 2000;
        if (i % 100'003 == 50'000)
            us += 5'000'000;  // a long pause now and then
        row.elapsedUs = us;
        row.wallMs = wallMs + us / 1000;
        frame[1] = char(i >> 1);
        answer[4] = char(i >> 1);
        if (tx) {
            row.direction = WireRecord::Direction::Tx;
            row.kind = WireRecord::Kind::Frame;
            row.bytes = frame;
            row.note = QString::number(i / 2 + 1);
        } else if (i % 20'011 == 1) {
            row.direction = WireRecord::Direction::Rx;
            row.kind = WireRecord::Kind::Timeout;
            row.bytes = QByteArrayView(answer).first(7);  // a view of `answer`, not of a temporary copy
        } else if (i % 50'021 == 3) {
            row.direction = WireRecord::Direction::Rx;
            row.kind = WireRecord::Kind::Stray;
            row.bytes = stray;
        } else {
            row.direction = WireRecord::Direction::Rx;
            row.kind = WireRecord::Kind::Reply;
            row.bytes = answer;
            row.responseUs = 1900 + i % 97;
        }
        WireLog::appendRow(out, row);
        if (out.size() > (8 << 20)) {
            if (file.write(out) != out.size()) {
                *error = QStringLiteral("cannot write %1: %2").arg(path, file.errorString());
                return false;
            }
            out.clear();
        }
    }
    if (file.write(out) != out.size()) {
        *error = QStringLiteral("cannot write %1: %2").arg(path, file.errorString());
        return false;
    }
    return true;
}

} // namespace

std::optional<LogOpenFigures> measureLogOpen(qint64 rows, QString* error)
{
    QTemporaryDir dir;
    if (!dir.isValid()) {
        *error = QStringLiteral("no temporary folder");
        return std::nullopt;
    }
    const QString path = dir.filePath(QStringLiteral("generated.csv"));
    LogOpenFigures figures;
    figures.rows = rows;
    QElapsedTimer clock;
    clock.start();
    if (!writeLog(path, rows, error))
        return std::nullopt;
    figures.writeSeconds = double(clock.nsecsElapsed()) / 1e9;
    figures.fileBytes = QFile(path).size();

    {
        LogViewWindow window;
        window.resize(1100, 620);
        window.show();
        QApplication::processEvents();
        clock.restart();
        if (!window.open(path)) {
            *error = window.statusText();
            return std::nullopt;
        }
        while (window.model().rowCount() == 0 && window.isIndexing())
            QApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
        window.view()->viewport()->repaint();
        figures.firstRowsMs = double(clock.nsecsElapsed()) / 1e6;
        if (!QTest::qWaitFor([&] { return !window.isIndexing(); }, 600'000)) {
            *error = QStringLiteral("the index was not complete after 10 minutes");
            return std::nullopt;
        }
        figures.indexSeconds = double(clock.nsecsElapsed()) / 1e9;
        if (window.model().logIndex().size() != rows || window.problemCount() != 0) {
            *error = QStringLiteral("read %1 of %2 rows, %3 problems")
                         .arg(window.model().logIndex().size())
                         .arg(rows)
                         .arg(window.problemCount());
            return std::nullopt;
        }
        figures.indexBytesPerRow = double(window.model().memoryBytes()) / double(rows);
        for (int bit = 0; bit < 4; ++bit)
            figures.faults += qint64(window.model().logIndex().faultRows(bit).size());

        // From the top to the end, fault by fault, each jump drawn.
        std::vector<double> jumps;
        window.setCurrentRow(0);
        for (int i = 0; i < 200; ++i) {
            clock.restart();
            const bool moved = window.jump(LogViewWindow::Jump::AnyFault, LogViewWindow::Direction::Forward);
            window.view()->viewport()->repaint();
            jumps.push_back(double(clock.nsecsElapsed()) / 1e6);
            if (!moved)
                break;
        }
        std::sort(jumps.begin(), jumps.end());
        figures.jumps = int(jumps.size());
        figures.jumpMaxMs = jumps.back();
        figures.jumpMedianMs = jumps[jumps.size() / 2];
        window.setCurrentRow(0);
        clock.restart();
        window.jump(LogViewWindow::Jump::GapOver, LogViewWindow::Direction::Forward, 3'600'000'000LL);
        figures.gapJumpMaxMs = double(clock.nsecsElapsed()) / 1e6;
    }
    return figures;
}
