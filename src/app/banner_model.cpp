/*
 * Turns the banner stack into list rows for QML. The whole stack stays in m_all and the part this
 * model lists in m_list, so a change of the standing flag can filter again without asking the
 * provider. New stacks arrive through the watch and go to apply(), which refreshes rows in place
 * or resets the model. Taps and silence travel the other way, to the notifier, and leave the rows
 * here untouched.
 */
#include "app/banner_model.h"

#include "core/banner_provider.h"
#include "core/note_provider.h"
#include "core/provider_scope.h"

#include <algorithm>

namespace kestrow {
namespace {

QString kindName(BannerKind kind)
{
    switch (kind) {
    case BannerKind::Alarm:
        return QStringLiteral("alarm");
    case BannerKind::Warning:
        return QStringLiteral("warning");
    case BannerKind::Caution:
        return QStringLiteral("caution");
    case BannerKind::Notice:
        break;
    }
    return QStringLiteral("notice");
}

} // namespace

BannerModel::BannerModel(QObject *parent)
    : QAbstractListModel(parent)
{
    Registry &registry = ProviderScope::root();
    m_all = registry.read(bannerProvider);
    // m_standing is still false at this point, so the first list holds everything but cautions;
    // setStanding(true) filters m_all again.
    m_list = shownOf(m_all);
    m_watch = registry.watch(bannerProvider, [this](const BannerList &list) { apply(list); });
    m_note = registry.read(noteProvider).text;
    m_noteWatch = registry.watch(noteProvider, [this](const Note &note) {
        m_note = note.text;
        emit noteChanged();
    });
}

int BannerModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(m_list.banners().size());
}

QVariant BannerModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const Banner &banner = m_list.banners()[static_cast<size_t>(index.row())];
    switch (role) {
    case IdRole:
        return banner.id;
    case TextRole:
        return banner.text;
    case FlashingRole:
        return banner.flashing;
    case KindRole:
        return kindName(banner.kind);
    case SilenceRole:
        // This compares addresses, not ids, so the holder must be asked of m_list, the same list
        // that banner refers into.
        return m_list.silenceHolder() == &banner;
    default:
        return {};
    }
}

QHash<int, QByteArray> BannerModel::roleNames() const
{
    return {{IdRole, "bannerId"},
            {TextRole, "text"},
            {FlashingRole, "flashing"},
            {KindRole, "kind"},
            {SilenceRole, "silenceButton"}};
}

void BannerModel::tap(const QString &bannerId)
{
    ProviderScope::root().notifier(bannerProvider).tap(bannerId);
}

void BannerModel::silence()
{
    ProviderScope::root().notifier(bannerProvider).silence();
}

void BannerModel::setStanding(bool standing)
{
    if (standing == m_standing)
        return;
    m_standing = standing;
    // The two settings of the flag select disjoint sets of banners, so no row survives the switch
    // and a full reset loses nothing.
    beginResetModel();
    m_list = shownOf(m_all);
    endResetModel();
    emit standingChanged();
    emit countChanged();
}

BannerList BannerModel::shownOf(const BannerList &all) const
{
    const auto &banners = all.banners();
    // An empty stack counts as matching too, and the list is then returned as it came instead of
    // being rebuilt. With m_standing false, Alarm, Caution, Notice fails the test and becomes
    // Alarm, Notice in the same order.
    const bool same = std::all_of(banners.begin(), banners.end(), [this](const Banner &b) {
        return (b.kind == BannerKind::Caution) == m_standing;
    });
    if (same)
        return all;
    auto shown = std::make_shared<std::vector<Banner>>();
    for (const Banner &banner : banners)
        if ((banner.kind == BannerKind::Caution) == m_standing)
            shown->push_back(banner);
    return {std::move(shown)};
}

void BannerModel::apply(const BannerList &all)
{
    m_all = all;
    const BannerList next = shownOf(all);
    const BannerList previous = m_list; // keeps the old rows alive while they are compared
    const auto &now = previous.banners();
    const auto &then = next.banners();
    // Ids must match in number and order: a, b against b, a leads to a reset, as does a, b against
    // a. Once this holds, a row index below is valid in both lists.
    const bool sameRows = std::equal(now.begin(), now.end(), then.begin(), then.end(),
                                     [](const Banner &a, const Banner &b) { return a.id == b.id; });
    if (sameRows) {
        // A text that counts seconds changes in place; its delegate (and its flashing) stays.
        m_list = next;
        // Each holder points into its own list, so the two pointers can't be compared with each
        // other; the loop turns them into a yes or no per row. If the button moves from row 0 to
        // row 2, both rows are signalled even when their banners look alike.
        const Banner *holderBefore = previous.silenceHolder();
        const Banner *holderNow = next.silenceHolder();
        for (int row = 0; row < rowCount(); ++row) {
            const auto at = static_cast<size_t>(row);
            const bool heldButton = holderBefore == &now[at];
            const bool holdsButton = holderNow == &then[at];
            if (!now[at].looksLike(then[at]) || heldButton != holdsButton)
                emit dataChanged(index(row), index(row));
        }
        return;
    }
    beginResetModel();
    m_list = next;
    endResetModel();
    emit countChanged();
}

} // namespace kestrow
