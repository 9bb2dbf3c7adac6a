#include "ConfirmOutcome.h"

#include "Texts.h"

QString ConfirmNotice(const ConfirmOutcome& outcome)
{
    switch (outcome.error) {
    case ConfirmOutcome::Error::None:
        return {};
    case ConfirmOutcome::Error::FieldOutOfRange:
        return Texts::FieldOutOfRangeNotice(outcome.fieldIndex);
    case ConfirmOutcome::Error::ZeroLength:
        return Texts::ZeroLengthNotice();
    }
    return {};
}
