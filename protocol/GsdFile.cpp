#include "GsdFile.h"

#include "SmallFile.h"

#include <QFileInfo>
#include <QStringDecoder>
#include <QCoreApplication>

namespace {

struct LogicalLine
{
    int number = 0;
    QString text;
};

QString decode(const QByteArray& content)
{
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(content);
    if (!utf8.hasError())
        return text;
    return QString::fromLatin1(content);
}

// Cuts a `;` comment off, leaving semicolons inside double quotes alone.
QString withoutComment(const QString& line)
{
    bool quoted = false;
    for (qsizetype i = 0; i < line.size(); ++i) {
        if (line.at(i) == QLatin1Char('"'))
            quoted = !quoted;
        else if (line.at(i) == QLatin1Char(';') && !quoted)
            return line.left(i);
    }
    return line;
}

QList<LogicalLine> logicalLines(const QString& text)
{
    QString normalised = text;
    normalised.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    normalised.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    const QStringList physical = normalised.split(QLatin1Char('\n'));

    QList<LogicalLine> lines;
    LogicalLine current;
    bool continuing = false;
    for (qsizetype i = 0; i < physical.size(); ++i) {
        QString part = withoutComment(physical.at(i)).trimmed();
        if (!continuing)
            current = {int(i) + 1, QString()};
        continuing = part.endsWith(QLatin1Char('\\'));
        if (continuing)
            part.chop(1);
        if (!current.text.isEmpty() && !part.isEmpty())
            current.text += QLatin1Char(' ');
        current.text += part.trimmed();
        if (!continuing)
            lines << current;
    }
    if (continuing)
        lines << current;  // a continuation on the last line continues into nothing
    return lines;
}

QString unquoted(QString value)
{
    value = value.trimmed();
    if (value.size() >= 2 && value.startsWith(QLatin1Char('"')) && value.endsWith(QLatin1Char('"')))
        return value.mid(1, value.size() - 2);
    return value;
}

bool isKeyword(const QString& keyword, const char* name)
{
    return keyword.compare(QLatin1String(name), Qt::CaseInsensitive) == 0;
}

} // namespace

std::optional<unsigned> ParseGsdNumber(QStringView token, unsigned maximum)
{
    token = token.trimmed();
    if (token.isEmpty() || token.size() > 12)
        return std::nullopt;
    bool ok = false;
    unsigned value = 0;
    if (token.startsWith(QLatin1String("0x"), Qt::CaseInsensitive)) {
        const QStringView digits = token.mid(2);
        for (QChar c : digits) {
            const char16_t u = c.unicode();
            if (!((u >= '0' && u <= '9') || (u >= 'a' && u <= 'f') || (u >= 'A' && u <= 'F')))
                return std::nullopt;
        }
        value = digits.toUInt(&ok, 16);
    } else {
        for (QChar c : token) {
            if (c.unicode() < '0' || c.unicode() > '9')
                return std::nullopt;
        }
        value = token.toUInt(&ok, 10);
    }
    if (!ok || value > maximum)
        return std::nullopt;
    return value;
}

