#pragma once

#include <QMap>
#include <QString>
#include <QStringList>

// Turns the port numbers the user picks (1 to 4) into device names.
// On Windows port N is COMN. Elsewhere port N is the N-th serial device the
// system reports (built-in ttyS ports first, then ttyUSB, ttyACM and the rest,
// each in numeric order), unless the launch option --com N=DEVICE named one.
// The system is asked afresh on every lookup, so adapters plugged in while the
// tool runs are found.
class PortMap
{
public:
    static constexpr int FirstPort = 1;
    static constexpr int LastPort = 4;

    void setDevice(int port, const QString& device);
    bool hasOverride(int port) const;

    // What messages call the port instead of "端口 N（device）": a run on an
    // explicit device names the device, not a number nobody chose. Empty: the
    // usual label.
    void setLabel(int port, const QString& label);
    QString labelFor(int port) const;

    // Empty when no device stands for the port right now.
    QString deviceFor(int port) const;

    // The devices the system reports, in port order (without overrides).
    static QStringList systemDevices();
    // Sort key order used by systemDevices(); exposed for tests.
    static QStringList orderDevices(QStringList deviceNames);

private:
    QMap<int, QString> m_overrides;
    QMap<int, QString> m_labels;
};
