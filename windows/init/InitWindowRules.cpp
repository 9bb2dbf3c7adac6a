#include "InitWindowRules.h"

#include "PubType.h"
#include "Texts.h"

#include <QCoreApplication>

#include <limits>

namespace InitWindowRules {

std::int16_t NextSendCount(std::int16_t count)
{
    if (count >= std::numeric_limits<std::int16_t>::max())
        return std::numeric_limits<std::int16_t>::max();
    return static_cast<std::int16_t>(count + 1);
}

QString SendCountText(std::int16_t count)
{
    return Texts::SendCountLabel() + QString::number(count);
}

QString FieldDescription(int index)
{
    using namespace PubType;
    switch (index) {
    case StationNo:
        return QCoreApplication::translate("InitWindowRules", "站号");
    case IdentHigh:
        return QCoreApplication::translate("InitWindowRules", "ID号高位");
    case IdentLow:
        return QCoreApplication::translate("InitWindowRules", "ID号低位");
    case CFG_LEN:
        return QCoreApplication::translate("InitWindowRules", "I/O配置数据长CFG_LEN<=20");
    case SD_in_len:
        return QCoreApplication::translate("InitWindowRules", "接收数据长SD_in_len");
    case SD_out_len:
        return QCoreApplication::translate("InitWindowRules", "发送数据长SD_out_len");
    case User_Prm_Dada_len:
        return QCoreApplication::translate("InitWindowRules", "用户参数长度User_Prm_Dada_len");
    case InitChecksum:
        return QCoreApplication::translate("InitWindowRules", "校验和");
    default:
        break;
    }
    if (index >= CfgData && index < SD_in_len)
        return QCoreApplication::translate("InitWindowRules", "I/O配置数据%1").arg(index - CfgData + 1);
    if (index > User_Prm_Dada_len && index < InitChecksum)
        return QCoreApplication::translate("InitWindowRules", "***不用");
    return {};
}

QString FieldDescriptionWhole(int index)
{
    using namespace PubType;
    switch (index) {
    case CFG_LEN:
        return QCoreApplication::translate("InitWindowRules", "I/O配置数据长CFG_LEN<=20", "tooltip");
    case SD_in_len:
        return QCoreApplication::translate("InitWindowRules", "接收数据长SD_in_len", "tooltip");
    case SD_out_len:
        return QCoreApplication::translate("InitWindowRules", "发送数据长SD_out_len", "tooltip");
    case User_Prm_Dada_len:
        return QCoreApplication::translate("InitWindowRules", "用户参数长度User_Prm_Dada_len", "tooltip");
    case InitChecksum:
        return QCoreApplication::translate("InitWindowRules", "校验和", "tooltip");
    default:
        break;
    }
    if (index >= CfgData && index < SD_in_len)
        return QCoreApplication::translate("InitWindowRules", "I/O配置数据%1", "tooltip")
            .arg(index - CfgData + 1);
    return FieldDescription(index);
}

} // namespace InitWindowRules
