#pragma once

#include <QByteArrayView>
#include <QString>

// Feeds one input, in pieces of varying size, to the port-1255 conversation as bytes from a
// receiver at 127.0.0.1 (after its opening), and checks what it made of them: the partial line
// never grows past the line limit; every command it answers with is one of the interface's
// URLs, for the player at the receiver's address only; a cover address is http or https; the
// texts shown carry no control characters. Returns what disagreed, or an empty text when
// everything held.
QString checkHeosInput(QByteArrayView input);
