#pragma once

#include <QDialog>
#include <QPointer>

// The About box. While it is up the main window is disabled as well as blocked,
// and it is enabled again however the box closes.
class DlgAbout : public QDialog
{
    Q_OBJECT

public:
    explicit DlgAbout(QWidget* mainWindow);
    ~DlgAbout() override;

    void OKButton_Click();

protected:
    void done(int result) override;

private:
    void Form_Load();
    void Form_Unload();

    QPointer<QWidget> m_mainWindow;
};
