/*
 * Gives tests direct references to fields of a TForm1, so one call serves both to read a field and
 * to assign to it. Nothing is copied or kept here: each function returns a reference into the form
 * passed in, which is valid only while that form lives. The alias S keeps test lines short, as in
 * S::MuteState(form) = 1.
 */
#pragma once

#include "mainunit.h"

// Reads and sets the main window's receiver state from tests.
struct TForm1TestAccess {
    static int& Sock(TForm1& f) { return f.Sock; }
    static TSource& CurrentSource(TForm1& f) { return f.CurrentSource; }
    static QByteArray& RxBuffer(TForm1& f) { return f.RxBuffer; }
    static LineFramer& RxLine(TForm1& f) { return f.RxLine; }
    static QString& IniFileName(TForm1& f) { return f.IniFileName; }
    static bool& InTimer(TForm1& f) { return f.InTimer; }
    static bool& PollAllowed(TForm1& f) { return f.PollAllowed; }
    static bool& NeedVolume(TForm1& f) { return f.NeedVolume; }
    static bool& NeedBDStatus(TForm1& f) { return f.NeedBDStatus; }
    static std::array<QString, 9>& NSELines(TForm1& f) { return f.NSELines; }
    static bool& FirstShow(TForm1& f) { return f.FirstShow; }
    static bool& FirstActivate(TForm1& f) { return f.FirstActivate; }
    static qint32& StationCount(TForm1& f) { return f.StationCount; }
    static bool& NeedNSE(TForm1& f) { return f.NeedNSE; }
    static qint32& MuteState(TForm1& f) { return f.MuteState; }
    static bool& linkUp(TForm1& f) { return f.linkUp_; }
    static bool& autoReconnect(TForm1& f) { return f.autoReconnect_; }
};
using S = TForm1TestAccess;
