#include "ToolState.h"

ToolState& ToolState::current()
{
    static ToolState state;
    return state;
}

void ToolState::reset()
{
    current() = ToolState();
}
