/*
 * Connects the main window's widgets to the sensor over one serial port, used either through
 * Modbus RTU or as a raw text console, chosen from the settings menus. Modbus traffic goes through
 * a ModbusLink wrapped by SensorControls: a connect sets versionCheckPending, and the first read
 * of register 1 picks the register table for the reported firmware version and rebuilds both
 * tables. A timer then polls the state registers, and the replies fill the status table and the
 * graph. In UART mode, bytes pass through a ConsoleLineSplitter into a console that is trimmed
 * from the top. The menus store port settings, which the next connect reads.
 */
#include "mainwindow.h"

#include <QActionGroup>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDateTime>
#include <QDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMenu>
#include <QMessageBox>
#include <QModbusRtuSerialMaster>
#include <QScrollBar>
#include <QStatusBar>
#include <QTextBlock>
#include <QTextDocument>

#include "cellvalue.h"
#include "configwritepass.h"
#include "graphdrawer.h"
#include "logfile.h"
#include "modbustexts.h"
#include "portlist.h"
#include "programdir.h"
#include "registermap.h"
#include "registerpair.h"
#include "registertables.h"
#include "registertablefile.h"
#include "sensorcontrols.h"
#include "ui_mainwindow.h"

MainWindow::MainWindow(QWidget* parent)
    : QMainWindow(parent)
{
    ui = new Ui_MainWindow;
    ui->setupUi(this);
    notices = std::make_unique<RequestNotices>(statusBar(), [this](const QString& text) { log(text); });
    graphDrawer = new GraphDrawer(ui->canvas, nullptr);
    // Loads the table for version 14 before any device has answered; a later version read can
    // replace it.
    checkDeviceVersion(14);
    serialPortCheckout();
    // serialPort and modbusLink must exist before the menus are built, because a protocol choice
    // calls into both.
    uartInitiate();
    modbusInitiate();
    configureAllMenus();
    connect(&portListTimer, SIGNAL(timeout()), this, SLOT(serialPortCheckout()));
    // Refreshes the port list every 2.5 s, so adapters plugged in later still appear.
    portListTimer.start(2500);
}

MainWindow::~MainWindow()
{
    // Requests that the closing link aborts are no failures to report on the way out.
    statusTimer.stop();
    // The link goes first, and the status timer is already stopped, so nothing is left to report
    // failures once the device disconnects.
    delete modbusLink;
    modbusLink = nullptr;
    if (modbusDevice && modbusDevice->state() == QModbusDevice::ConnectedState)
        modbusDevice->disconnectDevice();
    if (serialPort && serialPort->isOpen())
        serialPort->close();
    delete serialPort;
    serialPort = nullptr;
    delete modbusDevice;
    modbusDevice = nullptr;
    delete ui;
    ui = nullptr;
    // A dialog that closed itself has already nulled its QPointer, so only dialogs still open are
    // deleted here.
    for (const QPointer<QDialog>& window : softwareIdWindows)
        delete window.data();
    // The menus and the graph drawer were created without a parent, so the window deletes them
    // itself.
    qDeleteAll(settingsMenus);
    delete graphDrawer;
}

// Under a closed window a write pass must not go on writing to the sensor.
void MainWindow::closeEvent(QCloseEvent* event)
{
    endModbusConnection();
    QMainWindow::closeEvent(event);
}

// The event loop ends only once a write pass waiting in it has returned, which the end of
// the connection makes it do at once.
void MainWindow::on_action_exit_triggered()
{
    endModbusConnection();
    QCoreApplication::exit(0);
}

void MainWindow::endModbusConnection()
{
    // Toggling a connected link disconnects it; when nothing is connected, nothing happens.
    if (modbusConnected()) {
        modbusToggleConnect();
        updateConnectCaption();
    }
}

void MainWindow::serialPortCheckout()
{
    mergePortEntries(*ui->comboBoxPorts, presentPortEntries());
}

// ---- register map and tables ----

void MainWindow::checkDeviceVersion(int version)
{
    const RegisterTableChoice choice = registerTableForVersion(version);
    // When no table matches, the addresses and tables stay as they were.
    if (!choice.found) {
        QMessageBox::warning(this, tr("Внимание - не найдена таблица регистров"), tr("Переустановите Tarvex-Сервис."),
            QMessageBox::Ok, QMessageBox::NoButton);
        return;
    }
    changeRegsAddress(choice.configStart, choice.configEnd, choice.stateStart, choice.stateEnd);
    readTableFromFile(ProgramDir::filePath(choice.fileName));
}

