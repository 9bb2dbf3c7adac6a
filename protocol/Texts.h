#pragma once

#include <QString>

// The tool's own words: notices for the status panels, counter labels and the
// texts of message boxes, each written once. (Control captions stay with the
// layout of their window; the serial component words its own error
// descriptions, naming the port and device.)
namespace Texts {

// Title of every message box that names none of its own.
inline const QString AppTitle = QStringLiteral("Lorvik0.2");

// Notices in panel "comm".
inline const QString NoticePrefix = QStringLiteral("信息提示:");
inline const QString InitSentNotice = QStringLiteral("信息提示:初始化数据已经发送！");
inline const QString ReceivingNotice = QStringLiteral("信息提示:数据接收中......");
inline const QString ReplyTimedOutNotice = QStringLiteral("信息提示:应答超时！");
inline const QString ZeroLengthNotice = QStringLiteral("信息提示:数据长度SD_in_len和SD_out_len不能为0！");
// Fields are numbered as their address labels show them.
inline QString FieldOutOfRangeNotice(int fieldIndex)
{
    return QStringLiteral("信息提示:第 %1 字节超出范围(0-FF)！").arg(fieldIndex);
}
inline const QString PendingAssistantNotice = QStringLiteral("信息提示:配置助手的数值将在打开初始化窗口时填入");
inline QString ProfileOpenedNotice(const QString& fileName)
{
    return QStringLiteral("信息提示:已打开配置 %1").arg(fileName);
}
inline QString ProfileSavedNotice(const QString& fileName)
{
    return QStringLiteral("信息提示:配置已保存到 %1").arg(fileName);
}
// The initialisation fields differ from the message last confirmed, which is
// what 发送报文 writes: a short line beside the checksum, the whole of it as its
// tooltip, and a notice after the assistant filled fields. "Never" is for a
// process in which nothing was confirmed yet, where a send writes 49 bytes 00.
inline const QString UnconfirmedHint = QStringLiteral("未确认：发送仍用旧报文");
inline const QString UnconfirmedHintNever = QStringLiteral("未确认：发送将发全 0 报文");
inline const QString UnconfirmedText
    = QStringLiteral("字段已修改，尚未确认：发送报文仍发送上次确认的报文。按“数据确认”后才发送字段中的数值。");
inline const QString UnconfirmedTextNever
    = QStringLiteral("报文还没有确认过：发送报文将发送 49 个 00 字节。按“数据确认”后才发送字段中的数值。");
inline const QString AssistantUnconfirmedNotice
    = QStringLiteral("信息提示:配置助手的数值已填入，尚未确认：发送报文仍发送上次确认的报文");
inline const QString AssistantUnconfirmedNoticeNever
    = QStringLiteral("信息提示:配置助手的数值已填入，尚未确认：发送报文将发送全 0 报文");

// A failure the serial component described (port lost, write refused).
inline QString PortNotice(const QString& description)
{
    return NoticePrefix + description;
}

// Counters: 通讯初始化's sends, 交换数据's exchanges.
inline const QString SendCountLabel = QStringLiteral("发送数据次数:");
inline const QString ExchangeCountLabel = QStringLiteral("通讯次数：");

// The main window's port panels.
inline const QString PortSelectionLabel = QStringLiteral("端口选择：");
inline const QString SettingsPanelInitial = QStringLiteral("设置：");
inline const QString SettingsLabel = QStringLiteral("设置: ");

// Message boxes.
inline const QString InitChecksumErrorTitle = QStringLiteral("提示");
inline const QString InitChecksumErrorText
    = QStringLiteral("通讯数据出现错误,如果初始化正确后，请进入数据交换窗口!");
inline const QString ExchangeGateTitle = QStringLiteral("信息提示");
inline const QString ExchangeGateText = QStringLiteral("初始化正确后才可以进行数据交换或参数设置不被允许！");
inline const QString ChecksumGuardTitle = QStringLiteral("出错提示");
inline const QString ChecksumGuardText = QStringLiteral("请计算校验和");
inline const QString PortSettingsErrorTitle = QStringLiteral("错误");
inline const QString PortSettingsErrorText = QStringLiteral("端口设置错误，请检查！");

} // namespace Texts
