#pragma once

#include <QString>

#include <cstdint>

// What the initialisation window says and counts, apart from its widgets.
namespace InitWindowRules {

// The count after one more send. It stops at 32767 rather than wrapping: a
// count that jumps back to 0 or below would read as fewer sends than were made.
std::int16_t NextSendCount(std::int16_t count);

// "发送数据次数:" followed by the count in plain decimal.
QString SendCountText(std::int16_t count);

// The description shown beside message byte `index` (0 to 48) in the editor.
QString FieldDescription(int index);
// Its whole wording, where a translation had to shorten the description to fit
// beside the field (the label's tooltip then); else the description itself.
QString FieldDescriptionWhole(int index);

} // namespace InitWindowRules
