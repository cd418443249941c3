// The raw text console of the real window over a pty pair: what opens the port, how
// received bytes become lines however they are chunked, how many lines it keeps, a line
// that goes away while the port is open, and what is sent.

#include "journal.h"
#include "mainwindow.h"
#include "ptypair.h"
#include "windowtest.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLineEdit>
#include <QModbusClient>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QSerialPort>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextEdit>

#include <sys/ioctl.h>
#include <time.h>

#include <algorithm>
#include <memory>

namespace {

// Drives the real main window's raw console against a pseudo-terminal pair. init gives every test
// its own program directory fixture, watcher, pty and shown window, with the console tab current
// and UART chosen, and spies on the raw port's readyRead. A test opens the console with
// openConsole, which also opens m_peer on the pty's far end. deliver and taken then write from
// m_peer and wait until the window has read the bytes, and lines reads the console's blocks back
// as text. cleanup releases the members in the reverse of their creation, so the spy goes before
// the window whose port it watches.
const QString connectCaption = QStringLiteral("Подключиться");
const QString disconnectCaption = QStringLiteral("Отключиться");
const QString unavailable = QStringLiteral("Ошибка | Выбранный порт недоступен");

// Looks up an item of the protocol submenu by its visible text through settingsItem. The result
// can be null, so callers either check it or trigger it knowing it exists.
QAction* protocolItem(MainWindow& w, const QString& text)
{
    return settingsItem(w, QStringLiteral("Протокол"), text);
}

// Returns the CPU time used by the whole process so far, in seconds, from the process CPU-time
// clock. Only the difference between two readings is used, so the clock's starting point does not
// matter.
double processCpuSeconds()
{
    timespec now {};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

// Builds a QByteArray from a literal's bytes up to its first NUL, so rows written with Cyrillic
// source text go into a QByteArrayList as raw bytes rather than as a QString.
QByteArray utf8(const char* text)
{
    return QByteArray(text);
}

} // namespace

// Every slot runs between init and cleanup, so no state carries from one test to the next. The
// private helpers share m_peer and m_arrivals: init creates the spy, and openConsole creates the
// peer.
class TestConsole : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void opensThePortOfTheEntry_data();
    void opensThePortOfTheEntry();
    void unavailablePortWarns_data();
    void unavailablePortWarns();

    void linesHoweverChunked_data();
    void linesHoweverChunked();
    void linesAtEverySplitPoint();
    void linesArePlainBlueParagraphs();
    void timeStamps_data();
    void timeStamps();
    void autoscroll_data();
    void autoscroll();
    void longLineIsCut_data();
    void longLineIsCut();
    void lineOfTheLimitEndedLater_data();
    void lineOfTheLimitEndedLater();
    void blockCountIsBounded();
    void eachLineOnceAfterManyOpens();
    void halfLineCompletedAfterReopen_data();
    void halfLineCompletedAfterReopen();
    void lineGoesAwayWhileOpen();
    void errorThatKeepsTheLine();

    void sendsExactBytes_data();
    void sendsExactBytes();
    void nothingSentWhenClosedOrEmpty();
    void clearing_data();
    void clearing();

private:
    void clickConnect(const QString& entry);
    void clickDisconnect();
    bool openConsole();
    // Writes from the far end and waits until the window has taken the bytes in.
    bool deliver(const QByteArray& chunk);
    // Waits until nothing the far end wrote waits unread at the window's end of the line.
    bool taken();
    QStringList lines() const;
    QByteArray receive(int size);

    std::unique_ptr<ProgramDirFixture> m_dir;
    std::unique_ptr<ModalWatcher> m_watcher;
    std::unique_ptr<PtyPair> m_pty;
    std::unique_ptr<PtyPair> m_otherPty;
    std::unique_ptr<MainWindow> m_window;
    std::unique_ptr<QSerialPort> m_peer;
    std::unique_ptr<QSignalSpy> m_arrivals;
    QTextEdit* m_console = nullptr;
};

void TestConsole::init()
{
    m_dir = std::make_unique<ProgramDirFixture>();
    m_watcher = std::make_unique<ModalWatcher>();
    m_pty = std::make_unique<PtyPair>();
    QVERIFY(m_pty->start());
    m_window = std::make_unique<MainWindow>();
    m_window->findChild<QTabWidget*>(QStringLiteral("tabWidget"))
        ->setCurrentWidget(m_window->findChild<QWidget*>(QStringLiteral("tab_console")));
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    m_console = m_window->findChild<QTextEdit*>(QStringLiteral("console"));
    QVERIFY(m_console);
    QAction* uart = protocolItem(*m_window, QStringLiteral("UART"));
    QVERIFY(uart);
    uart->trigger();
    QVERIFY(rawPort(*m_window));
    m_arrivals = std::make_unique<QSignalSpy>(rawPort(*m_window), &QSerialPort::readyRead);
}

void TestConsole::cleanup()
{
    m_arrivals.reset();
    m_peer.reset();
    m_window.reset();
    m_otherPty.reset();
    m_pty.reset();
    m_watcher.reset();
    m_dir.reset();
}

// The port list is refreshed from the system every few seconds and drops a pty, so
// the entry goes in right before the click.
void TestConsole::clickConnect(const QString& entry)
{
    auto* ports = m_window->findChild<QComboBox*>(QStringLiteral("comboBoxPorts"));
    ports->addItem(entry);
    ports->setCurrentIndex(ports->count() - 1);
    QTest::mouseClick(m_window->findChild<QPushButton*>(QStringLiteral("pushButtonOpenPort")), Qt::LeftButton);
}

