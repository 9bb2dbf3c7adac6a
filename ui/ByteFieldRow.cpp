#include "ByteFieldRow.h"

#include "GridField.h"
#include "HexByte.h"
#include "MessageBoxes.h"
#include "Texts.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>

#include <algorithm>
#include <memory>

namespace {

const QKeySequence CopyRowKey(Qt::CTRL | Qt::SHIFT | Qt::Key_C);

QString shownText(const QLineEdit* field)
{
    if (const auto* grid = qobject_cast<const GridField*>(field))
        return grid->shownText();
    return field->text();
}

void show(QLineEdit* field, const QString& text)
{
    if (auto* grid = qobject_cast<GridField*>(field))
        grid->showText(text);
    else
        field->setText(text);
}

// One or two digits and nothing else: what a field takes as it is.
bool isSingleValue(const QString& text)
{
    const QString trimmed = text.trimmed();
    return !trimmed.isEmpty() && trimmed.size() <= 2
        && std::all_of(trimmed.begin(), trimmed.end(), [](QChar c) { return !c.isSpace() && c != u',' && c != u';'; });
}

} // namespace

ByteFieldRow::ByteFieldRow(QList<QLineEdit*> fields, QWidget* window)
    : QObject(window)
    , m_fields(std::move(fields))
    , m_window(window)
{
    for (QLineEdit* field : m_fields)
        field->installEventFilter(this);
}

void ByteFieldRow::setFields(QList<QLineEdit*> fields)
{
    for (QLineEdit* field : std::as_const(m_fields))
        field->removeEventFilter(this);
    m_fields = std::move(fields);
    for (QLineEdit* field : std::as_const(m_fields))
        field->installEventFilter(this);
}

int ByteFieldRow::indexOf(QObject* field) const
{
    for (int i = 0; i < m_fields.size(); ++i) {
        if (m_fields[i] == field)
            return i;
    }
    return -1;
}

bool ByteFieldRow::paste(int first, const QString& text, QString* why)
{
    const auto bytes = ParseHexDump(text);
    const int room = int(m_fields.size()) - first;
    QString reason;
    if (!bytes) {
        reason = tr("粘贴的内容不是十六进制字节，未粘贴。可粘贴的形式如 13 06 FA、1306FA、0x13,0x06。");
    } else if (qsizetype(bytes->size()) > room) {
        reason = tr("粘贴的内容有 %1 个字节，从第 %2 字节起只有 %3 个字段，未粘贴。")
                     .arg(bytes->size())
                     .arg(first)
                     .arg(room);
    } else {
        for (int i = 0; i < int(bytes->size()); ++i) {
            if (m_fields[first + i]->isReadOnly() || !m_fields[first + i]->isEnabled()) {
                reason = tr("第 %1 个字段不能编辑，未粘贴。").arg(first + i);
                break;
            }
        }
    }
    if (!reason.isEmpty()) {
        if (why)
            *why = reason;
        return false;
    }
    for (int i = 0; i < int(bytes->size()); ++i)
        show(m_fields[first + i], FormatHexByte((*bytes)[std::size_t(i)]));
    emit pasted(first, int(bytes->size()));
    return true;
}

QString ByteFieldRow::hexLine(QString* why) const
{
    int used = int(m_fields.size());
    while (used > 0 && shownText(m_fields[used - 1]).trimmed().isEmpty())
        --used;
    std::vector<std::uint8_t> bytes;
    for (int i = 0; i < used; ++i) {
        const auto byte = ParseHexByte(shownText(m_fields[i]));
        if (!byte) {
            if (why)
                *why = Texts::FieldOutOfRangeNotice(i).mid(Texts::NoticePrefix().size());
            return {};
        }
        bytes.push_back(*byte);
    }
    if (bytes.empty()) {
        if (why)
            *why = tr("这一行字段都是空的，没有可复制的字节。");
        return {};
    }
    return FormatHexDump(bytes);
}

bool ByteFieldRow::copyToClipboard()
{
    QString why;
    const QString line = hexLine(&why);
    if (line.isEmpty()) {
        refuse(why);
        return false;
    }
    QApplication::clipboard()->setText(line);
    return true;
}

bool ByteFieldRow::pasteInto(int field)
{
    const QString text = QApplication::clipboard()->text();
    if (isSingleValue(text))
        return false;
    QString why;
    if (!paste(field, text, &why))
        refuse(why);
    return true;
}

void ByteFieldRow::refuse(const QString& why)
{
    MessageBoxes::show(
        { m_window, MessageBoxes::Icon::Warning, Texts::AppTitle(), why, MessageBoxes::Buttons::Ok });
}

bool ByteFieldRow::eventFilter(QObject* watched, QEvent* event)
{
    const int field = indexOf(watched);
    if (field < 0)
        return QObject::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::ShortcutOverride: {
        // Claimed here so that no window shortcut takes these keys from the field.
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->matches(QKeySequence::Paste) || QKeySequence(key->keyCombination()) == CopyRowKey) {
            event->accept();
            return true;
        }
        break;
    }
    case QEvent::KeyPress: {
        auto* key = static_cast<QKeyEvent*>(event);
        if (QKeySequence(key->keyCombination()) == CopyRowKey) {
            copyToClipboard();
            return true;
        }
        if (key->matches(QKeySequence::Paste) && !m_fields[field]->isReadOnly())
            return pasteInto(field);
        break;
    }
    case QEvent::ContextMenu: {
        QLineEdit* edit = m_fields[field];
        std::unique_ptr<QMenu> menu(edit->createStandardContextMenu());
        if (QAction* paste = menu->findChild<QAction*>(QStringLiteral("edit-paste"))) {
            // The menu's own paste would put a whole dump into one field.
            paste->disconnect();
            connect(paste, &QAction::triggered, this, [this, field, edit] {
                if (!pasteInto(field))
                    edit->paste();
            });
        }
        menu->addSeparator();
        QAction* copyRow = menu->addAction(tr("复制整行字节"), this, &ByteFieldRow::copyToClipboard);
        copyRow->setShortcut(CopyRowKey);
        menu->exec(static_cast<QContextMenuEvent*>(event)->globalPos());
        return true;
    }
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}
