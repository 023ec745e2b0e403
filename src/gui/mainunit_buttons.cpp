// The command buttons of the "Controls" and "Options" pages and the F2 key.
#include "commands.h"
#include "mainunit.h"

void TForm1::btnConnectClick() {
    // The address goes to the session exactly as it stands in the box, which LoadSettings fills at
    // start; nothing is trimmed or checked here.
    session_.Connect(ui.edIPAddr->text());
}

void TForm1::btnVolUpClick() {
    session_.volumeUp();
}

void TForm1::btnVolDownClick() {
    session_.volumeDown();
}

void TForm1::btnMuteClick() {
    session_.toggleMute();
}

void TForm1::btnStandbyClick() {
    session_.standby();
}

void TForm1::btnServerClick() {
    // A click on the "Media Server" row of the network display comes through this handler too, so
    // a change here alters both.
    session_.selectSource(cmd::SourceServer);
}

void TForm1::btnUSBClick() {
    session_.selectSource(cmd::SourceUSB);
}

void TForm1::btnCDClick() {
    session_.selectSource(cmd::SourceCD);
}

void TForm1::btnInternetRadioClick() {
    session_.selectSource(cmd::SourceInternetRadio);
}

void TForm1::btnDABClick() {
    session_.selectTunerBand(cmd::BandDAB);
}

void TForm1::btnFMClick() {
    session_.selectTunerBand(cmd::BandFM);
}

void TForm1::btnAMClick() {
    session_.selectTunerBand(cmd::BandAM);
}

void TForm1::btnPlayClick() {
    session_.play();
}

void TForm1::btnStopClick() {
    session_.stop();
}

void TForm1::btnNextClick() {
    session_.next();
}

void TForm1::btnPrevClick() {
    session_.previous();
}

void TForm1::btnRandClick() {
    session_.random();
}

void TForm1::btnTuneUpClick() {
    session_.tuneUp();
}

void TForm1::btnTuneDownClick() {
    session_.tuneDown();
}

void TForm1::Button2Click() {
    // The text is passed on as typed, and an empty box is not held back here.
    session_.SendCommand(ui.edCmd->text());
}

void TForm1::FormKeyDown(int key, Qt::KeyboardModifiers shift) {
    // The modifiers must match exactly, so Shift+F2 or Ctrl+F2 does nothing. Going through the
    // button's handler keeps key and click the same.
    if (key == Qt::Key_F2 && shift == Qt::NoModifier) {
        btnMuteClick();
    }
}
