#pragma once

#include "MessageBoxes.h"

#include <cstdint>

// What the tool keeps for the whole process besides the shared buffers of the
// window design (PubType): counters that outlive the windows that show them,
// and who answers message boxes. One object with one reset, so a test starts
// from the tool as it was at process start with a single call.
struct ToolState
{
    // 交换数据's exchange count: kept across openings; only 退出 sets it back to 0.
    std::int32_t exchangeCount = 0;
    // 通讯初始化's sends (InitSendCount of the window design); stops at 32767.
    std::int16_t initSendCount = 0;
    // Answers every message box instead of showing it (tests); empty: real boxes.
    MessageBoxes::Interceptor messageBoxInterceptor;

    static ToolState& current();
    // Counters to 0, real message boxes. A test calls it first, before it
    // installs its MessageBoxRecorder.
    static void reset();
};
