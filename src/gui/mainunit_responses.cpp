// Routing of received lines and the status handlers.
#include "mainunit.h"
#include "responseparse.h"

#include <QCoreApplication>

using namespace response;

void TForm1::HandleResponse(const QByteArray& received) {
    const QByteArray line = cutAtNul(received);
    LogMessage(QStringLiteral("<<< ") + toText(line));
    const QByteArray upper = upperAscii(line);
    if (upper.startsWith("BDSTATUS ")) {
        HandleBDStatus(upper);
    }
    if (upper.startsWith("SI")) {
        HandleSI(upper);
    }
    if (upper.startsWith("TM")) {
        HandleTM(upper);
    }
    if (upper.startsWith("TF")) {
        HandleTF(upper);
    }
    if (upper != "NSE" && upper.startsWith("NSE")) {
        const char row = upper[3];
        if (row >= '0' && row <= '8') {
            // Rows keep the case they arrived in.
            NSELines[row - '0'] = toText(trimControl(line));
            if (row == '8') {
                ShowNSEPage();
            }
        }
    }
    if (upper.startsWith("MV")) {
        HandleMV(upper);
    }
    if (upper.startsWith("MU")) {
        HandleMU(upper);
    }
    receiverExtras_->handleLine(line);
    QCoreApplication::processEvents();
}

void TForm1::HandleSI(const QByteArray& upper) {
    if (CurrentSource != srcUndefined) {
        return;
    }
    const QByteArray word = upper.mid(2);
    CurrentSource = sourceForSiWord(word);
    if (CurrentSource != srcTuner) {
        setPanelText(0, toText(word));
    }
    if (CurrentSource == srcCD) {
        NeedBDStatus = true;
    }
    const bool transport = CurrentSource == srcCD || CurrentSource == srcUSB ||
                           CurrentSource == srcIRadio || CurrentSource == srcMServer;
    for (QPushButton* button : {ui.btnNext, ui.btnPrev, ui.btnPlay, ui.btnStop, ui.btnRand}) {
        button->setEnabled(transport);
    }
    const bool bandStep = CurrentSource == srcTuner;
    ui.btnTuneUp->setEnabled(bandStep);
    ui.btnTuneDown->setEnabled(bandStep);
}

void TForm1::HandleTM(const QByteArray& upper) {
    if (const std::optional<TSource> band = bandForTmLine(upper)) {
        CurrentSource = *band;
        setPanelText(0, QString::fromLatin1(TSourceName[*band]));
    }
}

void TForm1::HandleTF(const QByteArray& upper) {
    if (CurrentSource != srcAM && CurrentSource != srcFM && CurrentSource != srcDAB) {
        return;
    }
    if (upper.startsWith("TFAN")) {
        if (const std::optional<QString> frequency = tunerFrequencyText(upper)) {
            setPanelText(1, *frequency);
        }
    } else if (upper.startsWith("TFDA")) {
        setPanelText(1, toText(upper.mid(4)));
    }
}

void TForm1::HandleBDStatus(const QByteArray& upper) {
    if (const std::optional<DiscStatus> status = discStatus(upper)) {
        setPanelText(1, status->time);
        setPanelText(2, status->track);
        NeedBDStatus = false;
    }
}

void TForm1::HandleMV(const QByteArray& upper) {
    if (const std::optional<int> volume = volumeFromMv(upper)) {
        ui.pbVolume->setValue(qBound(ui.pbVolume->minimum(), *volume, ui.pbVolume->maximum()));
        NeedVolume = false;
    }
}

void TForm1::HandleMU(const QByteArray& upper) {
    MuteState = muteStateFromMu(upper, MuteState);
}
