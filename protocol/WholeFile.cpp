/*
 * Writes a file all or nothing through a save file: the first failure at open or at any write
 * sticks, so later writes refuse and commit() cancels instead of replacing the target.
 */
#include "WholeFile.h"

WholeFile::WholeFile(const QString& path)
    : m_file(path)
{
}

bool WholeFile::open()
{
    m_failed = !m_file.open(QIODevice::WriteOnly | QIODevice::Unbuffered);
    return !m_failed;
}

bool WholeFile::write(QByteArrayView bytes)
{
    if (m_failed)
        return false;
    m_failed = m_file.write(bytes.data(), bytes.size()) != bytes.size();
    return !m_failed;
}

bool WholeFile::commit()
{
    // Also cancels a commit that comes without a successful open, so the target is never replaced
    // by an empty or partial file.
    if (m_failed || !m_file.isOpen()) {
        m_file.cancelWriting();
        return false;
    }
    m_failed = !m_file.commit();
    return !m_failed;
}

QString WholeFile::errorString(const QString& shortWriteText) const
{
    // A short write sets no error of its own.
    return m_file.error() != QFileDevice::NoError ? m_file.errorString() : shortWriteText;
}
