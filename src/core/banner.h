#pragma once

#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace kestrow {

/// Where a source's banners sit in the stack: a higher order shows higher up. Within one order
/// the newest banner is on top.
namespace bannerOrder {
inline constexpr int link = 0;
inline constexpr int save = 10;
inline constexpr int history = 5;  // below the save banner, above the link's
inline constexpr int warning = 50; // below every alarm, whichever came first
inline constexpr int alarm = 100;
/// Conditions that stand for hours (an alarm switched off, no sound device) sit under the
/// passing faults, so they never push those out of sight.
inline constexpr int standing = -10;
} // namespace bannerOrder

/// How a banner looks: a notice and an alarm are red with white text, a warning is amber with
/// black text; a caution is an amber notice (the look's own amber, dimmed at night). The silence
/// button goes on the topmost alarm.
enum class BannerKind { Notice, Alarm, Warning, Caution };

/// One banner of the stack that every page shows. The id is the source's own key: showing a
/// banner with an id already shown replaces it in place.
struct Banner {
    QString id;
    QString text;
    int order = 0;
    bool flashing = false;
    /// Runs when the operator taps the banner; none means a tap does nothing.
    std::function<void()> onTap;
    /// Set by the stack when the id is first shown; keeps an updated banner in its place.
    std::uint64_t sequence = 0;
    BannerKind kind = BannerKind::Notice;
    /// Stops the tone without acknowledging; set while this banner's source calls for a tone.
    std::function<void()> onSilence;

    bool offersSilence() const { return static_cast<bool>(onSilence); }

    /// What the screen shows; the callbacks are compared only by whether they are there.
    bool looksLike(const Banner &other) const
    {
        return id == other.id && text == other.text && order == other.order &&
               flashing == other.flashing && kind == other.kind &&
               offersSilence() == other.offersSilence();
    }
};

/// The active banners, top of the stack first. Equal when the screen would show the same.
struct BannerList {
    std::shared_ptr<const std::vector<Banner>> items = std::make_shared<std::vector<Banner>>();

    const std::vector<Banner> &banners() const { return *items; }
    const Banner *find(const QString &id) const;

    /// A list with this banner added or replaced, still sorted.
    BannerList with(Banner banner) const;
    /// A list without the banner of this id.
    BannerList without(const QString &id) const;
    /// The banner that carries the silence button: the topmost alarm, while any banner offers
    /// silence; null otherwise.
    const Banner *silenceHolder() const;

    bool operator==(const BannerList &other) const;
};

} // namespace kestrow
