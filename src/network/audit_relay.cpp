#include "network/audit_relay.h"

#include "core/console.h"
#include "core/state_notifier.h"
#include "history/audit_log.h"
#include "history/history_service.h"
#include "preferences/preferences_store.h"
#include "preferences/sp_util.h"

#include <algorithm>
#include <cmath>

namespace kestrow {
namespace {

const QString kPreferenceKey = QStringLiteral("audit_published");
// Rows the wire log never takes (a full disk) must not pile up here.
constexpr size_t kMaxOwn = 1000;
// Exact as a double; the preferences keep numbers as doubles.
constexpr double kMaxStored = 9.0e15;

} // namespace

AuditRelay::AuditRelay(HistoryService &history, std::function<void(const AuditRow &)> publish,
                       int intervalMs)
    : m_history(history)
    , m_publish(std::move(publish))
{
    m_timer.setInterval(intervalMs);
    QObject::connect(&m_timer, &QTimer::timeout, &m_timer,
                     [this] { runGuarded([this] { poll(); }); });
    SPUtil::init([this, alive = std::weak_ptr<char>(m_alive)](const QString &) {
        if (alive.expired())
            return;
        std::optional<double> stored;
        if (PreferencesStore *store = SPUtil::prefs()) {
            try {
                stored = store->getDouble(kPreferenceKey);
            } catch (const PreferencesTypeError &wrongType) {
                console::writeLine(QStringLiteral("Audit relay: %1; starting afresh")
                                       .arg(QString::fromUtf8(wrongType.what())));
            }
        }
        start(stored);
    });
}

AuditRelay::~AuditRelay() = default;

void AuditRelay::start(std::optional<double> stored)
{
    if (stored && *stored >= 0 && *stored <= kMaxStored && *stored == std::floor(*stored)) {
        m_after = static_cast<std::int64_t>(*stored);
    } else {
        m_after = 0;
        m_firstLook = true;
    }
    m_timer.start();
    poll();
}

void AuditRelay::ownRow(const AuditRow &row)
{
    m_own.push_back(row);
    if (m_own.size() > kMaxOwn)
        m_own.pop_front();
}

void AuditRelay::poll()
{
    if (!m_after || m_reading)
        return;
    m_reading = true;
    m_history.readAuditAfter(*m_after, kBatch,
                             [this, alive = std::weak_ptr<char>(m_alive)](
                                 std::vector<NumberedAuditRow> rows, QString error) {
                                 if (!alive.expired())
                                     answered(rows, error);
                             });
}

void AuditRelay::answered(const std::vector<NumberedAuditRow> &rows, const QString &error)
{
    m_reading = false;
    if (!error.isEmpty())
        return; // a log not yet made, or busy: looked at again next time, as before
    if (rows.empty()) {
        m_firstLook = false; // the earlier rows are caught up
        return;
    }
    for (const NumberedAuditRow &numbered : rows) {
        const auto own = std::find(m_own.begin(), m_own.end(), numbered.row);
        if (own != m_own.end()) {
            m_own.erase(own);
            continue;
        }
        // Before anything was stored, the display's earlier rows went out when they happened;
        // only the terminal's ("cli:<user>") had no one to pass them on.
        if (!m_firstLook || numbered.row.user.startsWith(QStringLiteral("cli:")))
            m_publish(numbered.row);
    }
    m_after = rows.back().id;
    if (PreferencesStore *store = SPUtil::prefs())
        store->setDouble(kPreferenceKey, static_cast<double>(*m_after));
    if (rows.size() == static_cast<size_t>(kBatch))
        poll(); // more are waiting
    else
        m_firstLook = false;
}

} // namespace kestrow
