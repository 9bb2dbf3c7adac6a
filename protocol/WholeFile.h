#pragma once

#include <QByteArrayView>
#include <QSaveFile>
#include <QString>

// A file written all or nothing: a temporary file beside the target, renamed
// over it only once every byte is written, so a full disk or a crash leaves
// the previous file as it was.
//
// Unbuffered, so that a short write shows at the write that fell short: with
// the default buffer, Qt 6.4 flushes at commit() and misses a flush that stops
// part-way (file size limit, full disk), and a truncated file would replace
// the old one.
class WholeFile
{
public:
    explicit WholeFile(const QString& path);

    bool open();
    // False once anything failed; later writes then do nothing.
    bool write(QByteArrayView bytes);
    // Puts the file in place; false (and nothing replaced) after any failure.
    bool commit();

    // Why it failed: the system's reason, or `shortWriteText` for a write cut
    // short without one.
    QString errorString(const QString& shortWriteText) const;

private:
    QSaveFile m_file;
    bool m_failed = false;
};
