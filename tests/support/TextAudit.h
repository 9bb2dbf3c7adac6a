/*
 * Every check goes through forEachText, which walks the window and each of its child widgets and
 * hands each shown text, with a label for where it was found, to a callback. chineseTexts is one
 * such callback, filtering through hasChinese. overflowingTexts does not use that walk: it
 * measures captions against the widths of their own controls, using chromeWidth and widestLine.
 * plain and drawn turn a caption into the characters actually painted, so that both checks see the
 * same text as the user.
 */
#pragma once

// Reads what a window shows in words, to check an interface language:
// chineseTexts() lists every visible text with a Chinese character in it,
// overflowingTexts() every one-line text wider than the control that shows it
// and every wrapped text taller than its label.
// Texts that are data (bytes, file names, a language's own name) are left out
// by the caller's choice of window state, or marked on the widget or action
// with the property "languageName".

#include "ElidedLabel.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTabBar>
#include <QTextEdit>
#include <QWidget>

#include <functional>

namespace TextAudit {

inline bool hasChinese(const QString& text)
{
    // A string is checked one UTF-16 unit at a time, so a character outside the Basic Multilingual
    // Plane arrives as two surrogate halves, and neither half falls in these ranges.
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        // CJK ideographs and the full-width punctuation that goes with them.
        if ((u >= 0x4E00 && u <= 0x9FFF) || (u >= 0x3000 && u <= 0x303F) || (u >= 0xFF00 && u <= 0xFFEF))
            return true;
    }
    // An empty string has no units to check and so is never counted as Chinese.
    return false;
}

// Turns rich text into the characters it shows: "a<br/>b <b>c</b>" becomes "a\nb c".
inline QString plain(const QString& text)
{
    // Plain text is returned unchanged, so a literal "<" in an ordinary caption survives.
    if (!Qt::mightBeRichText(text))
        return text;
    QString stripped = text;
    // Line breaks become newlines before the other tags are stripped, so widestLine still measures
    // the lines separately.
    stripped.replace(QRegularExpression(QStringLiteral("<br\\s*/?>")), QStringLiteral("\n"));
    // Only tags are removed. Entities such as "&amp;" stay as written.
    stripped.remove(QRegularExpression(QStringLiteral("<[^>]*>")));
    return stripped;
}

// A caption as drawn: the "&" of a mnemonic is not shown ("&&" shows one).
inline QString drawn(QString caption)
{
    // "&&" is parked as \x01 so that the next step does not remove it. "Save && &Quit" becomes
    // "Save \x01 Quit", then "Save & Quit".
    caption.replace(QStringLiteral("&&"), QStringLiteral("\x01"));
    caption.remove(QLatin1Char('&'));
    caption.replace(QLatin1Char('\x01'), QLatin1Char('&'));
    return caption;
}

// Gives a readable place name, such as "QLabel (unnamed)" when no object name is set.
inline QString nameOf(const QObject* object)
{
    const QString name = object->objectName();
    return QStringLiteral("%1 %2").arg(QLatin1String(object->metaObject()->className()),
        name.isEmpty() ? QStringLiteral("(unnamed)") : name);
}

// An object without the property yields an invalid QVariant, which toBool() treats as false.
inline bool isLanguageName(const QObject* object)
{
    return object->property("languageName").toBool();
}

