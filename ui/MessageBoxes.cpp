#include "MessageBoxes.h"

#include "ToolState.h"

#include <QCoreApplication>
#include <QAbstractButton>
#include <QMessageBox>

namespace MessageBoxes {

namespace {

Interceptor& interceptor()
{
    return ToolState::current().messageBoxInterceptor;
}

QMessageBox::Icon toQt(Icon icon)
{
    switch (icon) {
    case Icon::Information:
        return QMessageBox::Information;
    case Icon::Warning:
        return QMessageBox::Warning;
    case Icon::Critical:
        return QMessageBox::Critical;
    case Icon::None:
        break;
    }
    return QMessageBox::NoIcon;
}

} // namespace

Answer show(const Request& request)
{
    if (interceptor())
        return interceptor()(request);

    const auto buttons = request.buttons == Buttons::OkCancel ? QMessageBox::Ok | QMessageBox::Cancel
                                                               : QMessageBox::StandardButtons(QMessageBox::Ok);
    QMessageBox box(toQt(request.icon), request.title, request.text, buttons, request.parent);
    box.setObjectName(QStringLiteral("MessageBox"));
    box.button(QMessageBox::Ok)->setText(QCoreApplication::translate("MessageBoxes", "确定"));
    if (request.buttons == Buttons::OkCancel)
        box.button(QMessageBox::Cancel)->setText(QCoreApplication::translate("MessageBoxes", "取消"));
    return box.exec() == QMessageBox::Cancel ? Answer::Cancel : Answer::Ok;
}

void setInterceptor(Interceptor newInterceptor)
{
    interceptor() = std::move(newInterceptor);
}

} // namespace MessageBoxes
