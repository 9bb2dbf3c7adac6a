#include "WireLog.h"

#include "WireTime.h"

#include <QFileInfo>
#include <QCoreApplication>

namespace {

// Past this much, rows are written at once rather than at the next tick, so a
// burst cannot pile up in memory.
constexpr qsizetype EagerWriteBytes = 256 * 1024;

void appendNumber(QByteArray& out, qint64 value)
{
    char digits[24];
    int at = int(sizeof digits);
    const bool negative = value < 0;
    quint64 magnitude = negative ? quint64(0) - quint64(value) : quint64(value);
    do {
        digits[--at] = char('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    if (negative)
        digits[--at] = '-';
    out.append(digits + at, qsizetype(sizeof digits) - at);
}

// RFC 4180: a field with a comma, a quote or a line break goes in quotes, its
// quotes doubled.
void appendField(QByteArray& out, const QString& text)
{
    const QByteArray utf8 = text.toUtf8();
    const bool quoted = utf8.contains(',') || utf8.contains('"') || utf8.contains('\n') || utf8.contains('\r');
    if (!quoted) {
        out += utf8;
        return;
    }
    out += '"';
    for (const char c : utf8) {
        if (c == '"')
            out += '"';
        out += c;
    }
    out += '"';
}

} // namespace

WireLog::WireLog(QObject* parent)
    : QObject(parent)
{
    m_flushTimer.setSingleShot(true);
    m_flushTimer.setInterval(FlushInterval);
    connect(&m_flushTimer, &QTimer::timeout, this, &WireLog::writePending);
}

WireLog::~WireLog()
{
    stop();
}

QByteArray WireLog::header()
{
    return QByteArrayLiteral("time,elapsed_us,direction,kind,length,bytes,response_us,note\r\n");
}

void WireLog::appendRow(QByteArray& out, const WireLogRow& row)
{
    out += WireTime::isoLocal(row.wallMs);
    out += ',';
    appendNumber(out, row.elapsedUs);
    out += ',';
    out += WireRecord::csvName(row.direction);
    out += ',';
    out += WireRecord::csvName(row.kind);
    out += ',';
    appendNumber(out, row.bytes.size());
    out += ',';
    WireRecord::appendHex(out, row.bytes);
    out += ',';
    if (row.responseUs >= 0)
        appendNumber(out, row.responseUs);
    out += ',';
    appendField(out, row.note);
    out += "\r\n";
}

QByteArray WireLog::formatRow(const WireLogRow& row)
{
    QByteArray out;
    appendRow(out, row);
    return out;
}

bool WireLog::start(const QString& path)
{
    stop();
    m_path = path;
    m_startUs = WireTime::nowUs();
    m_followsReply = false;
    return openPart(0);
}

void WireLog::setRotation(qint64 maxBytes)
{
    m_rotateBytes = std::max<qint64>(maxBytes, 0);
}

QString WireLog::partName(const QString& path, int part)
{
    if (part == 0)
        return path;
    const QFileInfo info(path);
    const QString suffix = info.suffix();
    const QString stem = suffix.isEmpty() ? path : path.left(path.size() - suffix.size() - 1);
    return suffix.isEmpty() ? QStringLiteral("%1.%2").arg(stem).arg(part)
                            : QStringLiteral("%1.%2.%3").arg(stem).arg(part).arg(suffix);
}

bool WireLog::openPart(int part)
{
    const QString path = partName(m_path, part);
    m_part = part;
    m_file.setFileName(path);
    // Unbuffered: the rows are collected here, and a failing write must show
    // at the write that failed, not at some later flush.
    if (!m_file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered)) {
        fail(QCoreApplication::translate("WireLog", "无法打开通讯记录文件 %1（%2），没有开始记录。")
                 .arg(path, m_file.errorString()));
        return false;
    }
    m_fileBytes = 0;
    m_pending.prepend(header());
    writePending();
    return m_file.isOpen();
}

void WireLog::stop()
{
    if (!m_file.isOpen())
        return;
    writePending();
    m_file.close();
}

bool WireLog::isActive() const
{
    return m_file.isOpen();
}

QString WireLog::fileName() const
{
    return m_file.fileName();
}

void WireLog::record(const WireEvent& event)
{
    const bool followsReply = m_followsReply;
    m_followsReply = event.kind == WireEvent::Kind::Reply;
    if (!m_file.isOpen())
        return;
    const WireRecord::Facts facts = WireRecord::factsOf(event, followsReply);
    const WireLogRow row{WireTime::wallMs(event.timeUs), event.timeUs - m_startUs, facts.direction, facts.kind,
                         event.bytes, event.kind == WireEvent::Kind::Reply ? event.responseUs : -1,
                         WireRecord::note(facts)};
    if (m_rotateBytes > 0) {
        const QByteArray line = formatRow(row);
        if (m_fileBytes + m_pending.size() + line.size() > m_rotateBytes && m_fileBytes + m_pending.size() > header().size()) {
            writePending();
            if (!m_file.isOpen())
                return;
            m_file.close();
            if (!openPart(m_part + 1))
                return;
        }
        m_pending += line;
    } else {
        appendRow(m_pending, row);
    }
    if (m_pending.size() >= EagerWriteBytes)
        writePending();
    else if (!m_flushTimer.isActive())
        m_flushTimer.start();
}

void WireLog::writePending()
{
    m_flushTimer.stop();
    if (m_pending.isEmpty() || !m_file.isOpen())
        return;
    const qint64 written = m_file.write(m_pending);
    if (written != m_pending.size()) {
        fail(QCoreApplication::translate("WireLog", "通讯记录文件 %1 写入失败（%2），记录已停止。")
                 .arg(m_file.fileName(), m_file.errorString()));
        return;
    }
    m_fileBytes += written;
    m_pending.clear();
}

void WireLog::fail(const QString& text)
{
    m_flushTimer.stop();
    m_pending.clear();
    if (m_file.isOpen()) {
        // A write cut short leaves part of a row: the file keeps whole rows only.
        m_file.resize(m_fileBytes);
        m_file.close();
    }
    emit failed(text);
}