// The same button toggles the port, so clicking it while a port is open closes that port;
// opensThePortOfTheEntry checks this by the button's caption.
void TestConsole::clickDisconnect()
{
    QTest::mouseClick(m_window->findChild<QPushButton*>(QStringLiteral("pushButtonOpenPort")), Qt::LeftButton);
}

// Opens the pty's program end through the window, and opens the far end as m_peer only if no peer
// exists yet. A test that closes and reopens the same pty therefore keeps writing through the same
// peer. Returns false if either open fails, and callers turn that into a QVERIFY failure.
bool TestConsole::openConsole()
{
    clickConnect(m_pty->programPort());
    if (!rawOpen(*m_window))
        return false;
    if (!m_peer) {
        m_peer = std::make_unique<QSerialPort>(m_pty->peerPort());
        if (!m_peer->open(QIODevice::ReadWrite))
            return false;
    }
    return true;
}

bool TestConsole::deliver(const QByteArray& chunk)
{
    // Counts readyRead emissions before writing and waits for at least one more, so this needs
    // both the spy from init and m_peer from openConsole. A short write, or a write not flushed
    // within 5 s, fails at once. One more readyRead only proves that some bytes arrived, not all
    // of them; taken waits for all of them.
    const int before = m_arrivals->count();
    if (m_peer->write(chunk) != chunk.size() || !m_peer->waitForBytesWritten(5000))
        return false;
    return QTest::qWaitFor([&] { return m_arrivals->count() > before; }, 5000);
}

bool TestConsole::taken()
{
    QSerialPort* port = rawPort(*m_window);
    return QTest::qWaitFor(
        [&] {
            // Looks for unread data in three places: m_peer's write buffer, the kernel input queue
            // of the window's descriptor as reported by FIONREAD, and bytes QSerialPort has
            // buffered but not yet handed out. queued starts at -1, and the ioctl must also return
            // 0, so a failed query can never pass for an empty queue.
            int queued = -1;
            return m_peer->bytesToWrite() == 0 && ioctl(int(port->handle()), FIONREAD, &queued) == 0 && queued == 0
                && port->bytesAvailable() == 0;
        },
        5000);
}

QStringList TestConsole::lines() const
{
    QStringList out;
    // An empty document still holds one empty block. It is reported as no lines, not as one empty
    // line. Otherwise each block becomes one entry, in order, so an empty line shows up as "".
    if (m_console->document()->isEmpty())
        return out;
    for (QTextBlock block = m_console->document()->begin(); block.isValid(); block = block.next())
        out << block.text();
    return out;
}

QByteArray TestConsole::receive(int size)
{
    // Gathers what the window sent, read from m_peer, until at least size bytes have come or 5 s
    // pass. On timeout the short result is returned, and the caller's QCOMPARE shows what did
    // arrive. Bytes beyond size are kept too, so extra output also fails the comparison.
    QByteArray got;
    (void)QTest::qWaitFor(
        [&] {
            got += m_peer->readAll();
            return got.size() >= size;
        },
        5000);
    return got;
}

void TestConsole::opensThePortOfTheEntry_data()
{
    QTest::addColumn<QString>("suffix");
    QTest::newRow("bare path") << QString();
    // The suffix starts with a blank, so the entry looks like a port name followed by a
    // description.
    QTest::newRow("path and description") << QStringLiteral(" (USB-Serial Controller D)");
}

// The port name is what comes before the first blank of the list entry.
void TestConsole::opensThePortOfTheEntry()
{
    QFETCH(QString, suffix);
    MainWindow& w = *m_window;
    auto* openButton = w.findChild<QPushButton*>(QStringLiteral("pushButtonOpenPort"));
    QCOMPARE(openButton->text(), connectCaption);

    clickConnect(m_pty->programPort() + suffix);
    QVERIFY(rawOpen(w));
    QCOMPARE(rawPort(w)->portName(), m_pty->programPort());
    QCOMPARE(rawPort(w)->flowControl(), QSerialPort::NoFlowControl);
    QCOMPARE(openButton->text(), disconnectCaption);
    // While the raw console holds the line, the Modbus master has to stay unconnected.
    auto* master = w.findChild<QModbusClient*>();
    QCOMPARE(master->state(), QModbusDevice::UnconnectedState);

    // The line really is this one: the far end hears it.
    QSerialPort peer(m_pty->peerPort());
    QVERIFY(peer.open(QIODevice::ReadWrite));
    w.findChild<QLineEdit*>(QStringLiteral("lineEdit_commandUart"))->setText(QStringLiteral("hello"));
    QTest::mouseClick(w.findChild<QPushButton*>(QStringLiteral("pushButton_sendUart")), Qt::LeftButton);
    // Reads until five bytes, the length of "hello", have arrived or 5 s have passed.
    QByteArray got;
    QVERIFY(QTest::qWaitFor(
        [&] {
            got += peer.readAll();
            return got.size() >= 5;
        },
        5000));
    QCOMPARE(got, QByteArray("hello"));

    clickDisconnect();
    QVERIFY(!rawOpen(w));
    QCOMPARE(openButton->text(), connectCaption);
    // The watcher has recorded nothing over the whole open, send and close round.
    QCOMPARE(m_watcher->count(), 0);
}

void TestConsole::unavailablePortWarns_data()
{
    QTest::addColumn<bool>("held");
    QTest::newRow("no such port") << false;
    QTest::newRow("port held by another program") << true;
}

