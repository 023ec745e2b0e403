#pragma once

#include "coverart.h"
#include "simulatedhttpserver.h"
#include "simulatedstate.h"

#include <QByteArray>

#include <optional>

// The pictures on the receiver's web server. A receiver of 2010 serves the cover of what its
// network source plays at /NetAudio/art.asp-jpg; one of 2020 serves the covers its port-1255
// interface names, /cover/<n>.png, and nothing at the old address.
class ReceiverPictures {
public:
    static constexpr char OldCoverPath[] = "/NetAudio/art.asp-jpg";
    static constexpr char CoverFolder[] = "/cover/";

    static std::optional<HttpResource> resolve(ReceiverModel model, const QByteArray& path);
    // The colour cover number n fades from; nullopt for a number without a cover.
    static std::optional<CoverArt::Colour> coverColour(int number);
    static CoverArt::Colour oldCoverColour();
};
