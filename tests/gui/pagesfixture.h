#pragma once
// The pages after the designed four driven through the real widgets: the fixture and helpers the
// page tests share.
#include "audiopage.h"
#include "formfixture.h"
#include "setuppage.h"
#include "simulatorrunner.h"
#include "soundpage.h"
#include "zonespage.h"

#include <QAccessible>
#include <QAction>
#include <QTabBar>

#include <functional>

namespace pagetest {

using Lines = QList<QByteArray>;

// How long to wait for bytes that should not come: longer than the receiving side's delayed
// acknowledgement, which can hold back a second small line sent right after a first.
constexpr int QuietMs = 150;

struct PagesFixture : FormFixture {
    SoundPage* showSound() {
        form->ui.PageControl1->setCurrentWidget(form->findChild<QWidget*>("SoundSheet"));
        return form->findChild<SoundPage*>();
    }
    ZonesPage* showZones() {
        form->ui.PageControl1->setCurrentWidget(form->findChild<QWidget*>("ZonesSheet"));
        return form->findChild<ZonesPage*>();
    }
    // Zone 2's or 3's column, the Zones page shown.
    ZoneColumn* showZone(int zone) {
        ZonesPage* page = showZones();
        return page ? page->column(zone) : nullptr;
    }
    AudioPage* showAudio() {
        form->ui.PageControl1->setCurrentWidget(form->findChild<QWidget*>("AudioSheet"));
        return form->findChild<AudioPage*>();
    }
    SetupPage* showSetup() {
        form->ui.PageControl1->setCurrentWidget(form->findChild<QWidget*>("SetupSheet"));
        return form->findChild<SetupPage*>();
    }
    // Every page after the designed four, built.
    QList<QWidget*> showAll() { return {showSound(), showAudio(), showZones(), showSetup()}; }
    // The page that holds the control `name`, shown.
    QWidget* showPageOf(const QString& name) {
        for (QWidget* page : showAll()) {
            if (page->findChild<QWidget*>(name)) {
                form->ui.PageControl1->setCurrentWidget(page->parentWidget());
                return page;
            }
        }
        return nullptr;
    }

    // One query tick; what it put on the wire once `expected` has had time to arrive.
    QByteArray queryTick(const QByteArray& expected) {
        peer->clearReceived();
        session().Tag = 0;
        session().TimerTimer();
        (void)peer->waitForReceivedSize(expected.size(), 2000);
        QTest::qWait(QuietMs);
        return peer->received();
    }

    // What a click on the button put on the wire.
    QByteArray click(QAbstractButton* button, const QByteArray& expected) {
        peer->clearReceived();
        QTest::mouseClick(button, Qt::LeftButton);
        (void)peer->waitForReceivedSize(expected.size(), 2000);
        QTest::qWait(QuietMs);
        return peer->received();
    }
};

// A script of query ticks (">" and the queries expected, "\r" between them) and lines the
// receiver sends ("<" and the lines).
inline void runScript(PagesFixture& f, const Lines& script) {
    for (qsizetype step = 0; step < script.size(); ++step) {
        const QByteArray& entry = script[step];
        if (entry.startsWith('<')) {
            f.deliver(entry.mid(1));
        } else {
            const QByteArray expected = entry.mid(1);
            const QByteArray wire = f.queryTick(expected);
            QVERIFY2(
                wire == expected,
                qPrintable(QStringLiteral("step %1: %2").arg(step).arg(QString::fromLatin1(wire))));
        }
    }
}

inline QAccessibleInterface* accessible(QObject* object) {
    return QAccessible::queryAccessibleInterface(object);
}

// A control's name on its page: its object name, after its zone column's where it has one
// ("Zone3Column/btnOn"): both columns name their controls alike.
inline QString controlName(QWidget*, QWidget* control) {
    QWidget* parent = control->parentWidget();
    return qobject_cast<ZoneColumn*>(parent) ? parent->objectName() + u'/' + control->objectName()
                                             : control->objectName();
}

inline QWidget* findControl(QWidget* page, const QString& name) {
    const QStringList parts = name.split(u'/');
    QWidget* parent = parts.size() == 2 ? page->findChild<QWidget*>(parts.first()) : page;
    return parent ? parent->findChild<QWidget*>(parts.last()) : nullptr;
}

// The widgets inside `page` that Tab visits, in order, starting from the window's tab row.
inline QStringList tabOrder(PagesFixture& f, QWidget* page) {
    QTabBar* tabs = f.form->ui.PageControl1->tabBar();
    tabs->setFocus();
    QStringList order;
    for (int press = 0; press < 40; ++press) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QWidget* focused = QApplication::focusWidget();
        if (focused == tabs || !focused || order.contains(controlName(page, focused))) {
            break;
        }
        if (page->isAncestorOf(focused)) {
            order << controlName(page, focused);
        }
    }
    return order;
}

// A toggle of a checkable control: what the receiver reported before, the command the toggle
// sends (the receiver reports it back as it is) and whether the control then shows checked.
struct Toggle {
    QString button;
    QByteArray before;
    QByteArray wire;
    bool checkedAfter;
};
inline QList<Toggle> checkableToggles() {
    return {
        {"btnQuick2", "MSQUICK1", "MSQUICK2", true},
        {"btnQuick1", "MSQUICK1", "MSQUICK1", true},  // recalled again
        {"btnQuick5", "MSSMART0", "MSSMART5", true},
        {"btnQuick3", "MSQUICK0", "MSQUICK3", true},
        {"btnQuick4", "MSQUICK0", "MSQUICK4", true},
        {"btnToneControl", "PSTONE CTRL OFF", "PSTONE CTRL ON", true},
        {"btnToneControl", "PSTONE CTRL ON", "PSTONE CTRL OFF", false},
        {"btnDialogueLevel", "PSDIL OFF", "PSDIL ON", true},
        {"btnDialogueLevel", "PSDIL ON", "PSDIL OFF", false},
        {"btnDialogueEnhancerOff", "PSDEH LOW", "PSDEH OFF", true},
        {"btnDialogueEnhancerLow", "PSDEH OFF", "PSDEH LOW", true},
        {"btnDialogueEnhancerMedium", "PSDEH OFF", "PSDEH MED", true},
        {"btnDialogueEnhancerHigh", "PSDEH HIGH", "PSDEH HIGH", true},
        {"btnDynamicEq", "PSDYNEQ ON", "PSDYNEQ OFF", false},
        {"btnDynamicEq", "PSDYNEQ OFF", "PSDYNEQ ON", true},
        {"btnDynamicVolumeOff", "PSDYNVOL HEV", "PSDYNVOL OFF", true},
        {"btnDynamicVolumeLight", "PSDYNVOL OFF", "PSDYNVOL LIT", true},
        {"btnDynamicVolumeMedium", "PSDYNVOL OFF", "PSDYNVOL MED", true},
        {"btnDynamicVolumeHeavy", "PSDYNVOL OFF", "PSDYNVOL HEV", true},
        {"btnEcoOn", "ECOAUTO", "ECOON", true},
        {"btnEcoAuto", "ECOON", "ECOAUTO", true},
        {"btnEcoOff", "ECOON", "ECOOFF", true},
        {"btnMenuOn", "MNMEN OFF", "MNMEN ON", true},
        {"btnMenuOff", "MNMEN ON", "MNMEN OFF", true},
    };
}

// Waits, serving events, for a condition on the windows.
inline bool eventually(const std::function<bool()>& condition, int timeoutMs = 8000) {
    return QTest::qWaitFor(condition, timeoutMs);
}

}  // namespace pagetest
