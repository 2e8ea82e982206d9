#pragma once

#include "core/banner.h"
#include "core/registry.h"
#include "core/state_notifier.h"

namespace kestrow {

/// The banners every page shows. A source adds its banner with one call and removes it when
/// its condition ends:
///
///     BannerNotifier &banners = ref.registry().notifier(bannerProvider);
///     banners.show("save", "参数未保存", bannerOrder::save);
///     ...
///     banners.hide("save");
///
/// Showing an id again updates its text in place (no flicker, same position); an alarm passes
/// flashing = true and an onTap that acknowledges it (and usually hides the banner).
class BannerNotifier : public StateNotifier<BannerList> {
public:
    /// Adds the banner, or replaces the one with its id (keeping that one's place).
    void show(const QString &id, const QString &text, int order, bool flashing = false,
              std::function<void()> onTap = {});
    /// The same with every field given (kind, silence); the sequence is the stack's own.
    void show(Banner banner);
    void hide(const QString &id);
    /// Runs the tap callback of the banner with this id, if it is shown and has one.
    void tap(const QString &id);
    /// The silence button's tap: every banner that offers silence is asked, so that each source
    /// of a tone stops its own.
    void silence();

private:
    static void run(std::function<void()> callback);

    std::uint64_t m_nextSequence = 0;
};

extern const NotifierProvider<BannerNotifier> bannerProvider;

} // namespace kestrow
