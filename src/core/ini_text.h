#pragma once

#include <QByteArray>
#include <QString>

#include <vector>

namespace kestrow {

/// One `key = value` line of an INI text, taken literally: no escapes, no groups in key names,
/// no lists (a comma is a comma).
struct IniEntry {
    int line = 0;    ///< 1-based
    QString section; ///< empty before the first section
    QString key;
    QString value; ///< trimmed; surrounding double quotes removed; a ';' outside them ends it
    bool valueIsText = true; ///< false: the value's bytes are not UTF-8 (value is empty)
};

/// A line that is not an entry, a section or a comment, and why.
struct IniFault {
    int line = 0; ///< 0: the text as a whole
    QString reason;
};

struct IniText {
    std::vector<IniEntry> entries;
    std::vector<IniFault> faults;
};

/// Reads kestrow.conf's text. Lines starting with ';' or '#' are comments; `[name]` opens a
/// section. A text with a NUL byte is not read at all (one fault), nor are the keys of a section
/// whose header is bad.
IniText parseIni(const QByteArray &bytes);

/// The text with control characters written as \xNN, so that a console line stays one line.
QString printable(const QString &text);

} // namespace kestrow
