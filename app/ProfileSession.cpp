#include "ProfileSession.h"

#include "ExchangeFrames.h"
#include "InitMessage.h"

#include <utility>

void ProfileSession::opened(const Profile& profile, const QString& path, InitEditor editor)
{
    m_initTexts = profile.initMessageTexts();
    m_initFill = editor == InitEditor::Closed ? m_initTexts : std::nullopt;
    m_sendTexts = profile.sendDataTexts();
    // A profile without send fields (send length 0) leaves the default pattern.
    m_sendFill = profile.sendFields.isEmpty() ? std::nullopt : m_sendTexts;
    m_emulator = profile.emulator;
    m_path = path;
    m_description = profile.description;
}

void ProfileSession::initConfirmed(const QStringList& texts)
{
    m_initTexts = texts;
}

void ProfileSession::sendConfirmed(const QStringList& texts)
{
    m_sendTexts = texts;
}

void ProfileSession::saved(const Profile& profile, const QString& path)
{
    m_emulator = profile.emulator;
    m_path = path;
    m_description = profile.description;
}

std::optional<QStringList> ProfileSession::takeInitFill()
{
    return std::exchange(m_initFill, std::nullopt);
}

std::optional<QStringList> ProfileSession::sendFillFor(int n) const
{
    if (m_sendFill && m_sendFill->size() == n - 1)
        return m_sendFill;
    return std::nullopt;
}

std::optional<Profile> ProfileSession::toSave(const std::optional<QStringList>& editorTexts, int port,
                                              qint32 baudRate, int* badField,
                                              const std::optional<BridgeModel::Setup>& emulatorShown) const
{
    const QStringList& typed = editorTexts ? *editorTexts : m_initTexts ? *m_initTexts : DefaultInitTexts();
    const std::optional<QStringList> initFields = Profile::initFieldsFromTyped(typed, badField);
    if (!initFields)
        return std::nullopt;

    Profile profile;
    profile.initFields = *initFields;
    const int n = profile.sendLength();
    const QStringList sendTexts = m_sendTexts && m_sendTexts->size() == n - 1 ? *m_sendTexts : DefaultSendTexts(n);
    // Texts that went through a confirm or a profile always read as bytes.
    profile.sendFields = Profile::sendFieldsFromTyped(n, sendTexts).value_or(QStringList());
    profile.port = port;
    profile.baudRate = baudRate;
    profile.description = m_description;
    profile.emulator = emulatorShown ? emulatorShown : m_emulator;
    return profile;
}
