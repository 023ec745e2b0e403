// The diagnostic window: its layout, the log as the main window writes it, Clear, Copy and how it
// follows a resize.
#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QMimeData>
#include <QScrollBar>
#include <QTest>

#include "debug.h"

// Qt Test calls init and cleanup around every test function and every data row, so each run works
// on a new, still hidden window. The tests reach the widgets directly through the form's ui member
// and do not depend on the order they run in.
class TestDebugWindow : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void designLayout();
    void tabOrderStartsWithTheLog();
    void logMessageAddsOneLineEachWhileShown();
    void nothingIsLoggedWhileHiddenOrPaused();
    void clearEmptiesTheLogAfterThePause();
    void copyPutsEveryLineOnTheClipboardAsPlainText();
    void copyOfAnEmptyLogLeavesTheClipboardAlone();
    void buttonsLeavePauseAsItIs_data();
    void buttonsLeavePauseAsItIs();
    void resizeKeepsPanelAlongTheBottom_data();
    void resizeKeepsPanelAlongTheBottom();

private:
    void log(const QString& line) { form_->LogMessage(line); }

    // Owned by the test: created in init and deleted in cleanup.
    TDebugForm* form_ = nullptr;
};

void TestDebugWindow::init() {
    form_ = new TDebugForm;
    // The clipboard outlives the window, so text left by an earlier test has to be removed here.
    QApplication::clipboard()->clear();
}

void TestDebugWindow::cleanup() {
    delete form_;
    form_ = nullptr;
}

