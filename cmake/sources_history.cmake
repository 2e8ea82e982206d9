# The wire log: SQLite storage on a writer thread, casts, retention, export and the raw stream.
set(KESTROW_HISTORY_SOURCES
    models/history_records.cpp models/history_records.h
    history/history_settings.cpp history/history_settings.h
    history/history_service.cpp history/history_service.h
)
