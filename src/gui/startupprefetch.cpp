#include "startupprefetch.h"

#include "glyphs.h"

StartupPrefetch::StartupPrefetch() {
    // Reserved here, on the thread that asks for the pictures, so none is drawn twice.
    if (merido::reservePicturesAhead()) {
        worker_ = std::thread(merido::drawReservedPicturesAhead);
    }
}

StartupPrefetch::~StartupPrefetch() {
    wait();
}

void StartupPrefetch::wait() {
    if (worker_.joinable()) {
        worker_.join();
    }
}
