/*
 * Stateless readers that turn one line of receiver bytes into a text, source, band or level. The
 * first helpers prepare the line, and the later ones match capital words at fixed offsets, so the
 * line must be upper-cased before it reaches them. Unreadable input gives nullopt, srcUndefined or
 * the unchanged mute state.
 */
#include "responseparse.h"

#include "numberformat.h"

namespace response {

QByteArray cutAtNul(const QByteArray& line) {
    const qsizetype nul = line.indexOf('\0');
    return nul < 0 ? line : line.left(nul);
}

QByteArray upperAscii(const QByteArray& line) {
    QByteArray upper = line;
    for (char& c : upper) {
        if (c >= 'a' && c <= 'z') {
            c = char(c - 'a' + 'A');
        }
    }
    return upper;
}

QByteArray trimControl(const QByteArray& text) {
    qsizetype begin = 0;
    qsizetype end = text.size();
    // Without the cast, a signed char would make bytes from 128 up negative, and they would be
    // trimmed too.
    while (begin < end && quint8(text[begin]) <= 32) {
        ++begin;
    }
    while (end > begin && quint8(text[end - 1]) <= 32) {
        --end;
    }
    return text.mid(begin, end - begin);
}

QString toText(const QByteArray& bytes) {
    return QString::fromLatin1(bytes);
}

TSource sourceForSiWord(const QByteArray& word) {
    static constexpr struct {
        const char* word;
        TSource source;
    } known[] = {{"CD", srcCD},
                 {"USB", srcUSB},
                 {"IRADIO", srcIRadio},
                 {"SERVER", srcMServer},
                 {"TUNER", srcTuner}};
    for (const auto& entry : known) {
        // The whole word must match: "USB " with a trailing space gives srcUndefined.
        if (word == entry.word) {
            return entry.source;
        }
    }
    return srcUndefined;
}

std::optional<TSource> bandForTmLine(const QByteArray& upper) {
    if (upper == "TMDA") {
        return srcDAB;
    }
    if (upper == "TMANFM") {
        return srcFM;
    }
    if (upper == "TMANAM") {
        return srcAM;
    }
    return std::nullopt;
}

std::optional<QString> tunerFrequencyText(const QByteArray& upper, const QLocale& locale) {
    if (!upper.startsWith("TFAN")) {
        return std::nullopt;
    }
    const std::optional<qint32> value = numfmt::parseInt(toText(upper.mid(4, 6)));
    if (!value) {
        return std::nullopt;
    }
    // The number is in hundredths: 010570 gives 105.70MHz, while 052200 is above 50000 and gives
    // 522.00kHz.
    const QString unit = *value <= 50000 ? QStringLiteral("MHz") : QStringLiteral("kHz");
    return numfmt::formatFixed(*value * 0.01, 2, locale) + unit;
}

std::optional<DiscStatus> discStatus(const QByteArray& upper) {
    std::optional<DiscStatus> shown;
    QByteArray rest = upper;
    for (;;) {
        const qsizetype at = rest.indexOf("BDSTATUS");
        if (at < 0) {
            break;
        }
        // Cutting past the marker makes each pass shorten the text, so the loop ends.
        rest = rest.mid(at + 8);
        qsizetype skip = 0;
        while (skip < rest.size() && quint8(rest[skip]) <= 32) {
            ++skip;
        }
        rest = rest.mid(skip);
        // A later record would be shorter still, so the search stops and keeps the last complete
        // one.
        if (rest.size() < 22) {
            break;
        }
        // 1-based fields of the record: 12-15 track, 19-20 minutes, 21-22 seconds.
        shown = DiscStatus{toText(rest.mid(18, 2)) + QLatin1Char(':') + toText(rest.mid(20, 2)),
                           QStringLiteral("TRACK ") + toText(rest.mid(11, 4))};
    }
    return shown;
}

MasterVolumeLine masterVolumeLine(const QByteArray& upper) {
    MasterVolumeLine line;
    if (const std::optional<qint32> value = numfmt::parseInt(toText(upper.mid(2, 2)))) {
        line.position = int(*value);
    }
    if (upper.startsWith("MVMAX")) {
        QByteArray digits = upper.mid(5);
        // "MVMAX 80" leaves "80" for the level.
        while (digits.startsWith(' ')) {
            digits.remove(0, 1);
        }
        line.limit = ReceiverLevel::fromDigits(digits);
    } else {
        line.level = ReceiverLevel::fromDigits(upper.mid(2));
    }
    return line;
}

int muteStateFromMu(const QByteArray& upper, int current) {
    int state = current;
    if (upper.contains("MUON")) {
        state = 1;
    }
    // Tested second, so MUOFF wins when a line holds both.
    if (upper.contains("MUOFF")) {
        state = 2;
    }
    return state;
}

}  // namespace response
