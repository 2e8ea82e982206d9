#pragma once

#include "core/banner.h"
#include "core/registry.h"

#include <QAbstractListModel>
#include <QtQml/qqmlregistration.h>

namespace kestrow {

/// The banner stack as rows for the screen, top first: watches bannerProvider and forwards taps.
/// The standing cautions (an alarm switched off, no sound for the tone) are kept apart: a model
/// with `standing` set lists only them, for the strip at the top of every page; the others list
/// everything else, for the stack at the bottom.
class BannerModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(int count READ count NOTIFY countChanged)
    Q_PROPERTY(bool standing READ standing WRITE setStanding NOTIFY standingChanged)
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
    bool standing() const { return m_standing; }
    void setStanding(bool standing);

    Q_INVOKABLE void tap(const QString &bannerId);
    /// The tap on "静音": stops the tone without acknowledging.
    Q_INVOKABLE void silence();

signals:
    void countChanged();
    void noteChanged();
    void standingChanged();

private:
    void apply(const BannerList &next);
    /// The rows this model lists out of the whole stack.
    BannerList shownOf(const BannerList &all) const;

    bool m_standing = false;
    BannerList m_all;
    BannerList m_list;
    QString m_note;
    Subscription m_watch;
    Subscription m_noteWatch;
};

} // namespace kestrow
