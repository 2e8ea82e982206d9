/*
 * Treats the banner stack as a value: adding or removing copies the shared vector, changes the
 * copy and wraps it in a new list, so lists held elsewhere keep their content. Lookups return
 * pointers into that vector, which last only while some list still shares it. The first entry is
 * the top of the stack, so the first alarm met is the topmost.
 */
#include "core/banner.h"

#include <algorithm>

namespace kestrow {

const Banner *BannerList::find(const QString &id) const
{
    const auto it = std::find_if(items->begin(), items->end(),
                                 [&](const Banner &banner) { return banner.id == id; });
    return it == items->end() ? nullptr : &*it;
}

BannerList BannerList::with(Banner banner) const
{
    auto next = std::make_shared<std::vector<Banner>>(*items);
    std::erase_if(*next, [&](const Banner &b) { return b.id == banner.id; });
    next->push_back(std::move(banner));
    // Order decides first, so 100 goes above 50 whatever the sequences; within one order, sequence
    // 7 goes above 3.
    std::stable_sort(next->begin(), next->end(), [](const Banner &a, const Banner &b) {
        return a.order != b.order ? a.order > b.order : a.sequence > b.sequence;
    });
    return {std::move(next)};
}

BannerList BannerList::without(const QString &id) const
{
    if (!find(id))
        return *this;
    auto next = std::make_shared<std::vector<Banner>>(*items);
    std::erase_if(*next, [&](const Banner &b) { return b.id == id; });
    return {std::move(next)};
}

const Banner *BannerList::silenceHolder() const
{
    // The offer may come from any banner, so the alarm returned need not offer silence itself.
    if (std::none_of(items->begin(), items->end(),
                     [](const Banner &b) { return b.offersSilence(); }))
        return nullptr;
    const auto it = std::find_if(items->begin(), items->end(),
                                 [](const Banner &b) { return b.kind == BannerKind::Alarm; });
    return it == items->end() ? nullptr : &*it;
}

bool BannerList::operator==(const BannerList &other) const
{
    return std::equal(items->begin(), items->end(), other.items->begin(), other.items->end(),
                      [](const Banner &a, const Banner &b) { return a.looksLike(b); });
}

} // namespace kestrow
