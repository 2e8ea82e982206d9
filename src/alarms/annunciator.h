#pragma once

#include "core/registry.h"

#include <memory>

class QSoundEffect;

namespace kestrow {

/// What sounds the alarm tone. The alarms ask for it while an alarm waits for acknowledgement
/// and stop it when none does; tests put a recording one in its place.
class Annunciator {
public:
    Annunciator() = default;
    Annunciator(const Annunciator &) = delete;
    Annunciator &operator=(const Annunciator &) = delete;
    virtual ~Annunciator() = default;

    virtual void setSounding(bool sounding) = 0;
    virtual bool isSounding() const = 0;
};

/// Keeps the request and makes no sound: for benchmarks, and screens that must stay quiet.
class SilentAnnunciator : public Annunciator {
public:
    void setSounding(bool sounding) override { m_sounding = sounding; }
    bool isSounding() const override { return m_sounding; }

private:
    bool m_sounding = false;
};

/// The tone through Qt Multimedia: a short WAV of 1 s of tone and 1 s of silence, looped. With
/// no audio output the display goes on silent after one console line.
class ToneAnnunciator : public Annunciator {
public:
    ToneAnnunciator();
    ~ToneAnnunciator() override;

    void setSounding(bool sounding) override;
    bool isSounding() const override { return m_sounding; }

    /// The effect playing the tone, made at the first request; null before (tests).
    QSoundEffect *effect() const { return m_effect.get(); }

private:
    bool ensureEffect();

    std::unique_ptr<QSoundEffect> m_effect;
    bool m_sounding = false;
    bool m_silent = false; // no audio output: told once, then quiet
};

/// The registry entry of the annunciator: the tone, unless a test overrides it.
extern const ValueProvider<Annunciator> annunciatorProvider;

} // namespace kestrow
