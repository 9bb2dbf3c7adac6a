#include "PortMap.h"

#include <QSerialPortInfo>

#include <algorithm>
#include <tuple>

namespace {

// Built-in UARTs are what "COM1" meant on the machines the tool was made for,
// so they come first; then the usual USB adapters.
const QStringList PreferredPrefixes
    = { QStringLiteral("ttyS"), QStringLiteral("ttyUSB"), QStringLiteral("ttyACM") };

struct DeviceSortKey
{
    int group = 0; // index in PreferredPrefixes, or past them for any other prefix
    QString prefix; // orders the other prefixes alphabetically
    qint64 number = -1; // trailing number; names without one come first in their group
    QString name; // keeps the order total for names that tie on the rest

    auto tied() const { return std::tie(group, prefix, number, name); }
    bool operator<(const DeviceSortKey& other) const { return tied() < other.tied(); }
};

DeviceSortKey sortKeyOf(const QString& deviceName)
{
    // Full paths (/dev/ttyUSB0) and bare names (ttyUSB0) sort alike.
    const QString baseName = deviceName.mid(deviceName.lastIndexOf(u'/') + 1);
    qsizetype digitsStart = baseName.size();
    while (digitsStart > 0 && baseName.at(digitsStart - 1).isDigit())
        --digitsStart;

    DeviceSortKey key;
    key.prefix = baseName.left(digitsStart);
    const qsizetype preferred = PreferredPrefixes.indexOf(key.prefix);
    key.group = preferred >= 0 ? int(preferred) : int(PreferredPrefixes.size());
    if (digitsStart < baseName.size()) {
        bool ok = false;
        const qint64 number = baseName.mid(digitsStart).toLongLong(&ok);
        key.number = ok ? number : -1;
    }
    key.name = deviceName;
    return key;
}

} // namespace

void PortMap::setDevice(int port, const QString& device)
{
    m_overrides.insert(port, device);
}

bool PortMap::hasOverride(int port) const
{
    return m_overrides.contains(port);
}

void PortMap::setLabel(int port, const QString& label)
{
    m_labels.insert(port, label);
}

QString PortMap::labelFor(int port) const
{
    return m_labels.value(port);
}

QString PortMap::deviceFor(int port) const
{
    if (const auto found = m_overrides.constFind(port); found != m_overrides.constEnd())
        return *found;
    if (port < 1)
        return {};
#ifdef Q_OS_WIN
    return QStringLiteral("COM%1").arg(port);
#else
    return systemDevices().value(port - 1);
#endif
}

QStringList PortMap::systemDevices()
{
    QStringList devices;
    const QList<QSerialPortInfo> ports = QSerialPortInfo::availablePorts();
    for (const QSerialPortInfo& info : ports)
        devices.append(info.systemLocation());
    return orderDevices(devices);
}

QStringList PortMap::orderDevices(QStringList deviceNames)
{
    QList<std::pair<DeviceSortKey, QString>> keyed;
    keyed.reserve(deviceNames.size());
    for (const QString& name : deviceNames)
        keyed.append({ sortKeyOf(name), name });
    std::sort(keyed.begin(), keyed.end(),
        [](const auto& left, const auto& right) { return left.first < right.first; });

    deviceNames.clear();
    for (const auto& entry : keyed)
        deviceNames.append(entry.second);
    return deviceNames;
}
