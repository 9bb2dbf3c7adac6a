#pragma once

#include "MessageBoxes.h"

#include <QList>

#include <functional>

// Answers every message box of the tool instead of showing it, and keeps what
// was asked. Restores real boxes when it goes.
class MessageBoxRecorder
{
public:
    explicit MessageBoxRecorder(MessageBoxes::Answer answer = MessageBoxes::Answer::Ok)
        : m_answer(answer)
    {
        MessageBoxes::setInterceptor([this](const MessageBoxes::Request& request) {
            m_requests << request;
            if (m_onShow)
                m_onShow(request);
            return m_answer;
        });
    }
    ~MessageBoxRecorder() { MessageBoxes::setInterceptor({}); }
    MessageBoxRecorder(const MessageBoxRecorder&) = delete;
    MessageBoxRecorder& operator=(const MessageBoxRecorder&) = delete;

    const QList<MessageBoxes::Request>& requests() const { return m_requests; }
    int count() const { return static_cast<int>(m_requests.size()); }
    MessageBoxes::Request last() const { return m_requests.value(m_requests.size() - 1); }
    void clear() { m_requests.clear(); }
    void setAnswer(MessageBoxes::Answer answer) { m_answer = answer; }
    // Runs while the box would be up (as if during its modal loop).
    void setOnShow(std::function<void(const MessageBoxes::Request&)> onShow) { m_onShow = std::move(onShow); }

private:
    MessageBoxes::Answer m_answer;
    QList<MessageBoxes::Request> m_requests;
    std::function<void(const MessageBoxes::Request&)> m_onShow;
};
