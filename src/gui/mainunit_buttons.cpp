// The command buttons of the "Controls" and "Options" pages and the F2 key.
#include "mainunit.h"

void TForm1::btnVolUpClick() {
    SendCommand(QStringLiteral("MUOFF"));
    SendCommand(QStringLiteral("MVUP"));
    NeedVolume = true;
}

void TForm1::btnVolDownClick() {
    SendCommand(QStringLiteral("MVDOWN"));
    SendCommand(QStringLiteral("MUOFF"));
    NeedVolume = true;
}

void TForm1::btnMuteClick() {
    const qint32 muteOnEntry = MuteState;
    if (muteOnEntry == 2) {
        SendCommand(QStringLiteral("MUON"));
        setPanelText(0, QStringLiteral("MUTE"));
        MuteState = 0;
    } else if (muteOnEntry == 1) {
        SendCommand(QStringLiteral("MUOFF"));
        setPanelText(0, QString::fromLatin1(TSourceName[CurrentSource]));
        MuteState = 0;
    }
}

void TForm1::btnStandbyClick() {
    SendCommand(QStringLiteral("PWSTANDBY"));
}

void TForm1::btnServerClick() {
    SendSourceCommand(QStringLiteral("SISERVER"));
}

void TForm1::btnUSBClick() {
    SendSourceCommand(QStringLiteral("SIUSB"));
}

void TForm1::btnCDClick() {
    SendSourceCommand(QStringLiteral("SICD"));
}

void TForm1::btnInternetRadioClick() {
    SendSourceCommand(QStringLiteral("SIIRADIO"));
}

void TForm1::btnDABClick() {
    SendSourceCommand(QStringLiteral("SITUNER"));
    SendCommand(QStringLiteral("TMDA"));
}

void TForm1::btnFMClick() {
    SendSourceCommand(QStringLiteral("SITUNER"));
    SendCommand(QStringLiteral("TMANFM"));
}

void TForm1::btnAMClick() {
    SendSourceCommand(QStringLiteral("SITUNER"));
    SendCommand(QStringLiteral("TMANAM"));
}

void TForm1::btnPlayClick() {
    SendCommand(CurrentSource == srcCD ? QStringLiteral("BDPLAY") : QStringLiteral("NS9A"));
    NeedNSE = true;
}

void TForm1::btnStopClick() {
    if (CurrentSource == srcCD) {
        SendCommand(QStringLiteral("BDSTOP"));
    } else {
        SendCommand(QStringLiteral("NS9C"));
        SendCommand(QStringLiteral("NS9M"));
    }
    NeedNSE = false;
}

void TForm1::btnNextClick() {
    if (CurrentSource == srcCD) {
        SendCommand(QStringLiteral("BDSKIP +"));
    } else {
        SendCommand(QStringLiteral("NS9D"));
        SendCommand(QStringLiteral("NS9A"));
    }
}

void TForm1::btnPrevClick() {
    if (CurrentSource == srcCD) {
        SendCommand(QStringLiteral("BDSKIP -"));
    } else {
        SendCommand(QStringLiteral("NS9C"));
        SendCommand(QStringLiteral("NS9E"));
        SendCommand(QStringLiteral("NS9E"));
        SendCommand(QStringLiteral("NS9A"));
    }
}

void TForm1::btnRandClick() {
    SendCommand(QStringLiteral("NS9K"));
}

void TForm1::btnTuneUpClick() {
    const TSource source = CurrentSource;
    if (source == srcAM || source == srcFM) {
        SendCommand(QStringLiteral("TFANUP"));
    } else if (source == srcDAB) {
        SendCommand(QStringLiteral("TFDAUP"));
    }
}

void TForm1::btnTuneDownClick() {
    const TSource source = CurrentSource;
    if (source == srcAM || source == srcFM) {
        SendCommand(QStringLiteral("TFANDOWN"));
    } else if (source == srcDAB) {
        SendCommand(QStringLiteral("TFDADOWN"));
    }
}

void TForm1::Button2Click() {
    SendCommand(ui.edCmd->text());
}

void TForm1::FormKeyDown(int key, Qt::KeyboardModifiers shift) {
    if (key == Qt::Key_F2 && shift == Qt::NoModifier) {
        btnMuteClick();
    }
}
