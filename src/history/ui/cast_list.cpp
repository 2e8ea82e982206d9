#include "history/ui/cast_list.h"

#include "providers/provider_scope.h"

#include <QDateTime>
#include <QVariantMap>

#include <algorithm>

namespace kestrow {
namespace {

// Until the wire log is attached, the screens show an honest empty list.
class NoCasts final : public CastSource {
public:
    std::vector<CastSummary> casts() override { return {}; }
    std::vector<CastSample> samples(qint64) override { return {}; }
};

} // namespace

const ValueProvider<CastSource> castSourceProvider{
    "castSourceProvider",
    [](ProviderRef &) -> std::unique_ptr<CastSource> { return std::make_unique<NoCasts>(); },
};

QString castStartText(qint64 utcMs)
{
    return QDateTime::fromMSecsSinceEpoch(utcMs, Qt::LocalTime)
        .toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

QString castDurationText(const CastSummary &cast)
{
    if (cast.endMs < 0)
        return QStringLiteral("进行中");
    const qint64 seconds = std::max<qint64>(0, (cast.endMs - cast.startMs) / 1000);
    return QStringLiteral("%1:%2:%3")
        .arg(seconds / 3600)
        .arg(seconds / 60 % 60, 2, 10, QLatin1Char('0'))
        .arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

QString depthText(double metres)
{
    return QString::number(metres, 'f', 1) + QStringLiteral(" m");
}

QString tensionText(double kilograms)
{
    return QString::number(kilograms, 'f', 0) + QStringLiteral(" kg");
}

CastList::CastList(QObject *parent)
    : QObject(parent)
    , m_source(ProviderScope::root().read(castSourceProvider))
{
    refresh();
}

QVariantList CastList::rows() const
{
    QVariantList rows;
    rows.reserve(static_cast<qsizetype>(m_casts.size()));
    for (const CastSummary &cast : m_casts) {
        rows.append(QVariantMap{{QStringLiteral("number"), cast.number},
                                {QStringLiteral("start"), castStartText(cast.startMs)},
                                {QStringLiteral("duration"), castDurationText(cast)},
                                {QStringLiteral("depth"), depthText(cast.maxDepth)},
                                {QStringLiteral("tension"), tensionText(cast.maxTension)}});
    }
    return rows;
}

QString CastList::openedTitle() const
{
    if (m_opened < 0)
        return {};
    const CastSummary &cast = m_casts[static_cast<size_t>(m_opened)];
    return QStringLiteral("#%1  %2").arg(cast.number).arg(castStartText(cast.startMs));
}

QString CastList::maxDepthText() const
{
    return m_opened < 0 || m_samples.empty() ? QString() : depthText(m_peaks.maxDepth);
}

QString CastList::maxTensionText() const
{
    return m_opened < 0 || m_samples.empty() ? QString() : tensionText(m_peaks.maxTension);
}

QString CastList::fromText() const
{
    return m_opened < 0 ? QString() : castStartText(m_fromMs);
}

QString CastList::toText() const
{
    return m_opened < 0 ? QString() : castStartText(m_toMs);
}

void CastList::refresh()
{
    const qint64 openedNumber = m_opened < 0 ? -1 : m_casts[static_cast<size_t>(m_opened)].number;
    m_casts = m_source.casts();
    std::stable_sort(m_casts.begin(), m_casts.end(), [](const auto &a, const auto &b) {
        return a.startMs != b.startMs ? a.startMs > b.startMs : a.number > b.number;
    });
    const auto kept = std::find_if(m_casts.begin(), m_casts.end(),
                                   [&](const auto &c) { return c.number == openedNumber; });
    m_opened = kept == m_casts.end() ? -1 : static_cast<int>(kept - m_casts.begin());
    if (m_opened < 0)
        m_samples.clear();
    emit rowsChanged();
    emit openedChanged();
}

void CastList::open(int row)
{
    if (row < 0 || static_cast<size_t>(row) >= m_casts.size())
        return;
    const CastSummary &cast = m_casts[static_cast<size_t>(row)];
    m_opened = row;
    m_samples = m_source.samples(cast.number);
    m_fromMs = cast.startMs;
    m_toMs =
        cast.endMs >= 0 ? cast.endMs : (m_samples.empty() ? cast.startMs : m_samples.back().ms);
    m_peaks = findPeaks(m_samples);
    emit openedChanged();
}

} // namespace kestrow
