// The input chooser driven as a user drives it, against the receiver simulator: a receiver of
// 2020 that names its inputs, and the receiver of 2010 that lists none. What the box offers and
// shows, what a screen reader hears, and the bytes a choice puts on the wire.
#include "formfixture.h"
#include "inputchooser.h"
#include "simulatorrunner.h"
#include "zonecolumn.h"
#include "zonespage.h"

#include <QtGui/private/qguiapplication_p.h>
#include <qpa/qplatformaccessibility.h>
#include <qpa/qplatformintegration.h>
#include <QAbstractItemView>
#include <QAccessible>

#include <functional>
#include <memory>

namespace {

// How long to wait for bytes that should not come.
constexpr int QuietMs = 300;

QStringList offered(const QComboBox* box) {
    QStringList names;
    for (int i = 0; i < box->count(); ++i) {
        names << box->itemText(i);
    }
    return names;
}

// The program connected to the simulator with its poll running until `ready` holds, then the
// poll held so that the test alone decides what goes over the wire.
struct ChooserFixture : FormFixture {
    SimulatorRunner sim;
    std::unique_ptr<InputChooser> chooser;

    bool start(ReceiverModel model) {
        const quint16 port = sim.start();
        if (port == 0) {
            return false;
        }
        sim.setModel(model);
        session().setPort(port);
        chooser = std::make_unique<InputChooser>(session(), nullptr);
        chooser->show();
        return QTest::qWaitForWindowExposed(chooser.get());
    }
    QComboBox* box() const { return chooser->ui.cbInput; }

    bool connectUntil(const std::function<bool()>& ready) {
        form->btnConnectClick();
        if (!QTest::qWaitFor(ready, 15000)) {
            return false;
        }
        session().setPollTimerActive(false);
        return QTest::qWaitFor([this] { return !session().inTimer() && !session().isSending(); },
                               3000);
    }

    // What choosing `name` in the opened list put on the wire.
    QByteArray choose(const QString& name, const QByteArray& expected) {
        sim.clearRecord();
        box()->showPopup();
        QAbstractItemView* view = box()->view();
        const QModelIndex index = view->model()->index(box()->findText(name), 0);
        view->scrollTo(index);
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(index).center());
        (void)sim.waitForCommand(expected, 3000);
        QTest::qWait(QuietMs);
        return sim.receivedBytes();
    }

    // The receiver reports a line of its own; one read tick takes it.
    void receiverSays(const QByteArray& line) {
        sim.pushLine(line);
        QTest::qWait(50);
        session().Tag = 1;
        session().TimerTimer();
        (void)QTest::qWaitFor([this] { return !session().inTimer(); }, 3000);
    }
};

}  // namespace

class TestInputChooser : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        // A screen reader switches the toolkit's accessibility on; offscreen nobody does.
        QPlatformAccessibility* platform =
            QGuiApplicationPrivate::platformIntegration()->accessibility();
        QVERIFY(platform);
        platform->setActive(true);
    }

    // A receiver of 2020: its inputs in use by the names the user gave them (DVD is marked
    // DEL), the one it plays shown; a choice sends "SI" and the code, and the box follows the
    // receiver's own SI lines without sending anything.
    void receiverWithNamedInputs() {
        ChooserFixture f;
        QVERIFY(f.start(ReceiverModel::Receiver2020));
        const QStringList inUse{"CD",        "Blu-ray",       "TV Audio", "Sky Q",
                                "Apple TV",  "Game",          "AUX1",     "HEOS Music",
                                "Bluetooth", "Record Player", "Tuner"};
        QVERIFY(f.connectUntil([&] { return offered(f.box()) == inUse; }));
        QCOMPARE(f.box()->currentText(), QStringLiteral("CD"));
        QVERIFY(f.box()->isEnabled());

        // The label "Input:" names the box; its value is the input's name.
        QAccessibleInterface* reader = QAccessible::queryAccessibleInterface(f.box());
        QVERIFY(reader);
        QCOMPARE(reader->role(), QAccessible::ComboBox);
        QCOMPARE(reader->text(QAccessible::Value), QStringLiteral("CD"));
        QStringList labels;
        for (const auto& [label, relation] : reader->relations(QAccessible::Label)) {
            labels << label->text(QAccessible::Name);
        }
        QCOMPARE(labels, QStringList{"Input:"});
        QCOMPARE(f.chooser->ui.lbInput->buddy(), f.box());

        QCOMPARE(f.choose(QStringLiteral("Sky Q"), "SISAT/CBL"), QByteArray("SISAT/CBL\r"));
        QCOMPARE(f.box()->currentText(), QStringLiteral("Sky Q"));
        f.receiverSays("SIBT");  // after its answer to the choice, the receiver moves on
        QCOMPARE(f.box()->currentText(), QStringLiteral("Bluetooth"));
        QCOMPARE(f.state().reportedInput(), QByteArray("BT"));
        // The status bar keeps the receiver's word.
        QCOMPARE(f.form->ui.StatusPanel0->text(), QStringLiteral("BT"));
        f.receiverSays("SIDVD");  // an input marked DEL is shown as none
        QCOMPARE(f.box()->currentIndex(), -1);
        QTest::qWait(QuietMs);
        QCOMPARE(f.sim.receivedBytes(), QByteArray("SISAT/CBL\r"));  // nothing for the moves

        QCOMPARE(f.choose(QStringLiteral("HEOS Music"), "SINET"), QByteArray("SINET\r"));
        QCOMPARE(f.sim.state().source, QByteArray("NET"));
        QCOMPARE(f.sim.unknownCommands(), QList<QByteArray>{});

        // Zone 2 shows an input by its name too.
        f.form->ui.PageControl1->setCurrentWidget(f.form->findChild<QWidget*>("ZonesSheet"));
        ZonesPage* zones = f.form->findChild<ZonesPage*>();
        QVERIFY(zones);
        f.receiverSays("Z2SAT/CBL");
        QCOMPARE(zones->column(2)->ui.cbSource->currentText(), QStringLiteral("Sky Q"));
        f.receiverSays("Z2SOURCE");
        QCOMPARE(zones->column(2)->ui.cbSource->currentText(), QStringLiteral("Follow Main"));
    }

    // The receiver of 2010 answers neither list: the window's sources, plus the inputs it
    // reports, by their codes.
    void receiverWithoutLists() {
        ChooserFixture f;
        QVERIFY(f.start(ReceiverModel::Receiver2010));
        const QStringList fallback{"CD", "TUNER", "USB", "IRADIO", "SERVER"};
        QVERIFY(f.connectUntil([&] {
            return f.sim.receivedCommands().contains("SSSOD ?") &&
                   f.box()->currentText() == QLatin1String("CD");
        }));
        QTest::qWait(QuietMs);  // an answer would have come by now
        QCOMPARE(offered(f.box()), fallback);

        QCOMPARE(f.choose(QStringLiteral("IRADIO"), "SIIRADIO"), QByteArray("SIIRADIO\r"));
        f.receiverSays("SIIRADIO");
        QCOMPARE(f.box()->currentText(), QStringLiteral("IRADIO"));
        f.receiverSays("SIAUX1");
        QCOMPARE(offered(f.box()), fallback + QStringList{"AUX1"});
        QCOMPARE(f.box()->currentText(), QStringLiteral("AUX1"));
        QTest::qWait(QuietMs);
        QCOMPARE(f.sim.receivedBytes(), QByteArray("SIIRADIO\r"));
    }
};

QTEST_MAIN(TestInputChooser)
#include "tst_inputchooser.moc"
