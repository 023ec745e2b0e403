#pragma once

#include "version.h"

#include <QLocale>
#include <QString>
#include <QStringList>

// The line of the release-information page that opens this program's section.
inline constexpr QLatin1StringView ReleaseSectionMarker{"[MERIDO]"};

// What the update window shows when a newer version has been published.
inline constexpr QLatin1StringView NewVersionPrefix{"NEW VERSION AVAILABLE "};

// How a release-information page compares with the running program.
enum class ReleasePageOutcome {
    Empty,          // the page has no lines at all
    NoMarker,       // no line is the section marker
    MarkerTooLate,  // the marker is the last or second-to-last line: the page is broken
    EmptyField,     // the version line or the detail line after the marker is empty
    NotNewer,       // the published version is equal, older or not a number
    Newer,          // the published version is greater than the running one
};

struct ReleasePageResult {
    ReleasePageOutcome outcome = ReleasePageOutcome::Empty;
    QString versionText;   // as published, after its "name=" part was removed
    QString detailText;    // likewise
    float version = 0.0f;  // the version text read as a number; 0 when it is not one

    // The message the update window shows for a newer version.
    QString message() const;
};

// Cuts a page body into lines at CR, LF and CRLF. A line break at the very end does not start
// another line, so an empty body has no lines and "a\r\n" has one.
QStringList splitPageLines(const QString& body);

// Removes blanks and control characters (code 32 and below) from both ends.
QString trimControl(const QString& text);

// Everything after the first "="; the whole text when it holds none.
QString valueAfterName(const QString& text);

// The version text as a number in the locale's decimal format, held in single precision;
// 0 when the text is not a number.
float publishedVersion(const QString& versionText, const QLocale& locale = QLocale());

// Reads this program's section from a release-information page and compares its version with
// the running one.
ReleasePageResult evaluateReleasePage(const QString& body, float runningVersion = ProgramVersion,
                                      const QLocale& locale = QLocale());
