/*
 * Finds this program's section in a downloaded page and judges whether its version is newer.
 * evaluateReleasePage splits the body, looks for the marker line, and takes the next two lines as
 * version and detail. Each check that fails returns early with its own outcome, so the text fields
 * are filled only for Newer and NotNewer.
 */
#include "releaseinfo.h"

#include <cmath>
#include <limits>

#include "numberformat.h"

QString ReleasePageResult::message() const {
    return NewVersionPrefix + versionText + QLatin1Char(' ') + detailText;
}

// Blank lines are kept, because the fields are found by their distance from the marker: "a\n\nb"
// gives "a", "" and "b".
QStringList splitPageLines(const QString& body) {
    QStringList lines;
    qsizetype start = 0;
    const qsizetype size = body.size();
    while (start < size) {
        qsizetype end = start;
        while (end < size && body[end] != QLatin1Char('\r') && body[end] != QLatin1Char('\n')) {
            ++end;
        }
        lines.append(body.mid(start, end - start));
        // One break is CR, LF or CR followed by LF; LF followed by CR is two breaks.
        if (end < size && body[end] == QLatin1Char('\r')) {
            ++end;
        }
        if (end < size && body[end] == QLatin1Char('\n')) {
            ++end;
        }
        start = end;
    }
    return lines;
}

QString trimControl(const QString& text) {
    qsizetype first = 0;
    qsizetype last = text.size();
    while (first < last && text[first].unicode() <= 32) {
        ++first;
    }
    while (last > first && text[last - 1].unicode() <= 32) {
        --last;
    }
    return text.mid(first, last - first);
}

QString valueAfterName(const QString& text) {
    const qsizetype equals = text.indexOf(QLatin1Char('='));
    // Only the first "=" splits, so "v=1=2" gives "1=2".
    return equals < 0 ? text : text.mid(equals + 1);
}

float publishedVersion(const QString& versionText, const QLocale& locale) {
    const double value = numfmt::parseDecimal(versionText, locale).value_or(0.0);
    // A number single precision cannot hold is not a version either (and would turn infinite).
    if (std::fabs(value) > std::numeric_limits<float>::max()) {
        return 0.0f;
    }
    // Both sides of the comparison must be single precision: 1.3 as a float is slightly below 1.3
    // as a double, so an equal version would otherwise look newer.
    return static_cast<float>(value);
}

ReleasePageResult evaluateReleasePage(const QString& body, float runningVersion,
                                      const QLocale& locale) {
    ReleasePageResult result;
    const QStringList lines = splitPageLines(body);
    if (lines.isEmpty()) {
        result.outcome = ReleasePageOutcome::Empty;
        return result;
    }

    qsizetype marker = -1;
    // The first matching line wins; later markers are ignored.
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (trimControl(lines[i]) == ReleaseSectionMarker) {
            marker = i;
            break;
        }
    }
    if (marker < 0) {
        result.outcome = ReleasePageOutcome::NoMarker;
        return result;
    }
    // The version and detail lines must both follow the marker.
    if (marker + 2 >= lines.size()) {
        result.outcome = ReleasePageOutcome::MarkerTooLate;
        return result;
    }

    const QString versionLine = trimControl(lines[marker + 1]);
    const QString detailLine = trimControl(lines[marker + 2]);
    // Tested before the name is cut off, so a line holding just "version=" passes and yields an
    // empty versionText.
    if (versionLine.isEmpty() || detailLine.isEmpty()) {
        result.outcome = ReleasePageOutcome::EmptyField;
        return result;
    }

    result.versionText = valueAfterName(versionLine);
    result.detailText = valueAfterName(detailLine);
    result.version = publishedVersion(result.versionText, locale);
    result.outcome =
        result.version > runningVersion ? ReleasePageOutcome::Newer : ReleasePageOutcome::NotNewer;
    return result;
}
