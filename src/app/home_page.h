#pragma once

#include "calibration/user_data.h"
#include "core/registry.h"

#include <QObject>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

namespace kestrow {

/// Title of each page of the main screen; page 0 shows none.
QString pageTitle(qint64 page);

/// The parameter listing's row texts: para1[i], five spaces, para2[i], by the number text rule.
QStringList buildInfo(const UserData &data);

/// Writes the calibration table to the console, one line per entry: "i para1[i] para2[i]".
void sendTest(const UserData &data);

/// The C++ side of the main screen: watches userProvider and forwards the buttons' taps.
class HomePage : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(int page READ page NOTIFY changed)
    Q_PROPERTY(QString title READ title NOTIFY changed)
    Q_PROPERTY(QStringList infoRows READ infoRows NOTIFY changed)
    Q_PROPERTY(QString versionText READ versionText CONSTANT)

public:
    explicit HomePage(QObject *parent = nullptr);

    int page() const;
    QString title() const { return pageTitle(page()); }
    QStringList infoRows() const { return buildInfo(m_data); }
    static QString versionText();

    /// "next": shows the next page, 3 wraps to 0.
    Q_INVOKABLE void next();
    /// "sendTest1": writes the table to the console.
    Q_INVOKABLE void sendTest();

signals:
    void changed();

private:
    UserData m_data;
    Subscription m_watch;
};

} // namespace kestrow
