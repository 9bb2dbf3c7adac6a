#pragma once

#include "Language.h"

#include <QMenu>

class QAction;

// 语言(&L): 中文 and English, each named in its own language. A choice is
// saved for the next start (the windows are made in one language and stay
// in it); the menu says so, and ticks the language chosen.
class LanguageMenu : public QMenu
{
    Q_OBJECT

public:
    explicit LanguageMenu(QWidget* parent = nullptr);

    // The language ticked: the one chosen last in this menu, else the one running.
    Language ticked() const;

signals:
    void chosen(Language language);

private:
    void choose(Language language);

    QAction* m_chinese = nullptr;
    QAction* m_english = nullptr;
};
