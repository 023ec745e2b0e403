#pragma once

#include <thread>

// The main window's pictures, drawn on a second thread while the main thread builds the windows,
// which then take them without drawing. Painting needs the application object (the painter's
// default font comes from it): construct once it exists, before any window is built, and wait()
// before it goes away. No font work is done there: see main().
class StartupPrefetch {
public:
    StartupPrefetch();
    ~StartupPrefetch();
    StartupPrefetch(const StartupPrefetch&) = delete;
    StartupPrefetch& operator=(const StartupPrefetch&) = delete;

    void wait();

private:
    std::thread worker_;
};
