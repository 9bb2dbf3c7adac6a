#include "DlgAbout.h"

#include "FittedText.h"
#include "Fonts.h"
#include "Twips.h"

#include <QLabel>
#include <QPushButton>
#include <QScreen>

DlgAbout::DlgAbout(QWidget* mainWindow)
    // No parent: a disabled parent would disable the box as well.
    : QDialog(nullptr, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
    , m_mainWindow(mainWindow)
{
    setObjectName(QStringLiteral("DlgAbout"));
    setWindowTitle(tr("关于MODBUS通讯系统"));
    setWindowModality(Qt::ApplicationModal);
    setFixedSize(Twips::size(5220, 1695));

    auto addLabel = [this](const char* name, const QString& text, QRect place, const QFont& font) {
        auto* label = new QLabel(text, this);
        label->setObjectName(QLatin1String(name));
        label->setFont(font);
        label->setGeometry(place);
        return label;
    };
    const QFont song = SongFont(9);
    addLabel("Label2", QStringLiteral("Embeded Bridge Communication System"), Twips::rect(120, 120, 4980, 375),
             QFont(QStringLiteral("MS Sans Serif"), 12));
    FittedText::setCaption(addLabel("Label1", QString(), Twips::rect(120, 600, 3135, 255), song),
        tr("嵌入式PROFIBUS总线桥调试系统"), tr("嵌入式PROFIBUS总线桥调试系统", "tooltip"));
    addLabel("Label3", tr("版本：V2.1"), Twips::rect(3495, 600, 1215, 255), song);
    addLabel("Label4", tr("版权所有 (C) Quillon有限公司"), Twips::rect(120, 960, 3135, 255), song);
    QLabel* web = addLabel("Label5", QStringLiteral("www.quillon.example"), Twips::rect(120, 1320, 3135, 255), song);
    web->setStyleSheet(QStringLiteral("color: red"));

    auto* ok = new QPushButton(tr("确定"), this);
    ok->setObjectName(QStringLiteral("OKButton"));
    ok->setGeometry(Twips::rect(3975, 1200, 1095, 345));
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &DlgAbout::OKButton_Click);

    Form_Load();
}

DlgAbout::~DlgAbout()
{
    Form_Unload();
}

void DlgAbout::Form_Load()
{
    if (m_mainWindow)
        m_mainWindow->setEnabled(false);
    if (const QScreen* screen = this->screen()) {
        const QRect available = screen->geometry();
        move((available.width() - width()) / 2, (available.height() - height()) / 2);
    }
}

void DlgAbout::Form_Unload()
{
    if (m_mainWindow)
        m_mainWindow->setEnabled(true);
}

void DlgAbout::OKButton_Click()
{
    Form_Unload();
    accept();
}

void DlgAbout::done(int result)
{
    // However the box is closed (button, close control, Esc), the main window comes back.
    Form_Unload();
    QDialog::done(result);
}
