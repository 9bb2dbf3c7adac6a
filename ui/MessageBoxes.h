#pragma once

#include <QString>

#include <functional>

class QWidget;

// Every message box of the tool goes through here, so that tests can see what
// would be asked and answer it without a real modal loop.
namespace MessageBoxes {

enum class Icon { None, Information, Warning, Critical };
enum class Buttons { Ok, OkCancel };
enum class Answer { Ok, Cancel };

struct Request
{
    QWidget* parent = nullptr;
    Icon icon = Icon::None;
    QString title;
    QString text;
    Buttons buttons = Buttons::Ok;
};

Answer show(const Request& request);

// Tests install an interceptor that records the request and answers it; an
// empty function restores real boxes. It is part of ToolState.
using Interceptor = std::function<Answer(const Request&)>;
void setInterceptor(Interceptor interceptor);

} // namespace MessageBoxes