// Every text the window shows or offers (captions, tooltips, menus, lists,
// table headers and cells), with where it is.
inline void forEachText(
    QWidget* window, const std::function<void(const QString& where, const QString& text)>& visit)
{
    // The lambda receives itself as `self`, because a lambda cannot name itself to recurse into
    // submenus. Marked actions are skipped together with their submenus.
    auto visitActions = [&](const QString& where, const QList<QAction*>& actions, auto& self) -> void {
        for (QAction* action : actions) {
            if (isLanguageName(action))
                continue;
            visit(where + QStringLiteral(" › ") + action->objectName(), action->text());
            // A tooltip equal to the action's text is left out, so the same caption is not
            // reported twice.
            if (!action->toolTip().isEmpty() && action->toolTip() != action->text())
                visit(where + QStringLiteral(" › ") + action->objectName() + QStringLiteral(" tooltip"),
                    action->toolTip());
            if (QMenu* menu = action->menu())
                self(where + QStringLiteral(" › ") + menu->objectName(), menu->actions(), self);
        }
    };

    // The title is visited even when it is empty, and the window itself is prepended so that its
    // own tooltip is checked as well.
    visit(nameOf(window) + QStringLiteral(" title"), window->windowTitle());
    QList<QWidget*> widgets = window->findChildren<QWidget*>();
    widgets.prepend(window);
    for (QWidget* widget : widgets) {
        // Menus are kept even when hidden, because a menu is hidden until it pops up.
        if (!widget->isVisibleTo(window) && widget != window && !qobject_cast<QMenu*>(widget))
            continue;
        // Only the marked widget itself is skipped. Its children are separate entries in the flat
        // findChildren list and are still visited.
        if (isLanguageName(widget))
            continue;
        const QString where = nameOf(widget);
        if (!widget->toolTip().isEmpty())
            visit(where + QStringLiteral(" tooltip"), widget->toolTip());
        // For an ElidedLabel, fullText() is visited instead of the label's own text. Other labels
        // go through plain().
        if (auto* label = qobject_cast<QLabel*>(widget)) {
            auto* elided = qobject_cast<ElidedLabel*>(widget);
            visit(where, elided ? elided->fullText() : plain(label->text()));
        } else if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
            // Covers every QAbstractButton subclass: check boxes, radio buttons, push buttons and
            // tool buttons.
            visit(where, button->text());
        } else if (auto* group = qobject_cast<QGroupBox*>(widget)) {
            visit(where, group->title());
        } else if (auto* combo = qobject_cast<QComboBox*>(widget)) {
            for (int i = 0; i < combo->count(); ++i)
                visit(where + QStringLiteral(" item %1").arg(i), combo->itemText(i));
        } else if (auto* line = qobject_cast<QLineEdit*>(widget)) {
            visit(where + QStringLiteral(" placeholder"), line->placeholderText());
        } else if (auto* text = qobject_cast<QTextEdit*>(widget)) {
            visit(where, text->toPlainText());
        } else if (auto* plainText = qobject_cast<QPlainTextEdit*>(widget)) {
            visit(where, plainText->toPlainText());
        } else if (auto* tabs = qobject_cast<QTabBar*>(widget)) {
            for (int i = 0; i < tabs->count(); ++i)
                visit(where + QStringLiteral(" tab %1").arg(i), tabs->tabText(i));
        } else if (auto* bar = qobject_cast<QMenuBar*>(widget)) {
            // A menu bar's texts come from its actions, and the walk recurses into their menus.
            visitActions(where, bar->actions(), visitActions);
        } else if (auto* view = qobject_cast<QAbstractItemView*>(widget)) {
            QAbstractItemModel* model = view->model();
            // A view without a model has nothing to visit. Because this is the last branch,
            // `continue` skips nothing else.
            if (!model)
                continue;
            for (int c = 0; c < model->columnCount(); ++c)
                visit(where + QStringLiteral(" header %1").arg(c),
                    model->headerData(c, Qt::Horizontal).toString());
            // At most 500 rows are read, so texts in later rows are never checked.
            const int rows = std::min(model->rowCount(), 500);
            for (int r = 0; r < rows; ++r) {
                for (int c = 0; c < model->columnCount(); ++c) {
                    const QModelIndex index = model->index(r, c);
                    visit(where + QStringLiteral(" cell %1,%2").arg(r).arg(c), index.data().toString());
                    // Every cell's display text and tooltip are visited, empty ones included.
                    // hasChinese rejects the empty ones.
                    visit(where + QStringLiteral(" cell %1,%2 tooltip").arg(r).arg(c),
                        index.data(Qt::ToolTipRole).toString());
                }
            }
        }
    }
}

inline QStringList chineseTexts(QWidget* window)
{
    QStringList found;
    // Each hit is reported as "where: text".
    forEachText(window, [&](const QString& where, const QString& text) {
        if (hasChinese(text))
            found << QStringLiteral("%1: %2").arg(where, text);
    });
    return found;
}

