/*
 * Connects the gateway client to the WinchData record. Messages from the client's channel are
 * logged as text, then received frames are decoded, and a status frame updates the link state
 * before the record. The taps are copied in or looked up from one static set, so the line and link
 * taps must be set before the notifier is constructed.
 */
#include "providers/winch_provider.h"

#include "models/message_text.h"
#include "models/winch_data_frame.h"
#include "providers/link_provider.h"
#include "services/console.h"

#include <stdexcept>

namespace kestrow {

const ValueProvider<CanClient> canClientProvider{
    "canClientProvider", [](ProviderRef &ref) { return makeCanClient(ref); }};

const NotifierProvider<WinchDataNotifier> winchDataProvider{
    "winchDataProvider", [](ProviderRef &ref) { return std::make_unique<WinchDataNotifier>(ref); }};

namespace {
GatewayTaps &gatewayTaps()
{
    static GatewayTaps taps;
    return taps;
}
} // namespace

void setGatewayTaps(GatewayTaps taps)
{
    gatewayTaps() = std::move(taps);
}

WinchDataNotifier::WinchDataNotifier(ProviderRef &ref)
    : m_ref(ref)
{
    // If this read builds the client, its connect() merely queues the first attempt, so the
    // observer and subscription below are in place before a line can arrive.
    CanClient &client = m_ref.read(canClientProvider);
    m_link = &m_ref.registry().notifier(linkStateProvider);
    if (gatewayTaps().line)
        client.setLineObserver(gatewayTaps().line);
    if (gatewayTaps().link)
        m_link->addListener(gatewayTaps().link);
    m_subscription =
        client.messages().subscribe([this](const Message &message) { _handleMessage(message); });
}

void WinchDataNotifier::dispose()
{
    // Cancelled first, because the handler captures this and publishes through the base class.
    m_subscription.cancel();
    StateNotifier::dispose();
}

void WinchDataNotifier::_handleMessage(const Message &message)
{
    try {
        // The text is logged before decoding, so a message that fails to decode still shows in the
        // log.
        m_text.clear();
        appendMessageText(m_text, message);
        setState(state().addLog(
            QString::fromUtf8(m_text.data(), static_cast<qsizetype>(m_text.size()))));
        decodeFrame(message);
    } catch (const std::exception &error) {
        console::writeLine(QStringLiteral("解析 CAN 数据出错: ") + QString::fromUtf8(error.what()));
    }
    // The final republish is outside the guard; a listener failing here is only reported.
    try {
        setState(state().copyWith());
    } catch (const std::exception &error) {
        console::reportUnhandled(QString::fromUtf8(error.what()));
    }
}

void WinchDataNotifier::decodeFrame(const Message &message)
{
    // Messages other than "rx" end here quietly. Once a message claims to be a received frame, a
    // bad field throws, and _handleMessage() writes the reason to the console.
    const auto evt = message.find("evt");
    if (evt == message.end() || !evt->is_string() || evt->get_ref<const std::string &>() != "rx")
        return;
    const auto id = message.find("id");
    if (id == message.end() || !id->is_number_integer())
        throw std::runtime_error("\"id\" is not an integer");
    const auto data = message.find("data");
    if (data == message.end() || !data->is_string())
        throw std::runtime_error("\"data\" is not text");
    // The payload is parsed before the id is compared, so bad hex is reported for other frames
    // too, not just for status frames.
    if (!readHexPayload(data->get_ref<const std::string &>(), m_bytes, m_error))
        throw std::runtime_error(m_error);
    // An unsigned id only comes from a message built in code; decoded ones are signed.
    const bool isStatus = id->is_number_unsigned() ? id->get<std::uint64_t>() ==
                                                         static_cast<std::uint64_t>(kStatusFrameId)
                                                   : id->get<std::int64_t>() == kStatusFrameId;
    if (!isStatus)
        return;
    // A payload that yields no values changes neither the link state nor the record.
    if (const auto values = decodeStatusPayload(m_bytes)) {
        m_link->statusFrame(); // first: a failing listener below must not hide a live link
        if (gatewayTaps().statusFrame)
            gatewayTaps().statusFrame(values->speed, values->tension, values->depth);
        setState(state().copyWith(values->speed, values->tension, values->depth));
    }
}

} // namespace kestrow
