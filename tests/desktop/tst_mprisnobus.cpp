// Without a session bus the program has no media-player service and works as before; the
// diagnostic log says so once.
#include "formfixture.h"
#include "mprisservice.h"

#include <QDBusConnection>

class TestMprisWithoutBus : public QObject {
    Q_OBJECT
private slots:
    void noServiceAndTheWindowWorks() {
        QVERIFY(!QDBusConnection::sessionBus().isConnected());
        FormFixture f(false);
        const MprisService& service = f.program->mediaControls;
        f.form->show();
        QVERIFY(QTest::qWaitForWindowExposed(f.form));
        f.session().setPort(f.peer->port());
        f.form->ui.edIPAddr->setText(QStringLiteral("127.0.0.1"));

        const QString note =
            QStringLiteral("No D-Bus session bus: media keys and desktop media controls are off");
        QTRY_VERIFY(f.logLines().contains(note));
        QVERIFY(!service.isRegistered());

        QVERIFY(f.connectAndHoldTimer());
        f.form->ui.btnVolUp->click();
        QVERIFY(f.peer->waitForReceivedSize(11));
        QCOMPARE(f.peer->received(), QByteArray("MUOFF\rMVUP\r"));
        QCOMPARE(f.logLines(), QStringList({">>> MUOFF", ">>> MVUP"}));
        QVERIFY(f.boxes.boxes.isEmpty());
    }
};

int main(int argc, char* argv[]) {
    // No bus anywhere a D-Bus client looks: no address, no per-user socket, no X display.
    qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    qunsetenv("DISPLAY");
    QTemporaryDir runtimeDir;
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtimeDir.path()));
    QApplication app(argc, argv);
    FormFixture::startPrivateBus = false;
    TestMprisWithoutBus test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_mprisnobus.moc"
