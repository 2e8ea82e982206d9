# The alarms: limits, one state machine per alarm and their evaluation (pure, no Qt objects).
set(KESTROW_ALARMS_CORE_SOURCES
    alarms/alarm_limits.cpp alarms/alarm_limits.h
    alarms/alarm_machine.cpp alarms/alarm_machine.h
    alarms/alarm_evaluator.cpp alarms/alarm_evaluator.h
)
