#pragma once

#include <QByteArray>

// Small cover pictures the simulated receiver serves, made in memory without an image library.
class CoverArt {
public:
    struct Colour {
        int red = 0;
        int green = 0;
        int blue = 0;
    };

    // A square PNG of `size` pixels: `colour` fading to black from the top left corner to the
    // bottom right one.
    static QByteArray png(Colour colour, int size = 96);
    // A baseline JPEG of `blocks` x `blocks` squares of 8 pixels, each one solid colour:
    // `colour` fading to black from the top left square to the bottom right one, as the PNG.
    static QByteArray jpeg(Colour colour, int blocks = 8);
    // The colour of a square at (x, y), counted in squares of an image `count` squares wide:
    // the same fade both images show.
    static Colour fadedColour(Colour colour, int x, int y, int count);
};
