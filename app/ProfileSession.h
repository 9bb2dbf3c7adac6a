#pragma once

#include "Profile.h"

#include <QString>
#include <QStringList>

#include <optional>

// What the tool holds of profiles between its windows, without any widget:
// which texts an opened profile puts into the initialisation editor and the
// exchange window's send grid, and which profile 保存配置 writes. Holds nothing
// until the user opens a profile or confirms in one of the windows.
class ProfileSession
{
public:
    enum class InitEditor { Closed, Open };

    // A profile was opened. Its message texts fill the editor: at once when it
    // is open (the caller does that), else at its next opening. Its send fields
    // fill the exchange window's send grid at every opening whose grid has the
    // profile's send length, in place of the default pattern.
    void opened(const Profile& profile, const QString& path, InitEditor editor);
    // 数据确认 went through in the editor with these texts of fields 0..47.
    void initConfirmed(const QStringList& texts);
    // 发送数据确认 went through in the exchange window with these data texts.
    void sendConfirmed(const QStringList& texts);
    void saved(const Profile& profile, const QString& path);

    // The bridge emulator's setup of the profile last opened or saved, for the
    // emulator window's first opening (later ones keep their own). Empty when
    // that profile had none.
    std::optional<BridgeModel::Setup> emulatorSetup() const { return m_emulator; }

    // The texts the editor takes at this opening, once.
    std::optional<QStringList> takeInitFill();
    // The data texts of an opened profile for a send grid of n fields.
    std::optional<QStringList> sendFillFor(int n) const;

    // The profile 保存配置 writes, description and the assistant's part aside
    // (the configuration assistant keeps its own). Message texts: the
    // editor's when it is open (`editorTexts`), else those last confirmed or
    // opened, whichever came later, else the default texts. Send fields for the
    // send length those texts set: the ones last confirmed in the exchange window
    // or opened, whichever came later, if they have that length, else the
    // default pattern. nullopt, with the field's index in *badField, when an
    // editor text reads as no byte. The emulator's setup: the one its window
    // shows (`emulatorShown`), else that of the profile last opened or saved.
    std::optional<Profile> toSave(const std::optional<QStringList>& editorTexts, int port, qint32 baudRate,
                                  int* badField = nullptr,
                                  const std::optional<BridgeModel::Setup>& emulatorShown = std::nullopt) const;

    // The last profile opened or saved; empty before.
    QString path() const { return m_path; }
    QString description() const { return m_description; }
    // The texts the editor will take at its next opening, left where they are.
    std::optional<QStringList> pendingInitFill() const { return m_initFill; }

private:
    std::optional<QStringList> m_initTexts;    // last confirmed or opened message texts
    std::optional<QStringList> m_initFill;     // for the editor's next opening
    std::optional<QStringList> m_sendTexts;    // last confirmed or opened send data texts
    std::optional<QStringList> m_sendFill;     // an opened profile's send data texts
    std::optional<BridgeModel::Setup> m_emulator;
    QString m_path;
    QString m_description;
};
