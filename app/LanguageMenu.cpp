#include "LanguageMenu.h"

#include <QActionGroup>

LanguageMenu::LanguageMenu(QWidget* parent)
    : QMenu(tr("语言(&L)"), parent)
{
    setObjectName(QStringLiteral("mnuLanguage"));
    auto* group = new QActionGroup(this);
    auto addLanguage = [this, group](const char* name, const QString& caption, Language language) {
        QAction* action = addAction(caption);
        action->setObjectName(QLatin1String(name));
        action->setCheckable(true);
        action->setChecked(language == Languages::current());
        // A language's own name, the same in either interface.
        action->setProperty("languageName", true);
        group->addAction(action);
        connect(action, &QAction::triggered, this, [this, language] { choose(language); });
        return action;
    };
    m_chinese = addLanguage("mnuLanguageChinese", QStringLiteral("中文"), Language::Chinese);
    m_english = addLanguage("mnuLanguageEnglish", QStringLiteral("English"), Language::English);
    addSeparator();
    QAction* note = addAction(tr("下次启动时生效"));
    note->setObjectName(QStringLiteral("mnuLanguageNote"));
    note->setEnabled(false);
}

Language LanguageMenu::ticked() const
{
    return m_english->isChecked() ? Language::English : Language::Chinese;
}

void LanguageMenu::choose(Language language)
{
    Languages::save(language);
    emit chosen(language);
}
