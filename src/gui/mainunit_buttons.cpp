// The command buttons of the "Controls" and "Options" pages and the F2 key.
#include "commands.h"
#include "mainunit.h"

void TForm1::btnVolUpClick() {
    SendCommand(cmd::MuteOff);
    SendCommand(cmd::VolumeUp);
    state_.setNeedVolume(true);
}

void TForm1::btnVolDownClick() {
    SendCommand(cmd::VolumeDown);
    SendCommand(cmd::MuteOff);
    state_.setNeedVolume(true);
}

void TForm1::btnMuteClick() {
    const qint32 muteOnEntry = state_.muteState();
    if (muteOnEntry == 2) {
        SendCommand(cmd::MuteOn);
        state_.setStatusText(0, QStringLiteral("MUTE"));
        state_.setMuteState(0);
    } else if (muteOnEntry == 1) {
        SendCommand(cmd::MuteOff);
        state_.setStatusText(0, QString::fromLatin1(TSourceName[state_.currentSource()]));
        state_.setMuteState(0);
    }
}

void TForm1::btnStandbyClick() {
    SendCommand(cmd::PowerStandby);
}

void TForm1::btnServerClick() {
    SendSourceCommand(cmd::SourceServer);
}

void TForm1::btnUSBClick() {
    SendSourceCommand(cmd::SourceUSB);
}

void TForm1::btnCDClick() {
    SendSourceCommand(cmd::SourceCD);
}

void TForm1::btnInternetRadioClick() {
    SendSourceCommand(cmd::SourceInternetRadio);
}

void TForm1::btnDABClick() {
    SendSourceCommand(cmd::SourceTuner);
    SendCommand(cmd::BandDAB);
}

void TForm1::btnFMClick() {
    SendSourceCommand(cmd::SourceTuner);
    SendCommand(cmd::BandFM);
}

void TForm1::btnAMClick() {
    SendSourceCommand(cmd::SourceTuner);
    SendCommand(cmd::BandAM);
}

void TForm1::btnPlayClick() {
    SendCommand(state_.currentSource() == srcCD ? cmd::DiscPlay : cmd::NetPlay);
    state_.setNeedNSE(true);
    state_.setPlaying(true);
}

void TForm1::btnStopClick() {
    if (state_.currentSource() == srcCD) {
        SendCommand(cmd::DiscStop);
    } else {
        SendCommand(cmd::NetStop);
        SendCommand(cmd::NetStopped);
    }
    state_.setNeedNSE(false);
    state_.setPlaying(false);
}

void TForm1::btnNextClick() {
    if (state_.currentSource() == srcCD) {
        SendCommand(cmd::DiscSkipNext);
    } else {
        SendCommand(cmd::NetSkipNext);
        SendCommand(cmd::NetPlay);
    }
}

void TForm1::btnPrevClick() {
    if (state_.currentSource() == srcCD) {
        SendCommand(cmd::DiscSkipPrevious);
    } else {
        SendCommand(cmd::NetStop);
        SendCommand(cmd::NetSkipPrevious);
        SendCommand(cmd::NetSkipPrevious);
        SendCommand(cmd::NetPlay);
    }
}

void TForm1::btnRandClick() {
    SendCommand(cmd::NetRandom);
}

void TForm1::btnTuneUpClick() {
    const TSource source = state_.currentSource();
    if (source == srcAM || source == srcFM) {
        SendCommand(cmd::TuneUp);
    } else if (source == srcDAB) {
        SendCommand(cmd::DabStationUp);
    }
}

void TForm1::btnTuneDownClick() {
    const TSource source = state_.currentSource();
    if (source == srcAM || source == srcFM) {
        SendCommand(cmd::TuneDown);
    } else if (source == srcDAB) {
        SendCommand(cmd::DabStationDown);
    }
}

void TForm1::Button2Click() {
    SendCommand(ui.edCmd->text());
}

void TForm1::setMasterVolume(int level) {
    SendCommand(cmd::VolumeSet + QStringLiteral("%1").arg(level, 2, 10, QLatin1Char('0')));
    state_.setNeedVolume(true);
}

void TForm1::FormKeyDown(int key, Qt::KeyboardModifiers shift) {
    if (key == Qt::Key_F2 && shift == Qt::NoModifier) {
        btnMuteClick();
    }
}
