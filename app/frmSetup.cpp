#include "frmSetup.h"

#include "Pictures.h"
#include "Twips.h"
#include "frmLoad.h"

#include <QLabel>

frmSetup::frmSetup(std::function<void()> openMainWindow)
    : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint)
    , m_openMainWindow(std::move(openMainWindow))
{
    setObjectName(QStringLiteral("frmSetup"));
    setAttribute(Qt::WA_DeleteOnClose);
    setFixedSize(Twips::size(7230, 4830));

    auto* picture = new QLabel(this);
    picture->setObjectName(QStringLiteral("Imagesetup"));
    picture->setPixmap(Pictures::splash());
    picture->setScaledContents(true);
    picture->setGeometry(rect());

    Form_Load();
}

void frmSetup::Form_Load()
{
    m_timer2.setInterval(1);
    m_timer2.setSingleShot(true);  // the sequence runs once
    connect(&m_timer2, &QTimer::timeout, this, &frmSetup::Timer2_Timer);
    m_timer2.start();
}

void frmSetup::Timer2_Timer()
{
    m_load = new frmLoad(this, m_openMainWindow);
    m_load->show();
    m_load->raise();
    connect(m_load, &frmLoad::progressFinished, this, [this] {
        if (m_load)
            m_load->close();  // its unload opens the main window
        m_timer2.stop();
        close();
    });
    m_load->startProgress();
}
