#include "RunPlan.h"

#include "ConfirmOutcome.h"
#include "ExchangeFrames.h"
#include "InitMessage.h"
#include "Profile.h"
#include "PubType.h"
#include "Version.h"
#include "WireTime.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QJsonObject>
#include <QSaveFile>
#include <QCoreApplication>

#include <sys/stat.h>

namespace {

struct Target
{
    QString name;       // as the console and the report show it
    QString fileBase;   // for files in a --log or --report directory
    PortMap portMap;
    int port = 1;
    QString canonical;  // the device's real path, to find one named twice; empty when unknown
};

QString canonicalOf(const QString& device)
{
    const QString canonical = QFileInfo(device).canonicalFilePath();
    return canonical.isEmpty() ? QDir::cleanPath(QDir(QStringLiteral("/dev")).absoluteFilePath(device)) : canonical;
}

std::optional<QList<Target>> targetsFor(const RunOptions& options, int profilePort, QString* error)
{
    QList<RunOptions::Device> devices = options.devices;
    if (devices.isEmpty())
        devices.append({QString(), profilePort});

    QList<Target> targets;
    QStringList fileBases;
    for (const RunOptions::Device& device : devices) {
        Target target;
        if (!device.path.isEmpty()) {
            target.portMap.setDevice(1, device.path);
            target.portMap.setLabel(1, QCoreApplication::translate("RunPlan", "设备 %1").arg(device.path));
            target.name = device.path;
            target.fileBase = RunPlan::fileNameFor(device.path);
            target.canonical = canonicalOf(device.path);
        } else {
            target.port = device.port;
            // Resolved once, here: the run opens the device the plan named and
            // the report shows, even if adapters come or go in between. A port
            // with no device now stays without one (the open then says so).
            const QString resolved = target.portMap.deviceFor(device.port);
            target.portMap.setDevice(device.port, resolved);
            target.name = resolved.isEmpty() ? QStringLiteral("port %1").arg(device.port)
                                             : QStringLiteral("port %1 (%2)").arg(device.port).arg(resolved);
            target.fileBase = resolved.isEmpty() ? QStringLiteral("port-%1").arg(device.port)
                                                 : RunPlan::fileNameFor(resolved);
            if (!resolved.isEmpty())
                target.canonical = canonicalOf(resolved);
        }
        for (const Target& earlier : std::as_const(targets)) {
            if (!target.canonical.isEmpty() && target.canonical == earlier.canonical) {
                if (error)
                    *error = QStringLiteral("%1 and %2 are the same device").arg(earlier.name, target.name);
                return std::nullopt;
            }
        }
        // Two names that come out alike (/dev/a_b and /dev/a/b) still get files of their own.
        QString base = target.fileBase;
        for (int n = 2; fileBases.contains(base); ++n)
            base = QStringLiteral("%1-%2").arg(target.fileBase).arg(n);
        target.fileBase = base;
        fileBases << base;
        targets << target;
    }
    return targets;
}

// One file per target: `path` itself for a single device, unless it is (or
// ends like) a directory; otherwise a file named after each device inside it.
// Each file is tried now, so a bad path stops the run before any port opens.
std::optional<QStringList> outputFiles(const QString& option, const QString& path, const QList<Target>& targets,
                                       const QString& suffix, QString* error)
{
    QStringList files;
    if (path.isEmpty()) {
        for (qsizetype i = 0; i < targets.size(); ++i)
            files << QString();
        return files;
    }
    const auto fail = [&](const QString& why) -> std::optional<QStringList> {
        if (error)
            *error = QStringLiteral("%1 %2: %3").arg(option, path, why);
        return std::nullopt;
    };

    const bool directory = targets.size() > 1 || QFileInfo(path).isDir() || path.endsWith(u'/');
    if (directory) {
        if (QFileInfo::exists(path) && !QFileInfo(path).isDir())
            return fail(QStringLiteral("with several devices this names a directory, and it is a file"));
        if (!QDir().mkpath(path))
            return fail(QStringLiteral("cannot create the directory"));
        for (const Target& target : targets)
            files << QDir(path).filePath(target.fileBase + suffix);
    } else {
        files << path;
    }
    for (const QString& file : std::as_const(files)) {
        // Tried by the same atomic write the report uses; nothing is left behind.
        QSaveFile probe(file);
        if (!probe.open(QIODevice::WriteOnly)) {
            if (error)
                *error = QStringLiteral("%1 %2: cannot write %3: %4").arg(option, path, file, probe.errorString());
            return std::nullopt;
        }
        probe.cancelWriting();
    }
    return files;
}

// What a path comes to on disk, to tell two spellings of one file apart from
// two files: an existing file by its device and inode (hard links, symbolic
// links, bind mounts); one not made yet by its real folder and name, after
// following a symbolic link that points to it.
QString fileIdentity(const QString& path)
{
    struct stat status = {};
    if (::stat(QFile::encodeName(path).constData(), &status) == 0)
        return QStringLiteral("inode %1:%2").arg(quint64(status.st_dev)).arg(quint64(status.st_ino));
    QFileInfo info(path);
    constexpr int MaxLinkHops = 40;  // as the kernel's ELOOP
    for (int hops = 0; info.isSymLink() && hops < MaxLinkHops; ++hops)
        info = QFileInfo(info.symLinkTarget());
    const QString folder = QFileInfo(info.absolutePath()).canonicalFilePath();
    return QDir(folder.isEmpty() ? QDir::cleanPath(info.absolutePath()) : folder).filePath(info.fileName());
}

// Two outputs on one file would overwrite each other, and an output on the
// profile would destroy it: refused before anything is opened.
std::optional<QString> sameFile(const QString& profilePath, const QStringList& logs, const QStringList& reports)
{
    const QString profile = fileIdentity(profilePath);
    QHash<QString, QString> outputs;  // identity -> what it was given as
    const auto check = [&](const QString& option, const QString& file) -> std::optional<QString> {
        if (file.isEmpty())
            return std::nullopt;
        const QString identity = fileIdentity(file);
        if (identity == profile)
            return QStringLiteral("%1 %2 is the profile %3").arg(option, file, profilePath);
        if (const auto earlier = outputs.constFind(identity); earlier != outputs.constEnd())
            return QStringLiteral("%1 and %2 name the same file").arg(*earlier, QStringLiteral("%1 %2").arg(option, file));
        outputs.insert(identity, QStringLiteral("%1 %2").arg(option, file));
        return std::nullopt;
    };
    for (const QString& file : logs) {
        if (auto clash = check(QStringLiteral("--log"), file))
            return clash;
    }
    for (const QString& file : reports) {
        if (auto clash = check(QStringLiteral("--report"), file))
            return clash;
    }
    return std::nullopt;
}

} // namespace

