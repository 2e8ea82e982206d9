/*
 * Holds the fixed table of side panel entries and the panel's state. A screen is remembered as an
 * index into that table, with -1 for none, and its URL, title and governed flag are looked up from
 * there. The panel being open and a screen being shown are independent states that share one
 * change signal.
 */
#include "app/side_menu.h"

#include <QVariantMap>

namespace kestrow {

const std::vector<SideEntry> &sideEntries()
{
    // The position in this table is the index that choose() takes. Entries that leave out the last
    // value are not governed.
    static const std::vector<SideEntry> entries{
        {QStringLiteral("casts"), QStringLiteral("作业记录"), QStringLiteral("\ue889"),
         QStringLiteral("Kestrow/History/CastsPage.qml")},
        {QStringLiteral("export"), QStringLiteral("导出"), QStringLiteral("\ue2c4"),
         QStringLiteral("Kestrow/History/ExportPage.qml")},
        {QStringLiteral("wire"), QStringLiteral("钢缆"), QStringLiteral("\ue157"),
         QStringLiteral("Kestrow/Wire/WirePage.qml"), true},
        {QStringLiteral("alarm_settings"), QStringLiteral("报警设置"), QStringLiteral("\ue7f7"),
         QStringLiteral("Kestrow/Alarms/AlarmSettingsPage.qml"), true},
        {QStringLiteral("alarm_log"), QStringLiteral("报警记录"), QStringLiteral("\ue7f4"),
         QStringLiteral("Kestrow/Alarms/AlarmLogPage.qml")},
        {QStringLiteral("display_mode"), QStringLiteral("显示模式"), QStringLiteral("\ue3a9"),
         QStringLiteral("Kestrow/Display/DisplayModePage.qml")},
        {QStringLiteral("audit"), QStringLiteral("审计记录"), QStringLiteral("\ue8e8"),
         QStringLiteral("Kestrow/History/AuditPage.qml")},
    };
    return entries;
}

QVariantList SideMenu::entries() const
{
    QVariantList list;
    // Table order is kept, so a row's position in this list can be passed straight to choose().
    for (const SideEntry &entry : sideEntries())
        list.append(QVariantMap{{QStringLiteral("key"), entry.key},
                                {QStringLiteral("title"), entry.title},
                                {QStringLiteral("icon"), entry.icon}});
    return list;
}

QString SideMenu::screen() const
{
    if (m_screen < 0)
        return {};
    // m_screen is either -1 or an index that choose() has checked, so no upper bound is tested
    // here.
    return QStringLiteral("qrc:/qt/qml/") + sideEntries()[static_cast<size_t>(m_screen)].screen;
}

QString SideMenu::screenTitle() const
{
    return m_screen < 0 ? QString() : sideEntries()[static_cast<size_t>(m_screen)].title;
}

bool SideMenu::screenGoverned() const
{
    return m_screen >= 0 && sideEntries()[static_cast<size_t>(m_screen)].governed;
}

void SideMenu::show()
{
    if (m_open)
        return;
    m_open = true;
    emit changed();
}

void SideMenu::close()
{
    if (!m_open)
        return;
    m_open = false;
    emit changed();
}

void SideMenu::choose(int index)
{
    m_open = false;
    // With seven entries, 6 shows the last one, while 7 or -1 leaves m_screen alone, so a screen
    // already shown stays.
    if (index >= 0 && static_cast<size_t>(index) < sideEntries().size())
        m_screen = index;
    emit changed();
}

void SideMenu::closeScreen()
{
    if (m_screen < 0)
        return;
    // Only the screen is cleared; m_open keeps its value.
    m_screen = -1;
    emit changed();
}

} // namespace kestrow
