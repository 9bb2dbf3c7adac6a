#include "ProfileDialogs.h"

#include "FileDialogs.h"
#include "Fonts.h"

#include <QCoreApplication>
#include <QInputDialog>

namespace {

QString filter()
{
    return QCoreApplication::translate("ProfileDialogs", "Lorvik 配置 (*.lorvik.json *.json);;所有文件 (*)");
}

} // namespace

ProfileDialogs ProfileDialogs::standard()
{
    ProfileDialogs dialogs;
    dialogs.openFileName = [](QWidget* parent, const QString& startPath) {
        return FileDialogs::ask({ parent, FileDialogs::Mode::Open,
            QCoreApplication::translate("ProfileDialogs", "打开配置"), startPath, filter(), QString() });
    };
    dialogs.saveFileName = [](QWidget* parent, const QString& suggestedPath) {
        // The owner asks before replacing a file, through the tool's own message boxes.
        return FileDialogs::ask(
            { parent, FileDialogs::Mode::Save, QCoreApplication::translate("ProfileDialogs", "保存配置"),
                suggestedPath, filter(), QStringLiteral("lorvik.json") });
    };
    dialogs.description = [](QWidget* parent, const QString& current) -> std::optional<QString> {
        QInputDialog dialog(parent);
        dialog.setObjectName(QStringLiteral("ProfileDescriptionDialog"));
        dialog.setFont(SongFont(9));
        dialog.setWindowTitle(QCoreApplication::translate("ProfileDialogs", "保存配置"));
        dialog.setLabelText(
            QCoreApplication::translate("ProfileDialogs", "配置说明（站点、用途等，可以留空）："));
        dialog.setOption(QInputDialog::UsePlainTextEditForTextInput);
        dialog.setTextValue(current);
        dialog.setOkButtonText(QCoreApplication::translate("ProfileDialogs", "确定"));
        dialog.setCancelButtonText(QCoreApplication::translate("ProfileDialogs", "取消"));
        if (dialog.exec() != QDialog::Accepted)
            return std::nullopt;
        return dialog.textValue();
    };
    return dialogs;
}
