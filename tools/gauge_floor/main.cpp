// kestrow-gauge-floor [--port N]: what Qt Quick can do at its floor for the home page's motion,
// the reference the display's frame cost is measured against. Connects to the gateway at
// 127.0.0.1 (port 5000 unless told) and shows speed, tension and depth with QML items only.
#include "gateway/winch_data_frame.h"
#include "gauge/painting/speed_meter_painter.h"
#include "gauge/speed_meter_look.h"
#include "trend/trend_buffer.h"

#include <QCommandLineParser>
#include <QDir>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPolygonF>
#include <QQmlApplicationEngine>
#include <QRegularExpression>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>

namespace {

// The values of the latest status frame, as QML properties.
class Feed : public QObject {
    Q_OBJECT
    Q_PROPERTY(double speed MEMBER m_speed NOTIFY changed)
    Q_PROPERTY(double tension MEMBER m_tension NOTIFY changed)
    Q_PROPERTY(double depth MEMBER m_depth NOTIFY changed)
    // The home page's trend strip: two minutes of both series as polylines in the strip's
    // pixels, low and high of each 100 ms slot, remade every slot.
    Q_PROPERTY(QPolygonF speedTrend MEMBER m_speedTrend NOTIFY trendChanged)
    Q_PROPERTY(QPolygonF tensionTrend MEMBER m_tensionTrend NOTIFY trendChanged)

public:
    // The trend polylines are computed in this coordinate space, so an item that draws them must
    // use the same size or scale them.
    static constexpr double kStripWidth = 1168;
    static constexpr double kStripHeight = 152;

    explicit Feed(quint16 port)
    {
        connect(&m_socket, &QTcpSocket::readyRead, this, &Feed::read);
        m_socket.connectToHost(QStringLiteral("127.0.0.1"), port);
        m_clock.start();
        connect(&m_slots, &QTimer::timeout, this, &Feed::remakeTrend);
        m_slots.start(static_cast<int>(kestrow::TrendBuffer::kSlotMs));
    }

signals:
    void changed();
    void trendChanged();

private:
    // Handles complete lines only. The tail of a line split between packets stays in the socket's
    // buffer until the next readyRead.
    void read()
    {
        // Static, so the pattern is compiled once. It needs id 256 directly followed by data,
        // which passes over the other frames on the bus without parsing JSON.
        static const QRegularExpression status(
            QStringLiteral(R"re("id"\s*:\s*256\s*,\s*"data"\s*:\s*"([0-9A-Fa-f]+)")re"));
        while (m_socket.canReadLine()) {
            const QString line = QString::fromUtf8(m_socket.readLine());
            const auto match = status.match(line);
            if (!match.hasMatch())
                continue;
            std::vector<std::uint8_t> bytes;
            std::string error;
            // A payload that is not valid hex, or that does not decode as a status below, is
            // skipped and leaves the last values showing.
            if (!kestrow::readHexPayload(match.captured(1).toStdString(), bytes, error))
                continue;
            if (const auto values = kestrow::decodeStatusPayload(bytes)) {
                m_speed = values->speed;
                m_tension = values->tension;
                // Depth comes in hundredths: 150000 becomes 1500. Speed and tension are kept as
                // decoded.
                m_depth = values->depth / 100.0;
                // Stamped with the local arrival time from the same clock that remakeTrend reads,
                // so samples and slots line up.
                m_trend.add(m_clock.elapsed(), m_speed, m_tension);
                // Emitted after all three values are set, so a binding never sees a mix of two
                // frames.
                emit changed();
            }
        }
    }

    // Builds both polylines from scratch, since every slot moves left as time passes.
    void remakeTrend()
    {
        constexpr int shown = 120'000 / kestrow::TrendBuffer::kSlotMs;
        const qint64 now = kestrow::TrendBuffer::slotOf(m_clock.elapsed());
        const double step = kStripWidth / shown;
        m_speedTrend.clear();
        m_tensionTrend.clear();
        // Runs over one slot more than is shown. The oldest lands at x = -step, just outside the
        // left edge, so the line enters from there, and the newest ends at the right edge.
        for (qint64 slot = now - shown; slot <= now; ++slot) {
            const kestrow::TrendBuffer::Slot s = m_trend.at(slot);
            const double x = static_cast<double>(slot - now + shown - 1) * step;
            // Each slot gives two points, at a quarter and three quarters of its width, so
            // consecutive points stay evenly spaced at half a step.
            m_speedTrend << QPointF(x + step / 4, level(s.speed.first(), 11000))
                         << QPointF(x + 3 * step / 4, level(s.speed.second(), 11000));
            m_tensionTrend << QPointF(x + step / 4, level(s.tension.first(), 5500))
                           << QPointF(x + 3 * step / 4, level(s.tension.second(), 5500));
        }
        emit trendChanged();
    }
    // Maps a value to a y that grows downwards: 0 gives 152 at the bottom, 5500 of 11000 gives 76,
    // and anything beyond the scale is held at the edge.
    static double level(float value, double max)
    {
        return kStripHeight * (1.0 - std::clamp(value / max, 0.0, 1.0));
    }