void TestConsole::unavailablePortWarns()
{
    QFETCH(bool, held);
    // holder is built on the program end in both rows but opened only when held. The other row
    // asks for the name with "-missing" appended, which no pty provides.
    QSerialPort holder(m_pty->programPort());
    if (held)
        QVERIFY(holder.open(QIODevice::ReadWrite));
    const QString port = held ? m_pty->programPort() : m_pty->programPort() + QStringLiteral("-missing");

    clickConnect(port);
    // The watcher has recorded exactly one text, the unavailable message. The port stays closed
    // and the button keeps the connect caption.
    QCOMPARE(m_watcher->seen(), QStringList({unavailable}));
    QVERIFY(!rawOpen(*m_window));
    QCOMPARE(m_window->findChild<QPushButton*>(QStringLiteral("pushButtonOpenPort"))->text(), connectCaption);

    // Once the port is free, the same entry opens.
    holder.close();
    clickConnect(m_pty->programPort());
    QVERIFY(rawOpen(*m_window));
    // The count is still 1, so the successful open added nothing to the watcher.
    QCOMPARE(m_watcher->count(), 1);
}

void TestConsole::linesHoweverChunked_data()
{
    QTest::addColumn<QByteArrayList>("chunks");
    QTest::addColumn<QStringList>("expected");

    // abc expects an empty middle line. That happens when a CR LF or LF CR pair is followed by a
    // lone terminator, or when two terminators of the same kind meet. For example, "a\r\n" then
    // "\rb\r\n" gives "a", then "" for the lone CR, then "b".
    const QStringList abc = {"a", "", "b"};
    QTest::newRow("CR LF | CR") << QByteArrayList({"a\r\n", "\rb\r\n"}) << abc;
    // A CR at the end of one arrival and an LF at the start of the next still make one line end.
    // "LF | CR" below shows the same for the reverse pair.
    QTest::newRow("CR | LF") << QByteArrayList({"a\r", "\nb\r\n"}) << QStringList({"a", "b"});
    QTest::newRow("LF | CR") << QByteArrayList({"a\n", "\rb\n\r"}) << QStringList({"a", "b"});
    QTest::newRow("CR | CR") << QByteArrayList({"a\r", "\rb\r\n"}) << abc;
    QTest::newRow("LF | LF") << QByteArrayList({"a\n", "\nb\r\n"}) << abc;
    QTest::newRow("LF CR | LF") << QByteArrayList({"a\n\r", "\nb\r\n"}) << abc;
    QTest::newRow("CR | LF CR") << QByteArrayList({"a\r", "\n\rb\r\n"}) << abc;
    QTest::newRow("CR | LF | LF") << QByteArrayList({"a\r", "\n", "\nb\n"}) << abc;
    // The expectation is that NULs are dropped before the pair is decided, so an arrival holding
    // only a NUL does not separate the CR from its LF.
    QTest::newRow("pair after a NUL-only arrival") << QByteArrayList({"a\r", QByteArray(1, '\0'), "\nb\r\n"})
                                                   << QStringList({"a", "b"});
    QTest::newRow("NUL inside a pair") << QByteArrayList({QByteArray("a\r\0\nb\r\n", 7)}) << QStringList({"a", "b"});
    // The first arrival gives "abcd" at its LF and leaves "e" pending. The second adds "f", drops
    // its two NULs and ends at CR LF, which gives "ef".
    QTest::newRow("NULs dropped, rest kept")
        << QByteArrayList({QByteArray("\0ab\0cd\0\n\0e", 10), QByteArray("f\0\0\r\n", 5)})
        << QStringList({"abcd", "ef"});
    // A NUL between the two bytes of a multi-byte character is dropped, and the character still
    // decodes whole, as the expected text shows.
    QTest::newRow("NUL inside a character") << QByteArrayList({QByteArray("\xd0\0\xb2\xd1\x8b\n", 6)})
                                            << QStringList({"вы"});
    QTest::newRow("Cyrillic split") << QByteArrayList({utf8("пр\xd0"), utf8("\xb8вет\n")}) << QStringList({"привет"});
    // Each byte of the four-byte sequence arrives on its own, so the decoder has to carry an
    // incomplete character across three arrivals.
    QTest::newRow("four-byte character byte by byte")
        << QByteArrayList({"<\xf0", "\x9f", "\x98", "\x80>\n"}) << QStringList({"<\xf0\x9f\x98\x80>"});
    // A three-byte lead followed by only one continuation byte and then "A" is expected to become
    // a single U+FFFD, with the "A" kept. The next row checks the same when the arrival ends right
    // after the broken bytes.
    QTest::newRow("character cut short, in one arrival")
        << QByteArrayList({"a\xe2\x82" "A\n"}) << QStringList({QStringLiteral("a\uFFFDA")});
    QTest::newRow("character cut short, the arrival ending inside it")
        << QByteArrayList({"a\xe2\x82", "A\n"}) << QStringList({QStringLiteral("a\uFFFDA")});
    // Text with no line end yet is not shown until its terminator comes.
    QTest::newRow("unfinished line waits") << QByteArrayList({"done\npart", "ial"}) << QStringList({"done"});
    QTest::newRow("unfinished line goes on") << QByteArrayList({"done\npart", "ial\r\n"})
                                             << QStringList({"done", "partial"});
    // "\n\n" gives two empty lines and "x\r" ends "x". The second CR pairs with the first LF of
    // the next arrival, which gives one empty line, and the last LF gives another, for five lines
    // in all.
    QTest::newRow("empty lines") << QByteArrayList({"\n\n", "x\r\r", "\n\n"}) << QStringList({"", "", "x", "", ""});

    // The same text is cut into pieces of 1, 2, 3, 5, 8 and 13 bytes and also sent whole. With
    // size 1, every pair and every Cyrillic character is split. "\n\r" after the second line is
    // one pair, the lone CR ends "third", and "\n\n" after "fourth" gives the empty line.
    const QByteArray text = "first\r\nвторая\n\rthird\rfourth\n\nsixth\r\n";
    const QStringList textLines = {"first", "вторая", "third", "fourth", "", "sixth"};
    for (const int size : {1, 2, 3, 5, 8, 13, int(text.size())}) {
        QByteArrayList chunks;
        for (int at = 0; at < text.size(); at += size)
            chunks << text.mid(at, size);
        QTest::addRow("mixed text in pieces of %d", size) << chunks << textLines;
    }
}

