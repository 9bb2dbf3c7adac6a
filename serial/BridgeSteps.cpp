#include "BridgeSteps.h"

#include <QByteArray>

#include <algorithm>

BridgeSteps::BridgeSteps(MSComm& comm, QObject* parent)
    : QObject(parent)
    , m_transaction(comm)
{
    connect(&m_transaction, &ReplyTransaction::written, this, &BridgeSteps::written);
    connect(&m_transaction, &ReplyTransaction::finished, this, [this](const ReplyTransaction::Result& result) {
        if (!m_initialising) {
            emit frameEnded(result);
            return;
        }
        InitResult init;
        init.transaction = result;
        if (result.outcome == ReplyTransaction::Outcome::Ready) {
            std::copy_n(reinterpret_cast<const std::uint8_t*>(result.reply.constData()),
                        std::min<qsizetype>(result.reply.size(), PubType::InitBlockLength), init.reply.begin());
            init.verdict = CheckInitReply(init.reply);
        }
        emit initEnded(init);
    });
}

bool BridgeSteps::sendInit(const PubType::InitBlock& message)
{
    ReplyTransaction::Request request;
    request.frame = QByteArray(reinterpret_cast<const char*>(message.data()), PubType::InitBlockLength);
    request.replyLength = PubType::InitBlockLength;
    request.purpose = WireEvent::Purpose::InitMessage;
    request.surplus = ReplyTransaction::Surplus::Discard;
    if (m_transaction.isRunning())
        return false;
    m_initialising = true;
    return m_transaction.start(request);
}

bool BridgeSteps::sendFrame(std::span<const std::uint8_t> frame, int replyLength, qint64 sequence)
{
    ReplyTransaction::Request request;
    request.frame = QByteArray(reinterpret_cast<const char*>(frame.data()), qsizetype(frame.size()));
    request.replyLength = replyLength;
    request.purpose = WireEvent::Purpose::ExchangeFrame;
    request.sequence = sequence;
    if (m_transaction.isRunning())
        return false;
    m_initialising = false;
    return m_transaction.start(request);
}
