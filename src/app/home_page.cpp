/*
 * Feeds the main screen from the last UserData kept in m_data: page number, title and parameter
 * rows are computed from it on request, and one signal covers them all. Button taps go to the root
 * registry, so a page turn comes back through the watch.
 */
#include "app/home_page.h"

#include "calibration/user_provider.h"
#include "core/console.h"
#include "core/constants.h"
#include "core/note_provider.h"
#include "core/provider_scope.h"

#include <array>

namespace kestrow {

QString pageTitle(qint64 page)
{
    static const std::array<QString, 4> titles{QStringLiteral("home"), QStringLiteral("实时数据"),
                                               QStringLiteral("参数设置"), QStringLiteral("info")};
    // Page 0 gives an empty title although the table has an entry for it; negative pages and 4
    // upwards do too.
    return page > 0 && page < 4 ? titles[static_cast<size_t>(page)] : QString();
}

QStringList buildInfo(const UserData &data)
{
    QStringList rows;
    const auto &para1 = *data.para1;
    const auto &para2 = *data.para2;
    rows.reserve(static_cast<qsizetype>(para1.size()));
    for (size_t i = 0; i < para1.size(); ++i) {
        // para1 sets the number of rows. With three entries there and two in para2, the third row
        // pairs with 0.
        const double second = i < para2.size() ? para2[i] : 0.0;
        rows.append(numberText(para1[i]) + QStringLiteral("     ") + numberText(second));
    }
    return rows;
}

void sendTest(const UserData &data)
{
    const auto &para1 = *data.para1;
    const auto &para2 = *data.para2;
    for (size_t i = 0; i < para1.size(); ++i) {
        const double second = i < para2.size() ? para2[i] : 0.0;
        console::writeLine(QString::number(i) + u' ' + numberText(para1[i]) + u' ' +
                           numberText(second));
    }
}

HomePage::HomePage(QObject *parent)
    : QObject(parent)
{
    Registry &registry = ProviderScope::root();
    m_data = registry.read(userProvider);
    m_watch = registry.watch(userProvider, [this](const UserData &data) {
        m_data = data;
        emit changed();
    });
}

int HomePage::page() const
{
    return static_cast<int>(m_data.page);
}

QString HomePage::versionText()
{
    return QStringLiteral("ver:0-18-g8ac8541 build:2025-12-02");
}

void HomePage::next()
{
    ProviderScope::root().notifier(userProvider).updatePage();
}

void HomePage::sendTest()
{
    if (refuseRemoteEdit(ProviderScope::root()))
        return;
    // The qualification is needed: inside the class, the plain name finds the member, which takes
    // no argument.
    kestrow::sendTest(ProviderScope::root().read(userProvider));
}

} // namespace kestrow
