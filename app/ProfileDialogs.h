#pragma once

#include <QString>

#include <functional>
#include <optional>

class QWidget;

// The questions 打开配置 and 保存配置 ask, behind one seam so tests give the
// answers instead of a person.
struct ProfileDialogs
{
    // The file to open; empty when the user cancels.
    std::function<QString(QWidget* parent, const QString& startPath)> openFileName;
    // The file to save to; empty when the user cancels. It does not ask before
    // replacing a file: the caller does.
    std::function<QString(QWidget* parent, const QString& suggestedPath)> saveFileName;
    // The description to save with the profile; nullopt when the user cancels.
    std::function<std::optional<QString>(QWidget* parent, const QString& current)> description;

    // The file dialogs and a text prompt.
    static ProfileDialogs standard();
};