// However the bytes come in, each line is printed once and the same way.
void TestConsole::linesHoweverChunked()
{
    QFETCH(QByteArrayList, chunks);
    QFETCH(QStringList, expected);
    QVERIFY(openConsole());
    for (const QByteArray& chunk : chunks)
        QVERIFY2(deliver(chunk), chunk.toHex().constData());
    QTRY_COMPARE_WITH_TIMEOUT(lines(), expected, 5000);
}

void TestConsole::linesAtEverySplitPoint()
{
    QVERIFY(openConsole());
    const QByteArray text = "one\r\n\xd0\xb4\xd0\xb2\xd0\xb0\n\r<3>\r\r\xf0\x9f\x98\x80 & four\n\nend\r\n";
    const QStringList expected = {"one", "два", "<3>", "", "\xf0\x9f\x98\x80 & four", "", "end"};
    auto* clear = m_window->findChild<QPushButton*>(QStringLiteral("pushButton_clearConsole"));
    for (int at = 1; at < text.size(); ++at) {
        QVERIFY(deliver(text.left(at)));
        QVERIFY(deliver(text.mid(at)));
        // The failure message gives the split position and what the console held, joined with "|".
        QTRY_VERIFY2_WITH_TIMEOUT(lines() == expected,
            qPrintable(QStringLiteral("split at %1: %2").arg(at).arg(lines().join(QLatin1Char('|')))), 5000);
        QTest::mouseClick(clear, Qt::LeftButton);
        QVERIFY(lines().isEmpty());
    }
}

// What arrives is shown as it is, never read as markup, each line a blue paragraph.
void TestConsole::linesArePlainBlueParagraphs()
{
    QVERIFY(openConsole());
    // Every entry looks like markup or an entity. If the console parsed it, "&lt;" would show as
    // "<", "<b>x</b>" would lose its tags, and "<br>" or "<p>" would start extra paragraphs.
    const QStringList expected = {"<ERR>", "a & b", "<b>x</b>", "&lt;", "<br>two<p>"};
    QVERIFY(deliver(expected.join(QStringLiteral("\r\n")).toUtf8() + "\r\n"));
    QTRY_COMPARE_WITH_TIMEOUT(lines(), expected, 5000);
    // One block per line shows that no entry created a paragraph of its own.
    QCOMPARE(m_console->document()->blockCount(), expected.size());
    for (QTextBlock block = m_console->document()->begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextCharFormat format = it.fragment().charFormat();
            QCOMPARE(format.foreground().color(), QColor(Qt::blue));
            QVERIFY(!format.isAnchor());
            // Each fragment's weight is compared with the first block's, so no part of a line
            // turned bold.
            QCOMPARE(format.fontWeight(), m_console->document()->begin().charFormat().fontWeight());
        }
    }
    QCOMPARE(m_console->toPlainText(), expected.join(QLatin1Char('\n')));
}

void TestConsole::timeStamps_data()
{
    QTest::addColumn<bool>("ticked");
    QTest::newRow("ticked") << true;
    QTest::newRow("not ticked") << false;
}

void TestConsole::timeStamps()
{
    QFETCH(bool, ticked);
    m_window->findChild<QCheckBox*>(QStringLiteral("checkBox_consoleViewTime"))->setChecked(ticked);
    QVERIFY(openConsole());
    const QTime before = QTime::currentTime();
    // The middle line is empty and stays empty even when stamps are on. The third line already
    // looks stamped, so when ticked the regex must take the real stamp at the start and leave the
    // arrived text whole as group 2.
    QVERIFY(deliver("alpha\r\n\r\n 12:00:00.000 > beta\n"));
    QTRY_COMPARE_WITH_TIMEOUT(lines().size(), 3, 5000);
    const QStringList got = lines();
    QCOMPARE(got.at(1), QString());
    const QStringList bodies = {"alpha", " 12:00:00.000 > beta"};
    const QRegularExpression stamped(QStringLiteral("^(\\d\\d:\\d\\d:\\d\\d\\.\\d\\d\\d) > (.*)$"));
    for (int i = 0; i < 2; ++i) {
        const QString line = got.at(i == 0 ? 0 : 2);
        if (!ticked) {
            QCOMPARE(line, bodies.at(i));
            continue;
        }
        const QRegularExpressionMatch match = stamped.match(line);
        QVERIFY2(match.hasMatch(), qPrintable(line));
        QCOMPARE(match.captured(2), bodies.at(i));
        const QTime stamp = QTime::fromString(match.captured(1), QStringLiteral("HH:mm:ss.zzz"));
        QVERIFY(stamp.isValid());
        // The drift is measured from a time taken before delivering. A drift near a full day,
        // 86400000 ms, is also accepted, for a run across midnight: a stamp of 00:00:01 against
        // 23:59:59 gives -86398000, which is over 86390000 in absolute value.
        const int drift = qAbs(before.msecsTo(stamp));
        QVERIFY2(drift < 10000 || drift > 86400000 - 10000, qPrintable(line));
    }
}