void MainWindow::changeRegsAddress(int addressRegConfigStart, int addressRegConfigEnd, int addressRegStateStart,
    int addressRegStateEnd)
{
    this->addressRegConfigStart = addressRegConfigStart;
    this->addressRegConfigEnd = addressRegConfigEnd;
    this->addressRegStateStart = addressRegStateStart;
    this->addressRegStateEnd = addressRegStateEnd;
    // The ranges include both ends: a start of 0 and an end of 15 give 16 registers.
    configRegCount = addressRegConfigEnd - addressRegConfigStart + 1;
    stateRegCount = addressRegStateEnd - addressRegStateStart + 1;
    totalRegCount = configRegCount + stateRegCount;
}

void MainWindow::readTableFromFile(QString path)
{
    // Row 0 is kept: configuration rows start at 1, and status rows are only ever written from row
    // 1 on.
    ui->tableCfg->setRowCount(1);
    ui->tableStatus->setRowCount(1);
    regDescriptions.clear();
    // Each register gets a placeholder name first, so an index the file leaves out still has a
    // description.
    for (int k = 0; k < totalRegCount; ++k)
        regDescriptions << tr("Параметр %1").arg(k);
    // -1 marks a description index with no row in the status table.
    statusRowOfIndex.fill(-1, totalRegCount);

    if (!readRegisterDescriptions(path, regDescriptions)) {
        statusBar()->showMessage(tr("Файл с описанием регистров не найден, дальнейшая работа невозможна"), 100000);
        return;
    }

    RegisterTables::fillConfigTable(ui->tableCfg, regDescriptions, configRegCount);

    // A state description that says "параметр" carries no value and gets no row. Each
    // shown row is labelled with the register that holds its value and remembered by
    // its description index, so a hidden entry between shown ones moves nothing.
    QTableWidget* status = ui->tableStatus;
    RegisterTables::setStatusCaptions(status);
    for (int index = addressRegStateStart; index <= addressRegStateEnd && index < totalRegCount; ++index) {
        const QString description = regDescriptions.at(index);
        if (description.contains(QStringLiteral("параметр"), Qt::CaseInsensitive))
            continue;
        // The label is the first register of the value's pair. For example, index 15 stays 15, and
        // index 16 gives 17, which showReadResult reads from registers 17 and 18.
        const int label = index <= 15 ? index : 2 * index - 15;
        statusRowOfIndex[index] = RegisterTables::appendStatusRow(status, label, description);
    }
    QHeaderView* statusHeader = status->horizontalHeader();
    statusHeader->setSectionResizeMode(QHeaderView::Stretch);
    // The first column is fixed at 80 pixels, the next two fit their contents, and the rest share
    // the leftover width.
    statusHeader->setSectionResizeMode(0, QHeaderView::Fixed);
    statusHeader->setSectionResizeMode(1, QHeaderView::ResizeToContents);
    statusHeader->setSectionResizeMode(2, QHeaderView::ResizeToContents);
    status->setColumnWidth(0, 80);
}

// ---- log ----

void MainWindow::log(QString error)
{
    // One reading of the clock, so the date and the time of a line always agree.
    const QDateTime now = QDateTime::currentDateTime();
    LogFile::append(now.toString(QStringLiteral("dd.MM.yyyy — ")) + now.time().toString(QStringLiteral("HH:mm:ss    |    "))
        + error);
}

// ---- Modbus link ----

void MainWindow::modbusInitiate()
{
    modbusDevice = new QModbusRtuSerialMaster(this);
    modbusLink = new ModbusLink(modbusDevice, this);
    SensorControls::Form form = SensorControls::formOf(ui);
    form.measurementModeWarningParent = this;
    form.readConfiguration = [this] { on_pushButtonCfgRead_clicked(); };
    form.showReadResult = [this](int startAddress, const QList<quint16>& values) { showReadResult(startAddress, values); };
    // Writes wait until the version read has settled which register table applies.
    form.writeReady = [this] { return !versionCheckPending; };
    sensorControls = new SensorControls(modbusLink, form, notices.get(), this);
    // A lost line only needs the button caption refreshed here.
    connect(modbusLink, &ModbusLink::lineLost, this, &MainWindow::updateConnectCaption);
    connect(&statusTimer, &QTimer::timeout, this, [this] { pollStatus(); });
    // The first poll comes after 2 s; each tick afterwards takes its interval from the spin box.
    statusTimer.start(2000);
}

