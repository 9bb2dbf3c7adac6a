#pragma once

#include "DeviceRun.h"
#include "RunOptions.h"

#include <QList>
#include <QString>

#include <optional>

// From the command line to one job per device, before any port is opened:
// the profile read and confirmed by the editor's and the exchange window's
// rules, the devices resolved, the log and report files chosen and checked.
// Anything unusable here is a usage error (status 2) with a message naming it.
namespace RunPlan {

std::optional<QList<DeviceJob>> make(const RunOptions& options, QString* error);

// The name a device's files get in a --log or --report directory:
// "/dev/ttyUSB0" gives "ttyUSB0", "/dev/pts/5" gives "pts_5".
QString fileNameFor(const QString& device);

} // namespace RunPlan