void TestConsole::autoscroll_data()
{
    QTest::addColumn<bool>("ticked");
    QTest::addColumn<bool>("readingTheEnd");
    QTest::newRow("ticked") << true << false;
    QTest::newRow("not ticked") << false << false;
    QTest::newRow("not ticked, view at the bottom") << false << true;
}

// Autoscroll puts the cursor at the end after each line; without it the reader's
// place stays where it was, and a view at the bottom follows the new lines.
void TestConsole::autoscroll()
{
    QFETCH(bool, ticked);
    QFETCH(bool, readingTheEnd);
    QVERIFY(openConsole());
    QByteArray many;
    // 200 lines are enough for the view to need scrolling, which the check that the maximum is
    // above 0 confirms.
    for (int i = 0; i < 200; ++i)
        many += "line " + QByteArray::number(i) + "\n";
    QVERIFY(deliver(many));
    QTRY_COMPARE_WITH_TIMEOUT(lines().size(), 200, 5000);
    // The cursor and the view are both placed at the top before the checkbox is set, so any later
    // move can only come from the new line.
    m_console->moveCursor(QTextCursor::Start);
    QScrollBar* bar = m_console->verticalScrollBar();
    bar->setValue(0);
    QVERIFY(bar->maximum() > 0);
    if (readingTheEnd)
        bar->setValue(bar->maximum());

    m_window->findChild<QCheckBox*>(QStringLiteral("checkBox_consoleAutoscroll"))->setChecked(ticked);
    const int maximumBefore = bar->maximum();
    QVERIFY(deliver("more\n"));
    QTRY_COMPARE_WITH_TIMEOUT(lines().size(), 201, 5000);
    if (readingTheEnd) {
        // A view already at the bottom follows the new line, while the reader's cursor stays at
        // position 0.
        QTRY_VERIFY_WITH_TIMEOUT(bar->maximum() > maximumBefore, 5000);
        QCOMPARE(bar->value(), bar->maximum());
        QCOMPARE(m_console->textCursor().position(), 0);
    } else if (ticked) {
        // With autoscroll, the cursor sits at the end, the view has moved down, and the cursor's
        // rectangle is inside the visible area.
        QVERIFY(m_console->textCursor().atEnd());
        QTRY_VERIFY_WITH_TIMEOUT(bar->value() > 0, 5000);
        QVERIFY(m_console->viewport()->rect().contains(m_console->cursorRect()));
    } else {
        QCOMPARE(m_console->textCursor().position(), 0);
        QCOMPARE(bar->value(), 0);
    }
}

void TestConsole::longLineIsCut_data()
{
    QTest::addColumn<QList<int>>("cuts");
    QTest::newRow("whole line in one arrival") << QList<int>();
    // Cuts are byte offsets into the UTF-8 text. The x run fills bytes 0 to limit-2, the four-byte
    // character takes the next four, and the y run ends at byte 2*limit+3. So 2*limit falls inside
    // the y run, and 2*limit+4 falls inside "tail", before the LF.
    QTest::newRow("in pieces") << QList<int>({100, 2 * MainWindow::consoleLineLimit});
    QTest::newRow("unfinished, then ended") << QList<int>({2 * MainWindow::consoleLineLimit + 4});
}

// A line longer than the limit is cut at the limit, never halfway through a character,
// and the cut falls in the same places however the bytes came.
void TestConsole::longLineIsCut()
{
    QFETCH(QList<int>, cuts);
    const int limit = MainWindow::consoleLineLimit;
    QVERIFY(openConsole());
    const QString smile = QString::fromUtf8("\xf0\x9f\x98\x80");
    // limit-1 x leave room for one UTF-16 unit only, so the smiley's surrogate pair cannot fit.
    // The first line is limit-1 x. The second is the smiley plus limit-2 y, which is 2+limit-2 =
    // limit units. The third is the last 2 y plus "tail".
    const QString endless = QString(limit - 1, QLatin1Char('x')) + smile + QString(limit, QLatin1Char('y'));
    const QByteArray bytes = endless.toUtf8() + "tail\n";
    int from = 0;
    // Appending bytes.size() makes the last piece reach the final LF. With no cuts, the whole text
    // goes in one arrival.
    for (int cut : cuts << bytes.size()) {
        QVERIFY(deliver(bytes.mid(from, cut - from)));
        from = cut;
    }
    const QString expected = endless + QStringLiteral("tail");
    // The joined lines must equal the whole text, so the cutting neither lost nor added anything.
    QTRY_COMPARE_WITH_TIMEOUT(lines().join(QString()), expected, 5000);
    const QStringList got = lines();
    QCOMPARE(got.size(), 3);
    for (const QString& line : got) {
        // size counts UTF-16 units, and the surrogate checks show that no line ends or begins in
        // the middle of a pair.
        QVERIFY(line.size() <= limit);
        QVERIFY(!line.isEmpty() && !line.back().isHighSurrogate() && !line.front().isLowSurrogate());
    }
    QCOMPARE(got.at(0), QString(limit - 1, QLatin1Char('x')));
    QCOMPARE(got.at(1), smile + QString(limit - 2, QLatin1Char('y')));
}

void TestConsole::lineOfTheLimitEndedLater_data()
{
    QTest::addColumn<int>("pieces");
    QTest::addColumn<QByteArray>("terminator");
    QTest::newRow("the limit, then LF") << 1 << QByteArray("\n");
    QTest::newRow("twice the limit, then CR LF") << 2 << QByteArray("\r\n");
}

