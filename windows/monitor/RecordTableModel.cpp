/*
 * Holds the helpers that every concrete record model shares: a row as tab-separated text, a hex
 * dump with offsets, millisecond text computed in integers, and the titles, alignments and colours
 * common to all record tables.
 */
#include "RecordTableModel.h"

#include <QStringList>

#include <algorithm>

// Goes through data(), so the text is whatever the subclass gives for each column's display role.
QString RecordTableModel::rowText(int row) const
{
    QStringList fields;
    for (int column = 0; column < ColumnCount; ++column)
        fields << data(index(row, column)).toString();
    return fields.join(u'\t');
}

QString RecordTableModel::hexLines(QByteArrayView bytes, const QString& indent)
{
    QString text;
    // 16 bytes per line, each line led by its offset as four uppercase hex digits and two blanks:
    // the third line begins "0020  ". Empty bytes give an empty string.
    for (qsizetype at = 0; at < bytes.size(); at += 16) {
        if (at > 0)
            text += u'\n';
        text += indent + QStringLiteral("%1  ").arg(at, 4, 16, QLatin1Char('0')).toUpper();
        text += QString::fromLatin1(WireRecord::hex(bytes.sliced(at, std::min<qsizetype>(16, bytes.size() - at))));
    }
    return text;
}

QString RecordTableModel::milliseconds(qint64 us, int decimals)
{
    // In whole numbers: 12345 us is 12.35 ms, never 12.34 from a binary fraction.
    const qint64 unit = decimals == 3 ? 1 : 10;
    // The magnitude is rounded and the sign added afterwards. With 2 decimals, unit 10 and perMs
    // 100: 12345 us gives (12345 + 5) / 10 = 1235, shown as "12.35"; -5 us gives 1, shown as
    // "-0.01". With 3 decimals, 12345 us gives "12.345".
    const qint64 scaled = ((us < 0 ? -us : us) + unit / 2) / unit;
    const qint64 perMs = 1000 / unit;
    return QStringLiteral("%1%2.%3")
        .arg(us < 0 ? QStringLiteral("-") : QString())
        .arg(scaled / perMs)
        .arg(scaled % perMs, decimals, 10, QLatin1Char('0'));
}

QColor RecordTableModel::colourOf(WireRecord::Kind kind, WireRecord::Direction direction, WireRecord::Verdict verdict)
{
    using WireRecord::Kind;
    // The kind decides first, and only an accepted init reply falls through among the listed
    // kinds. An invalid QColor means the view keeps its own text colour.
    switch (kind) {
    case Kind::Timeout:
    case Kind::Discarded:
    case Kind::PortLost:
        return QColor(0xB0, 0x00, 0x00);
    case Kind::Stray:
    case Kind::Clear:
        return QColor(0xA0, 0x50, 0x00);
    case Kind::InitReply:
        if (verdict != WireRecord::Verdict::Accepted)
            return QColor(0xB0, 0x00, 0x00);
        break;
    default:
        break;
    }
    if (direction == WireRecord::Direction::Tx)
        return QColor(0x00, 0x30, 0x90);
    return {};
}

int RecordTableModel::alignment(int column)
{
    // The same three columns that the delegate's drawText aligns right.
    if (column == SincePreviousColumn || column == LengthColumn || column == ResponseColumn)
        return int(Qt::AlignRight | Qt::AlignVCenter);
    return int(Qt::AlignLeft | Qt::AlignVCenter);
}

QVariant RecordTableModel::columnTitle(int column)
{
    switch (column) {
    case TimeColumn:
        return tr("时间");
    case SincePreviousColumn:
        return tr("间隔(ms)");
    case SourceColumn:
        return tr("来源");
    case DirectionColumn:
        return tr("方向");
    case KindColumn:
        return tr("类型");
    case LengthColumn:
        return tr("长度");
    case ResponseColumn:
        return tr("响应(ms)");
    case NoteColumn:
        return tr("说明");
    case BytesColumn:
        return tr("数据（十六进制）");
    default:
        return {};
    }
}
