#pragma once

#include "BridgeModel.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <optional>

struct ProfileLoadResult;

// One module of the configuration assistant's I/O configuration.
struct ProfileModule
{
    QString name;
    QByteArray identifier;  // the module's identifier bytes, at least one

    bool operator==(const ProfileModule&) const = default;
};

// What an engineer keeps for one bridge: the initialisation message as the
// editor shows it, the exchange window's send fields, the port and baud rate, a
// description and, optionally, the configuration assistant's modules and the
// bridge emulator's setup. Stored as
// a UTF-8 JSON file (format "lorvik-profile", version 1; docs/profiles.md,
// docs/profile.schema.json).
//
// A Profile that load() returns, or that problem() finds nothing wrong with,
// keeps every rule below; save() writes only such profiles, so whatever the
// tool saves opens again as the same profile.
struct Profile
{
    static inline const QString FormatName = QStringLiteral("lorvik-profile");
    static constexpr int FormatVersion = 1;
    static constexpr int InitFieldCount = 49;
    static constexpr int MaxSendFields = 255;
    // A profile is a few kilobytes; anything far bigger is not one.
    static constexpr qint64 MaxFileSize = 1024 * 1024;

    QString description;
    // The editor's 49 fields: one or two hexadecimal digits each, kept as
    // written ("06" stays "06"); [48] is the checksum of [0] to [47].
    QStringList initFields;
    // The exchange window's send fields for the message's send length n (the
    // value of initFields[24], SD_in_len): n texts as above, the last the
    // checksum of the others. Empty when n is 0.
    QStringList sendFields;
    int port = 1;                // 1 to 4, as the port settings dialog numbers them
    qint32 baudRate = 115200;    // one of LineSettings::offeredBaudRates()
    // The configuration assistant's part; both empty when it was not used.
    QString gsdFile;
    QList<ProfileModule> modules;
    // The bridge emulator's reply mode, reply data and faults (its random
    // faults are bridge-sim's alone and not kept). Profiles from before the
    // emulator simply lack it.
    std::optional<BridgeModel::Setup> emulator;

    bool operator==(const Profile&) const = default;

    // The default message (the editor's default texts, checksum 67), the
    // exchange window's default pattern for its 50 send bytes, port 1, 115200.
    static Profile defaults();

    // --- Building a profile from what the windows show ---

    // The text a profile keeps for a field as typed: the text itself when it is
    // one or two hexadecimal digits, otherwise the byte the field reads as
    // (ParseHexByte: "1G" gives "1", an empty field "0"). nullopt when the field
    // reads as no byte (above FF).
    static std::optional<QString> storedFieldText(const QString& typed);
    // The 49 initialisation fields for the texts of fields 0..47 as typed (missing
    // ones read as empty), with their checksum. nullopt, and the field's index in
    // *badField, when a text reads as no byte.
    static std::optional<QStringList> initFieldsFromTyped(const QStringList& typed, int* badField = nullptr);
    // The n send fields for the texts of data fields 0..n-2 as typed (missing ones
    // read as empty, extra ones are dropped), with their checksum.
    static std::optional<QStringList> sendFieldsFromTyped(int n, const QStringList& typed, int* badField = nullptr);

    // --- Reading it ---

    // n, the send length the message sets (0 when initFields[24] is unusable).
    int sendLength() const;
    // The reply length the message sets (0 when initFields[25] is unusable).
    int replyLength() const;
    QStringList initMessageTexts() const;  // fields 0..47, for the editor
    QStringList sendDataTexts() const;     // send fields 0..n-2, for the exchange window

    // --- File ---

    // Refuses a bad file as a whole: unreadable, not JSON, wrong format or
    // version, a missing, unknown or mistyped item, a field that is not one or two
    // hexadecimal digits, a wrong count of fields, a checksum that does not add
    // up, a port outside 1 to 4, a baud rate the port dialog does not offer.
    static ProfileLoadResult load(const QString& path);
    // The same rules for JSON text; `fileName` only goes into the message.
    static ProfileLoadResult fromJson(const QByteArray& json, const QString& fileName);

    QByteArray toJson() const;
    // Atomically: the file is either the whole new profile or left as it was.
    // false with a Chinese message naming the file and the reason in *error.
    bool save(const QString& path, QString* error = nullptr) const;

    // Why the loader would refuse this profile (the same text as its message,
    // for `fileName`); empty when it is sound.
    QString problem(const QString& fileName = QString()) const;
};

// What Profile::load() and Profile::fromJson() came to.
struct ProfileLoadResult
{
    std::optional<Profile> profile;
    QString field;  // the first bad field, as a JSON path ("initFields[5]"); empty for the file as a whole
    QString error;  // Chinese, names the file and the field; empty on success
};
