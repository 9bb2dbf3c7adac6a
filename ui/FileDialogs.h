#pragma once

#include <QString>

class QFileDialog;
class QWidget;

// Every file the tool asks for is asked for here, in one kind of dialog: Qt's
// own rather than the desktop's, so each looks and reads the same (the Song
// face, Chinese labels whether or not Qt's translations are installed) and
// tests can drive it.
namespace FileDialogs {

enum class Mode { Open, Save };

struct Question
{
    QWidget* parent = nullptr;
    Mode mode = Mode::Open;
    QString title;
    QString path;    // the folder to start in, or the file name to suggest
    QString filter;  // "CSV 文件 (*.csv);;所有文件 (*)"
    QString defaultSuffix;  // Save: added to a name typed without one
};

// The chosen file; empty when the user cancels. Saving does not ask before
// replacing a file: the caller does, with confirmReplace().
QString ask(const Question& question);

// Sets `dialog` up as ask() shows it.
void prepare(QFileDialog& dialog, const Question& question);

// Whether to replace `path`: true at once when there is no such file,
// otherwise asked in a message box titled `title`.
bool confirmReplace(QWidget* parent, const QString& title, const QString& path);

} // namespace FileDialogs
