/*
 * Exposes the palette's colours to QML as read-only properties of a singleton. The constructor
 * takes the palette in force and then subscribes to later changes; each change swaps one pointer
 * and emits one signal, upon which QML bindings call the getters again. No QColor is cached: a
 * getter reads its value through that pointer, or from a fixed palette constant, and converts it
 * on the spot.
 */
#pragma once

#include "core/palette_provider.h"

#include <QColor>
#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace kestrow {

/// The look in force as the QML theme reads it, so QML and C++ draw from the same colours; every
/// binding to it follows a change of look.
class ThemeColors : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(bool dark READ dark NOTIFY changed)
    Q_PROPERTY(QColor pageBackground READ pageBackground NOTIFY changed)
    Q_PROPERTY(QColor card READ card NOTIFY changed)
    Q_PROPERTY(QColor text READ text NOTIFY changed)
    Q_PROPERTY(QColor secondaryText READ secondaryText NOTIFY changed)
    Q_PROPERTY(QColor hintText READ hintText NOTIFY changed)
    Q_PROPERTY(QColor faintText READ faintText NOTIFY changed)
    Q_PROPERTY(QColor divider READ divider NOTIFY changed)
    Q_PROPERTY(QColor shade READ shade NOTIFY changed)
    Q_PROPERTY(QColor panel READ panel NOTIFY changed)
    Q_PROPERTY(QColor pressed READ pressed NOTIFY changed)
    Q_PROPERTY(QColor accent READ accent NOTIFY changed)
    Q_PROPERTY(QColor seed READ seed NOTIFY changed)
    Q_PROPERTY(QColor primaryContainer READ primaryContainer NOTIFY changed)
    Q_PROPERTY(QColor primaryContainerText READ primaryContainerText NOTIFY changed)
    Q_PROPERTY(QColor listIcon READ listIcon NOTIFY changed)
    Q_PROPERTY(QColor chevron READ chevron NOTIFY changed)
    Q_PROPERTY(QColor error READ error NOTIFY changed)
    Q_PROPERTY(QColor key READ key NOTIFY changed)
    Q_PROPERTY(QColor boxBorder READ boxBorder NOTIFY changed)
    Q_PROPERTY(QColor editingFill READ editingFill NOTIFY changed)
    Q_PROPERTY(QColor editingBorder READ editingBorder NOTIFY changed)
    Q_PROPERTY(QColor editingText READ editingText NOTIFY changed)
    Q_PROPERTY(QColor refusal READ refusal NOTIFY changed)
    Q_PROPERTY(QColor speed READ speed NOTIFY changed)
    Q_PROPERTY(QColor tension READ tension NOTIFY changed)
    Q_PROPERTY(QColor alarm READ alarm NOTIFY changed)
    Q_PROPERTY(QColor warning READ warning NOTIFY changed)
    Q_PROPERTY(QColor statusBanner READ statusBanner NOTIFY changed)
    Q_PROPERTY(QColor statusBannerText READ statusBannerText NOTIFY changed)
    Q_PROPERTY(QColor cautionBanner READ cautionBanner NOTIFY changed)
    Q_PROPERTY(QColor cautionBannerText READ cautionBannerText NOTIFY changed)
    Q_PROPERTY(QColor alarmBanner READ alarmBanner CONSTANT)
    Q_PROPERTY(QColor alarmBannerText READ alarmBannerText CONSTANT)
    Q_PROPERTY(QColor warningBanner READ warningBanner CONSTANT)
    Q_PROPERTY(QColor warningBannerText READ warningBannerText CONSTANT)
    Q_PROPERTY(QColor bannerFlashDark READ bannerFlashDark CONSTANT)
    Q_PROPERTY(QColor scrim READ scrim CONSTANT)
    Q_PROPERTY(QColor remoteLabel READ remoteLabel NOTIFY changed)
    Q_PROPERTY(QColor noteFill READ noteFill NOTIFY changed)
    Q_PROPERTY(QColor noteText READ noteText NOTIFY changed)

