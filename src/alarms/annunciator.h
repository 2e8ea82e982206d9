#pragma once

#include "core/registry.h"

#include <QAudioDevice>
#include <QObject>

#include <functional>
#include <memory>

class QMediaDevices;
class QSoundEffect;

namespace kestrow {

class BannerNotifier;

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

/// The tone through Qt Multimedia: a short WAV of 1 s of tone and 1 s of silence, looped. It
/// looks for the audio output shortly after it is made and again whenever the outputs change;
/// while there is none (or the tone fails to play) it stays silent and says so: one console
/// line per change, and onAvailability(false), then onAvailability(true) once it can sound.
class ToneAnnunciator : public Annunciator {
public:
    /// The default audio output, or a null device when there is none (tests give their own).
    using OutputProbe = std::function<QAudioDevice()>;

    explicit ToneAnnunciator(OutputProbe probe = {});
    ~ToneAnnunciator() override;

    void setSounding(bool sounding) override;
    bool isSounding() const override { return m_sounding; }

    /// False while the tone cannot be heard: no audio output, or it failed to play.
    bool canSound() const { return m_canSound; }
    /// Told of every change of canSound(), and once at the first look for an output.
    void setOnAvailability(std::function<void(bool canSound)> listener);
    /// Looks for the output again (the system's outputs changed; tests call it).
    void outputsChanged();

    /// The effect playing the tone, made at the first request; null before (tests).
    QSoundEffect *effect() const { return m_effect.get(); }

private:
    void probe();
    void setCanSound(bool canSound, bool tellAnyway);
    bool ensureEffect();

    OutputProbe m_probe;
    QObject m_context; // owns the connections and the first look's timer
    std::unique_ptr<QMediaDevices> m_devices;
    std::unique_ptr<QSoundEffect> m_effect;
    QAudioDevice m_device;
    std::function<void(bool)> m_onAvailability;
    bool m_sounding = false;
    bool m_probed = false;
    bool m_canSound = true;
};

/// The tone, with the notice "报警声不可用" in the banner stack for as long as it cannot sound.
std::unique_ptr<ToneAnnunciator> makeAnnouncedTone(BannerNotifier &banners,
                                                   ToneAnnunciator::OutputProbe probe = {});

/// The banner id of that notice.
inline constexpr char kToneNoticeId[] = "tone:unavailable";

/// Where the tone looks for its audio output: the system's default output. A test that needs a
/// machine without one overrides this, and keeps the notice's wiring.
extern const ValueProvider<ToneAnnunciator::OutputProbe> toneOutputProvider;

/// The registry entry of the annunciator: makeAnnouncedTone on toneOutputProvider's output.
/// Tests that only record what the alarms ask of the tone put a recording one in its place.
extern const ValueProvider<Annunciator> annunciatorProvider;

} // namespace kestrow
