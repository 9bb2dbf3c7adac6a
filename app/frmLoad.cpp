#include "frmLoad.h"

#include "Twips.h"

#include <QCloseEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>

frmLoad::frmLoad(QWidget* splash, std::function<void()> openMainWindow)
    : QWidget(nullptr, Qt::Window | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
    , m_splash(splash)
    , m_openMainWindow(std::move(openMainWindow))
{
    setObjectName(QStringLiteral("frmLoad"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Loading......"));
    setFixedSize(Twips::size(4515, 1335));

    m_progressBar = new QProgressBar(this);
    m_progressBar->setObjectName(QStringLiteral("ProgressBar1"));
    m_progressBar->setRange(0, 100);
    m_progressBar->setValue(0);
    m_progressBar->setTextVisible(false);
    m_progressBar->setGeometry(Twips::rect(120, 240, 4215, 330));

    m_label = new QLabel(this);
    m_label->setObjectName(QStringLiteral("Label1"));
    m_label->setAlignment(Qt::AlignCenter);
    QFont percentageFont(QStringLiteral("Arial"));
    percentageFont.setPointSizeF(8.25);  // as designed; QFont(face, 8) would round it down
    m_label->setFont(percentageFont);
    m_label->setGeometry(Twips::rect(1920, 0, 615, 240));
    QPalette palette = m_label->palette();
    palette.setColor(QPalette::WindowText, palette.color(QPalette::Highlight));
    m_label->setPalette(palette);

    m_okButton = new QPushButton(tr("进  入"), this);
    m_okButton->setObjectName(QStringLiteral("Okbutton"));
    m_okButton->setGeometry(Twips::rect(3225, 825, 975, 300));
    connect(m_okButton, &QPushButton::clicked, this, &frmLoad::Okbutton_Click);

    // One step per tick keeps the event loop free: the window repaints and the
    // button answers between steps, as the original's yield did.
    m_stepTimer.setInterval(StepIntervalMs);
    connect(&m_stepTimer, &QTimer::timeout, this, &frmLoad::step);
}

void frmLoad::startProgress()
{
    m_percent = 0;
    step();
    m_stepTimer.start();
}

void frmLoad::step()
{
    if (m_percent > 100) {
        // The 100 ms after the last value have passed.
        m_stepTimer.stop();
        emit progressFinished();
        return;
    }
    m_progressBar->setValue(m_percent);
    m_label->setText(QString::number(m_percent) + QLatin1Char('%'));
    m_percent += 2;
}

void frmLoad::Okbutton_Click()
{
    if (m_splash)
        m_splash->close();
    m_openMainWindow();
    close();
}

void frmLoad::closeEvent(QCloseEvent* event)
{
    Form_Unload();
    event->accept();
}

void frmLoad::Form_Unload()
{
    if (m_unloaded)
        return;
    m_unloaded = true;
    m_stepTimer.stop();
    if (m_splash)
        m_splash->close();
    m_openMainWindow();
}