public:
    // With no root registry at construction, currentPalette() gives the day look and
    // followPalette() an empty subscription, so this object keeps the day look for life, even if a
    // root is set later. The root must therefore be set before the QML engine makes the singleton.
    explicit ThemeColors(QObject *parent = nullptr)
        : QObject(parent)
        , m_palette(&currentPalette())
        , m_follow(followPalette([this](const palette::Palette &next) {
            // The pointer moves before the signal goes out, since bindings read the getters while
            // the emit runs and would otherwise pick up the old colours. It stays in use after
            // this callback returns, so the palette must outlive this object. Choosing the look
            // already in force doesn't get here: with Day current, use(Day) compares equal in
            // setState and no listener runs.
            m_palette = &next;
            emit changed();
        }))
    {}

    bool dark() const { return m_palette->dark; }
    QColor pageBackground() const { return of(m_palette->pageBackground); }
    QColor card() const { return of(m_palette->card); }
    QColor text() const { return of(m_palette->text); }
    QColor secondaryText() const { return of(m_palette->secondaryText); }
    QColor hintText() const { return of(m_palette->hintText); }
    QColor faintText() const { return of(m_palette->faintText); }
    QColor divider() const { return of(m_palette->divider); }
    QColor shade() const { return of(m_palette->shade); }
    QColor panel() const { return of(m_palette->panel); }
    QColor pressed() const { return of(m_palette->pressed); }
    QColor accent() const { return of(m_palette->accent); }
    QColor seed() const { return of(m_palette->seed); }
    QColor primaryContainer() const { return of(m_palette->primaryContainer); }
    QColor primaryContainerText() const { return of(m_palette->primaryContainerText); }
    QColor listIcon() const { return of(m_palette->listIcon); }
    QColor chevron() const { return of(m_palette->chevron); }
    QColor error() const { return of(m_palette->error); }
    QColor key() const { return of(m_palette->key); }
    QColor boxBorder() const { return of(m_palette->boxBorder); }
    QColor editingFill() const { return of(m_palette->editingFill); }
    QColor editingBorder() const { return of(m_palette->editingBorder); }
    QColor editingText() const { return of(m_palette->editingText); }
    QColor refusal() const { return of(m_palette->refusal); }
    QColor speed() const { return of(m_palette->speed); }
    QColor tension() const { return of(m_palette->tension); }
    QColor alarm() const { return of(m_palette->alarm); }
    QColor warning() const { return of(m_palette->warning); }
    QColor statusBanner() const { return of(m_palette->statusBanner); }
    QColor statusBannerText() const { return of(m_palette->statusBannerText); }
    QColor cautionBanner() const { return of(m_palette->cautionBanner); }
    QColor cautionBannerText() const { return of(m_palette->cautionBannerText); }
    // From here to scrim() the colours don't depend on the look, which is what lets their
    // properties be CONSTANT. Reading one through m_palette instead would need NOTIFY changed, or
    // QML would keep the first value.
    QColor alarmBanner() const { return of(palette::kAlarmRed); }
    QColor alarmBannerText() const { return of(palette::kAlarmBannerText); }
    QColor warningBanner() const { return of(palette::kWarningAmber); }
    QColor warningBannerText() const { return of(palette::kWarningBannerText); }
    QColor bannerFlashDark() const { return of(palette::kBannerFlashDark); }
    QColor scrim() const { return of(palette::kScrim); }
    QColor remoteLabel() const { return of(m_palette->remoteLabel); }
    QColor noteFill() const { return of(m_palette->noteFill); }
    QColor noteText() const { return of(m_palette->noteText); }

signals:
    // Shared by every property that varies with the look, so one emission refreshes them together.
    void changed();

private:
    // fromRgba keeps the alpha byte, which QColor's constructor from a QRgb ignores: 0x80000000
    // becomes black at alpha 128, not opaque black.
    static QColor of(palette::Argb argb) { return QColor::fromRgba(argb); }

    // Not owned, and never null, as it is only ever set from a reference.
    const palette::Palette *m_palette;
    // Declared after m_palette so that it is destroyed first: the watch, whose callback writes
    // through this, ends while the pointer still exists. Cancelling looks the entry up in the
    // registry, so the registry must still be alive then.
    Subscription m_follow;
};

} // namespace kestrow
