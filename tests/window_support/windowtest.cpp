/*
 * Helpers for tests that drive the program without a person at the keyboard. They point the
 * program's directory at a fixture-owned one, optionally stocked with the delivered .rgt tables.
 * They cap the process's file size to force write failures, record and dismiss modal dialogs as
 * they appear, and run the event loop until a condition holds. Others walk a window's children to
 * find its serial port, its settings items and the table texts too wide for their column. The
 * fixture and the size limit undo their changes in their destructors, so each should live only for
 * the part of a test that needs it.
 */
#include "windowtest.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QMenu>
#include <QMessageBox>
#include <QSerialPort>
#include <QStyle>
#include <QTableWidget>

#include <csignal>

#include "programdir.h"

QString deliveredTablesDir()
{
    return QStringLiteral(TARVEX_TABLES_DIR);
}

ProgramDirFixture::ProgramDirFixture(bool withTables)
{
    if (withTables) {
        const QDir tables(deliveredTablesDir());
        // Only the .rgt files directly inside the tables directory are copied.
        for (const QString& name : tables.entryList({QStringLiteral("*.rgt")}, QDir::Files))
            QFile::copy(tables.filePath(name), filePath(name));
    }
    // The override is set after the copying and is cleared, not restored, by the destructor, so
    // two fixtures must not overlap.
    ProgramDir::setOverride(m_dir.path());
}

ProgramDirFixture::~ProgramDirFixture()
{
    ProgramDir::setOverride(QString());
}

QString ProgramDirFixture::path() const
{
    return m_dir.path();
}

QString ProgramDirFixture::filePath(const QString& name) const
{
    return m_dir.filePath(name);
}

bool ProgramDirFixture::writeFile(const QString& name, const QByteArray& bytes) const
{
    QFile file(filePath(name));
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

QByteArray ProgramDirFixture::readFile(const QString& name) const
{
    QFile file(filePath(name));
    // A missing or unreadable file reads as an empty array.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

FileSizeLimit::FileSizeLimit(rlim_t bytes)
{
    // With SIGXFSZ ignored, a write past the limit fails with an error instead of ending the
    // process; the old handler is kept for the destructor.
    previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    getrlimit(RLIMIT_FSIZE, &previous);
    rlimit limited = previous;
    limited.rlim_cur = bytes;
    // Only the soft limit changes.
    setrlimit(RLIMIT_FSIZE, &limited);
}

FileSizeLimit::~FileSizeLimit()
{
    setrlimit(RLIMIT_FSIZE, &previous);
    std::signal(SIGXFSZ, previousHandler);
}

ModalWatcher::ModalWatcher()
{
    connect(&m_timer, &QTimer::timeout, this, [this] { check(); });
    // Polls every 20 ms; the timer also fires inside a dialog's own event loop.
    m_timer.start(20);
}

void ModalWatcher::check()
{
    QWidget* modal = QApplication::activeModalWidget();
    if (!modal)
        return;
    QString text;
    if (auto* box = qobject_cast<QMessageBox*>(modal))
        text = box->text();
    // Entries read "title | text", with empty text for anything but a message box.
    m_seen << modal->windowTitle() + QStringLiteral(" | ") + text;
    if (auto* dialog = qobject_cast<QDialog*>(modal))
        dialog->done(QDialog::Accepted);
    else
        modal->close();
}

bool runUntil(const std::function<bool()>& done, int timeoutMs, int checkEveryMs)
{
    QElapsedTimer clock;
    clock.start();
    QEventLoop loop;
    QTimer check;
    QObject::connect(&check, &QTimer::timeout, &loop, [&] {
        // On each tick, stops once done holds or the time is up.
        if (done() || clock.elapsed() >= timeoutMs)
            loop.quit();
    });
    check.start(checkEveryMs);
    // If done already holds, no loop runs; the result is done() at the end, so a timeout gives
    // false.
    if (!done())
        loop.exec();
    return done();
}

QSerialPort* rawPort(QWidget& window)
{
    const auto ports = window.findChildren<QSerialPort*>(QString(), Qt::FindDirectChildrenOnly);
    // Null unless the window has exactly one serial port as a direct child.
    return ports.size() == 1 ? ports.first() : nullptr;
}

bool rawOpen(QWidget& window)
{
    QSerialPort* port = rawPort(window);
    return port && port->isOpen();
}

QMenu* settingsSubmenu(QWidget& window, const QString& title)
{
    auto* settings = window.findChild<QMenu*>(QStringLiteral("menuSettings"));
    if (!settings)
        return nullptr;
    for (QAction* action : settings->actions()) {
        if (action->menu() && action->text() == title)
            return action->menu();
    }
    return nullptr;
}

QAction* settingsItem(QWidget& window, const QString& title, const QString& text)
{
    QMenu* menu = settingsSubmenu(window, title);
    if (!menu)
        return nullptr;
    for (QAction* action : menu->actions()) {
        if (action->text() == text)
            return action;
    }
    return nullptr;
}

QStringList textsCutOff(const QTableWidget& table, int column)
{
    // The view keeps a focus-frame margin free on either side of a cell's text.
    const int margin = 2 * (table.style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, &table) + 1);
    const QFontMetrics metrics(table.font());
    QStringList cut;
    for (int row = 0; row < table.rowCount(); ++row) {
        const QTableWidgetItem* item = table.item(row, column);
        if (item && metrics.horizontalAdvance(item->text()) + margin > table.columnWidth(column))
            cut << QStringLiteral("row %1: %2").arg(row).arg(item->text());
    }
    return cut;
}
