#pragma once

#include <QByteArray>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStringList>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

#include <gtest/gtest.h>

#include <pwd.h>
#include <unistd.h>

namespace kestrow::testing {

/// Debian's mosquitto on a free loopback port with a generated configuration, killed with the
/// object. Every wait is bounded.
class Broker {
public:
    explicit Broker(QString folder)
        : m_folder(std::move(folder))
    {}
    ~Broker() { stop(); }

    /// Starts the broker; extra goes under the listener. Keeps the port of an earlier start.
    bool start(const QByteArray &extra = {})
    {
        if (m_port == 0)
            m_port = freePort();
        const QString conf = QDir(m_folder).filePath(QStringLiteral("mosquitto.conf"));
        QFile file(conf);
        if (!file.open(QIODevice::WriteOnly))
            return false;
        // As root the broker would drop to a "mosquitto" user that cannot read the test's files.
        const passwd *user = ::getpwuid(::getuid());
        file.write("per_listener_settings false\npersistence false\nlog_dest stderr\n"
                   "log_type error\nlog_type warning\n");
        file.write(QByteArray("user ") + (user ? user->pw_name : "root") + "\n");
        file.write(QByteArray("listener ") + QByteArray::number(m_port) + " 127.0.0.1\n");
        file.write(extra.contains("password_file") ? QByteArray() : "allow_anonymous true\n");
        file.write(extra);
        file.close();
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start(QStringLiteral("mosquitto"), {QStringLiteral("-c"), conf});
        if (!m_process.waitForStarted(5000))
            return false;
        QDeadlineTimer deadline(10000);
        while (!deadline.hasExpired()) {
            QTcpSocket probe;
            probe.connectToHost(QStringLiteral("127.0.0.1"), m_port);
            if (probe.waitForConnected(200))
                return true;
            if (m_process.state() != QProcess::Running)
                return false;
            QThread::msleep(50);
        }
        return false;
    }

    void stop()
    {
        if (m_process.state() == QProcess::NotRunning)
            return;
        m_process.kill();
        m_process.waitForFinished(5000);
    }

    quint16 port() const { return m_port; }
    /// The port a later start listens on, known before the broker is there.
    quint16 reservePort()
    {
        if (m_port == 0)
            m_port = freePort();
        return m_port;
    }

private:
    static quint16 freePort()
    {
        QTcpServer server;
        server.listen(QHostAddress::LocalHost, 0);
        return server.serverPort();
    }

    QString m_folder;
    QProcess m_process;
    quint16 m_port = 0;
};

/// mosquitto_sub as a real subscriber: "topic payload" lines.
class Subscriber {
public:
    Subscriber(quint16 port, const QString &topic, int count, QStringList extra = {})
    {
        QStringList args{"-h",  "127.0.0.1", "-p", QString::number(port),  "-t",
                         topic, "-v",        "-C", QString::number(count), "-W",
                         "20"};
        m_process.start(QStringLiteral("mosquitto_sub"), args + extra);
        m_process.waitForStarted(5000);
    }
    ~Subscriber()
    {
        m_process.kill();
        m_process.waitForFinished(5000);
    }
    /// What arrived so far.
    QStringList lines()
    {
        m_output += m_process.readAllStandardOutput();
        return QString::fromUtf8(m_output).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }
    bool finished() { return m_process.state() == QProcess::NotRunning; }

private:
    QProcess m_process;
    QByteArray m_output;
};

/// Runs a tool to its end in folder; false, with its output as a test failure, when it failed.
inline bool runTool(const QString &program, const QStringList &args, const QString &folder)
{
    QProcess process;
    process.setWorkingDirectory(folder);
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, args);
    const bool ok = process.waitForFinished(30000) && process.exitCode() == 0;
    if (!ok)
        ADD_FAILURE() << process.readAll().toStdString();
    return ok;
}

/// mosquitto_pub to a broker on loopback: extra arguments, and what goes to its standard input.
inline bool publishTo(quint16 port, const QStringList &args, const QByteArray &input = {})
{
    QProcess pub;
    pub.start(QStringLiteral("mosquitto_pub"),
              QStringList{"-h", "127.0.0.1", "-p", QString::number(port)} + args);
    if (!pub.waitForStarted(5000))
        return false;
    pub.write(input);
    pub.closeWriteChannel();
    return pub.waitForFinished(20000) && pub.exitCode() == 0;
}

} // namespace kestrow::testing
