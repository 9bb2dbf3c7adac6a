// The profile loader on any bytes: it never crashes, it either gives a profile
// or a message naming the file, and a profile it gives is sound, is written by
// save() and read back by load() as the same profile, in the same bytes as
// toJson() gives for it.

#include "FuzzInput.h"

#include "Profile.h"

#include <QFile>
#include <QTemporaryDir>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const QString FileName = QStringLiteral("fuzz.lorvik.json");
    const QByteArray json = QByteArray::fromRawData(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));

    const ProfileLoadResult result = Profile::fromJson(json, FileName);
    FUZZ_CHECK(result.profile.has_value() == result.error.isEmpty());
    if (!result.profile) {
        FUZZ_CHECK(result.error.startsWith(QStringLiteral("配置文件“%1”").arg(FileName)));
        FUZZ_CHECK(result.field.isEmpty() || result.error.contains(result.field));
        return 0;
    }

    const Profile& profile = *result.profile;
    FUZZ_CHECK(profile.problem().isEmpty());
    FUZZ_CHECK(profile.initFields.size() == Profile::InitFieldCount);
    FUZZ_CHECK(profile.sendFields.size() == profile.sendLength());

    const QByteArray written = profile.toJson();
    const ProfileLoadResult again = Profile::fromJson(written, FileName);
    FUZZ_CHECK(again.profile.has_value());
    FUZZ_CHECK(*again.profile == profile);
    FUZZ_CHECK(again.profile->toJson() == written);

    static QTemporaryDir dir;
    const QString path = dir.filePath(FileName);
    QString error;
    FUZZ_CHECK(profile.save(path, &error));
    const ProfileLoadResult loaded = Profile::load(path);
    FUZZ_CHECK(loaded.profile.has_value());
    FUZZ_CHECK(*loaded.profile == profile);
    return 0;
}
