/*
 * Reads a log back one line at a time. lineAt finds where a row ends, and a quoted note may span
 * line breaks. parse splits the row into eight fields, checks each column strictly and fills a Row
 * whose time, hex and note stay views into the caller's text, so that text must outlive the Row.
 * bytesOf and noteOf decode those views only when asked, and verdictOf and earlierBytesOf read
 * what the note recorded. EventRebuilder turns rows, fed in log order, back into WireEvents,
 * carrying the last written purpose and the latest stray bytes from one row to the next.
 */
#include "WireLogReader.h"

#include "InitMessage.h"
#include "LineSettings.h"
#include "PubType.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>
#include <QCoreApplication>

namespace WireLogReader {

namespace {

// Must agree with ColumnNames and with the eight names of headerLine; splitFields fills exactly
// this many fields.
constexpr int ColumnCount = 8;
// Far more than a row of 255 bytes and a long note.
constexpr qsizetype MaxLineBytes = 64 * 1024;
// Indexed by the zero-based column that fail receives; the message shows the column one-based,
// followed by this name.
const char* const ColumnNames[ColumnCount]
    = {"time", "elapsed_us", "direction", "kind", "length", "bytes", "response_us", "note"};

// Always returns false, so a check can end with return fail(...); when why is null only the false
// is reported.
bool fail(QString* why, int column, const QString& what)
{
    if (why)
        *why = QCoreApplication::translate("WireLogReader", "第 %1 列（%2）%3")
                   .arg(column + 1)
                   .arg(QLatin1StringView(ColumnNames[column]), what);
    return false;
}

// A whole number of at most 18 digits, an optional minus in front.
bool parseInteger(QByteArrayView text, qint64* value)
{
    qsizetype at = 0;
    const bool negative = !text.isEmpty() && text[0] == '-';
    if (negative)
        ++at;
    // The 18-digit cap keeps the sum below 10^18, inside qint64, so the loop cannot overflow. For
    // example, "-123" skips the minus, sums 1, 12, 123 and stores -123. An empty text, a lone "-",
    // a plus sign or a space return false and leave *value unchanged.
    if (at == text.size() || text.size() - at > 18)
        return false;
    qint64 result = 0;
    for (; at < text.size(); ++at) {
        const char c = text[at];
        if (c < '0' || c > '9')
            return false;
        result = result * 10 + (c - '0');
    }
    *value = negative ? -result : result;
    return true;
}

// Reads count decimal digits starting at at; any other character gives -1, which parseIsoTime
// treats as a failure by testing for below zero. The caller must keep at + count inside text,
// which parseIsoTime does by checking the whole length first.
int digits(QByteArrayView text, qsizetype at, int count)
{
    int value = 0;
    for (int i = 0; i < count; ++i) {
        const char c = text[at + i];
        if (c < '0' || c > '9')
            return -1;
        value = value * 10 + (c - '0');
    }
    return value;
}

// Days from 1970-01-01 to a date of the proleptic Gregorian calendar.
qint64 daysFromCivil(qint64 year, int month, int day)
{
    // Counting years from March puts February, and so the leap day, at the end of the year;
    // January and February count as part of the year before.
    year -= month <= 2;
    // Rounds toward minus infinity for years before zero, so each era is a whole 400-year cycle of
    // 146097 days.
    const qint64 era = (year >= 0 ? year : year - 399) / 400;
    const qint64 yearOfEra = year - era * 400;
    const qint64 dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const qint64 dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    // Worked for 1970-01-01: year becomes 1969, era 4, yearOfEra 369, dayOfYear (153·10+2)/5 =
    // 306, dayOfEra 134685 + 92 − 3 + 306 = 135080, and 4·146097 + 135080 − 719468 = 0.
    return era * 146097 + dayOfEra - 719468;
}

int daysInMonth(int year, int month)
{
    // month must be 1 to 12. parseIsoTime tests the month range earlier in the same || chain, so
    // an out-of-range month never reaches this index.
    static constexpr int Days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // Gregorian rule: 2024 and 2000 are leap years, 1900 is not.
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return month == 2 && leap ? 29 : Days[month - 1];
}

std::optional<WireRecord::Kind> kindNamed(QByteArrayView name)
{
    // Compares against csvName of each kind byte for byte, case included, so the reader accepts
    // exactly the names the writer uses.
    for (int k = 0; k < WireRecord::KindCount; ++k) {
        if (name == QByteArrayView(WireRecord::csvName(WireRecord::Kind(k))))
            return WireRecord::Kind(k);
    }
    return std::nullopt;
}

// Accepts both cases; -1 for any other character.
int hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

// Splits at the commas outside quotes; false when the quotes of the last field
// are not as RFC 4180 has them or the count is wrong.
bool splitFields(QByteArrayView line, std::array<QByteArrayView, ColumnCount>& fields, QString* why)
{
    // Only the note may be quoted. The first seven fields end at the next comma with no quote
    // handling, and the note is everything after the seventh comma, commas included.
    int column = 0;
    qsizetype start = 0;
    qsizetype at = 0;
    while (true) {
        if (column == ColumnCount - 1) {
            // The note: the rest of the line, quoted or not.
            const QByteArrayView note = line.sliced(start);
            // For example, "a ""b"", c" in quotes passes, while "a "b" fails at the lone quote
            // before b.
            if (!note.isEmpty() && note[0] == '"') {
                if (note.size() < 2 || note.back() != '"')
                    return fail(why, column, QCoreApplication::translate("WireLogReader", "的引号没有结束"));
                const QByteArrayView inner = note.sliced(1, note.size() - 2);
                for (qsizetype i = 0; i < inner.size(); ++i) {
                    if (inner[i] != '"')
                        continue;
                    if (i + 1 >= inner.size() || inner[i + 1] != '"')
                        return fail(
                            why, column, QCoreApplication::translate("WireLogReader", "中的引号没有成对"));
                    ++i;
                }
            } else if (note.contains('"') || note.contains('\n') || note.contains('\r')) {
                return fail(
                    why, column, QCoreApplication::translate("WireLogReader", "含有不在引号中的引号或换行"));
            }
            // The note keeps its quotes here; noteOf removes them.
            fields[column] = note;
            return true;
        }
        const qsizetype comma = line.indexOf(',', at);
        // Fewer than seven commas: the message counts the columns found, so a line with two commas
        // reports 3 of 8.
        if (comma < 0) {
            if (why)
                *why = QCoreApplication::translate("WireLogReader", "只有 %1 列，应为 %2 列")
                           .arg(column + 1)
                           .arg(ColumnCount);
            return false;
        }
        fields[column++] = line.sliced(start, comma - start);
        start = at = comma + 1;
    }
}

// The first `c` in [from, to), or -1.
qsizetype findIn(QByteArrayView text, char c, qsizetype from, qsizetype to)
{
    // An empty or reversed range finds nothing, so memchr is never given a zero or negative
    // length.
    if (from >= to)
        return -1;
    const void* found = std::memchr(text.data() + from, c, std::size_t(to - from));
    // The result is an index into the whole text, not into the range.
    return found ? static_cast<const char*>(found) - text.data() : -1;
}

qsizetype findFrom(QByteArrayView text, char c, qsizetype from)
{
    return findIn(text, c, from, text.size());
}

} // namespace

// The first line of a log, byte for byte; the names follow ColumnNames.
QByteArrayView headerLine()
{
    return QByteArrayView("time,elapsed_us,direction,kind,length,bytes,response_us,note");
}

Line lineAt(QByteArrayView text, qsizetype from)
{
    Line line;
    line.begin = from;
    qsizetype searchFrom = from;
    // The count runs from begin across every physical line joined so far, so a note opened on one
    // line and closed on a later one balances out.
    qsizetype quotes = 0;
    // Example: in x,"a LF b" LF y, the first break has one quote before it, so the search goes on;
    // the second has two, so end stops before it and next points at y.
    while (true) {
        const qsizetype newline = findFrom(text, '\n', searchFrom);
        const qsizetype stop = newline < 0 ? text.size() : newline;
        // Quotes only ever stand in the note, the last column: an odd count up
        // to here means a line break inside it. A quote left open for longer
        // than any row can be ends the line at its first break instead, so a
        // stray quote cannot swallow the rest of a file.
        for (qsizetype q = findIn(text, '"', searchFrom, stop); q >= 0; q = findIn(text, '"', q + 1, stop))
            ++quotes;
        // When no break is left, the line runs to the end of text and is marked incomplete, even
        // with a quote still open.
        if (newline < 0 || quotes % 2 == 0) {
            line.complete = newline >= 0;
            line.end = stop;
            line.next = newline < 0 ? text.size() : newline + 1;
        } else if (stop - from > MaxLineBytes) {
            const qsizetype cut = findFrom(text, '\n', from);
            line.end = cut;
            line.next = cut + 1;
        } else {
            // The break lies inside the note; search again from just past it.
            searchFrom = newline + 1;
            continue;
        }
        // A CR before the LF is dropped only for a complete line; a last line without an LF keeps
        // a trailing CR.
        if (line.complete && line.end > line.begin && text[line.end - 1] == '\r')
            --line.end;
        return line;
    }
}

bool parseIsoTime(QByteArrayView text, qint64* wallMs)
{
    // 2024-05-01T14:03:22.123+08:00 or 2024-05-01T14:03:22.123Z
    if (text.size() != 29 && text.size() != 24)
        return false;
    // Fixed positions only: the fraction must be exactly three digits and the zone must be Z or
    // ±hh:mm.
    if (text[4] != '-' || text[7] != '-' || text[10] != 'T' || text[13] != ':' || text[16] != ':' || text[19] != '.')
        return false;
    const int year = digits(text, 0, 4);
    const int month = digits(text, 5, 2);
    const int day = digits(text, 8, 2);
    const int hour = digits(text, 11, 2);
    const int minute = digits(text, 14, 2);
    const int second = digits(text, 17, 2);
    const int ms = digits(text, 20, 3);
    // The day is checked against its month, so 2023-02-29 fails and 2024-02-29 passes; a second of
    // 60 is accepted.
    if (year < 0 || month < 1 || month > 12 || day < 1 || day > daysInMonth(year, month) || hour < 0 || hour > 23
        || minute < 0 || minute > 59 || second < 0 || second > 60 || ms < 0)
        return false;
    qint64 offsetMinutes = 0;
    if (text.size() == 24) {
        if (text[23] != 'Z')
            return false;
    } else {
        const char sign = text[23];
        const int offsetHours = digits(text, 24, 2);
        const int offsetMins = digits(text, 27, 2);
        if ((sign != '+' && sign != '-') || text[26] != ':' || offsetHours < 0 || offsetHours > 18 || offsetMins < 0
            || offsetMins > 59)
            return false;
        // The sign applies to hours and minutes together: -05:30 gives -330 minutes.
        offsetMinutes = (offsetHours * 60 + offsetMins) * (sign == '-' ? -1 : 1);
    }
    // Subtracting the offset turns local time into UTC: 1970-01-01T08:00:00.000+08:00 gives 28800
    // − 480·60 = 0 seconds, so wallMs 0. On any failure above, *wallMs is left unchanged.
    const qint64 localSeconds = daysFromCivil(year, month, day) * 86400 + hour * 3600 + minute * 60 + second;
    *wallMs = (localSeconds - offsetMinutes * 60) * 1000 + ms;
    return true;
}

bool parse(QByteArrayView line, Row& row, QString* why)
{
    // Columns are checked left to right, stopping at the first bad one. Fields of row set before
    // it keep their new values, so row means something only when true is returned.
    std::array<QByteArrayView, ColumnCount> f;
    if (!splitFields(line, f, why))
        return false;

    if (!parseIsoTime(f[0], &row.wallMs))
        return fail(why, 0,
            QCoreApplication::translate(
                "WireLogReader", "不是 ISO 8601 时间，例如 2024-05-01T14:03:22.123+08:00"));
    // row holds views into line, not copies.
    row.time = f[0];
    if (!parseInteger(f[1], &row.elapsedUs))
        return fail(why, 1, QCoreApplication::translate("WireLogReader", "不是整数"));

    if (f[2].isEmpty())
        row.direction = WireRecord::Direction::None;
    else if (f[2] == QByteArrayView("TX"))
        row.direction = WireRecord::Direction::Tx;
    else if (f[2] == QByteArrayView("RX"))
        row.direction = WireRecord::Direction::Rx;
    else
        return fail(why, 2, QCoreApplication::translate("WireLogReader", "应为 TX、RX 或空"));

    const std::optional<WireRecord::Kind> kind = kindNamed(f[3]);
    if (!kind)
        return fail(why, 3, QCoreApplication::translate("WireLogReader", "不是已知的类型"));
    row.kind = *kind;

    qint64 length = 0;
    // Capping at a quarter of int's maximum keeps the cast to int exact and keeps bytesOf's index
    // i*3+1 inside int.
    if (!parseInteger(f[4], &length) || length < 0 || length > std::numeric_limits<int>::max() / 4)
        return fail(why, 4, QCoreApplication::translate("WireLogReader", "不是字节数"));
    row.length = int(length);

    // Two upper- or lower-case digits a byte, single spaces between.
    const QByteArrayView hex = f[5];
    // Length 3 needs exactly 8 characters, as in 0A FF 13; length 0 needs an empty field.
    if (length == 0 ? !hex.isEmpty() : hex.size() != length * 3 - 1)
        return fail(why, 5, QCoreApplication::translate("WireLogReader", "与长度 %1 不符").arg(length));
    // Steps one byte, three characters, at a time; the last pair has no space after it, so its
    // space test is skipped.
    for (qsizetype i = 0; i < hex.size(); i += 3) {
        if (hexDigit(hex[i]) < 0 || hexDigit(hex[i + 1]) < 0 || (i + 2 < hex.size() && hex[i + 2] != ' '))
            return fail(why, 5, QCoreApplication::translate("WireLogReader", "不是十六进制字节"));
    }
    row.hex = hex;

    // -1 stands for an empty response column; a value that is present must be a non-negative
    // integer.
    row.responseUs = -1;
    if (!f[6].isEmpty() && (!parseInteger(f[6], &row.responseUs) || row.responseUs < 0))
        return fail(why, 6, QCoreApplication::translate("WireLogReader", "不是微秒数"));
    row.note = f[7];
    return true;
}

// Precondition: row came from a successful parse, which guarantees 3·length − 1 checked hex
// characters.
QByteArray bytesOf(const Row& row)
{
    QByteArray bytes(row.length, Qt::Uninitialized);
    // High digit shifted up by four, low digit or-ed in: A5 gives 0xA5.
    for (int i = 0; i < row.length; ++i)
        bytes[i] = char(hexDigit(row.hex[i * 3]) << 4 | hexDigit(row.hex[i * 3 + 1]));
    return bytes;
}

// A quoted note loses its outer quotes, and each doubled quote becomes one: "say ""hi""" in quotes
// gives say "hi". Both forms are decoded as UTF-8.
QString noteOf(const Row& row)
{
    if (row.note.isEmpty() || row.note[0] != '"')
        return QString::fromUtf8(row.note);
    QByteArray unquoted = row.note.sliced(1, row.note.size() - 2).toByteArray();
    unquoted.replace("\"\"", "\"");
    return QString::fromUtf8(unquoted);
}

WireRecord::Verdict verdictOf(const Row& row, QByteArrayView bytes)
{
    // Only init-reply rows carry a verdict.
    if (row.kind != WireRecord::Kind::InitReply)
        return WireRecord::Verdict::None;
    // The note is what the tool judged when it read the reply; the bytes may
    // hold only the part not recorded before as stray.
    // A log written in either language is read alike: the verdict's words in
    // both (WireRecord::note writes them).
    const QString note = noteOf(row);
    // Tested in the order checksum error, rejected, accepted; the first word found decides. These
    // are the words WireRecord::note writes for each Verdict.
    if (note.contains(QStringLiteral("校验和错误")) || note.contains(QLatin1StringView("checksum error")))
        return WireRecord::Verdict::ChecksumError;
    if (note.contains(QStringLiteral("拒绝")) || note.contains(QLatin1StringView("rejected")))
        return WireRecord::Verdict::Rejected;
    if (note.contains(QStringLiteral("接受")) || note.contains(QLatin1StringView("accepted")))
        return WireRecord::Verdict::Accepted;
    // When the note has no verdict word, a reply of exactly one init block is judged again from
    // its bytes; any other size stays None.
    if (bytes.size() == PubType::InitBlockLength) {
        PubType::InitBlock block{};
        std::memcpy(block.data(), bytes.data(), block.size());
        switch (CheckInitReply(block)) {
        case InitReplyVerdict::ReplyAccepted:
            return WireRecord::Verdict::Accepted;
        case InitReplyVerdict::ReplyRejected:
            return WireRecord::Verdict::Rejected;
        case InitReplyVerdict::ReplyChecksumError:
            return WireRecord::Verdict::ChecksumError;
        }
    }
    return WireRecord::Verdict::None;
}

namespace {

// The number after `prefix` in `text` ("第 12 次交换" -> 12), or 0. The
// English note has its own prefix ("exchange #12").
qint64 numberAfter(const QString& text, const QString& prefix, QLatin1StringView englishPrefix)
{
    // The Chinese prefix is tried first, and the English one only when the Chinese one is absent.
    qsizetype at = text.indexOf(prefix);
    qsizetype length = prefix.size();
    if (at < 0) {
        at = text.indexOf(englishPrefix);
        length = englishPrefix.size();
    }
    if (at < 0)
        return 0;
    qint64 value = 0;
    // Only ASCII digits count, so full-width digits end the number; no digit after the prefix
    // gives 0. For example, 前 5 字节已记为多余字节 with prefix 前 and a space reads 5.
    for (qsizetype i = at + length; i < text.size() && text[i].isDigit() && text[i].unicode() < 0x80; ++i)
        value = value * 10 + (text[i].unicode() - '0');
    return value;
}

} // namespace

int earlierBytesOf(const Row& row)
{
    // Only reply and init-reply rows can begin with earlier stray bytes; an empty note means none.
    if ((row.kind != WireRecord::Kind::Reply && row.kind != WireRecord::Kind::InitReply) || row.note.isEmpty())
        return 0;
    // Capped at 0xFFFF, so any digit string in the note gives a small int.
    return int(std::min<qint64>(
        numberAfter(noteOf(row), QStringLiteral("前 "), QLatin1StringView("preceded by ")), 0xFFFF));
}

WireEvent EventRebuilder::eventOf(const Row& row, const QByteArray& bytes)
{
    using K = WireRecord::Kind;
    // Rows must be passed in log order, because m_purpose and m_stray carry what earlier rows said
    // into later ones.
    WireEvent event;
    event.timeUs = row.elapsedUs;
    event.bytes = bytes;
    switch (row.kind) {
    case K::PortOpen: {
        event.kind = WireEvent::Kind::PortOpened;
        event.note = noteOf(row);
        // "DEVICE 115200,e,8,1": the settings are the last word.
        const QString settings = event.note.section(u' ', -1);
        if (const std::optional<LineSettings> parsed = LineSettings::parse(settings))
            event.baudRate = parsed->baudRate;
        break;
    }
    case K::PortClose:
        event.kind = WireEvent::Kind::PortClosed;
        break;
    case K::PortLost:
        event.kind = WireEvent::Kind::PortLost;
        break;
    case K::Init:
    case K::Frame:
    case K::Write:
        event.kind = WireEvent::Kind::Written;
        event.purpose = row.kind == K::Init ? WireEvent::Purpose::InitMessage
            : row.kind == K::Frame          ? WireEvent::Purpose::ExchangeFrame
                                            : WireEvent::Purpose::None;
        // A write row carries no count; init and frame rows read it from their note, so 第 12 次交换
        // gives 12.
        if (row.kind != K::Write)
            event.sequence = numberAfter(noteOf(row), QStringLiteral("第 "), QLatin1StringView("#"));
        // A later reply row takes this purpose: a reply after a frame is marked ExchangeFrame, and
        // one after a plain write gets None.
        m_purpose = event.purpose;
        break;
    case K::InitReply:
    case K::Reply: {
        event.kind = WireEvent::Kind::Reply;
        // init-reply rows are always InitMessage, whatever was written before.
        event.purpose = row.kind == K::InitReply ? WireEvent::Purpose::InitMessage : m_purpose;
        event.responseUs = row.responseUs;
        event.earlierBytes = earlierBytesOf(row);
        event.reply = bytes;
        // With a note of 2 earlier bytes and latest stray bytes AB CD EF, reply becomes CD EF
        // followed by the row's bytes, while event.bytes keeps only the row's own. If the stray
        // row held fewer bytes than that, nothing is prepended.
        if (event.earlierBytes > 0 && m_stray.size() >= event.earlierBytes)
            event.reply.prepend(m_stray.right(event.earlierBytes));
        break;
    }
    case K::Timeout:
        event.kind = WireEvent::Kind::TimedOut;
        break;
    case K::Discarded:
        event.kind = WireEvent::Kind::Abandoned;
        break;
    case K::Stray:
        event.kind = WireEvent::Kind::Stray;
        // Only the latest stray row is kept; each new one replaces the last.
        m_stray = bytes;
        break;
    case K::Clear:
        event.kind = WireEvent::Kind::Cleared;
        break;
    }
    return event;
}

} // namespace WireLogReader
