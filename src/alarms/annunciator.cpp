#include "alarms/annunciator.h"

#include "core/console.h"

#include <QAudioDevice>
#include <QMediaDevices>
#include <QSoundEffect>
#include <QUrl>

namespace kestrow {

const ValueProvider<Annunciator> annunciatorProvider{
    "annunciatorProvider", [](ProviderRef &) { return std::make_unique<ToneAnnunciator>(); }};

ToneAnnunciator::ToneAnnunciator() = default;
ToneAnnunciator::~ToneAnnunciator() = default;

bool ToneAnnunciator::ensureEffect()
{
    if (m_effect || m_silent)
        return !m_silent;
    // The device list is asked for only when a tone is first needed: start-up stays quick.
    const QAudioDevice device = QMediaDevices::defaultAudioOutput();
    if (device.isNull()) {
        console::writeLine(QStringLiteral("No audio output: the alarm tone stays silent"));
        m_silent = true;
        return false;
    }
    m_effect = std::make_unique<QSoundEffect>(device);
    m_effect->setSource(QUrl(QStringLiteral("qrc:/kestrow/alarms/alarm_tone.wav")));
    m_effect->setLoopCount(QSoundEffect::Infinite);
    QObject::connect(m_effect.get(), &QSoundEffect::statusChanged, m_effect.get(), [this] {
        if (m_effect->status() == QSoundEffect::Error && !m_silent) {
            console::writeLine(QStringLiteral("Alarm tone cannot be played: the display goes "
                                              "on without sound"));
            m_silent = true;
        }
    });
    return true;
}

void ToneAnnunciator::setSounding(bool sounding)
{
    if (sounding == m_sounding)
        return;
    m_sounding = sounding;
    if (!ensureEffect())
        return;
    if (sounding)
        m_effect->play(); // waits for the file to load when it has not yet
    else
        m_effect->stop();
}

} // namespace kestrow
