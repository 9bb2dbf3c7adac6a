#pragma once

#include <QString>

#include <cstdint>

// What the initialisation window says and counts, apart from its widgets.
namespace InitWindowRules {

// Status-bar panels the window writes.
inline const QString CommKey = QStringLiteral("comm");
inline const QString Comm1Key = QStringLiteral("comm1");

inline const QString SendCountLabel = QStringLiteral("发送数据次数:");
inline const QString SentNotice = QStringLiteral("信息提示:初始化数据已经发送！");
inline const QString ReceivingNotice = QStringLiteral("信息提示:数据接收中......");
inline const QString NoReplyNotice = QStringLiteral("信息提示:应答超时！");

inline const QString ChecksumErrorTitle = QStringLiteral("提示");
inline const QString ChecksumErrorText
    = QStringLiteral("通讯数据出现错误,如果初始化正确后，请进入数据交换窗口!");

// The count after one more send. It stops at 32767 rather than wrapping: a
// count that jumps back to 0 or below would read as fewer sends than were made.
std::int16_t NextSendCount(std::int16_t count);

// "发送数据次数:" followed by the count in plain decimal.
QString SendCountText(std::int16_t count);

// The description shown beside message byte `index` (0 to 48) in the editor.
QString FieldDescription(int index);

} // namespace InitWindowRules
