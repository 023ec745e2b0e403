#pragma once

#include <QByteArrayView>
#include <QString>

// Reads one input as lines the receiver sent (cut at each carriage return) into the receiver's
// state and checks the inputs it then offers: at most the list's limit, each code a short
// printable word that came in the input (or a source the window has a button for) and offered
// once, each name trimmed, single-spaced, free of control and format characters and within the
// length limit; every line of the two lists read as one of them with its code in upper case; and
// the same inputs when read twice. Returns what disagreed, or an empty text when everything held.
QString checkInputsInput(QByteArrayView input);