bool MainWindow::modbusConnected() const
{
    return modbusLink && modbusLink->connected();
}

void MainWindow::on_pushButtonOpenPort_clicked()
{
    if (!modbusDevice)
        return;
    // The port name is the entry's text up to its first space. The split always yields at least
    // one part, so empty text gives an empty name rather than a failure.
    portName = ui->comboBoxPorts->currentText().split(QLatin1Char(' '), Qt::KeepEmptyParts).first();
    if (protocol == ModbusRtu)
        modbusToggleConnect();
    else
        uartToggleConnect();
    updateConnectCaption();
}

void MainWindow::updateConnectCaption()
{
    const bool open = modbusConnected() || (serialPort && serialPort->isOpen());
    ui->pushButtonOpenPort->setText(open ? tr("Отключиться") : tr("Подключиться"));
}

void MainWindow::modbusToggleConnect()
{
    if (modbusConnected()) {
        sensorControls->disconnectDevice();
        return;
    }
    // Set before the configuration read that a connect sends; a failed connect leaves
    // nothing to answer it.
    versionCheckPending = true;
    // The link reads the settings chosen in the menus at this moment; changing a setting later
    // affects only the next connect.
    sensorControls->connectDevice({portName, baudRate, dataBits, parity, stopBits, modbusTimeoutMs, modbusRetries});
}

void MainWindow::on_pushButtonCfgRead_clicked()
{
    if (modbusConnected())
        readRegisters(addressRegConfigStart, quint16(configRegCount));
}

void MainWindow::pollStatus()
{
    if (!modbusConnected())
        return;
    statusTimer.setInterval(ui->spinBoxStatusTime->value());
    // At most one state read is outstanding; a tick that finds it pending sends nothing.
    if (modbusLink->statusReadOutstanding())
        return;
    // The counter label shows polls sent against values received, updated before the read goes
    // out.
    ++pollsSent;
    ui->label_counter_state->setText(ModbusTexts::pollCounter(pollsSent, statusValuesReceived));
    readRegisters(addressRegStateStart, quint16(stateRegCount), true);
}

void MainWindow::readRegisters(int address, quint16 count, bool statusRead)
{
    // Clears any earlier notice, so a message left after this comes from the new read.
    statusBar()->clearMessage();
    modbusLink->read(ui->lineEdiSlaveAddr->text(), address, count, statusRead);
}

void MainWindow::setCellValue(int address, quint16 value)
{
    // Configuration rows are offset by one for row 0. With a start of 0, register 5 is in row 6; a
    // missing cell is skipped.
    if (QTableWidgetItem* cell = ui->tableCfg->item(address - addressRegConfigStart + 1, 2))
        cell->setText(CellValue::shownText(address, value, true));
}

