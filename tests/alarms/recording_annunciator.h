#pragma once

#include "alarms/annunciator.h"

#include <vector>

namespace kestrow {

/// Records what the alarms asked of the tone instead of sounding it.
class RecordingAnnunciator : public Annunciator {
public:
    explicit RecordingAnnunciator(std::vector<bool> &calls)
        : m_calls(calls)
    {}
    void setSounding(bool sounding) override
    {
        m_sounding = sounding;
        m_calls.push_back(sounding);
    }
    bool isSounding() const override { return m_sounding; }

private:
    std::vector<bool> &m_calls;
    bool m_sounding = false;
};

} // namespace kestrow
