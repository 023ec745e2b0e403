#pragma once

#include <condition_variable>
#include <mutex>
#include <thread>

// Start-up work done on a second thread while the main thread sets up the toolkit and builds the
// main window: first the font configuration (the first text laid out needs it; loading it needs
// neither the display nor the application object), then, once the application object exists,
// the main window's pictures. Construct before QApplication, call applicationReady() right after
// it, before any window is built, and wait() before QApplication goes away.
class StartupPrefetch {
public:
    StartupPrefetch();
    ~StartupPrefetch();
    StartupPrefetch(const StartupPrefetch&) = delete;
    StartupPrefetch& operator=(const StartupPrefetch&) = delete;

    void applicationReady();
    void wait();

private:
    void run();

    std::mutex mutex_;
    std::condition_variable changed_;
    bool ready_ = false;
    bool drawPictures_ = false;
    std::thread worker_;
};