GsdFile ParseGsd(const QByteArray& content)
{
    GsdFile file;
    bool header = false;
    bool keywordSeen = false;
    // The module whose EndModule has not come yet.
    int openModuleLine = 0;
    QString openModuleName;

    for (const LogicalLine& line : logicalLines(decode(content))) {
        const QString& text = line.text;
        if (text.isEmpty())
            continue;
        if (text.startsWith(QLatin1Char('#'))) {
            header = header || text.startsWith(QLatin1String("#Profibus_DP"), Qt::CaseInsensitive);
            continue;
        }
        const qsizetype equals = text.indexOf(QLatin1Char('='));
        const QString keyword = (equals < 0 ? text : text.left(equals)).trimmed();
        const QString value = equals < 0 ? QString() : text.mid(equals + 1).trimmed();

        if (isKeyword(keyword, "EndModule")) {
            if (openModuleLine == 0)
                file.diagnostics << GsdDiagnostic { line.number,
                    QCoreApplication::translate("GsdFile", "EndModule 之前没有 Module。") };
            openModuleLine = 0;
            continue;
        }
        if (isKeyword(keyword, "Module") && equals >= 0) {
            keywordSeen = true;
            if (openModuleLine != 0)
                file.diagnostics << GsdDiagnostic { openModuleLine,
                    QCoreApplication::translate("GsdFile", "模块“%1”没有 EndModule。").arg(openModuleName) };
            openModuleLine = line.number;
            openModuleName.clear();

            if (!value.startsWith(QLatin1Char('"'))) {
                file.diagnostics << GsdDiagnostic { line.number,
                    QCoreApplication::translate("GsdFile", "Module 后面应是引号中的模块名。") };
                continue;
            }
            const qsizetype closing = value.indexOf(QLatin1Char('"'), 1);
            if (closing < 0) {
                file.diagnostics << GsdDiagnostic { line.number,
                    QCoreApplication::translate("GsdFile", "模块名缺少结束引号。") };
                continue;
            }
            GsdModule module;
            module.name = value.mid(1, closing - 1).trimmed();
            module.line = line.number;
            openModuleName = module.name;
            const QString bytes = value.mid(closing + 1).trimmed();
            if (bytes.isEmpty()) {
                file.diagnostics << GsdDiagnostic { line.number,
                    QCoreApplication::translate("GsdFile", "模块“%1”没有标识字节。").arg(module.name) };
                continue;
            }
            bool readable = true;
            for (const QString& token : bytes.split(QLatin1Char(','))) {
                const auto byte = ParseGsdNumber(token, 0xFF);
                if (!byte) {
                    file.diagnostics << GsdDiagnostic { line.number,
                        QCoreApplication::translate("GsdFile", "模块“%1”的标识字节“%2”无法读出。")
                            .arg(module.name, token.trimmed().left(20)) };
                    readable = false;
                    break;
                }
                module.identifier.append(char(*byte));
            }
            if (readable)
                file.modules << module;
            continue;
        }
        if (equals < 0)
            continue;  // bare words of other blocks, a module's reference number
        if (isKeyword(keyword, "Vendor_Name")) {
            keywordSeen = true;
            file.vendorName = unquoted(value);
        } else if (isKeyword(keyword, "Model_Name")) {
            keywordSeen = true;
            file.modelName = unquoted(value);
        } else if (isKeyword(keyword, "Ident_Number")) {
            keywordSeen = true;
            const auto ident = ParseGsdNumber(value, 0xFFFF);
            if (ident)
                file.identNumber = static_cast<std::uint16_t>(*ident);
            else
                file.diagnostics << GsdDiagnostic {
                    line.number,
                    QCoreApplication::translate("GsdFile", "Ident_Number“%1”无法读出。").arg(value.left(20))
                };
        } else if (isKeyword(keyword, "GSD_Revision")) {
            keywordSeen = true;
        }
    }
    if (openModuleLine != 0)
        file.diagnostics << GsdDiagnostic { openModuleLine,
            QCoreApplication::translate("GsdFile", "模块“%1”没有 EndModule。").arg(openModuleName) };

    file.isGsd = header || keywordSeen;
    if (!file.isGsd) {
        file.modules.clear();
        file.diagnostics = { { 1,
            QCoreApplication::translate(
                "GsdFile", "不是 GSD 文件：没有 #Profibus_DP，也没有 GSD 关键字。") } };
    } else if (!header) {
        file.diagnostics.prepend(
            { 1, QCoreApplication::translate("GsdFile", "缺少 #Profibus_DP 开头，其余内容照常读取。") });
    }
    return file;
}

GsdFile LoadGsd(const QString& path)
{
    const SmallFile read = SmallFile::read(path, MaxGsdFileSize);
    QString refusal;
    switch (read.problem) {
    case SmallFile::Problem::None:
        return ParseGsd(read.content);
    case SmallFile::Problem::Unreadable:
        refusal = QCoreApplication::translate("GsdFile", "无法打开：%1").arg(read.systemError);
        break;
    case SmallFile::Problem::NotRegular:
        refusal = QCoreApplication::translate("GsdFile", "不是普通文件，不能作为 GSD 文件读取。");
        break;
    case SmallFile::Problem::TooLarge:
        refusal = QCoreApplication::translate("GsdFile", "超过 %1 字节，不是 GSD 文件。").arg(MaxGsdFileSize);
        break;
    }
    GsdFile file;
    file.diagnostics << GsdDiagnostic{0, refusal};
    return file;
}

QString GsdMessage(const QString& path, const GsdDiagnostic& diagnostic)
{
    const QString name = QFileInfo(path).fileName();
    if (diagnostic.line <= 0)
        return QCoreApplication::translate("GsdFile", "%1：%2").arg(name, diagnostic.text);
    return QCoreApplication::translate("GsdFile", "%1 第 %2 行：%3")
        .arg(name)
        .arg(diagnostic.line)
        .arg(diagnostic.text);
}
