/*
 * Maps a web path to a picture made by CoverArt, by receiver model. The JPEG is made once and
 * kept, the PNGs on each request.
 */
#include "receiverpictures.h"

std::optional<CoverArt::Colour> ReceiverPictures::coverColour(int number) {
    switch (number) {
        case 1:
            return CoverArt::Colour{220, 40, 60};
        case 2:
            return CoverArt::Colour{40, 160, 70};
        case 3:
            return CoverArt::Colour{50, 90, 220};
        case 4:
            return CoverArt::Colour{230, 180, 30};
        default:
            return std::nullopt;
    }
}

CoverArt::Colour ReceiverPictures::oldCoverColour() {
    return {200, 100, 220};
}

std::optional<HttpResource> ReceiverPictures::resolve(ReceiverModel model, const QByteArray& path) {
    if (model == ReceiverModel::Receiver2010) {
        if (path == OldCoverPath) {
            static const QByteArray picture = CoverArt::jpeg(oldCoverColour());
            return HttpResource{"image/jpeg", picture};
        }
        return std::nullopt;
    }
    if (!path.startsWith(CoverFolder) || !path.endsWith(".png")) {
        return std::nullopt;
    }
    // sizeof counts the ending zero of the folder's name, hence the - 1.
    const QByteArray number = path.mid(qsizetype(sizeof(CoverFolder)) - 1).chopped(4);
    bool isNumber = false;
    const std::optional<CoverArt::Colour> colour = coverColour(number.toInt(&isNumber));
    // The number must be in its plain form: "/cover/3.png" gives "3" and is served, while "03"
    // reads as 3 but differs from "3" and is refused, as are "5" and an empty number.
    if (!isNumber || !colour || number != QByteArray::number(number.toInt())) {
        return std::nullopt;
    }
    return HttpResource{"image/png", CoverArt::png(*colour)};
}