// A line of exactly the limit, or of a multiple of it, whose end comes in a later
// arrival is shown in its full pieces and nothing more: no empty line after them.
void TestConsole::lineOfTheLimitEndedLater()
{
    QFETCH(int, pieces);
    QFETCH(QByteArray, terminator);
    const int limit = MainWindow::consoleLineLimit;
    QVERIFY(openConsole());
    QVERIFY(deliver(QByteArray(pieces * limit, 'x')));
    // taken makes sure the run of exactly pieces*limit bytes is fully consumed before the
    // terminator is sent. The terminator then arrives alone, after a piece that already filled the
    // limit.
    QVERIFY(taken());
    QVERIFY(deliver(terminator));
    QVERIFY(deliver("next\n"));
    QStringList expected;
    for (int piece = 0; piece < pieces; ++piece)
        expected << QString(limit, QLatin1Char('x'));
    expected << QStringLiteral("next");
    QTRY_COMPARE_WITH_TIMEOUT(lines(), expected, 5000);
}

// A device that talks for hours must not grow the console without end, also after the
// console was emptied once: after every line the console holds its last consoleBlockLimit
// lines, in order, and at most consoleBlockSlack more; old ones go a batch at a time, with
// nothing kept to undo.
void TestConsole::blockCountIsBounded()
{
    const int limit = MainWindow::consoleBlockLimit;
    const int slack = MainWindow::consoleBlockSlack;
    QVERIFY(openConsole());
    QVERIFY(deliver("before\n"));
    QTRY_COMPARE_WITH_TIMEOUT(lines(), QStringList({"before"}), 5000);
    QTest::mouseClick(m_window->findChild<QPushButton*>(QStringLiteral("pushButton_clearConsole")), Qt::LeftButton);

    // Each removal from the top costs a layout of the whole console.
    QTextDocument* document = m_console->document();
    QSignalSpy changes(document, &QTextDocument::contentsChange);
    // A new line begins with a block of its own: the lines before it are as the last one
    // left them.
    int blocks = document->blockCount();
    int linesBegun = 0;
    QString fault;
    QObject watch;
    // Runs on every change in block count. Growth means a new line has just taken its own block,
    // so the block before the last holds the line just completed. The numbers in that block and
    // the first block show the window of lines held. Only the first fault is kept.
    connect(document, &QTextDocument::blockCountChanged, &watch, [&](int count) {
        const bool begun = count > blocks;
        blocks = count;
        if (!begun || !fault.isEmpty())
            return;
        ++linesBegun;
        // held leaves out the new last block, which does not hold a finished line yet.
        const int held = count - 1;
        const int last = document->lastBlock().previous().text().toInt();
        const int first = document->firstBlock().text().toInt();
        if (held < std::min(last + 1, limit) || held > limit + slack || first != last - held + 1)
            fault = QStringLiteral("after line %1: %2 lines, from %3").arg(last).arg(held).arg(first);
    });

    // Two batches dropped, and a whole round of the slack between them.
    const int sent = limit + 2 * (slack + 1) + 500;
    QByteArray flood;
    for (int i = 0; i < sent; ++i)
        flood += QByteArray::number(i) + "\n";
    QVERIFY(deliver(flood));
    // The last block shows sent-1 once every line has been taken in, which can take a while for
    // this many lines, hence the 30 s.
    QTRY_COMPARE_WITH_TIMEOUT(document->lastBlock().text(), QString::number(sent - 1), 30000);
    QVERIFY2(fault.isEmpty(), qPrintable(fault));
    // The first line after clearing fills the empty block the cleared document already has, so
    // only the other sent-1 lines add a block.
    QCOMPARE(linesBegun, sent - 1);
    const QStringList kept = lines();
    QVERIFY2(kept.size() >= limit && kept.size() <= limit + slack, qPrintable(QString::number(kept.size())));
    for (int i = 0; i < kept.size(); ++i)
        QCOMPARE(kept.at(i), QString::number(sent - kept.size() + i));
    // Dropping old lines keeps no undo history in the document.
    QVERIFY(!document->isUndoAvailable());
    // contentsChange's second argument is the number of characters removed. Exactly two changes
    // that removed text mean the old lines went in two batches, not one by one.
    const auto removals = std::count_if(
        changes.cbegin(), changes.cend(), [](const QList<QVariant>& change) { return change.at(1).toInt() > 0; });
    QCOMPARE(removals, 2);
}

// Closing and opening again, also through the protocol switch, never doubles a line.
void TestConsole::eachLineOnceAfterManyOpens()
{
    QVERIFY(openConsole());
    // Four close-and-reopen rounds through the button, then two protocol round trips. A line
    // printed twice because of all these openings would show as "ping" or "pong" repeated. m_peer
    // stays the same throughout.
    for (int i = 0; i < 4; ++i) {
        clickDisconnect();
        QVERIFY(!rawOpen(*m_window));
        QVERIFY(openConsole());
    }
    QAction* modbus = protocolItem(*m_window, QStringLiteral("Modbus RTU (по умолчанию)"));
    QAction* uart = protocolItem(*m_window, QStringLiteral("UART"));
    for (int i = 0; i < 2; ++i) {
        modbus->trigger();
        QVERIFY(!rawOpen(*m_window));
        uart->trigger();
        QVERIFY(rawOpen(*m_window));
    }
    QVERIFY(deliver("ping\r\n"));
    QVERIFY(deliver("pong\n"));
    QTRY_COMPARE_WITH_TIMEOUT(lines(), QStringList({"ping", "pong"}), 5000);
}

