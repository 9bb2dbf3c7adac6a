#pragma once

#include <QCoreApplication>
#include <QString>

// The tool's own words: notices for the status panels, counter labels and the
// texts of message boxes, each written once. (Control captions stay with the
// layout of their window; the serial component words its own error
// descriptions, naming the port and device.) Each is looked up in the
// installed translation when asked for, so they are functions, never
// values made before the language is chosen.
namespace Texts {

// Title of every message box that names none of its own.
inline QString AppTitle()
{
    return QStringLiteral("Lorvik0.2");
}

// Notices in panel "comm".
inline QString NoticePrefix()
{
    return QCoreApplication::translate("Texts", "信息提示:");
}
inline QString InitSentNotice()
{
    return QCoreApplication::translate("Texts", "信息提示:初始化数据已经发送！");
}
inline QString ReceivingNotice()
{
    return QCoreApplication::translate("Texts", "信息提示:数据接收中......");
}
inline QString ReplyTimedOutNotice()
{
    return QCoreApplication::translate("Texts", "信息提示:应答超时！");
}
inline QString ZeroLengthNotice()
{
    return QCoreApplication::translate("Texts", "信息提示:数据长度SD_in_len和SD_out_len不能为0！");
}
// Fields are numbered as their address labels show them.
inline QString FieldOutOfRangeNotice(int fieldIndex)
{
    return QCoreApplication::translate("Texts", "信息提示:第 %1 字节超出范围(0-FF)！").arg(fieldIndex);
}
inline QString PendingAssistantNotice()
{
    return QCoreApplication::translate("Texts", "信息提示:配置助手的数值将在打开初始化窗口时填入");
}
inline QString ProfileOpenedNotice(const QString& fileName)
{
    return QCoreApplication::translate("Texts", "信息提示:已打开配置 %1").arg(fileName);
}
inline QString ProfileSavedNotice(const QString& fileName)
{
    return QCoreApplication::translate("Texts", "信息提示:配置已保存到 %1").arg(fileName);
}
// The initialisation fields differ from the message last confirmed, which is
// what 发送报文 writes: a short line beside the checksum, the whole of it as its
// tooltip, and a notice after the assistant filled fields. "Never" is for a
// process in which nothing was confirmed yet, where a send writes 49 bytes 00.
inline QString UnconfirmedHint()
{
    return QCoreApplication::translate("Texts", "未确认：发送仍用旧报文");
}
inline QString UnconfirmedHintNever()
{
    return QCoreApplication::translate("Texts", "未确认：发送将发全 0 报文");
}
inline QString UnconfirmedText()
{
    return QCoreApplication::translate(
        "Texts", "字段已修改，尚未确认：发送报文仍发送上次确认的报文。按“数据确认”后才发送字段中的数值。");
}
inline QString UnconfirmedTextNever()
{
    return QCoreApplication::translate(
        "Texts", "报文还没有确认过：发送报文将发送 49 个 00 字节。按“数据确认”后才发送字段中的数值。");
}
inline QString AssistantUnconfirmedNotice()
{
    return QCoreApplication::translate(
        "Texts", "信息提示:配置助手的数值已填入，尚未确认：发送报文仍发送上次确认的报文");
}
inline QString AssistantUnconfirmedNoticeNever()
{
    return QCoreApplication::translate(
        "Texts", "信息提示:配置助手的数值已填入，尚未确认：发送报文将发送全 0 报文");
}

// A failure the serial component described (port lost, write refused).
inline QString PortNotice(const QString& description)
{
    return NoticePrefix() + description;
}

// Counters: 通讯初始化's sends, 交换数据's exchanges.
inline QString SendCountLabel()
{
    return QCoreApplication::translate("Texts", "发送数据次数:");
}
inline QString ExchangeCountLabel()
{
    return QCoreApplication::translate("Texts", "通讯次数：");
}

// The main window's port panels.
inline QString PortSelectionLabel()
{
    return QCoreApplication::translate("Texts", "端口选择：");
}
inline QString SettingsPanelInitial()
{
    return QCoreApplication::translate("Texts", "设置：");
}
inline QString SettingsLabel()
{
    return QCoreApplication::translate("Texts", "设置: ");
}

// Message boxes.
inline QString InitChecksumErrorTitle()
{
    return QCoreApplication::translate("Texts", "提示");
}
inline QString InitChecksumErrorText()
{
    return QCoreApplication::translate("Texts", "通讯数据出现错误,如果初始化正确后，请进入数据交换窗口!");
}
inline QString ExchangeGateTitle()
{
    return QCoreApplication::translate("Texts", "信息提示");
}
inline QString ExchangeGateText()
{
    return QCoreApplication::translate("Texts", "初始化正确后才可以进行数据交换或参数设置不被允许！");
}
inline QString ChecksumGuardTitle()
{
    return QCoreApplication::translate("Texts", "出错提示");
}
inline QString ChecksumGuardText()
{
    return QCoreApplication::translate("Texts", "请计算校验和");
}
inline QString PortSettingsErrorTitle()
{
    return QCoreApplication::translate("Texts", "错误");
}
inline QString PortSettingsErrorText()
{
    return QCoreApplication::translate("Texts", "端口设置错误，请检查！");
}

} // namespace Texts
