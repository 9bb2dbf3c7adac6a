#pragma once

#include "frmLoad.h"
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <functional>


// The borderless splash window the program starts in. Its first timer tick
// brings up the loading window; when the progress ends, both close and the
// main window is up.
class frmSetup : public QWidget
{
    Q_OBJECT

public:
    explicit frmSetup(std::function<void()> openMainWindow);

    frmLoad* loadWindow() const { return m_load; }

private:
    void Form_Load();
    void Timer2_Timer();

    std::function<void()> m_openMainWindow;
    QTimer m_timer2;
    QPointer<frmLoad> m_load;
};
