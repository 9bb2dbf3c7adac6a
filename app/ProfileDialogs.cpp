#include "ProfileDialogs.h"

#include "FileDialogs.h"
#include "Fonts.h"

#include <QInputDialog>

namespace {

const QString Filter = QStringLiteral("Lorvik 配置 (*.lorvik.json *.json);;所有文件 (*)");

} // namespace

ProfileDialogs ProfileDialogs::standard()
{
    ProfileDialogs dialogs;
    dialogs.openFileName = [](QWidget* parent, const QString& startPath) {
        return FileDialogs::ask(
            {parent, FileDialogs::Mode::Open, QStringLiteral("打开配置"), startPath, Filter, QString()});
    };
    dialogs.saveFileName = [](QWidget* parent, const QString& suggestedPath) {
        // The owner asks before replacing a file, through the tool's own message boxes.
        return FileDialogs::ask({parent, FileDialogs::Mode::Save, QStringLiteral("保存配置"), suggestedPath, Filter,
                                 QStringLiteral("lorvik.json")});
    };
    dialogs.description = [](QWidget* parent, const QString& current) -> std::optional<QString> {
        QInputDialog dialog(parent);
        dialog.setObjectName(QStringLiteral("ProfileDescriptionDialog"));
        dialog.setFont(SongFont(9));
        dialog.setWindowTitle(QStringLiteral("保存配置"));
        dialog.setLabelText(QStringLiteral("配置说明（站点、用途等，可以留空）："));
        dialog.setOption(QInputDialog::UsePlainTextEditForTextInput);
        dialog.setTextValue(current);
        dialog.setOkButtonText(QStringLiteral("确定"));
        dialog.setCancelButtonText(QStringLiteral("取消"));
        if (dialog.exec() != QDialog::Accepted)
            return std::nullopt;
        return dialog.textValue();
    };
    return dialogs;
}
