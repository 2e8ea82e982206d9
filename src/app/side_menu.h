#pragma once

#include <QObject>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <vector>

namespace kestrow {

/// One entry of the side panel: a screen shown over the pages when the entry is tapped.
struct SideEntry {
    QString key;           // the entry's tag: its row is "entry_<key>"
    QString title;         // the row's text and the screen's title
    QString icon;          // a Material Icons code point
    QString screen;        // the screen's QML file under qrc:/qt/qml/, in its feature's module
    bool governed = false; // what it changes needs a technician's PIN once technicians exist
};

/// The side panel's entries, in the order they are listed. A new screen adds a line here.
const std::vector<SideEntry> &sideEntries();

/// The side panel's state: whether it is open and which of its screens is shown, if any.
class SideMenu : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool open READ isOpen NOTIFY changed)
    Q_PROPERTY(QVariantList entries READ entries CONSTANT)
    Q_PROPERTY(QString screen READ screen NOTIFY changed)
    Q_PROPERTY(QString screenTitle READ screenTitle NOTIFY changed)
    Q_PROPERTY(bool screenGoverned READ screenGoverned NOTIFY changed)

public:
    using QObject::QObject;

    bool isOpen() const { return m_open; }
    QVariantList entries() const;
    /// The URL of the screen shown, or "" when the pages are shown.
    QString screen() const;
    QString screenTitle() const;
    bool screenGoverned() const;

    /// Slides the panel in.
    Q_INVOKABLE void show();
    /// Slides the panel out and leaves whatever is shown beneath it.
    Q_INVOKABLE void close();
    /// Closes the panel and shows the entry's screen; an index out of range only closes.
    Q_INVOKABLE void choose(int index);
    /// Back from a screen to the page it was opened over.
    Q_INVOKABLE void closeScreen();

signals:
    void changed();

private:
    bool m_open = false;
    int m_screen = -1;
};

} // namespace kestrow
