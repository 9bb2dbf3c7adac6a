#pragma once

#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <functional>

class QLabel;
class QProgressBar;
class QPushButton;

// The loading window: a progress bar that fills in 51 steps of 100 ms, and a
// button to skip the wait. However it closes, the main window opens.
class frmLoad : public QWidget
{
    Q_OBJECT

public:
    static constexpr int StepIntervalMs = 100;

    frmLoad(QWidget* splash, std::function<void()> openMainWindow);

    // Runs the progress from 0% to 100%; progressFinished() follows the last step.
    void startProgress();

    QProgressBar* ProgressBar1() const { return m_progressBar; }
    QLabel* Label1() const { return m_label; }
    QPushButton* Okbutton() const { return m_okButton; }

signals:
    void progressFinished();

public slots:
    void Okbutton_Click();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void step();
    void Form_Unload();

    QPointer<QWidget> m_splash;
    std::function<void()> m_openMainWindow;
    QProgressBar* m_progressBar = nullptr;
    QLabel* m_label = nullptr;
    QPushButton* m_okButton = nullptr;
    QTimer m_stepTimer;
    int m_percent = 0;  // next value to show
    bool m_unloaded = false;
};
