/*
 * Splits a text into entries and faults, both in line order, and carries on after a bad line so
 * that one pass reports them all. Lines are cut as bytes and the pieces decoded afterwards, so a
 * value that is not UTF-8 still yields an entry with its section and key.
 */
#include "core/ini_text.h"

#include <QList>
#include <QStringDecoder>

#include <optional>

namespace kestrow {
namespace {

std::optional<QString> strictUtf8(QByteArrayView bytes)
{
    // Stateless makes a sequence cut short at the end an error instead of saving it for a next
    // call. Decoding runs when the result becomes a QString, so hasError has to be asked after
    // that.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

// The value's text: a quoted value keeps what is inside the quotes; otherwise ';' starts a
// comment, as in the example file's "winch = aft ; the id".
QByteArray valueBytes(QByteArray raw)
{
    raw = raw.trimmed();
    // What follows the closing quote is dropped: "a;b" in quotes, then ; note, gives a;b. Without
    // a closing quote the opening one stays in the value.
    if (raw.startsWith('"')) {
        if (const qsizetype end = raw.indexOf('"', 1); end > 0)
            return raw.mid(1, end - 1);
    }
    if (const qsizetype comment = raw.indexOf(';'); comment >= 0)
        raw.truncate(comment);
    return raw.trimmed();
}

} // namespace

IniText parseIni(const QByteArray &bytes)
{
    IniText result;
    if (const qsizetype nul = bytes.indexOf('\0'); nul >= 0) {
        result.faults.push_back(
            {0, QStringLiteral("not a text file (a NUL byte at offset %1)").arg(nul)});
        return result;
    }
    const QList<QByteArray> lines = bytes.split('\n');
    QString section;
    bool sectionGood = true;
    int number = 0;
    for (QByteArray raw : lines) {
        ++number;
        if (number == 1 && raw.startsWith("\xEF\xBB\xBF"))
            raw.remove(0, 3); // a byte-order mark from a Windows editor
        const QByteArray line = raw.trimmed();
        if (line.isEmpty() || line.startsWith(';') || line.startsWith('#'))
            continue;
        if (line.startsWith('[')) {
            const std::optional<QString> text = strictUtf8(line);
            const qsizetype close = line.indexOf(']');
            // The first ']' must end the line and have something before it, so "[]" and "[a] ;
            // note" are refused.
            sectionGood = text && close == line.size() - 1 && close > 1;
            if (!sectionGood) {
                result.faults.push_back(
                    {number,
                     text ? QStringLiteral("not a section header [name]; the keys under it "
                                           "are ignored")
                          : QStringLiteral("not UTF-8 text; the keys under it are ignored")});
                continue;
            }
            section = text->mid(1, text->size() - 2).trimmed();
            continue;
        }
        // The first '=' divides the line, so "a = b=c" has the value "b=c".
        const qsizetype equals = line.indexOf('=');
        const std::optional<QString> keyText =
            strictUtf8(equals >= 0 ? QByteArrayView(line).first(equals) : QByteArrayView(line));
        if (!keyText) {
            result.faults.push_back({number, QStringLiteral("not UTF-8 text")});
            continue;
        }
        if (equals < 0) {
            result.faults.push_back({number, QStringLiteral("no '=' in \"") + printable(*keyText) +
                                                 QStringLiteral("\" (write key = value)")});
            continue;
        }
        // Lines with a bad key or no '=' were reported above even under a bad header; only
        // well-formed entries are dropped silently here.
        if (!sectionGood)
            continue; // its header gave the line already
        IniEntry entry{number, section, keyText->trimmed(), {}, true};
        if (const auto value = strictUtf8(valueBytes(line.mid(equals + 1))))
            entry.value = *value;
        else
            entry.valueIsText = false;
        result.entries.push_back(std::move(entry));
    }
    return result;
}

QString printable(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        // Covers both control ranges, DEL and the Unicode line and paragraph separators. Two is a
        // minimum width: a newline becomes \x0a, U+2028 becomes \x2028.
        if (u < 0x20 || u == 0x7f || (u >= 0x80 && u < 0xa0) || u == 0x2028 || u == 0x2029)
            out += QStringLiteral("\\x%1").arg(u, 2, 16, QLatin1Char('0'));
        else
            out += c;
    }
    return out;
}

} // namespace kestrow