void TestConsole::halfLineCompletedAfterReopen_data()
{
    QTest::addColumn<bool>("otherPort");
    QTest::newRow("same port") << false;
    QTest::newRow("another port") << true;
}

// A line that the port was closed in the middle of is completed by the next opening's text.
void TestConsole::halfLineCompletedAfterReopen()
{
    QFETCH(bool, otherPort);
    QVERIFY(openConsole());
    QVERIFY(deliver("done\npart"));
    // taken makes sure "part" is in the window's hands before the port closes, so the closing
    // really cuts through a line.
    QVERIFY(taken());
    QTRY_COMPARE_WITH_TIMEOUT(lines(), QStringList({"done"}), 5000);
    clickDisconnect();
    QVERIFY(!rawOpen(*m_window));

    if (otherPort) {
        m_otherPty = std::make_unique<PtyPair>();
        QVERIFY(m_otherPty->start());
        clickConnect(m_otherPty->programPort());
        QVERIFY(rawOpen(*m_window));
        QCOMPARE(rawPort(*m_window)->portName(), m_otherPty->programPort());
        // A new peer replaces m_peer, because openConsole only opens a far end when none exists,
        // and the existing one belongs to the old pty.
        m_peer = std::make_unique<QSerialPort>(m_otherPty->peerPort());
        QVERIFY(m_peer->open(QIODevice::ReadWrite));
    } else {
        QVERIFY(openConsole());
    }
    QVERIFY(deliver("ial\n"));
    QTRY_COMPARE_WITH_TIMEOUT(lines(), QStringList({"done", "partial"}), 5000);
    QVERIFY(deliver("next\n"));
    QTRY_COMPARE_WITH_TIMEOUT(lines(), QStringList({"done", "partial", "next"}), 5000);
}

// The line goes away under an open console (an adapter pulled): the port is closed once,
// the window says why and then stays idle; what was begun waits for the next opening.
// The adapter is pulled a second time once it has been plugged back in and opened again.
void TestConsole::lineGoesAwayWhileOpen()
{
    MainWindow& w = *m_window;
    auto* openButton = w.findChild<QPushButton*>(QStringLiteral("pushButtonOpenPort"));
    QVERIFY(openConsole());
    QStringList expected;
    for (int loss = 1; loss <= 2; ++loss) {
        QVERIFY(deliver("done\npart"));
        QVERIFY(taken());
        expected << QStringLiteral("done");
        QTRY_COMPARE_WITH_TIMEOUT(lines(), expected, 5000);
        // The status bar shows nothing new for the text it already shows.
        QTRY_VERIFY_WITH_TIMEOUT(w.statusBar()->currentMessage().isEmpty(), 10000);
        QString portText;
        QObject errorWatch;
        // Keeps the text of the first real error the port reports; that text is what the status
        // bar must show, once.
        connect(rawPort(w), &QSerialPort::errorOccurred, &errorWatch, [&](QSerialPort::SerialPortError error) {
            if (error != QSerialPort::NoError && portText.isEmpty())
                portText = rawPort(w)->errorString();
        });
        StatusMessages messages(w.statusBar());

        // The peer is closed before the program end is cut away.
        m_peer.reset();
        m_pty->cut();
        QTRY_VERIFY2_WITH_TIMEOUT(!rawOpen(w), qPrintable(QStringLiteral("loss %1").arg(loss)), 5000);
        QCOMPARE(openButton->text(), connectCaption);
        QVERIFY(!portText.isEmpty());
        QCOMPARE(messages.shown(), QStringList({portText}));
        // That one message is shown with a 5000 ms duration.
        QCOMPARE(messages.durationsOf(portText), QList<int>({5000}));
        QCOMPARE(m_watcher->count(), 0);
        // The loss writes no log.txt into the program directory.
        QVERIFY(!QFileInfo::exists(m_dir->filePath(QStringLiteral("log.txt"))));

        // Idle from now on: the dead port costs no time.
        const double cpuBefore = processCpuSeconds();
        QElapsedTimer idle;
        idle.start();
        (void)runUntil([&] { return idle.elapsed() >= 2000; }, 10000);
        const double cpu = processCpuSeconds() - cpuBefore;
        // At least 2 s of the event loop running, with under 0.5 s of CPU used, and no further
        // status message in that time.
        QVERIFY2(cpu < 0.5, qPrintable(QStringLiteral("loss %1: %2 s of CPU").arg(loss).arg(cpu)));
        QCOMPARE(messages.shown().size(), 1);

        // The protocol items find a closed port; the button opens another line.
        protocolItem(w, QStringLiteral("Modbus RTU (по умолчанию)"))->trigger();
        protocolItem(w, QStringLiteral("UART"))->trigger();
        QVERIFY(!rawOpen(w));
        QCOMPARE(w.findChild<QModbusClient*>()->state(), QModbusDevice::UnconnectedState);
        QCOMPARE(m_watcher->count(), 0);
        // A new pty, checked to have a different program end, stands for the adapter plugged back
        // in. m_peer was reset, so openConsole opens the new far end.
        const QString lostPort = m_pty->programPort();
        m_pty = std::make_unique<PtyPair>();
        QVERIFY(m_pty->start());
        QVERIFY(m_pty->programPort() != lostPort);
        QVERIFY(openConsole());
        QCOMPARE(openButton->text(), disconnectCaption);
        // "ial" completes the "part" begun on the lost line, so "partial" is printed after "done".
        QVERIFY(deliver("ial\n"));
        expected << QStringLiteral("partial");
        QTRY_COMPARE_WITH_TIMEOUT(lines(), expected, 5000);
        QCOMPARE(m_watcher->count(), 0);
    }
}

