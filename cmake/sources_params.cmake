# The calibration table: the preferences store (file, backend, handle), the parameter store and
# the parameter editor's state; and what keeps the table whole around the display's life: the
# per-user display lock and the orderly stop on signals.
set(KESTROW_PARAMS_SOURCES
    services/preferences_file.cpp services/preferences_file.h
    services/preferences_value.cpp services/preferences_value.h
    services/preferences_store.cpp services/preferences_store.h
    services/preferences_backend.cpp services/preferences_backend.h
    services/sp_util.cpp services/sp_util.h
    services/display_lock.cpp services/display_lock.h
    services/stop_signals.cpp services/stop_signals.h
    models/user_data.cpp models/user_data.h
    providers/calibration_load.cpp providers/calibration_load.h
    providers/user_provider.cpp providers/user_provider.h
    models/para_data.cpp models/para_data.h
    providers/para_decimal.cpp providers/para_decimal.h
    providers/value_editing.cpp providers/value_editing.h
    providers/para_provider.cpp providers/para_provider.h
)
