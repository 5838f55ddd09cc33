/*
 * Trims text and parses 32-bit integers in decimal or hexadecimal. TryStrToInt returns false on
 * any fault and then leaves `value` untouched. StrToInt wraps it and raises EConvertError quoting
 * the text.
 */
#include "platform/textparse.h"

#include <cstdint>

#include "platform/errors.h"

namespace vodrel {

namespace {

[[noreturn]] void NotAnInteger(const QString& text) {
    throw EConvertError(QStringLiteral("'%1' is not a valid integer value").arg(text));
}

// -1 marks a character that is not a hex digit, and the caller treats it as failure.
int HexValue(QChar c) {
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9')
        return u - u'0';
    if (u >= u'a' && u <= u'f')
        return u - u'a' + 10;
    if (u >= u'A' && u <= u'F')
        return u - u'A' + 10;
    return -1;
}

}  // namespace

bool TryStrToInt(const QString& text, int& value) {
    qsizetype i = 0;
    const qsizetype n = text.size();
    // Only spaces are skipped here, not tabs, and trailing blanks fail the parse.
    while (i < n && text.at(i) == u' ')
        ++i;
    if (i >= n)
        return false;

    // Hexadecimal: "$", "x" or "0x", then one to eight digits taken as a 32-bit pattern.
    qsizetype hexStart = -1;
    // "$FF" and "0xff" both give 255, while a bare "x" has zero digits and fails.
    if (text.at(i) == u'$' || text.at(i) == u'x' || text.at(i) == u'X')
        hexStart = i + 1;
    else if (text.at(i) == u'0' && i + 1 < n && (text.at(i + 1) == u'x' || text.at(i + 1) == u'X'))
        hexStart = i + 2;
    if (hexStart >= 0) {
        const qsizetype digits = n - hexStart;
        // Leading zeros count as digits, so "$000000001", with nine digits, fails.
        if (digits < 1 || digits > 8)
            return false;
        std::uint32_t v = 0;
        for (qsizetype k = hexStart; k < n; ++k) {
            const int d = HexValue(text.at(k));
            if (d < 0)
                return false;
            v = (v << 4) | std::uint32_t(d);
        }
        // The bits are reinterpreted as signed, so "$FFFFFFFF" gives -1.
        value = static_cast<std::int32_t>(v);
        return true;
    }

    bool negative = false;
    if (text.at(i) == u'+' || text.at(i) == u'-') {
        negative = text.at(i) == u'-';
        ++i;
    }
    // A sign with no digits after it, such as "-", fails.
    if (i >= n)
        return false;
    // Accumulated as a magnitude so that -2147483648 fits and anything beyond stops at once.
    const std::int64_t limit = negative ? 2147483648LL : 2147483647LL;
    std::int64_t v = 0;
    for (; i < n; ++i) {
        const char16_t u = text.at(i).unicode();
        if (u < u'0' || u > u'9')
            return false;
        v = v * 10 + (u - u'0');
        // The limit is checked after each digit, so v never grows large. "2147483648" fails, while
        // "-2147483648" passes.
        if (v > limit)
            return false;
    }
    value = static_cast<int>(negative ? -v : v);
    return true;
}

int StrToInt(const QString& text) {
    int value = 0;
    if (!TryStrToInt(text, value))
        NotAnInteger(text);
    return value;
}

QString TrimText(const QString& text) {
    qsizetype first = 0;
    qsizetype last = text.size();
    // Every code unit up to 0x20 is trimmed, so tabs, newlines and NUL go too; a non-breaking
    // space stays.
    while (first < last && text.at(first).unicode() <= ' ')
        ++first;
    while (last > first && text.at(last - 1).unicode() <= ' ')
        --last;
    return text.mid(first, last - first);
}

}  // namespace vodrel
