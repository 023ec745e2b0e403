#pragma once

#include <QIcon>
#include <QPixmap>

// The program's own pictures, drawn at run time so no image files are needed.
// All share one look: dark ink on a transparent background, antialiased.
namespace merido {

QPixmap volumeDownGlyph();  // 24 x 24: speaker and a minus
QPixmap volumeUpGlyph();    // 24 x 24: speaker and a plus
QPixmap cursorUpGlyph();    // 32 x 32
QPixmap cursorDownGlyph();  // 32 x 32
QPixmap enterGlyph();       // 32 x 32: return arrow
QPixmap refreshGlyph();     // 32 x 32: two circular arrows
QPixmap muteGlyph();        // 32 x 32: speaker with a cross
QPixmap searchGlyph();      // 16 x 16: magnifying glass
QPixmap logoPicture();      // 48 x 48: receiver front with its big volume knob
QIcon appIcon();            // the logo at the usual icon sizes

}  // namespace merido
