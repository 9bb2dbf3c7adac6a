#include "ProfileDialogs.h"

#include "Fonts.h"

#include <QFileDialog>
#include <QInputDialog>

namespace {

const QString Filter = QStringLiteral("Lorvik 配置 (*.lorvik.json *.json);;所有文件 (*)");

QString askForFile(QWidget* parent, const QString& title, const QString& path, QFileDialog::AcceptMode mode)
{
    QFileDialog dialog(parent, title, path, Filter);
    dialog.setObjectName(QStringLiteral("ProfileFileDialog"));
    dialog.setFont(SongFont(9));
    dialog.setAcceptMode(mode);
    // No Qt translation is loaded: the dialog's own words are given here.
    dialog.setLabelText(QFileDialog::LookIn, QStringLiteral("查找范围："));
    dialog.setLabelText(QFileDialog::FileName, QStringLiteral("文件名："));
    dialog.setLabelText(QFileDialog::FileType, QStringLiteral("文件类型："));
    dialog.setLabelText(QFileDialog::Accept, mode == QFileDialog::AcceptSave ? QStringLiteral("保存") : QStringLiteral("打开"));
    dialog.setLabelText(QFileDialog::Reject, QStringLiteral("取消"));
    if (mode == QFileDialog::AcceptSave) {
        dialog.setFileMode(QFileDialog::AnyFile);
        dialog.setDefaultSuffix(QStringLiteral("lorvik.json"));
        // The owner asks before replacing a file, through the tool's own message boxes.
        dialog.setOption(QFileDialog::DontConfirmOverwrite);
    } else {
        dialog.setFileMode(QFileDialog::ExistingFile);
    }
    if (dialog.exec() != QDialog::Accepted)
        return QString();
    return dialog.selectedFiles().value(0);
}

} // namespace

ProfileDialogs ProfileDialogs::standard()
{
    ProfileDialogs dialogs;
    dialogs.openFileName = [](QWidget* parent, const QString& startPath) {
        return askForFile(parent, QStringLiteral("打开配置"), startPath, QFileDialog::AcceptOpen);
    };
    dialogs.saveFileName = [](QWidget* parent, const QString& suggestedPath) {
        return askForFile(parent, QStringLiteral("保存配置"), suggestedPath, QFileDialog::AcceptSave);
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