void MainWindow::showReadResult(int startAddress, QList<quint16> values)
{
    // The register before, the high half of a float pair.
    quint16 high = 0;
    for (int i = 0; i < values.size(); ++i) {
        const int address = startAddress + i;
        const quint16 value = values.at(i);
        // The configuration check runs from 0, not from addressRegConfigStart, and is tested
        // before the state range.
        if (address >= 0 && address <= addressRegConfigEnd) {
            setCellValue(address, value);
            // Register 1 carries the firmware version, and only the first read after a connect
            // acts on it.
            if (address == 1 && versionCheckPending) {
                versionCheckPending = false;
                firmwareVersion = qint16(value);
                // This rebuilds both tables, which drops every value already shown, so the
                // configuration is read again below.
                checkDeviceVersion(firmwareVersion);
                // Its warning box runs an event loop, in which the line may have gone.
                if (modbusConnected())
                    readRegisters(addressRegConfigStart, quint16(configRegCount));
                // writeReady now returns true, so the write buttons can be re-enabled.
                sensorControls->updateButtons();
            }
        } else if (address >= addressRegStateStart && address <= addressRegStateEnd) {
            // Pairs this register with the one before it, which `high` holds from the previous
            // step of the loop.
            const float pairValue = floatFromRegisterPair(high, value);
            if (ui->checkBox_need_to_plot->isChecked()) {
                const auto target = graphDrawer->seriesForRegister(address - addressRegStateStart);
                if (target.first && target.second) {
                    target.first->append(double(pollsSent));
                    target.second->append(double(pairValue));
                }
            }
            int index = -1;
            QString text;
            // Registers 13 and 14 are plain integers. Even registers above 15 complete a float
            // pair: for example, 16 gives index 15 and 18 gives index 16. Any other register
            // leaves index at -1 and writes nothing.
            if (address == 13 || address == 14) {
                index = address;
                text = QString::number(value);
            } else if (address > 15 && address % 2 == 0) {
                index = 15 + (address - 16) / 2;
                text = QString::number(pairValue, 'f', 3);
                if (pairValue == 0.0f)
                    log(QStringLiteral("Empty data from sensor"));
            }
            // An index outside the map, or one whose description got no row, gives -1.
            const int row = index >= 0 && index < statusRowOfIndex.size() ? statusRowOfIndex.at(index) : -1;
            if (row > 0) {
                if (QTableWidgetItem* cell = ui->tableStatus->item(row, 2))
                    cell->setText(text);
            }
            // Set for every state register, even ones not shown, so the next register pairs with
            // this one.
            high = value;
            ++statusValuesReceived;
        }
    }
    // Read again: a warning box opened above runs its own event loop.
    if (ui->checkBox_need_to_plot->isChecked())
        graphDrawer->plotVibroparameter(ui->comboBox_vibroparameter->currentText());
}

// ---- configuration write ----

void MainWindow::on_pushButtonCfgWrite_clicked()
{
    sensorControls->write();
}

void MainWindow::on_tableCfg_itemClicked(QTableWidgetItem* item)
{
    ConfigWritePass::choiceClicked(item);
}

// ---- line-settings menus ----

void MainWindow::buildSettingsMenu(const char* title, const QVector<MenuItem>& items, int marked,
    const std::function<void(int)>& select)
{
    // Every item is made checkable and placed in one exclusive group, so exactly one choice shows
    // as marked. `marked` is the position of the default item.
    auto* menu = new QMenu(tr(title));
    auto* group = new QActionGroup(this);
    for (const MenuItem& item : items) {
        QAction* action = menu->addAction(tr(item.text));
        action->setShortcut(QKeySequence());
        const int value = item.value;
        // Each action passes its own value to `select`, captured when the action is built.
        connect(action, &QAction::triggered, this, [select, value] { select(value); });
    }
    for (QAction* action : menu->actions())
        group->addAction(action);
    group->setExclusive(true);
    // `marked` must be a valid position in `items`.
    QAction* markedAction = menu->actions().at(marked);
    markedAction->setCheckable(true);
    markedAction->setChecked(true);
    for (QAction* action : group->actions())
        action->setCheckable(true);
    ui->menuSettings->addMenu(menu);
    // The menu has no parent; the destructor deletes it through this list.
    settingsMenus << menu;
}

void MainWindow::configureMenuBaudrate()
{
    buildSettingsMenu(QT_TR_NOOP("Скорость обмена"),
        {{"1200", 1200}, {"2400", 2400}, {"4800", 4800}, {"9600", 9600}, {"19200", 19200}, {"38400", 38400},
            {"57600", 57600}, {QT_TR_NOOP("115200 (по умолчанию)"), 115200}},
        7, [this](int value) { baudRate = value; });
}

void MainWindow::configureMenuDataBits()
{
    buildSettingsMenu(QT_TR_NOOP("Количество битов данных"),
        {{"5", QSerialPort::Data5}, {"6", QSerialPort::Data6}, {"7", QSerialPort::Data7},
            {QT_TR_NOOP("8 (по умолчанию)"), QSerialPort::Data8}},
        3, [this](int value) { dataBits = value; });
}

