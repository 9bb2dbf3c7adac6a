#pragma once

#include <QString>

#include <chrono>
#include <memory>
#include <optional>
#include <vector>

class frmExchange;
class frmMain;

// The exchange window with both grids at their full 255 fields, shown on the
// offscreen platform in front of the main window, with no port: what one
// refresh of the grids costs when every field's text changes, painted as the
// user would see it.
class GridRefresh
{
public:
    GridRefresh();
    ~GridRefresh();
    GridRefresh(const GridRefresh&) = delete;
    GridRefresh& operator=(const GridRefresh&) = delete;

    bool start(QString* error);

    // CPU seconds of the GUI thread for each of `count` refreshes, after
    // `warmUp` unmeasured ones, the event loop running idle for `idleBefore`
    // ahead of each.
    std::optional<std::vector<double>> measure(int warmUp, int count, std::chrono::milliseconds idleBefore,
                                               QString* error);

private:
    class PaintWatch;
    bool refreshOnce(PaintWatch& watch);

    std::unique_ptr<frmMain> m_main;
    std::unique_ptr<frmExchange> m_window;
    int m_step = 0;
};
