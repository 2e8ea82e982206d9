#pragma once

#include "core/registry.h"

#include <QObject>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

namespace kestrow {

/// "显示模式": the four choices of look, which one is chosen, and the operator's tap.
class DisplayModeMenu : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QVariantList choices READ choices CONSTANT)
    Q_PROPERTY(int chosen READ chosen NOTIFY chosenChanged)
    /// Under "自动": when each look begins, as "06:00 白天 · 18:00 黄昏 · 20:00 夜间".
    Q_PROPERTY(QString schedule READ schedule CONSTANT)

public:
    explicit DisplayModeMenu(QObject *parent = nullptr);

    QVariantList choices() const;
    int chosen() const { return m_chosen; }
    QString schedule() const;

    Q_INVOKABLE void choose(int index);

signals:
    void chosenChanged();

private:
    int m_chosen = 0;
    Subscription m_watch;
};

} // namespace kestrow