void MainWindow::configureMenuParity()
{
    buildSettingsMenu(QT_TR_NOOP("Контроль четности"),
        {{QT_TR_NOOP("Без контроля (по умолчанию)"), QSerialPort::NoParity},
            {QT_TR_NOOP("Четность"), QSerialPort::EvenParity}, {QT_TR_NOOP("Нечетность"), QSerialPort::OddParity}},
        0, [this](int value) { parity = value; });
}

void MainWindow::configureMenuStopBits()
{
    buildSettingsMenu(QT_TR_NOOP("Количество стоп битов"),
        {{QT_TR_NOOP("1 (по умолчанию)"), QSerialPort::OneStop}, {"1.5", QSerialPort::OneAndHalfStop},
            {"2", QSerialPort::TwoStop}},
        0, [this](int value) { stopBits = value; });
}

void MainWindow::configureMenuProtocol()
{
    // The values are protocol enumerators. Switching while connected moves the open port to the
    // other protocol.
    buildSettingsMenu(QT_TR_NOOP("Протокол"), {{QT_TR_NOOP("Modbus RTU (по умолчанию)"), ModbusRtu}, {"UART", UartRaw}},
        0, [this](int value) {
            if (value == ModbusRtu)
                selectModbusRtu();
            else
                selectUartRaw();
        });
}

void MainWindow::configureAllMenus()
{
    configureMenuBaudrate();
    configureMenuDataBits();
    configureMenuParity();
    configureMenuStopBits();
    configureMenuProtocol();
}

void MainWindow::selectModbusRtu()
{
    protocol = ModbusRtu;
    // With the raw port closed, only the choice changes, and the next connect uses it.
    if (!serialPort->isOpen())
        return;
    // Closes the raw port, then opens Modbus on the same port name.
    uartToggleConnect();
    modbusToggleConnect();
    updateConnectCaption();
}

void MainWindow::selectUartRaw()
{
    protocol = UartRaw;
    if (!modbusConnected())
        return;
    // Disconnects Modbus, then opens the raw port with the current settings.
    modbusToggleConnect();
    uartToggleConnect();
    updateConnectCaption();
}

// ---- raw text console ----

void MainWindow::uartInitiate()
{
    serialPort = new QSerialPort(this);
    // Lines dropped from the top must not be kept for an undo.
    ui->console->document()->setUndoRedoEnabled(false);
    // The context is the port itself and the connection is direct, so the handler runs in whatever
    // thread emits readyRead.
    connect(serialPort, &QSerialPort::readyRead, serialPort, [this] { onUartReadyRead(); }, Qt::DirectConnection);
    // Queued handling inside onUartError keeps the port from being closed from within its own
    // error signal.
    connect(serialPort, &QSerialPort::errorOccurred, this, &MainWindow::onUartError);
}

void MainWindow::uartToggleConnect()
{
    if (serialPort->isOpen()) {
        serialPort->close();
        // Clearing the flag makes any queued close from onUartError return without acting.
        uartLineLost = false;
        return;
    }
    serialPort->setPortName(portName);
    serialPort->setBaudRate(baudRate, QSerialPort::AllDirections);
    serialPort->setDataBits(QSerialPort::DataBits(dataBits));
    serialPort->setParity(QSerialPort::Parity(parity));
    serialPort->setStopBits(QSerialPort::StopBits(stopBits));
    serialPort->setFlowControl(QSerialPort::NoFlowControl);
    if (serialPort->open(QIODevice::ReadWrite)) {
        // Drops a half character and a half terminator from the last opening, but keeps an
        // unfinished line.
        consoleLines.portReopened();
        return;
    }
    QMessageBox::warning(this, QStringLiteral("Ошибка"), QStringLiteral("Выбранный порт недоступен"), QMessageBox::Ok);
}

void MainWindow::onUartReadyRead()
{
    // Only complete lines and full pieces are printed; a partial line waits in the splitter for
    // the next arrival.
    for (const QString& line : consoleLines.feed(serialPort->readAll()))
        printConsole(line);
}