QString RunPlan::fileNameFor(const QString& device)
{
    QString name = device;
    if (name.startsWith(QLatin1String("/dev/")))
        name.remove(0, 5);
    while (name.startsWith(u'/'))
        name.remove(0, 1);
    for (QChar& c : name) {
        const bool plain = (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9')
            || c == u'.' || c == u'-' || c == u'_';
        if (!plain)
            c = u'_';
    }
    if (name.isEmpty() || name.startsWith(u'.'))
        name.prepend(QStringLiteral("device"));
    return name;
}

std::optional<QList<DeviceJob>> RunPlan::make(const RunOptions& options, QString* error)
{
    const ProfileLoadResult loaded = Profile::load(options.profilePath);
    if (!loaded.profile) {
        if (error)
            *error = loaded.error;
        return std::nullopt;
    }
    const Profile& profile = *loaded.profile;

    // The field texts go through the confirms of the initialisation and
    // exchange windows, so the bytes sent are those the tool would send. The
    // shared buffers are used here, once, before any run starts; the runs
    // take copies.
    const ConfirmOutcome confirmed = ConfirmInitMessage(profile.initMessageTexts());
    if (!confirmed.ok()) {
        if (error) {
            *error = confirmed.error == ConfirmOutcome::Error::ZeroLength
                ? QStringLiteral("%1: SD_in_len and SD_out_len (initFields 24 and 25) must be at least 1: "
                                 "there is nothing to exchange")
                      .arg(options.profilePath)
                : QStringLiteral("%1: initFields[%2] is not a byte").arg(options.profilePath).arg(confirmed.fieldIndex);
        }
        return std::nullopt;
    }
    const ConfirmOutcome built = BuildSendFrame(profile.sendDataTexts());
    if (!built.ok()) {
        if (error)
            *error = QStringLiteral("%1: sendFields[%2] is not a byte").arg(options.profilePath).arg(built.fieldIndex);
        return std::nullopt;
    }

    const auto targets = targetsFor(options, profile.port, error);
    if (!targets)
        return std::nullopt;
    const auto logs = outputFiles(QStringLiteral("--log"), options.logPath, *targets, QStringLiteral(".csv"), error);
    if (!logs)
        return std::nullopt;
    const auto reports
        = outputFiles(QStringLiteral("--report"), options.reportPath, *targets, QStringLiteral(".json"), error);
    if (!reports)
        return std::nullopt;
    if (const auto clash = sameFile(options.profilePath, *logs, *reports)) {
        if (error)
            *error = *clash;
        return std::nullopt;
    }

    const qint32 baudRate = options.baudRate.value_or(profile.baudRate);
    const QJsonObject header{
        {QStringLiteral("format"), QStringLiteral("lorvik-run-report")},
        {QStringLiteral("version"), 1},
        {QStringLiteral("program"), QStringLiteral("lorvik-run %1").arg(QLatin1String(Lorvik::Version))},
        {QStringLiteral("started"), QString::fromLatin1(WireTime::isoLocal(WireTime::wallMs(WireTime::nowUs())))},
        {QStringLiteral("profile"),
         QJsonObject{{QStringLiteral("file"), QFileInfo(options.profilePath).absoluteFilePath()},
                     {QStringLiteral("description"), profile.description}}},
        {QStringLiteral("send"),
         options.sendMode == RunOptions::SendMode::Pattern ? QStringLiteral("pattern") : QStringLiteral("profile")},
        {QStringLiteral("sendLength"), PubType::SendFrameLength()},
        {QStringLiteral("replyLength"), PubType::ReplyFrameLength()},
    };

    QList<DeviceJob> jobs;
    for (qsizetype i = 0; i < targets->size(); ++i) {
        const Target& target = targets->at(i);
        DeviceJob job;
        job.name = target.name;
        job.portMap = target.portMap;
        job.port = target.port;
        job.baudRate = baudRate;
        job.initMessage = PubType::InitMessage;
        job.sendFrame = PubType::ExchangeOutput;
        job.replyLength = PubType::ReplyFrameLength();
        job.sendMode = options.sendMode;
        job.exchanges = options.exchanges;
        job.durationSeconds = options.durationSeconds;
        job.logPath = logs->at(i);
        job.reportPath = reports->at(i);
        job.reportHeader = header;
        jobs << job;
    }
    return jobs;
}
