#include "platform/collation.h"

#include <iconv.h>
#include <sqlite3.h>

#include <array>
#include <cstdint>
#include <memory>

namespace vodrel {

namespace {

// The sort weight of every character of the Basic Multilingual Plane: its GBK code read as a
// number (one byte below 0x80, two bytes from 0x8140), with a-z folded onto A-Z; characters
// GBK lacks weigh 0x10000 + their code point. Comparing weights one by one is comparing the
// GBK bytes, since a one-byte code is always below the lead byte of a two-byte code.
class GbkWeights {
public:
    GbkWeights() {
        for (std::uint32_t c = 0; c < 0x80; ++c)
            weight_[c] = (c >= 'a' && c <= 'z') ? c - 'a' + 'A' : c;
        for (std::uint32_t c = 0x80; c < 0x10000; ++c)
            weight_[c] = 0x10000 + c;
        iconv_t conv = iconv_open("CP936", "UTF-16LE");
        if (conv == reinterpret_cast<iconv_t>(-1))
            conv = iconv_open("GBK", "UTF-16LE");
        if (conv == reinterpret_cast<iconv_t>(-1))
            return;
        for (std::uint32_t c = 0x80; c < 0x10000; ++c) {
            if (c >= 0xD800 && c < 0xE000)
                continue;  // surrogates are not characters
            char in[2] = {static_cast<char>(c & 0xFF), static_cast<char>(c >> 8)};
            unsigned char out[4];
            char* src = in;
            char* dst = reinterpret_cast<char*>(out);
            std::size_t inLeft = 2;
            std::size_t outLeft = sizeof out;
            iconv(conv, nullptr, nullptr, nullptr, nullptr);
            if (iconv(conv, &src, &inLeft, &dst, &outLeft) == static_cast<std::size_t>(-1))
                continue;
            const std::size_t n = sizeof out - outLeft;
            if (n == 1)
                weight_[c] = out[0];
            else if (n == 2)
                weight_[c] = (std::uint32_t{out[0]} << 8) | out[1];
        }
        iconv_close(conv);
    }
    std::uint32_t operator[](char32_t c) const {
        return c < 0x10000 ? weight_[c] : 0x10000 + static_cast<std::uint32_t>(c);
    }

private:
    std::array<std::uint32_t, 0x10000> weight_{};
};

const GbkWeights& Weights() {
    static const auto weights = std::make_unique<GbkWeights>();
    return *weights;
}

// Reads one code point of UTF-8 text at `p` (before `end`), moving `p` past it. Broken
// sequences read as U+FFFD one byte at a time, so every input has an order.
char32_t NextUtf8(const unsigned char*& p, const unsigned char* end) {
    const unsigned char b = *p++;
    if (b < 0x80)
        return b;
    int more = 0;
    char32_t c = 0;
    if ((b & 0xE0) == 0xC0) {
        more = 1;
        c = b & 0x1F;
    } else if ((b & 0xF0) == 0xE0) {
        more = 2;
        c = b & 0x0F;
    } else if ((b & 0xF8) == 0xF0) {
        more = 3;
        c = b & 0x07;
    } else {
        return 0xFFFD;
    }
    if (end - p < more)
        return 0xFFFD;
    for (int i = 0; i < more; ++i) {
        if ((p[i] & 0xC0) != 0x80)
            return 0xFFFD;
        c = (c << 6) | (p[i] & 0x3F);
    }
    p += more;
    return c;
}

int CompareUtf8(int lengthA, const void* textA, int lengthB, const void* textB) {
    const GbkWeights& w = Weights();
    auto a = static_cast<const unsigned char*>(textA);
    auto b = static_cast<const unsigned char*>(textB);
    const unsigned char* endA = a + lengthA;
    const unsigned char* endB = b + lengthB;
    while (a < endA && b < endB) {
        const std::uint32_t wa = w[NextUtf8(a, endA)];
        const std::uint32_t wb = w[NextUtf8(b, endB)];
        if (wa != wb)
            return wa < wb ? -1 : 1;
    }
    return (a < endA) - (b < endB);
}

int GbkCallback(void*, int lengthA, const void* a, int lengthB, const void* b) {
    return CompareUtf8(lengthA, a, lengthB, b);
}

}  // namespace

int CompareGbk(QStringView a, QStringView b) {
    const QByteArray ua = a.toUtf8();
    const QByteArray ub = b.toUtf8();
    return CompareUtf8(int(ua.size()), ua.constData(), int(ub.size()), ub.constData());
}

int RegisterCollations(sqlite3* db) {
    Weights();  // build the table now rather than inside the first statement
    return sqlite3_create_collation_v2(db, kGbkCollation, SQLITE_UTF8, nullptr, GbkCallback,
                                       nullptr);
}

}  // namespace vodrel
