#pragma once

#include "core/banner.h"
#include "core/registry.h"

#include <QAbstractListModel>
#include <QtQml/qqmlregistration.h>

namespace kestrow {

/// The banner stack as rows for the screen, top first: watches bannerProvider and forwards taps.
class BannerModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(int count READ count NOTIFY countChanged)
    /// The note under the stack; empty while none shows.
    Q_PROPERTY(QString note READ note NOTIFY noteChanged)

public:
    enum Role { IdRole = Qt::UserRole + 1, TextRole, FlashingRole, KindRole, SilenceRole };

    explicit BannerModel(QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;
    int count() const { return rowCount(); }
    QString note() const { return m_note; }

    Q_INVOKABLE void tap(const QString &bannerId);
    /// The tap on "静音": stops the tone without acknowledging.
    Q_INVOKABLE void silence();

signals:
    void countChanged();
    void noteChanged();

private:
    void apply(const BannerList &next);

    BannerList m_list;
    QString m_note;
    Subscription m_watch;
    Subscription m_noteWatch;
};

} // namespace kestrow