// An error of the port that leaves the line working (a wait for data that timed out)
// changes nothing.
void TestConsole::errorThatKeepsTheLine()
{
    MainWindow& w = *m_window;
    QVERIFY(openConsole());
    StatusMessages messages(w.statusBar());
    QSignalSpy errors(rawPort(w), &QSerialPort::errorOccurred);
    // A 10 ms wait with nothing sent times out on the window's own port and raises exactly one
    // errorOccurred with TimeoutError.
    QVERIFY(!rawPort(w)->waitForReadyRead(10));
    QCOMPARE(errors.count(), 1);
    QCOMPARE(rawPort(w)->error(), QSerialPort::TimeoutError);

    QVERIFY(deliver("still here\n"));
    QTRY_COMPARE_WITH_TIMEOUT(lines(), QStringList({"still here"}), 5000);
    QVERIFY(rawOpen(w));
    QCOMPARE(w.findChild<QPushButton*>(QStringLiteral("pushButtonOpenPort"))->text(), disconnectCaption);
    QVERIFY(messages.shown().isEmpty());
    QCOMPARE(m_watcher->count(), 0);
}

void TestConsole::sendsExactBytes_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<int>("how");

    // The leading and trailing blanks and the tab check that nothing is trimmed. The Cyrillic
    // text, the four-byte character and the euro sign check the UTF-8 bytes.
    const QString texts[] = {QStringLiteral("status"), QStringLiteral("привет, мир"), QStringLiteral("  a\tb  "),
        QString::fromUtf8("<\xf0\x9f\x98\x80> & \xe2\x82\xac")};
    // how indexes ways: 0 clicks the button, 1 presses Return in the edit, and 2 presses keypad
    // Enter there.
    const char* ways[] = {"button", "Return", "Enter"};
    for (const QString& text : texts) {
        for (int how = 0; how < 3; ++how)
            QTest::addRow("%s by %s", qPrintable(text), ways[how]) << text << how;
    }
}

// The command goes out as its UTF-8 bytes, nothing added: a second command sent
// right after follows it without anything between.
void TestConsole::sendsExactBytes()
{
    QFETCH(QString, command);
    QFETCH(int, how);
    QVERIFY(openConsole());
    auto* edit = m_window->findChild<QLineEdit*>(QStringLiteral("lineEdit_commandUart"));
    auto* send = m_window->findChild<QPushButton*>(QStringLiteral("pushButton_sendUart"));
    // The edit takes the focus so the key rows reach it.
    edit->setFocus();
    edit->setText(command);
    if (how == 0)
        QTest::mouseClick(send, Qt::LeftButton);
    else
        QTest::keyClick(edit, how == 1 ? Qt::Key_Return : Qt::Key_Enter);
    // A second command, "#", is sent right after. Anything appended to the first one, such as a
    // line end, would show up between the two.
    edit->setText(QStringLiteral("#"));
    QTest::mouseClick(send, Qt::LeftButton);
    const QByteArray expected = command.toUtf8() + "#";
    QCOMPARE(receive(expected.size()), expected);
    QCOMPARE(m_watcher->count(), 0);
}

void TestConsole::nothingSentWhenClosedOrEmpty()
{
    MainWindow& w = *m_window;
    auto* edit = w.findChild<QLineEdit*>(QStringLiteral("lineEdit_commandUart"));
    auto* send = w.findChild<QPushButton*>(QStringLiteral("pushButton_sendUart"));

    // With the port closed, the button, Return in the edit and Enter on the window are all tried.
    edit->setText(QStringLiteral("lost"));
    QTest::mouseClick(send, Qt::LeftButton);
    QTest::keyClick(edit, Qt::Key_Return);
    QTest::keyClick(&w, Qt::Key_Enter);

    QVERIFY(openConsole());
    // With the port open, an empty edit is tried with both the button and Return.
    edit->clear();
    QTest::mouseClick(send, Qt::LeftButton);
    QTest::keyClick(edit, Qt::Key_Return);

    edit->setText(QStringLiteral("Z"));
    QTest::mouseClick(send, Qt::LeftButton);
    // "Z" must be the first byte the far end gets, so neither the closed-port tries nor the empty
    // sends produced any output.
    QCOMPARE(receive(1), QByteArray("Z"));
    QCOMPARE(m_watcher->count(), 0);
}

void TestConsole::clearing_data()
{
    QTest::addColumn<bool>("byShift");
    QTest::newRow("Shift") << true;
    QTest::newRow("clear button") << false;
}

// Emptied, the console starts over: the next line is its first paragraph.
void TestConsole::clearing()
{
    QFETCH(bool, byShift);
    QVERIFY(openConsole());
    QVERIFY(deliver("one\ntwo\n"));
    QTRY_COMPARE_WITH_TIMEOUT(lines(), QStringList({"one", "two"}), 5000);
    if (byShift)
        QTest::keyClick(m_window.get(), Qt::Key_Shift);
    else
        QTest::mouseClick(m_window->findChild<QPushButton*>(QStringLiteral("pushButton_clearConsole")), Qt::LeftButton);
    QVERIFY(m_console->document()->isEmpty());
    QVERIFY(deliver("three\n"));
    QTRY_COMPARE_WITH_TIMEOUT(lines(), QStringList({"three"}), 5000);
    // A single block shows the new line did not land after a leftover empty paragraph.
    QCOMPARE(m_console->document()->blockCount(), 1);
    // Clearing leaves the port open.
    QVERIFY(rawOpen(*m_window));
}

QTEST_MAIN(TestConsole)
#include "tst_console.moc"