// The width a one-line control needs for its text besides the text itself.
inline int chromeWidth(QWidget* widget)
{
    // For a check box with a 13 px indicator and 6 px spacing, 19 px of a 100 px box is chrome,
    // which leaves 81 px for the caption.
    QStyle* style = widget->style();
    if (qobject_cast<QCheckBox*>(widget))
        return style->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, widget)
            + style->pixelMetric(QStyle::PM_CheckBoxLabelSpacing, nullptr, widget);
    if (qobject_cast<QRadioButton*>(widget))
        return style->pixelMetric(QStyle::PM_ExclusiveIndicatorWidth, nullptr, widget)
            + style->pixelMetric(QStyle::PM_RadioButtonLabelSpacing, nullptr, widget);
    if (auto* button = qobject_cast<QPushButton*>(widget))
        return style->pixelMetric(QStyle::PM_ButtonMargin, nullptr, widget)
            + 2 * style->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, widget)
            + (button->icon().isNull() ? 0 : button->iconSize().width() + 4);
    // Any other widget is treated as having no chrome, so its whole width counts as room for text.
    return 0;
}

inline int widestLine(const QFontMetrics& metrics, const QString& text)
{
    int widest = 0;
    // Empty text still gives one empty line of width 0, so the result is 0.
    for (const QString& line : text.split(QLatin1Char('\n')))
        widest = std::max(widest, metrics.horizontalAdvance(line));
    return widest;
}

// A label that wraps overflows when it has fewer lines' height than its text
// needs; a label that cuts its text on purpose (showing the whole of it as its
// tooltip) cannot overflow.
inline QStringList overflowingTexts(QWidget* window)
{
    QStringList found;
    // Unlike forEachText, the window itself is not in this list, so its title is not measured.
    QList<QWidget*> widgets = window->findChildren<QWidget*>();
    for (QWidget* widget : widgets) {
        if (!widget->isVisibleTo(window) || isLanguageName(widget))
            continue;
        QString text;
        int room = 0;
        if (auto* label = qobject_cast<QLabel*>(widget)) {
            // A wrapping label is judged only by height. The `continue` below keeps it from the
            // width check.
            if (label->wordWrap() && !label->text().isEmpty()) {
                // A wrapping label overflows downwards: every line needs its height.
                const int needed = label->heightForWidth(label->width());
                // The quoted text is cut to 60 characters so that a long paragraph keeps the
                // report readable.
                if (needed > label->height())
                    found << QStringLiteral("%1: \"%2\" needs %3 px of height, has %4")
                                 .arg(nameOf(label), plain(label->text()).left(60))
                                 .arg(needed)
                                 .arg(label->height());
                continue;
            }
            // Labels that show a pixmap or are ElidedLabels are not measured.
            if (qobject_cast<ElidedLabel*>(label) || !label->pixmap().isNull())
                continue;
            text = plain(label->text());
            // A mnemonic is underlined, and its "&" hidden, only when the label has a buddy.
            // Without one, the "&" is drawn and must be measured.
            if (label->buddy())
                text = drawn(text);
            const QMargins margins = label->contentsMargins();
            // An indent of -1 means the style's default, so negative indents count as 0.
            room = label->width() - margins.left() - margins.right() - 2 * label->margin()
                - std::max(0, label->indent());
        } else if (qobject_cast<QCheckBox*>(widget) || qobject_cast<QRadioButton*>(widget)
            || qobject_cast<QPushButton*>(widget)) {
            // All three classes tested above derive from QAbstractButton.
            auto* button = static_cast<QAbstractButton*>(widget);
            text = drawn(button->text());
            room = button->width() - chromeWidth(button);
        } else if (auto* group = qobject_cast<QGroupBox*>(widget)) {
            text = drawn(group->title());
            // A fixed 16 px is kept back for the group box frame around the title.
            room = group->width() - 16;
        } else {
            continue;
        }
        // Empty captions cannot overflow and are skipped.
        if (text.isEmpty())
            continue;
        const int needed = widestLine(widget->fontMetrics(), text);
        // A text exactly as wide as its room passes. Only a strictly wider one is reported.
        if (needed > room)
            found << QStringLiteral("%1: \"%2\" needs %3 px, has %4")
                         .arg(nameOf(widget), text)
                         .arg(needed)
                         .arg(room);
    }
    return found;
}

} // namespace TextAudit
