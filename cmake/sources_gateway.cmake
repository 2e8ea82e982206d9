# The gateway link: client, framing, JSON, telemetry record and its state holder.
set(KESTROW_GATEWAY_SOURCES
    services/message_channel.cpp services/message_channel.h
    services/line_framer.cpp services/line_framer.h
    services/json_line.cpp services/json_line.h
    services/can_client.cpp services/can_client.h
    models/winch_data.cpp models/winch_data.h
    models/winch_data_frame.cpp models/winch_data_frame.h
    models/message_text.cpp models/message_text.h
    providers/winch_provider.cpp providers/winch_provider.h
    models/link_state.cpp models/link_state.h
    providers/link_provider.cpp providers/link_provider.h
)
