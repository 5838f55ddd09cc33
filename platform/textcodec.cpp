#include "platform/textcodec.h"

#include <iconv.h>

#include <algorithm>
#include <cerrno>
#include <string_view>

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

}  // namespace vodrel
