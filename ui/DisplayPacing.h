#pragma once

// How often a display that changes with every exchange is repainted: at most
// about once per frame of a screen, with what was held back shown once
// nothing has followed it for a few frames. Painting more often than a screen
// shows costs more than the exchanges themselves.
namespace DisplayPacing {

constexpr int IntervalMs = 16;
constexpr int LatestMs = 3 * IntervalMs;

} // namespace DisplayPacing
