#include "FileDialogs.h"

#include "Fonts.h"
#include "MessageBoxes.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>

namespace FileDialogs {

void prepare(QFileDialog& dialog, const Question& question)
{
    dialog.setObjectName(QStringLiteral("FileDialog"));
    // The desktop's dialog would ignore the labels and the face below.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setWindowTitle(question.title);
    dialog.setFont(SongFont(9));
    dialog.setNameFilter(question.filter);
    const QFileInfo start(question.path);
    if (question.path.isEmpty() || start.isDir()) {
        dialog.setDirectory(question.path.isEmpty() ? QDir::homePath() : question.path);
    } else {
        dialog.setDirectory(start.absolutePath());
        dialog.selectFile(start.fileName());
    }
    // Given here as well as by Qt's translation, which may not be installed.
    dialog.setLabelText(QFileDialog::LookIn, QCoreApplication::translate("FileDialogs", "查找范围："));
    dialog.setLabelText(QFileDialog::FileName, QCoreApplication::translate("FileDialogs", "文件名："));
    dialog.setLabelText(QFileDialog::FileType, QCoreApplication::translate("FileDialogs", "文件类型："));
    dialog.setLabelText(QFileDialog::Accept,
        question.mode == Mode::Save ? QCoreApplication::translate("FileDialogs", "保存")
                                    : QCoreApplication::translate("FileDialogs", "打开"));
    dialog.setLabelText(QFileDialog::Reject, QCoreApplication::translate("FileDialogs", "取消"));
    if (question.mode == Mode::Save) {
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setFileMode(QFileDialog::AnyFile);
        if (!question.defaultSuffix.isEmpty())
            dialog.setDefaultSuffix(question.defaultSuffix);
        // Asked through the tool's own message boxes instead (confirmReplace).
        dialog.setOption(QFileDialog::DontConfirmOverwrite);
    } else {
        dialog.setAcceptMode(QFileDialog::AcceptOpen);
        dialog.setFileMode(QFileDialog::ExistingFile);
    }
}

QString ask(const Question& question)
{
    QFileDialog dialog(question.parent);
    prepare(dialog, question);
    if (dialog.exec() != QDialog::Accepted)
        return QString();
    return dialog.selectedFiles().value(0);
}

bool confirmReplace(QWidget* parent, const QString& title, const QString& path)
{
    if (!QFileInfo::exists(path))
        return true;
    return MessageBoxes::show({ parent, MessageBoxes::Icon::Warning, title,
               QCoreApplication::translate("FileDialogs", "“%1”已经存在。\n要替换它吗？")
                   .arg(QDir::toNativeSeparators(path)),
               MessageBoxes::Buttons::OkCancel })
        == MessageBoxes::Answer::Ok;
}

} // namespace FileDialogs
