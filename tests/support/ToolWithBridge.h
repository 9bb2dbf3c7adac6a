#pragma once

#include "BridgeSimulator.h"
#include "PortMap.h"
#include "PubType.h"
#include "frmMain.h"

#include <QTest>

#include <memory>

// The main window with port 1 wired to an in-process simulated bridge on a
// pseudo-terminal, as `make run` sets the tool up. Fresh shared buffers.
class ToolWithBridge
{
public:
    ToolWithBridge()
    {
        PubType::Reset();
        if (!bridge.openPseudoTerminal())
            qFatal("cannot open a pseudo-terminal: %s", qPrintable(bridge.errorString()));
        PortMap portMap;
        portMap.setDevice(1, bridge.devicePath());
        main = std::make_unique<frmMain>(portMap);
    }

    MSComm& comm() { return main->MSComm1(); }
    KeyedStatusBar& status() { return main->SbrStatus(); }

    // Opens port 1 the way the menu does.
    bool openPort()
    {
        main->TogglePort(frmMain::ToggleVariant::Menu);
        return comm().PortOpen();
    }

    BridgeSimulator bridge;
    std::unique_ptr<frmMain> main;
};