// A line that went away (an adapter pulled) leaves the port open, raising read errors
// without end; it is closed once, outside the port's own signal, and the port's text says
// why. Errors that leave the line working change nothing.
void MainWindow::onUartError(QSerialPort::SerialPortError error)
{
    const bool lineFault = error == QSerialPort::ResourceError || error == QSerialPort::ReadError
        || error == QSerialPort::WriteError;
    // One close per lost line: later errors find uartLineLost set, or the port already closed.
    if (!lineFault || !serialPort->isOpen() || uartLineLost)
        return;
    uartLineLost = true;
    // The reason is read now, while the port still holds the error text.
    const QString reason = serialPort->errorString();
    QMetaObject::invokeMethod(
        this,
        [this, reason] {
            // The user may have closed the port meanwhile.
            if (!uartLineLost)
                return;
            uartToggleConnect();
            updateConnectCaption();
            notices->showFor(reason, 5000);
        },
        Qt::QueuedConnection);
}

void MainWindow::printConsole(QString string)
{
    const QString stamp = QTime::currentTime().toString(QStringLiteral("HH:mm:ss.zzz > "));
    // Empty lines get no time stamp.
    const QString prefix = !string.isEmpty() && ui->checkBox_consoleViewTime->isChecked() ? stamp : QString();
    ui->console->setTextColor(Qt::blue);
    appendConsoleLine(prefix + string);
    // With autoscroll on, the view follows each new line even when the user has scrolled up.
    if (ui->checkBox_consoleAutoscroll->isChecked())
        ui->console->moveCursor(QTextCursor::End);
}

// Received text is shown as it is: never read as markup.
void MainWindow::appendConsoleLine(const QString& text)
{
    // Like append: a view that was at the bottom stays there.
    QScrollBar* bar = ui->console->verticalScrollBar();
    // Measured before the insert, since new text raises the maximum.
    const bool atBottom = bar->value() >= bar->maximum();
    QTextCursor cursor(ui->console->document());
    cursor.movePosition(QTextCursor::End);
    // The first line after a clear goes into the document's existing empty block, so the console
    // never starts with a blank line.
    if (!consoleEmpty)
        cursor.insertBlock();
    QTextCharFormat format;
    format.setForeground(QColor(Qt::blue));
    // insertText takes the text as plain characters, so markup in received data is shown
    // literally.
    cursor.insertText(text, format);
    consoleEmpty = false;
    dropOldConsoleLines();
    if (atBottom)
        bar->setValue(bar->maximum());
}

// Every removal from the top lays the whole console out again, so old lines go a batch
// at a time: the console keeps its last consoleBlockLimit lines and at most
// consoleBlockSlack more.
void MainWindow::dropOldConsoleLines()
{
    QTextDocument* document = ui->console->document();
    const int surplus = document->blockCount() - consoleBlockLimit;
    // For a limit L and slack S, nothing is removed until the count reaches L+S+1. Then the
    // surplus is S+1, those oldest blocks go in one removal, and L remain.
    if (surplus <= consoleBlockSlack)
        return;
    QTextCursor oldest(document);
    // Selects from the document start up to the start of block `surplus`, covering the blocks 0 to
    // surplus-1 and their separators.
    oldest.setPosition(document->findBlockByNumber(surplus).position(), QTextCursor::KeepAnchor);
    oldest.removeSelectedText();
}

void MainWindow::on_pushButton_sendUart_clicked()
{
    const QByteArray command = ui->lineEdit_commandUart->text().toUtf8();
    // Nothing is sent while the port is closed or the field is empty; the text goes out as UTF-8
    // with no line ending added.
    if (!serialPort->isOpen() || command.isEmpty())
        return;
    serialPort->write(command);
}

void MainWindow::on_pushButton_clearConsole_clicked()
{
    ui->console->clear();
    // The next line then fills the document's empty block instead of following a blank line.
    consoleEmpty = true;
}

void MainWindow::keyPressEvent(QKeyEvent* event)
{
    // Reached only for keys that no child widget has taken: Return or Enter sends the command, and
    // Shift clears the console.
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        on_pushButton_sendUart_clicked();
        break;
    case Qt::Key_Shift:
        on_pushButton_clearConsole_clicked();
        break;
    default:
        break;
    }
}

// ---- help, about and identification ----

