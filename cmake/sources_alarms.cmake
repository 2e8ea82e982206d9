# The alarms: limits, one state machine per alarm and their evaluation (pure, no Qt objects).
set(KESTROW_ALARMS_CORE_SOURCES
    alarms/alarm_limits.cpp alarms/alarm_limits.h
    alarms/alarm_machine.cpp alarms/alarm_machine.h
    alarms/alarm_evaluator.cpp alarms/alarm_evaluator.h
)
# The alarms' Qt side: the stored limits, the state holder, the annunciator and its tone.
set(KESTROW_ALARMS_SOURCES
    alarms/alarm_limits_store.cpp alarms/alarm_limits_store.h
    alarms/alarm_state.cpp alarms/alarm_state.h
    alarms/annunciator.cpp alarms/annunciator.h
    alarms/alarm_provider.cpp alarms/alarm_provider.h
)
# The screens' part: the gauges' limits and colours, the settings and the log.
set(KESTROW_ALARMS_SCREEN_SOURCES
    alarms/alarm_gauges.cpp alarms/alarm_gauges.h
    alarms/alarm_settings.cpp alarms/alarm_settings.h
    alarms/alarm_log.cpp alarms/alarm_log.h
)
set(KESTROW_ALARMS_QML
    alarms/AlarmSettingsPage.qml
    alarms/AlarmLogPage.qml
)
