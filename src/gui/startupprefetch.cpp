#include "startupprefetch.h"

#include "glyphs.h"

#include <fontconfig/fontconfig.h>

StartupPrefetch::StartupPrefetch() : worker_([this] { run(); }) {}

StartupPrefetch::~StartupPrefetch() {
    wait();
}

void StartupPrefetch::run() {
    // The toolkit loads fontconfig's configuration when it lays out the first text; loaded here,
    // the toolkit finds it loaded.
    FcInit();
    bool drawPictures = false;
    {
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait(lock, [this] { return ready_; });
        drawPictures = drawPictures_;
    }
    // Painting needs the application object (the painter's default font comes from it).
    if (drawPictures) {
        merido::drawReservedPicturesAhead();
    }
}

void StartupPrefetch::applicationReady() {
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        if (ready_) {
            return;
        }
        ready_ = true;
        // Reserved here, on the thread that asks for the pictures, so none is drawn twice.
        drawPictures_ = merido::reservePicturesAhead();
    }
    changed_.notify_all();
}

void StartupPrefetch::wait() {
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        ready_ = true;  // released without pictures if the application never came up
    }
    changed_.notify_all();
    if (worker_.joinable()) {
        worker_.join();
    }
}
