#pragma once

#include <QObject>

#include <memory>

class QSocketNotifier;

namespace kestrow {

/// Turns SIGTERM, SIGINT and SIGHUP into an orderly end: the handler only writes the signal's
/// number to a socket pair; on the event loop one console line names the signal and the loop
/// exits with status 0, so teardown runs and pending saves reach the disk. One instance per
/// process; destroying it restores the default handlers.
class StopSignals : public QObject {
    Q_OBJECT

public:
    explicit StopSignals(QObject *parent = nullptr);
    ~StopSignals() override;

private:
    void readSignal();

    std::unique_ptr<QSocketNotifier> m_notifier;
};

} // namespace kestrow
