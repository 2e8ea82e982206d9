/*
 * Plays a looping alarm tone on an audio output and keeps a banner up while that is impossible.
 * Two paths lead to sound: setSounding() stores the request and starts the effect, and probe()
 * looks for a device and starts the effect if a request is already stored. Both go through
 * ensureEffect(), which builds the effect for the device probe() last found. setCanSound() holds
 * the result and reports it to one listener, which makeAnnouncedTone() connects to the banner
 * stack. A lost device discards the effect but not the request, so the tone resumes when an output
 * returns.
 */
#include "alarms/annunciator.h"

#include "core/banner_provider.h"
#include "core/console.h"
#include "core/state_notifier.h"

#include <QMediaDevices>
#include <QSoundEffect>
#include <QTimer>
#include <QUrl>

#include <chrono>

namespace kestrow {
namespace {

// The first look for an output waits until the window is up: start-up stays quick.
constexpr std::chrono::milliseconds kFirstProbe{500};

} // namespace

const ValueProvider<ToneAnnunciator::OutputProbe> toneOutputProvider{
    "toneOutputProvider",
    [](ProviderRef &) { return std::make_unique<ToneAnnunciator::OutputProbe>(); }};

const ValueProvider<Annunciator> annunciatorProvider{
    "annunciatorProvider", [](ProviderRef &ref) -> std::unique_ptr<Annunciator> {
        return makeAnnouncedTone(ref.registry().notifier(bannerProvider),
                                 ref.read(toneOutputProvider));
    }};

std::unique_ptr<ToneAnnunciator> makeAnnouncedTone(BannerNotifier &banners,
                                                   ToneAnnunciator::OutputProbe probe)
{
    auto tone = std::make_unique<ToneAnnunciator>(std::move(probe));
    // The listener keeps a reference, so the banner notifier must outlive the tone.
    tone->setOnAvailability([&banners](bool canSound) {
        if (canSound) {
            banners.hide(QLatin1String(kToneNoticeId));
            return;
        }
        Banner banner;
        banner.id = QLatin1String(kToneNoticeId);
        banner.text = QStringLiteral("报警声不可用");
        banner.order = bannerOrder::standing;
        banner.kind = BannerKind::Caution;
        banners.show(std::move(banner));
    });
    return tone;
}

ToneAnnunciator::ToneAnnunciator(OutputProbe outputProbe)
    : m_probe(std::move(outputProbe))
{
    // m_context is the timer's receiver: if the annunciator is destroyed within the 500 ms, the
    // call is dropped. A tone requested earlier has already probed, and this look is then skipped.
    QTimer::singleShot(kFirstProbe, &m_context, [this] {
        if (!m_probed)
            runGuarded([this] { probe(); });
    });
}

ToneAnnunciator::~ToneAnnunciator() = default;

void ToneAnnunciator::setOnAvailability(std::function<void(bool)> listener)
{
    m_onAvailability = std::move(listener);
    // A listener set after the first look has missed its report, so it is told the present state
    // at once.
    if (m_probed && m_onAvailability)
        m_onAvailability(m_canSound);
}

void ToneAnnunciator::outputsChanged()
{
    probe();
}

void ToneAnnunciator::probe()
{
    if (!m_probe) {
        // The system's own list, watched from the first look on: a device that goes or comes
        // back is noticed without a restart.
        if (!m_devices) {
            m_devices = std::make_unique<QMediaDevices>();
            QObject::connect(m_devices.get(), &QMediaDevices::audioOutputsChanged, &m_context,
                             [this] { outputsChanged(); });
        }
    }
    const QAudioDevice device = m_probe ? m_probe() : QMediaDevices::defaultAudioOutput();
    const bool first = !m_probed;
    const bool could = m_canSound;
    m_probed = true;
    if (device.isNull()) {
        m_effect.reset();
        m_device = {};
        if (first || could)
            console::writeLine(QStringLiteral("No audio output: the alarm tone stays silent"));
        setCanSound(false, first);
        return;
    }
    // could is also false after a playback error on the same device; that is how a failed effect
    // gets replaced.
    if (device != m_device || !could) {
        // A new output, or one back: the tone is made again for it.
        m_effect.reset();
        m_device = device;
        if (!first && !could)
            console::writeLine(QStringLiteral("Audio output found: the alarm tone can sound"));
    }
    // m_canSound starts out true, so a first look that finds an output changes nothing; first
    // makes the listener hear of it all the same.
    setCanSound(true, first);
    if (m_sounding && ensureEffect())
        m_effect->play();
}

void ToneAnnunciator::setCanSound(bool canSound, bool tellAnyway)
{
    const bool changed = canSound != m_canSound;
    m_canSound = canSound;
    if ((changed || tellAnyway) && m_onAvailability)
        m_onAvailability(canSound);
}

bool ToneAnnunciator::ensureEffect()
{
    if (!m_canSound)
        return false;
    if (m_effect)
        return true;
    m_effect = std::make_unique<QSoundEffect>(m_device);
    m_effect->setSource(QUrl(QStringLiteral("qrc:/kestrow/alarms/alarm_tone.wav")));
    m_effect->setLoopCount(QSoundEffect::Infinite);
    QObject::connect(m_effect.get(), &QSoundEffect::statusChanged, &m_context, [this] {
        if (m_effect && m_effect->status() == QSoundEffect::Error && m_canSound) {
            console::writeLine(QStringLiteral("Alarm tone cannot be played: the display goes "
                                              "on without sound"));
            // The effect is the sender of this signal, so it is left in place here and discarded
            // by a later probe().
            setCanSound(false, false);
        }
    });
    return true;
}

void ToneAnnunciator::setSounding(bool sounding)
{
    if (sounding == m_sounding)
        return;
    // Stored before probe(), which ends by playing the tone only if it is already requested.
    m_sounding = sounding;
    if (!sounding) {
        if (m_effect)
            m_effect->stop();
        return;
    }
    if (!m_probed)
        probe(); // a tone asked for before the first look: it plays once an output is found
    else if (ensureEffect())
        m_effect->play(); // waits for the file to load when it has not yet
}

} // namespace kestrow
