#pragma once

#include "receiverlevel.h"
#include "source.h"

#include <QByteArray>
#include <QLocale>
#include <QString>
#include <optional>

// Reading the receiver's status lines. Every function takes the line as bytes; the "upper" line
// has only its ASCII letters upper-cased.
namespace response {

QByteArray cutAtNul(const QByteArray& line);
QByteArray upperAscii(const QByteArray& line);
// Leading and trailing bytes of value 32 or less removed.
QByteArray trimControl(const QByteArray& text);
QString toText(const QByteArray& bytes);  // one byte per character

// "SI" + word: the source the word names, srcUndefined for any other word.
TSource sourceForSiWord(const QByteArray& word);
// "TMDA", "TMANFM", "TMANAM" (the whole line): the band; nullopt for any other TM line.
std::optional<TSource> bandForTmLine(const QByteArray& upper);
// "TFAN" + six digits: the frequency as shown in the status bar ("105.70MHz", "522.00kHz").
std::optional<QString> tunerFrequencyText(const QByteArray& upper,
                                          const QLocale& locale = QLocale());

struct DiscStatus {
    QString time;   // "mm:ss"
    QString track;  // "TRACK " + four characters
};
// "BDSTATUS" records in the line; the last complete one wins.
std::optional<DiscStatus> discStatus(const QByteArray& upper);

// One "MV" line, read once for everything that shows the master volume.
struct MasterVolumeLine {
    // The volume bar's position: the two characters after "MV" as a decimal number (one when
    // the line has only three characters; "MV505" is 50).
    std::optional<int> position;
    // The level in the receiver's digits, half steps included ("MV505" is 50.5).
    std::optional<ReceiverLevel> level;
    // "MVMAX" and a level: the highest level the user lets the receiver go to, no volume.
    std::optional<ReceiverLevel> limit;
};
MasterVolumeLine masterVolumeLine(const QByteArray& upper);

// 1 when the line holds "MUON", 2 when it holds "MUOFF" (checked in that order), else unchanged.
int muteStateFromMu(const QByteArray& upper, int current);

}  // namespace response
