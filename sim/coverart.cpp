#include "coverart.h"

#include <QtEndian>

#include <algorithm>
#include <array>
#include <cmath>

namespace {

quint32 crc32Of(const QByteArray& bytes) {
    static const std::array<quint32, 256> table = [] {
        std::array<quint32, 256> values{};
        for (quint32 n = 0; n < 256; ++n) {
            quint32 c = n;
            for (int bit = 0; bit < 8; ++bit) {
                c = (c & 1) != 0 ? 0xEDB88320U ^ (c >> 1) : c >> 1;
            }
            values[n] = c;
        }
        return values;
    }();
    quint32 crc = 0xFFFFFFFFU;
    for (char byte : bytes) {
        crc = table[(crc ^ quint8(byte)) & 0xFF] ^ (crc >> 8);
    }
    return crc ^ 0xFFFFFFFFU;
}

void appendBigEndian32(QByteArray& out, quint32 value) {
    char bytes[4];
    qToBigEndian(value, bytes);
    out.append(bytes, 4);
}

void appendBigEndian16(QByteArray& out, int value) {
    out.append(char((value >> 8) & 0xFF));
    out.append(char(value & 0xFF));
}

QByteArray pngChunk(const char* type, const QByteArray& data) {
    QByteArray chunk;
    appendBigEndian32(chunk, quint32(data.size()));
    const QByteArray typed = QByteArray(type) + data;
    chunk += typed;
    appendBigEndian32(chunk, crc32Of(typed));
    return chunk;
}

// JPEG entropy-coded data: bits from the most significant on, a 0x00 after every 0xFF byte,
// the last byte padded with one bits.
class JpegBitWriter {
public:
    void put(quint32 bits, int count) {
        for (int i = count - 1; i >= 0; --i) {
            current_ = quint8((current_ << 1) | ((bits >> i) & 1));
            if (++filled_ == 8) {
                flushByte();
            }
        }
    }
    QByteArray finish() {
        while (filled_ != 0) {
            put(1, 1);
        }
        return bytes_;
    }

private:
    void flushByte() {
        bytes_.append(char(current_));
        if (current_ == 0xFF) {
            bytes_.append('\0');
        }
        current_ = 0;
        filled_ = 0;
    }
    QByteArray bytes_;
    quint8 current_ = 0;
    int filled_ = 0;
};

// The tables: every sample level quantised by 1; DC differences of categories 0 to 11 coded
// with four bits each (0000 to 1011); the only AC symbol is end-of-block, coded "0".
constexpr int DcCategories = 12;

void putDcDifference(JpegBitWriter& bits, int difference) {
    const int magnitude = std::abs(difference);
    int category = 0;
    while ((1 << category) <= magnitude) {
        ++category;
    }
    bits.put(quint32(category), 4);
    if (category > 0) {
        const int value = difference >= 0 ? difference : difference + (1 << category) - 1;
        bits.put(quint32(value), category);
    }
    bits.put(0, 1);  // end of block: every AC coefficient of a solid square is zero
}

}  // namespace

CoverArt::Colour CoverArt::fadedColour(Colour colour, int x, int y, int count) {
    const int steps = std::max(1, 2 * (count - 1));
    const auto faded = [&](int channel) {
        return channel * (2 * steps - (x + y)) / (2 * steps);  // down to half at the far corner
    };
    return {faded(colour.red), faded(colour.green), faded(colour.blue)};
}

QByteArray CoverArt::png(Colour colour, int size) {
    QByteArray header;
    appendBigEndian32(header, quint32(size));
    appendBigEndian32(header, quint32(size));
    header.append("\x08\x02\x00\x00\x00", 5);  // 8 bits per channel, RGB, no interlace
    QByteArray rows;
    rows.reserve(size * (1 + 3 * size));
    for (int y = 0; y < size; ++y) {
        rows.append('\0');  // no filter
        for (int x = 0; x < size; ++x) {
            const Colour pixel = fadedColour(colour, x, y, size);
            rows.append(char(pixel.red));
            rows.append(char(pixel.green));
            rows.append(char(pixel.blue));
        }
    }
    // qCompress gives a zlib stream, as PNG wants, behind four bytes of length.
    const QByteArray zlibStream = qCompress(rows).mid(4);
    return QByteArray("\x89PNG\r\n\x1a\n", 8) + pngChunk("IHDR", header) +
           pngChunk("IDAT", zlibStream) + pngChunk("IEND", {});
}

QByteArray CoverArt::jpeg(Colour colour, int blocks) {
    const int size = blocks * 8;
    QByteArray out("\xFF\xD8", 2);  // start of image
    out.append("\xFF\xE0\x00\x10JFIF\x00\x01\x01\x00\x00\x01\x00\x01\x00\x00", 18);
    out.append("\xFF\xDB\x00\x43\x00", 5);  // one quantisation table, number 0
    out.append(QByteArray(64, '\x01'));
    out.append("\xFF\xC0\x00\x11\x08", 5);  // baseline frame, 8 bits
    appendBigEndian16(out, size);
    appendBigEndian16(out, size);
    out.append("\x03\x01\x11\x00\x02\x11\x00\x03\x11\x00", 10);  // Y, Cb, Cr, no subsampling
    out.append("\xFF\xC4", 2);
    appendBigEndian16(out, 2 + (1 + 16 + DcCategories) + (1 + 16 + 1));
    out.append('\x00');  // DC table 0
    QByteArray dcCounts(16, '\0');
    dcCounts[3] = char(DcCategories);
    out.append(dcCounts);
    for (int category = 0; category < DcCategories; ++category) {
        out.append(char(category));
    }
    out.append('\x10');  // AC table 0
    QByteArray acCounts(16, '\0');
    acCounts[0] = 1;
    out.append(acCounts);
    out.append('\x00');
    out.append("\xFF\xDA\x00\x0C\x03\x01\x00\x02\x00\x03\x00\x00\x3F\x00", 14);  // scan

    JpegBitWriter bits;
    std::array<int, 3> previousDc{};
    for (int y = 0; y < blocks; ++y) {
        for (int x = 0; x < blocks; ++x) {
            const Colour c = fadedColour(colour, x, y, blocks);
            const double luma = 0.299 * c.red + 0.587 * c.green + 0.114 * c.blue;
            const std::array<double, 3> levels{
                luma, 128 - 0.168736 * c.red - 0.331264 * c.green + 0.5 * c.blue,
                128 + 0.5 * c.red - 0.418688 * c.green - 0.081312 * c.blue};
            for (int component = 0; component < 3; ++component) {
                // A solid square's DC coefficient is eight times its level around 128.
                const int level = std::clamp(int(std::lround(levels[component])), 0, 255);
                const int dc = 8 * (level - 128);
                putDcDifference(bits, dc - previousDc[component]);
                previousDc[component] = dc;
            }
        }
    }
    out.append(bits.finish());
    out.append("\xFF\xD9", 2);  // end of image
    return out;
}
