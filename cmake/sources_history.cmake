# The wire log: SQLite storage on a writer thread, casts, retention, export and the raw stream.
set(KESTROW_HISTORY_SOURCES
    models/history_records.cpp models/history_records.h
    history/cast_detector.cpp history/cast_detector.h
    history/csv_export.cpp history/csv_export.h
    history/history_pruner.cpp history/history_pruner.h
    history/history_reader.cpp history/history_reader.h
    history/history_schema.cpp history/history_schema.h
    history/history_service.cpp history/history_service.h
    history/history_service_export.cpp
    history/history_settings.cpp history/history_settings.h
    history/history_writer.cpp history/history_writer.h
    history/history_writer_rows.cpp history/history_writer_statements.h
    history/raw_stream.cpp history/raw_stream.h
    history/sqlite_db.cpp history/sqlite_db.h
)
