// What a received line costs the shown console, below its line limit and at it: short
// lines written by a peer into a pty pair, read by the real window with its console tab
// shown and autoscroll ticked. A round times a burst of lines into an emptied console,
// then fills the console to the limit and times the same burst again; the last line
// printed is the median ratio of the two over all rounds.
//
// usage: bench_console [--lines N] [--rounds R]

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QPushButton>
#include <QSerialPort>
#include <QTabWidget>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextEdit>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "mainwindow.h"
#include "ptypair.h"
#include "windowtest.h"

namespace {

int argValue(const QStringList& args, const QString& name, int fallback)
{
    const int at = args.indexOf(name);
    return at >= 0 && at + 1 < args.size() ? args.at(at + 1).toInt() : fallback;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

class ConsoleBench
{
public:
    bool open()
    {
        if (!pty.start())
            return false;
        window.findChild<QTabWidget*>(QStringLiteral("tabWidget"))
            ->setCurrentWidget(window.findChild<QWidget*>(QStringLiteral("tab_console")));
        window.findChild<QCheckBox*>(QStringLiteral("checkBox_consoleAutoscroll"))->setChecked(true);
        window.resize(1000, 700);
        window.show();
        if (!QTest::qWaitForWindowExposed(&window))
            return false;
        QAction* uart = settingsItem(window, QStringLiteral("Протокол"), QStringLiteral("UART"));
        if (!uart)
            return false;
        uart->trigger();
        auto* ports = window.findChild<QComboBox*>(QStringLiteral("comboBoxPorts"));
        ports->addItem(pty.programPort());
        ports->setCurrentIndex(ports->count() - 1);
        window.findChild<QPushButton*>(QStringLiteral("pushButtonOpenPort"))->click();
        peer.setPortName(pty.peerPort());
        return rawOpen(window) && peer.open(QIODevice::ReadWrite);
    }

    void clear() { window.findChild<QPushButton*>(QStringLiteral("pushButton_clearConsole"))->click(); }

    // Milliseconds from the write of `count` lines until the console shows the last of them.
    double send(int count)
    {
        QByteArray bytes;
        for (int i = 0; i < count; ++i)
            bytes += "line " + QByteArray::number(next + i) + "\r\n";
        next += count;
        const QString last = QStringLiteral("line %1").arg(next - 1);
        QElapsedTimer clock;
        clock.start();
        peer.write(bytes);
        if (!runUntil([&] { return console->document()->lastBlock().text() == last; }, 600000, 1))
            return -1;
        return double(clock.nsecsElapsed()) / 1e6;
    }

    int blocks() const { return console->document()->blockCount(); }

private:
    ProgramDirFixture dir;
    PtyPair pty;
    MainWindow window;
    QSerialPort peer;
    QTextEdit* console = window.findChild<QTextEdit*>(QStringLiteral("console"));
    int next = 0;
};

} // namespace

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    const int lines = argValue(args, QStringLiteral("--lines"), 2000);
    const int rounds = argValue(args, QStringLiteral("--rounds"), 3);

    ConsoleBench bench;
    if (!bench.open()) {
        std::fprintf(stderr, "the console's port did not open\n");
        return 1;
    }
    std::printf("console: %d lines per burst, limit %d lines, %d rounds\n", lines, MainWindow::consoleBlockLimit,
        rounds);
    std::vector<double> ratios;
    for (int round = 0; round < rounds; ++round) {
        bench.clear();
        const double below = bench.send(lines);
        bench.clear();
        const double fill = bench.send(MainWindow::consoleBlockLimit);
        const double atLimit = bench.send(lines);
        if (below <= 0 || fill <= 0 || atLimit <= 0) {
            std::fprintf(stderr, "the console did not show the last line\n");
            return 1;
        }
        std::printf("  round %d: below the limit %8.1f ms (%.3f ms/line), at the limit %8.1f ms (%.3f ms/line), "
                    "%d lines kept\n",
            round + 1, below, below / lines, atLimit, atLimit / lines, bench.blocks());
        ratios.push_back(atLimit / below);
    }
    std::printf("console at the line limit: %.2f x the cost below it (target <= 2)\n", median(ratios));
    return 0;
}