void MainWindow::on_pushButton_help_clicked()
{
    QMessageBox::information(this, tr("Справка по работе с графиками"),
        tr("Чтобы запустить процесс отрисовки графика, необходимо установить флажок в окне \"Отрисовка графика в "
           "реальном времени\".\n\n"
           "Для того, чтобы выбрать измеряемую величину, необходимо нажать на выпадающий список в левой части "
           "интерфейса.\n\n"
           "Для того, чтобы отмасштабировать график по размаху сигнала, необходимо кликнуть правой кнопкой мыши (ПКМ) "
           "по окну с графиком и выбрать \"Восстановить размер\".\n\n"
           "Для того, чтобы отмасштабировать график по оси X или Y, необходимо зажать правую кнопку мыши (ПКМ) и "
           "сдвинуть мышь горизонтально (Ось X) или вертикально (Ось Y).\n\n"
           "Для того, чтобы отмасштабировать график пропорционально по оси X и Y, необходимо воспользоваться колесом "
           "мыши.\n\n"
           "Для того, чтобы сохранить изображение в формате .png, необходимо кликнуть правой кнопкой мыши (ПКМ) по "
           "окну с графиком и выбрать \"Сохранить изображение в .png\".\n\n"
           "Для того, чтобы сохранить данные в формате .csv, необходимо кликнуть правой кнопкой мыши (ПКМ) по окну с "
           "графиком и выбрать \"Сохранить данные в .csv\".\n\n"
           "Для того, чтобы очистить график, необходимо кликнуть правой кнопкой мыши (ПКМ) по окну с графиком и "
           "выбрать \"Очистить график\".\n\n"),
        QMessageBox::Ok, QMessageBox::NoButton);
}

void MainWindow::on_action_aboutSoftware_triggered()
{
    // 0 means no version has been read yet, which is shown as unavailable.
    const QString firmwareFileName = firmwareVersion != 0
        ? tr("Tarvex_MAIN_%2.bin").arg(QString::number(firmwareVersion))
        : QStringLiteral("недоступно");
    const QString text = tr("Tarvex-Сервис %1\n\nВерсия прошивки: %2\n\nРазработчик: Tarvex")
                             .arg(QStringLiteral("1.7.1"), firmwareFileName);
    QMessageBox box;
    box.setIcon(QMessageBox::Information);
    box.setWindowTitle(QStringLiteral("О программе Tarvex-Сервис"));
    box.setText(text);
    box.exec();
}

void MainWindow::on_action_softwareIdData_triggered()
{
    auto* table = new QTableWidget;
    auto* dialog = new QDialog;
    // The table and the layout become the dialog's children through the layout, so closing the
    // dialog frees them.
    auto* layout = new QHBoxLayout;
    dialog->setWindowTitle(windowTitle());
    dialog->setMinimumSize(520, 200);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setRowCount(2);
    table->setColumnCount(4);
    table->setHorizontalHeaderLabels({QStringLiteral("Наименование\nпрограммного\nобеспечения"),
        QStringLiteral("Идентификационное\nнаименование ПО"), QStringLiteral("Номер версии\n(идентификационный\nномер) ПО"),
        QStringLiteral("Цифровой\nидентификатор\nПО")});
    table->horizontalHeader()->setStyleSheet(QStringLiteral("font-weight: bold;"));
    const QString cells[2][4] = {
        {QStringLiteral("Встроенное ПО"), QStringLiteral("Tarvex_MAIN_%1.bin").arg(14),
            QStringLiteral("Не ниже ") + QString::number(14), QStringLiteral("-")},
        {QStringLiteral("Внешнее ПО"), QStringLiteral("Tarvex_Service.exe"), QStringLiteral("Не ниже ") + QStringLiteral("1.7.1"),
            QStringLiteral("-")},
    };
    for (int row = 0; row < 2; ++row) {
        for (int column = 0; column < 4; ++column) {
            auto* item = new QTableWidgetItem(cells[row][column]);
            item->setTextAlignment(Qt::AlignCenter);
            table->setItem(row, column, item);
        }
    }
    table->resizeColumnsToContents();
    layout->addWidget(table);
    dialog->setLayout(layout);
    // Released when closed, and never what keeps the program running.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setAttribute(Qt::WA_QuitOnClose, false);
    // Pointers to dialogs already closed and deleted have become null and are dropped before the
    // new one is added.
    softwareIdWindows.removeAll(nullptr);
    softwareIdWindows << dialog;
    dialog->show();
}
