#include "platform/textcodec.h"

#include <iconv.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <string_view>

#include "platform/errors.h"

namespace vodrel {

namespace {

// One conversion direction of glibc's iconv. glibc's "CP936" is Windows code page 936 (0x80
// is the euro sign); "GBK" is the same table under another name, kept as a fallback.
class Converter {
public:
    Converter(const char* to, const char* from) {
        handle_ = iconv_open(to, from);
        if (handle_ == kInvalid) {
            // Either name of the same code page will do.
            const bool toGbk = std::string_view(to) == "CP936";
            handle_ = toGbk ? iconv_open("GBK", from) : iconv_open(to, "GBK");
        }
    }
    ~Converter() {
        if (handle_ != kInvalid)
            iconv_close(handle_);
    }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;

    bool Valid() const { return handle_ != kInvalid; }

    // Converts as much as it can; returns the bytes it stopped at (0 when all went), with
    // `error` = errno of the stop.
    std::size_t Run(const char*& in, std::size_t& inLeft, char*& out, std::size_t& outLeft,
                    int& error) {
        // iconv's prototype takes a non-const input pointer but never writes through it.
        char* src = const_cast<char*>(in);
        const std::size_t r = iconv(handle_, &src, &inLeft, &out, &outLeft);
        in = src;
        error = (r == static_cast<std::size_t>(-1)) ? errno : 0;
        return inLeft;
    }
    void Reset() { iconv(handle_, nullptr, nullptr, nullptr, nullptr); }

private:
    static inline const iconv_t kInvalid = reinterpret_cast<iconv_t>(-1);
    iconv_t handle_;
};

constexpr char16_t kReplacement = 0xFFFD;

// UTF-16 units of one character starting at `i` (2 for a valid surrogate pair).
int UnitsAt(const QString& text, qsizetype i) {
    if (text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate())
        return 2;
    return 1;
}

QByteArray Utf16Le(QStringView text) {
    QByteArray bytes;
    bytes.reserve(text.size() * 2);
    for (QChar c : text) {
        const char16_t u = c.unicode();
        bytes.append(static_cast<char>(u & 0xFF));
        bytes.append(static_cast<char>(u >> 8));
    }
    return bytes;
}

// GBK bytes of one character (one or two UTF-16 units), or "?" for a character the code page
// does not have, as Windows writes it.
void AppendGbkChar(Converter& conv, QStringView character, QByteArray& out) {
    const QByteArray src = Utf16Le(character);
    const char* in = src.constData();
    std::size_t inLeft = static_cast<std::size_t>(src.size());
    char buffer[16];
    char* dst = buffer;
    std::size_t outLeft = sizeof buffer;
    int error = 0;
    conv.Reset();
    conv.Run(in, inLeft, dst, outLeft, error);
    if (error != 0 || inLeft != 0) {
        out.append('?');
        return;
    }
    out.append(buffer, dst - buffer);
}

}  // namespace

QByteArray ToGbk(const QString& text) {
    QByteArray out;
    if (text.isEmpty())
        return out;
    Converter conv("CP936", "UTF-16LE");
    if (!conv.Valid())
        return text.toLatin1();  // no GBK table at all: keep ASCII readable
    out.reserve(text.size() * 2);

    const QByteArray src = Utf16Le(text);
    const char* in = src.constData();
    std::size_t inLeft = static_cast<std::size_t>(src.size());
    QByteArray chunk(4096, Qt::Uninitialized);
    while (inLeft > 0) {
        char* dst = chunk.data();
        std::size_t outLeft = static_cast<std::size_t>(chunk.size());
        int error = 0;
        conv.Run(in, inLeft, dst, outLeft, error);
        out.append(chunk.constData(), dst - chunk.constData());
        if (error == E2BIG || error == 0)
            continue;
        // A character without a GBK form (or a lone surrogate): one "?" in its place.
        const qsizetype unit = (in - src.constData()) / 2;
        const int units = UnitsAt(text, unit);
        out.append('?');
        const std::size_t skip = std::min<std::size_t>(inLeft, std::size_t(units) * 2);
        in += skip;
        inLeft -= skip;
        conv.Reset();
    }
    return out;
}

QString FromGbk(const QByteArray& bytes) {
    if (bytes.isEmpty())
        return QString();
    Converter conv("UTF-16LE", "CP936");
    if (!conv.Valid())
        return QString::fromLatin1(bytes);

    QString out;
    out.reserve(bytes.size());
    const char* in = bytes.constData();
    std::size_t inLeft = static_cast<std::size_t>(bytes.size());
    QByteArray chunk(8192, Qt::Uninitialized);
    auto flush = [&](const char* end) {
        const auto* units = reinterpret_cast<const uchar*>(chunk.constData());
        const qsizetype n = (end - chunk.constData()) / 2;
        for (qsizetype i = 0; i < n; ++i)
            out.append(QChar(char16_t(units[2 * i] | (units[2 * i + 1] << 8))));
    };
    while (inLeft > 0) {
        char* dst = chunk.data();
        std::size_t outLeft = static_cast<std::size_t>(chunk.size());
        int error = 0;
        conv.Run(in, inLeft, dst, outLeft, error);
        flush(dst);
        if (error == E2BIG || error == 0)
            continue;
        // A byte that starts no GBK character, or a lead byte cut off at the end: one
        // replacement character for that byte, then go on with the next.
        out.append(QChar(kReplacement));
        ++in;
        --inLeft;
        conv.Reset();
    }
    return out;
}

bool FitsGbk(const QString& text) {
    return FromGbk(ToGbk(text)) == text;
}

QString CutToGbkBytes(const QString& text, int maxBytes) {
    if (maxBytes <= 0)
        return QString();
    Converter conv("CP936", "UTF-16LE");
    if (!conv.Valid())
        return text.left(maxBytes);
    qsizetype used = 0;
    qsizetype i = 0;
    QByteArray one;
    while (i < text.size()) {
        const int units = UnitsAt(text, i);
        one.clear();
        AppendGbkChar(conv, QStringView(text).mid(i, units), one);
        if (used + one.size() > maxBytes)
            break;
        used += one.size();
        i += units;
    }
    return text.left(i);
}

namespace {

[[noreturn]] void NotAnInteger(const QString& text) {
    throw EConvertError(QStringLiteral("'%1' is not a valid integer value").arg(text));
}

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
    while (i < n && text.at(i) == u' ')
        ++i;
    if (i >= n)
        return false;

    // Hexadecimal: "$", "x" or "0x", then one to eight digits taken as a 32-bit pattern.
    qsizetype hexStart = -1;
    if (text.at(i) == u'$' || text.at(i) == u'x' || text.at(i) == u'X')
        hexStart = i + 1;
    else if (text.at(i) == u'0' && i + 1 < n && (text.at(i + 1) == u'x' || text.at(i + 1) == u'X'))
        hexStart = i + 2;
    if (hexStart >= 0) {
        const qsizetype digits = n - hexStart;
        if (digits < 1 || digits > 8)
            return false;
        std::uint32_t v = 0;
        for (qsizetype k = hexStart; k < n; ++k) {
            const int d = HexValue(text.at(k));
            if (d < 0)
                return false;
            v = (v << 4) | std::uint32_t(d);
        }
        value = static_cast<std::int32_t>(v);
        return true;
    }

    bool negative = false;
    if (text.at(i) == u'+' || text.at(i) == u'-') {
        negative = text.at(i) == u'-';
        ++i;
    }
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
    while (first < last && text.at(first).unicode() <= ' ')
        ++first;
    while (last > first && text.at(last - 1).unicode() <= ' ')
        --last;
    return text.mid(first, last - first);
}

}  // namespace vodrel
