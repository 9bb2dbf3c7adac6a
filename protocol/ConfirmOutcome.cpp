#include "ConfirmOutcome.h"

QString ConfirmNotice(const ConfirmOutcome& outcome)
{
    switch (outcome.error) {
    case ConfirmOutcome::Error::None:
        return {};
    case ConfirmOutcome::Error::FieldOutOfRange:
        // Fields are numbered as their address labels show them.
        return QStringLiteral("信息提示:第 %1 字节超出范围(0-FF)！").arg(outcome.fieldIndex);
    case ConfirmOutcome::Error::ZeroLength:
        return QStringLiteral("信息提示:数据长度SD_in_len和SD_out_len不能为0！");
    }
    return {};
}