    QTcpSocket m_socket;
    QElapsedTimer m_clock;
    QTimer m_slots;
    kestrow::TrendBuffer m_trend;
    QPolygonF m_speedTrend;
    QPolygonF m_tensionTrend;
    double m_speed = 0;
    double m_tension = 0;
    double m_depth = 0;
};

// The pictures the floor turns and places: a dial (with its hub) and a needle pointing right.
void writePictures(const QDir &dir, double maxValue, const QString &label, const QString &name)
{
    const kestrow::detail::SpeedometerPainter painter(0, maxValue, label);
    QImage dial(480, 480, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels, so it must be cleared before painting.
    dial.fill(Qt::transparent);
    QPainter canvas(&dial);
    painter.paintDial(canvas, QSizeF(480, 480));
    painter.paintHub(canvas, QSizeF(480, 480));
    // The painter has to be finished with the image before it is saved.
    canvas.end();
    dial.save(dir.filePath(name + QStringLiteral("_dial.png")));
}

// The needle's base lies at the centre of the picture (160, 30) and the left half stays empty, so
// turning the picture about its centre turns the needle about its base. The tip is at x = 319.12,
// just inside the right edge.
void writeNeedle(const QDir &dir)
{
    QImage needle(2 * 160, 60, QImage::Format_ARGB32_Premultiplied);
    needle.fill(Qt::transparent);
    QPainter canvas(&needle);
    canvas.setRenderHint(QPainter::Antialiasing);
    // Runs along the needle only, from red at the base to orange at the tip.
    QLinearGradient fill(160, 0, 320, 0);
    fill.setColorAt(0, QColor::fromRgba(0xFFFF3B30));
    fill.setColorAt(1, QColor::fromRgba(0xFFFF8C00));
    canvas.setPen(Qt::NoPen);
    canvas.setBrush(fill);
    canvas.drawPolygon(
        QPolygonF({QPointF(160, 30 - 24.48), QPointF(160 + 159.12, 30), QPointF(160, 30 + 24.48)}));
    canvas.end();
    needle.save(dir.filePath(QStringLiteral("needle.png")));
}

} // namespace

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addHelpOption();
    const QCommandLineOption portOption(QStringLiteral("port"), QStringLiteral("gateway port"),
                                        QStringLiteral("N"), QStringLiteral("5000"));
    parser.addOption(portOption);
    parser.process(app);

    // Declared before the engine and so removed after it: the files exist for as long as the scene
    // may load them.
    QTemporaryDir pictures;
    const QDir dir(pictures.path());
    // The maxima 11000 and 5500 are the same full scales that remakeTrend uses. Change them
    // together, or dial and trend disagree.
    writePictures(dir, 11000, QStringLiteral("SPD km/h"), QStringLiteral("speed"));
    writePictures(dir, 5500, QStringLiteral("TEN kg"), QStringLiteral("tension"));
    writeNeedle(dir);

    // Also declared before the engine, so that it outlives the QML bound to it.
    Feed feed(static_cast<quint16>(parser.value(portOption).toUInt()));
    QQmlApplicationEngine engine;
    // Must be set before load(), which creates the root object with them. The closing slash makes
    // the URL name a folder, so that relative names resolve inside it.
    engine.setInitialProperties(
        {{QStringLiteral("feed"), QVariant::fromValue(&feed)},
         {QStringLiteral("pictures"), QUrl::fromLocalFile(pictures.path() + QLatin1Char('/'))}});
    engine.load(QUrl(QStringLiteral("qrc:/floor/floor.qml")));
    // A failed load shows only as an empty list of root objects.
    if (engine.rootObjects().isEmpty())
        return 1;
    return app.exec();
}

#include "main.moc"
