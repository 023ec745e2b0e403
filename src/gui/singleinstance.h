#pragma once

#include <QObject>
#include <QString>

// One copy of MERIDO per settings file. The first copy holds a lock file in the user's runtime
// folder, named after the settings file's path (so the same user with the same settings file gets
// the same lock), and once its window is on screen it owns a name on the session bus, with an
// object whose Raise shows the main window. A second copy finds the lock held, calls Raise (the
// name may come a moment later) and ends before it opens any connection to the receiver. Without
// a session bus, or where no lock file can be made, every copy runs, as the receiver's one control
// connection is then the user's to share. The lock is taken without the bus, which start-up does
// not need before the window is shown. The lock is the kernel's (flock): it ends with the
// process, however that ends, so a lock file left behind holds nothing.
class SingleInstance : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.merido.merido.Instance")

public:
    static constexpr const char* ObjectPath = "/org/merido/merido/Instance";
    static constexpr const char* Interface = "org.merido.merido.Instance";
    static constexpr int RaiseTimeoutMs = 5000;
    static constexpr int RaiseRetryMs = 50;

    enum class Claim {
        First,        // this copy holds the lock (or none can be made): it runs
        NoBus,        // another copy holds the lock, but there is no session bus: this one runs
        OtherRaised,  // another copy runs and was asked to show its window
        OtherSilent,  // another copy holds the lock but did not answer in time
    };

    // lockFolder: where the lock file goes (the user's runtime folder).
    SingleInstance(const QString& settingsFile, const QString& lockFolder,
                   QObject* parent = nullptr);
    ~SingleInstance() override;

    // "org.merido.merido.instance_" and a hash of the settings file's absolute path.
    static QString serviceNameFor(const QString& settingsFile);

    // Takes the lock, or asks the copy that has it to show itself (waiting at most
    // RaiseTimeoutMs for its name and answer: this copy has nothing else to do).
    Claim claim();
    // Puts the first copy's name and Raise on the session bus; once, after claim() gave First.
    void publish();
    QString serviceName() const { return serviceName_; }

public slots:
    Q_SCRIPTABLE void Raise();

signals:
    // Another copy asked for the main window.
    void raiseRequested();

private:
    Claim raiseOther();

    QString serviceName_;
    QString lockPath_;  // empty where there is no runtime folder
    int lockFd_ = -1;   // the lock file, held (flock) while this copy runs
    bool first_ = false;
    bool registered_ = false;
};