void TestDebugWindow::designLayout() {
    QCOMPARE(form_->windowTitle(), QStringLiteral("MERIDO - DEBUG"));
    // Position and size are read before the window is shown, while no window manager can have
    // moved it.
    QCOMPARE(form_->pos(), QPoint(565, 384));
    QCOMPARE(form_->size(), QSize(430, 240));
    QVERIFY(form_->isHidden());

    form_->show();
    // The child geometries are compared only once the window is really on screen. The log's 190
    // pixels and the panel's 50 fill the height of 240.
    QVERIFY(QTest::qWaitForWindowExposed(form_));
    QCOMPARE(form_->ui.Msgs->geometry(), QRect(0, 0, 430, 190));
    QCOMPARE(form_->ui.Panel1->geometry(), QRect(0, 190, 430, 50));
    QCOMPARE(form_->ui.Button1->geometry(), QRect(16, 11, 75, 25));
    QCOMPARE(form_->ui.Button2->geometry(), QRect(104, 11, 75, 25));
    QCOMPARE(form_->ui.cbPause->geometry(), QRect(200, 14, 92, 19));
    QCOMPARE(form_->ui.Button1->parentWidget(), form_->ui.Panel1);
    QCOMPARE(form_->ui.Button2->parentWidget(), form_->ui.Panel1);
    QCOMPARE(form_->ui.cbPause->parentWidget(), form_->ui.Panel1);

    QCOMPARE(form_->ui.Button1->text(), QStringLiteral("Clear"));
    QCOMPARE(form_->ui.Button2->text(), QStringLiteral("Copy"));
    QCOMPARE(form_->ui.cbPause->text(), QStringLiteral("Pause Output"));
    QVERIFY(!form_->ui.cbPause->isChecked());

    QPlainTextEdit* msgs = form_->ui.Msgs;
    QVERIFY(msgs->toPlainText().isEmpty());
    // The log can be typed into, which the copy test makes use of.
    QVERIFY(!msgs->isReadOnly());
    QCOMPARE(msgs->lineWrapMode(), QPlainTextEdit::WidgetWidth);
    QCOMPARE(msgs->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    QCOMPARE(msgs->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    // Neither the fixed-size hint nor equal minimum and maximum sizes may be set, as the resize
    // tests need a window that can change size.
    QVERIFY(!(form_->windowFlags() & Qt::MSWindowsFixedSizeDialogHint));
    QVERIFY(form_->minimumSize() != form_->maximumSize());
}

void TestDebugWindow::tabOrderStartsWithTheLog() {
    form_->show();
    QVERIFY(QTest::qWaitForWindowExposed(form_));
    form_->activateWindow();
    // QApplication::focusWidget() gives a widget only while one of the application's windows is
    // active, so the activation has to be awaited first.
    QVERIFY(QTest::qWaitForWindowActive(form_));
    QCOMPARE(QApplication::focusWidget(), form_->ui.Msgs);

    // Tab inside the log types a tab, so walk the chain as the focus logic does.
    QList<QWidget*> order;
    QWidget* w = form_->ui.Msgs;
    // The focus chain is a ring that leads back to the log, so the loop tests its end after the
    // first step. Widgets that do not take the Tab focus are passed over.
    do {
        if (w->focusPolicy() & Qt::TabFocus) {
            order << w;
        }
        w = w->nextInFocusChain();
    } while (w != form_->ui.Msgs);
    const QList<QWidget*> expected{form_->ui.Msgs, form_->ui.Button1, form_->ui.Button2,
                                   form_->ui.cbPause};
    QCOMPARE(order, expected);
}

void TestDebugWindow::logMessageAddsOneLineEachWhileShown() {
    form_->show();
    log(QStringLiteral(">>> PWON"));
    // An empty message is still a message and gives an empty line.
    log(QString());
    log(QStringLiteral("<<< PWON"));
    // A received line may hold line feeds (and a text carriage returns): still one line each.
    log(QStringLiteral("<<< \nMV50\nX"));
    log(QStringLiteral("a\rb"));
    // Breaks inside a message show up as the visible symbols U+240A for a line feed and U+240D for
    // a carriage return. Five calls therefore make five blocks, where a raw line feed would have
    // started further ones.
    QCOMPARE(form_->ui.Msgs->toPlainText(), QStringLiteral(">>> PWON\n\n<<< PWON\n"
                                                           "<<< \u240AMV50\u240AX\na\u240Db"));
    QCOMPARE(form_->ui.Msgs->document()->blockCount(), 5);
}

void TestDebugWindow::nothingIsLoggedWhileHiddenOrPaused() {
    // The window has not been shown yet, so the message is dropped; it does not turn up later when
    // the window opens.
    log(QStringLiteral("never shown"));
    QVERIFY(form_->ui.Msgs->toPlainText().isEmpty());
    form_->show();
    log(QStringLiteral("one"));
    QTest::mouseClick(form_->ui.cbPause, Qt::LeftButton);
    QVERIFY(form_->ui.cbPause->isChecked());
    log(QStringLiteral("paused"));
    // Ending the pause does not bring back what was logged during it: "paused" is missing from the
    // final text.
    QTest::mouseClick(form_->ui.cbPause, Qt::LeftButton);
    log(QStringLiteral("two"));
    form_->close();  // the user closes it: logging stops
    log(QStringLiteral("closed"));
    // Closing only hides the window; the form and its text can still be read.
    QCOMPARE(form_->ui.Msgs->toPlainText(), QStringLiteral("one\ntwo"));
}

void TestDebugWindow::clearEmptiesTheLogAfterThePause() {
    form_->show();
    log(QStringLiteral(">>> SI?"));
    log(QStringLiteral("-1"));
    QVERIFY(!form_->ui.Msgs->toPlainText().isEmpty());

    QElapsedTimer clock;
    clock.start();
    QTest::mouseClick(form_->ui.Button1, Qt::LeftButton);
    // The click returns only after the button's handler has run, and that takes at least 100 ms.
    // The log can thus be checked right away without waiting for events.
    QVERIFY2(clock.elapsed() >= 100, qPrintable(QString::number(clock.elapsed())));
    QVERIFY(form_->ui.Msgs->toPlainText().isEmpty());
    // An empty text document still has one block, so 1 is the lowest count.
    QCOMPARE(form_->ui.Msgs->document()->blockCount(), 1);

    // The log goes on from an empty first line.
    log(QStringLiteral("<<< SICD"));
    QCOMPARE(form_->ui.Msgs->toPlainText(), QStringLiteral("<<< SICD"));
}

void TestDebugWindow::copyPutsEveryLineOnTheClipboardAsPlainText() {
    form_->show();
    // Other text is put there first, so the later comparison shows that Copy replaces it.
    QApplication::clipboard()->setText(QStringLiteral("something else"));
    const QStringList lines{">>> PWON", "6", "<<< PWON", "<<< MV50", "0"};
    for (const QString& line : lines) {
        log(line);
    }
    // The user's own typing is part of the log too.
    form_->ui.Msgs->moveCursor(QTextCursor::End);
    // The cursor has to be at the end for this: the typed text then joins the last line, and "0"
    // becomes "0 note".
    QTest::keyClicks(form_->ui.Msgs, QStringLiteral(" note"));

    QElapsedTimer clock;
    clock.start();
    QTest::mouseClick(form_->ui.Button2, Qt::LeftButton);
    QVERIFY(clock.elapsed() >= 100);

    // Breaks stand only between the lines; there is none after the last one.
    const QString expected = lines.join(u'\n') + QStringLiteral(" note");
    QCOMPARE(form_->ui.Msgs->toPlainText(), expected);
    QCOMPARE(QApplication::clipboard()->text(), expected);
    const QMimeData* mime = QApplication::clipboard()->mimeData();
    QVERIFY(mime);
    QVERIFY(mime->hasText());
    QVERIFY(!mime->hasHtml());

    const QTextCursor cursor = form_->ui.Msgs->textCursor();
    // Copy leaves no text selected and the cursor at the end, so further typing neither replaces
    // the log nor lands in its middle.
    QVERIFY(!cursor.hasSelection());
    QVERIFY(cursor.atEnd());
}

void TestDebugWindow::copyOfAnEmptyLogLeavesTheClipboardAlone() {
    form_->show();
    QApplication::clipboard()->setText(QStringLiteral("kept"));
    // With nothing to copy the clipboard keeps its old text instead of being emptied.
    QTest::mouseClick(form_->ui.Button2, Qt::LeftButton);
    QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("kept"));
    QVERIFY(!form_->ui.Msgs->textCursor().hasSelection());
}

void TestDebugWindow::buttonsLeavePauseAsItIs_data() {
    QTest::addColumn<QString>("button");
    QTest::addColumn<bool>("paused");
    // The first cell is the object name by which the test finds the button, not its caption.
    QTest::newRow("Clear while paused") << "Button1" << true;
    QTest::newRow("Clear while running") << "Button1" << false;
    QTest::newRow("Copy while paused") << "Button2" << true;
    QTest::newRow("Copy while running") << "Button2" << false;
}

void TestDebugWindow::buttonsLeavePauseAsItIs() {
    QFETCH(QString, button);
    QFETCH(bool, paused);
    form_->show();
    log(QStringLiteral("<<< MUOFF"));
    // Set after the message is logged, because a paused window would drop it and Copy would then
    // have an empty log.
    form_->ui.cbPause->setChecked(paused);
    auto* pushButton = form_->findChild<QPushButton*>(button);
    QVERIFY(pushButton);
    QTest::mouseClick(pushButton, Qt::LeftButton);
    QCOMPARE(form_->ui.cbPause->isChecked(), paused);
}

void TestDebugWindow::resizeKeepsPanelAlongTheBottom_data() {
    QTest::addColumn<QSize>("size");
    QTest::newRow("larger") << QSize(700, 500);
    // This row and the next change one dimension of the 430 by 240 design size, so width and
    // height are each checked alone.
    QTest::newRow("wider only") << QSize(900, 240);
    QTest::newRow("taller only") << QSize(430, 600);
    QTest::newRow("smaller") << QSize(320, 150);
}

void TestDebugWindow::resizeKeepsPanelAlongTheBottom() {
    QFETCH(QSize, size);
    form_->show();
    QVERIFY(QTest::qWaitForWindowExposed(form_));
    form_->resize(size);
    // A window system may apply a new size only later, so both the size and the panel's place are
    // polled until they match.
    QTRY_COMPARE(form_->size(), size);
    // For the size 320 by 150 the panel lies at y 100 with a width of 320, and the log above it
    // takes the remaining 100 pixels.
    QTRY_COMPARE(form_->ui.Panel1->geometry(), QRect(0, size.height() - 50, size.width(), 50));
    QCOMPARE(form_->ui.Msgs->geometry(), QRect(0, 0, size.width(), size.height() - 50));
    // The buttons keep their place inside the panel.
    QCOMPARE(form_->ui.Button1->geometry(), QRect(16, 11, 75, 25));
    QCOMPARE(form_->ui.cbPause->geometry(), QRect(200, 14, 92, 19));
}

// Widgets and the clipboard need a full QApplication, which this macro creates; the guiless
// variant would not do.
QTEST_MAIN(TestDebugWindow)
#include "tst_debugwindow.moc"
