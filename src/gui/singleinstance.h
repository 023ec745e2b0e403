#pragma once

#include <QObject>
#include <QString>

// One copy of MERIDO per settings file: the first copy owns a name on the session bus, derived
// from the settings file's path (so the same user with the same settings file gets the same
// name), with an object whose Raise shows the main window. A second copy finds the name taken,
// calls Raise and ends before it opens any connection to the receiver. Without a session bus
// every copy runs, as the receiver's one control connection is then the user's to share.
class SingleInstance : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.merido.merido.Instance")

public:
    static constexpr const char* ObjectPath = "/org/merido/merido/Instance";
    static constexpr const char* Interface = "org.merido.merido.Instance";
    static constexpr int RaiseTimeoutMs = 5000;

    enum class Claim {
        First,        // this copy owns the name
        NoBus,        // no session bus: this copy runs without one
        OtherRaised,  // another copy runs and was asked to show its window
        OtherSilent,  // another copy holds the name but did not answer
    };

    explicit SingleInstance(const QString& settingsFile, QObject* parent = nullptr);
    ~SingleInstance() override;

    // "org.merido.merido.instance_" and a hash of the settings file's absolute path.
    static QString serviceNameFor(const QString& settingsFile);

    // Takes the name, or asks the copy that has it to show itself (waiting at most
    // RaiseTimeoutMs for its answer: this copy has nothing else to do).
    Claim claim();
    QString serviceName() const { return serviceName_; }

public slots:
    Q_SCRIPTABLE void Raise();

signals:
    // Another copy asked for the main window.
    void raiseRequested();

private:
    QString serviceName_;
    bool registered_ = false;
};
