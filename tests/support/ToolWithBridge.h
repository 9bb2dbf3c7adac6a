#pragma once

#include "BridgeSimulator.h"
#include "HexByte.h"
#include "InitMessage.h"
#include "MSComm.h"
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

    // Initialises the bridge for frames of n bytes and replies of m bytes as
    // the initialisation window does (confirm, send, take the 49-byte reply),
    // so that it answers frames; the bridge's log starts afresh.
    bool initialiseBridge(int n, int m)
    {
        QStringList texts = DefaultInitTexts();
        texts[PubType::SD_in_len] = FormatHexByte(std::uint8_t(n));
        texts[PubType::SD_out_len] = FormatHexByte(std::uint8_t(m));
        if (!ConfirmInitMessage(texts).ok())
            return false;
        comm().Output(
            QByteArray(reinterpret_cast<const char*>(PubType::InitMessage.data()), PubType::InitBlockLength));
        if (!QTest::qWaitFor([this] { return comm().InBufferCount() >= PubType::InitBlockLength; }, 5000))
            return false;
        comm().SetInputLen(PubType::InitBlockLength);
        comm().Input();
        bridge.resetLog();
        return bridge.exchangeMode();
    }

    BridgeSimulator bridge;
    std::unique_ptr<frmMain> main;
};
