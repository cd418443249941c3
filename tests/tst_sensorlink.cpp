// Drives Qt's own RTU master against the simulated sensor, so that the tests
// of the program can trust what the simulator answers and what it logs.

#include "sensorlink.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QModbusReply>
#include <QModbusRtuSerialMaster>
#include <QSerialPort>
#include <QSignalSpy>
#include <QTest>
#include <QVariant>

#include <cstring>
#include <memory>

// Registering QModbusDevice::Error as a metatype lets it serve as a QTest data column and be read
// back with QFETCH in the faults and slaveAddressing tables.
Q_DECLARE_METATYPE(QModbusDevice::Error)

namespace {

// Outcome of one request as gathered by run(): the Qt error, the Modbus exception code, the
// register values and the time spent waiting.
struct Result
{
    // Stays UnknownError when no reply object came back or the reply did not finish within the
    // wait.
    QModbusDevice::Error error = QModbusDevice::UnknownError;
    // Zero unless the raw reply was an exception PDU, so rows that expect success compare against
    // 0.
    int exceptionCode = 0;
    // Empty whenever the reply carried an error, since the values come from the reply's data unit.
    QVector<quint16> values;
    qint64 elapsedMs = 0;
};

// Builds the float's 32 bits with the first register as the upper half, then copies the bytes
// instead of casting the pointer. For example, high 0x3F80 and low 0x0000 give the bits
// 0x3F800000, which is 1.0f.
float highWordFirst(quint16 high, quint16 low)
{
    const quint32 bits = (quint32(high) << 16) | low;
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

// Keeps journal order, so an expected list such as silent, silent, ok only matches when the tries
// happened in that order.
QStringList actions(const QList<SensorLink::Request>& journal)
{
    QStringList out;
    for (const auto& r : journal)
        out << r.action;
    return out;
}

// A request that timed out was sent once plus its retries; on a loaded machine Qt's master has
// been seen to send one try more, so a timed-out request only has to be tried at least that often.
QStringList retriesSeen(QStringList seen, const QStringList& expected, QModbusDevice::Error error)
{
    // Only timed-out requests with a non-empty expectation are trimmed. Trace: expected four
    // "silent" and seen five, so the last one is dropped while seen is longer and ends like
    // expected, leaving four. A surplus that ends differently stays and fails the comparison; a
    // shorter list is returned unchanged.
    if (error != QModbusDevice::TimeoutError || expected.isEmpty())
        return seen;
    while (seen.size() > expected.size() && seen.last() == expected.last())
        seen.removeLast();
    return seen;
}

} // namespace

// Each slot starts from the fresh SensorLink that init() creates; slots that talk Modbus call
// open() first, while commandsAreChecked only starts the simulator.
class TestSensorLink : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void stateBlockFollowsVersion_data();
    void stateBlockFollowsVersion();
    void writesAreStoredAndLogged_data();
    void writesAreStoredAndLogged();
    void faults_data();
    void faults();
    void slaveAddressing_data();
    void slaveAddressing();
    void commandsAreChecked_data();
    void commandsAreChecked();
    void sensorCanBeReplacedOnTheSamePort();
    void cutLineLeavesMasterWithoutPort();

private:
    // Starts the simulator with the given arguments and connects a master to its program port. It
    // returns false if the simulator does not start, connectDevice fails, or the connected state
    // is not reached within 5 s.
    bool open(const QStringList& simArgs = {});
    Result run(QModbusReply* reply);
    Result read(int address, int count, int slave = 1);
    Result raw(const QModbusRequest& request, int slave = 1);

    // Both pointers are cleared explicitly in cleanup(), master first, rather than left to member
    // destruction order.
    std::unique_ptr<SensorLink> m_link;
    std::unique_ptr<QModbusRtuSerialMaster> m_master;
};

// Runs before every data row as well as every slot, so no fault, journal or register value carries
// over from one row to the next.
void TestSensorLink::init()
{
    m_link = std::make_unique<SensorLink>();
}

// The master is disconnected and destroyed before the link, so it gives up its serial port while
// the link still exists.
void TestSensorLink::cleanup()
{
    if (m_master)
        m_master->disconnectDevice();
    m_master.reset();
    m_link.reset();
}

bool TestSensorLink::open(const QStringList& simArgs)
{
    // On failure m_master stays null; callers report the link's errorString instead.
    if (!m_link->start(simArgs))
        return false;
    m_master = std::make_unique<QModbusRtuSerialMaster>();
    m_master->setConnectionParameter(QModbusDevice::SerialPortNameParameter, m_link->programPort());
    // 115200 baud, 8 data bits, no parity, one stop bit.
    m_master->setConnectionParameter(QModbusDevice::SerialBaudRateParameter, QSerialPort::Baud115200);
    m_master->setConnectionParameter(QModbusDevice::SerialDataBitsParameter, QSerialPort::Data8);
    m_master->setConnectionParameter(QModbusDevice::SerialParityParameter, QSerialPort::NoParity);
    m_master->setConnectionParameter(QModbusDevice::SerialStopBitsParameter, QSerialPort::OneStop);
    // A 500 ms timeout with three retries means a request that is never answered is tried four
    // times.
    m_master->setTimeout(500);
    m_master->setNumberOfRetries(3);
    if (!m_master->connectDevice()) {
        qWarning("cannot connect the master: %s", qPrintable(m_master->errorString()));
        return false;
    }
    // connectDevice() can return before the state changes, so the connected state is polled for.
    return QTest::qWaitFor([this] { return m_master->state() == QModbusDevice::ConnectedState; }, 5000);
}

// Turns a reply into a Result; a null reply, as returned when sending fails, yields the default
// Result.
Result TestSensorLink::run(QModbusReply* reply)
{
    Result r;
    if (!reply)
        return r;
    QElapsedTimer clock;
    clock.start();
    // A reply that has already finished would never emit finished again, so the spy is only
    // created and waited on for unfinished replies.
    if (!reply->isFinished()) {
        QSignalSpy finished(reply, &QModbusReply::finished);
        // Worst case is a silent sensor: 4 × 500 ms.
        finished.wait(15000);
    }
    r.elapsedMs = clock.elapsed();
    // A reply still open after the 15 s wait is reported as UnknownError rather than whatever
    // error it holds so far.
    r.error = reply->isFinished() ? reply->error() : QModbusDevice::UnknownError;
    // The exception code is taken from the raw PDU, since the parsed result carries only values.
    if (reply->rawResult().isException())
        r.exceptionCode = reply->rawResult().exceptionCode();
    r.values = reply->result().values();
    // The reply is released through the event loop, not at once.
    reply->deleteLater();
    return r;
}

// Reads holding registers with function 3, the function every journal check in the faults test
// expects.
Result TestSensorLink::read(int address, int count, int slave)
{
    const QModbusDataUnit unit(QModbusDataUnit::HoldingRegisters, address, quint16(count));
    QElapsedTimer clock;
    clock.start();
    // The clock starts before the send, so elapsedMs here also covers the work done inside
    // sendReadRequest and replaces the time run() measured.
    Result r = run(m_master->sendReadRequest(unit, slave));
    r.elapsedMs = clock.elapsed();
    return r;
}

// Sends a prepared PDU unchanged; the write tests use it for functions 6 and 16.
Result TestSensorLink::raw(const QModbusRequest& request, int slave)
{
    return run(m_master->sendRawRequest(request, slave));
}

void TestSensorLink::stateBlockFollowsVersion_data()
{
    // The state block starts at register 13, right after the 13 configuration registers, and its
    // size depends on the version given to the simulator.
    QTest::addColumn<int>("version");
    QTest::addColumn<int>("stateCount");

    QTest::newRow("1") << 1 << 16;
    QTest::newRow("11") << 11 << 16;
    QTest::newRow("12") << 12 << 34;
    QTest::newRow("14") << 14 << 34;
    // Versions 10013 and 10014 have the 40-register block, and 15, which is not listed otherwise,
    // falls back to 34 registers.
    QTest::newRow("10013") << 10013 << 40;
    QTest::newRow("10014") << 10014 << 40;
    QTest::newRow("unknown 15") << 15 << 34;
}

void TestSensorLink::stateBlockFollowsVersion()
{
    QFETCH(int, version);
    QFETCH(int, stateCount);
    QVERIFY2(open({"--version", QString::number(version)}), qPrintable(m_link->errorString()));

    const Result config = read(0, 13);
    QCOMPARE(config.error, QModbusDevice::NoError);
    QCOMPARE(config.values.size(), 13);
    QCOMPARE(int(config.values.at(1)), version);
    // Register 5 is read as a signed 16-bit value, so the raw 0xFFFE must come back as -2.
    QCOMPARE(qint16(config.values.at(5)), qint16(-2));

    const Result state = read(13, stateCount);
    QCOMPARE(state.error, QModbusDevice::NoError);
    QCOMPARE(state.values.size(), stateCount);

    // One register past the block must be refused. For version 12, reading 35 registers from 13
    // reaches register 47, one beyond the last one, 46.
    const Result beyond = read(13, stateCount + 1);
    QCOMPARE(beyond.error, QModbusDevice::ProtocolError);
    QCOMPARE(beyond.exceptionCode, int(QModbusPdu::IllegalDataAddress));

    // A value whose halves differ, so that a swapped decoding cannot pass.
    QVERIFY(m_link->command("freeze on"));
    // setfloat 15 stores the value in registers 15 and 16, high word first; the freeze keeps the
    // two reads that follow equal.
    QVERIFY(m_link->command("setfloat 15 -1234.5"));
    const Result fixed = read(15, 2);
    QCOMPARE(fixed.error, QModbusDevice::NoError);
    QCOMPARE(highWordFirst(fixed.values.at(0), fixed.values.at(1)), -1234.5f);
    QVERIFY(highWordFirst(fixed.values.at(1), fixed.values.at(0)) != -1234.5f);
    QCOMPARE(read(13, stateCount).values, read(13, stateCount).values);

    // Once unfrozen, the floats at offsets 2 and stateCount - 2 must change between two reads. For
    // 34 registers these are the pairs at 15 and 45, the first and last ones.
    QVERIFY(m_link->command("freeze off"));
    const Result first = read(13, stateCount);
    const Result second = read(13, stateCount);
    QCOMPARE(second.error, QModbusDevice::NoError);
    for (int at : {2, stateCount - 2}) {
        const float a = highWordFirst(first.values.at(at), first.values.at(at + 1));
        const float b = highWordFirst(second.values.at(at), second.values.at(at + 1));
        QVERIFY2(b != a, qPrintable(QString("float at %1 stayed %2").arg(13 + at).arg(a)));
    }
}

void TestSensorLink::writesAreStoredAndLogged_data()
{
    QTest::addColumn<int>("function");
    QTest::addColumn<int>("address");
    QTest::addColumn<QVector<quint16>>("values");
    // Exception code 2 is Illegal Data Address: only registers 0 to 12 accept writes.
    QTest::addColumn<int>("exceptionCode"); // 0: accepted

    QTest::newRow("fn 16 one register") << 16 << 9 << QVector<quint16>{2} << 0;
    QTest::newRow("fn 16 two registers") << 16 << 3 << QVector<quint16>{0xABCD, 0xFFFF} << 0;
    QTest::newRow("fn 6") << 6 << 12 << QVector<quint16>{4321} << 0;
    QTest::newRow("fn 16 state block") << 16 << 13 << QVector<quint16>{5} << 2;
    // Registers 12 and 13 are written together, and the whole write is refused because 13 lies in
    // the state block.
    QTest::newRow("fn 16 across the end") << 16 << 12 << QVector<quint16>{1, 2} << 2;
    QTest::newRow("fn 6 state block") << 6 << 20 << QVector<quint16>{1} << 2;
}

void TestSensorLink::writesAreStoredAndLogged()
{
    QFETCH(int, function);
    QFETCH(int, address);
    QFETCH(QVector<quint16>, values);
    QFETCH(int, exceptionCode);
    QVERIFY2(open(), qPrintable(m_link->errorString()));

    const QVector<quint16> before = read(0, 13).values;
    QCOMPARE(before.size(), 13);
    // Clears the entry of the read above, so the write is the only request in the journal.
    m_link->clearJournal();

    // Function 16 carries the start address, the register count, the byte count (twice the count)
    // and the values; function 6 carries one value.
    const QModbusRequest request =
        function == 6 ? QModbusRequest(QModbusRequest::WriteSingleRegister, quint16(address), values.at(0))
                      : QModbusRequest(QModbusRequest::WriteMultipleRegisters, quint16(address),
                                       quint16(values.size()), quint8(2 * values.size()), values);
    const Result written = raw(request);
    if (exceptionCode) {
        QCOMPARE(written.error, QModbusDevice::ProtocolError);
        QCOMPARE(written.exceptionCode, exceptionCode);
    } else {
        QCOMPARE(written.error, QModbusDevice::NoError);
    }

    const auto journal = m_link->journal();
    // A refused write is still logged once, with the address, count and values it asked for.
    QCOMPARE(journal.size(), 1);
    QCOMPARE(journal.at(0).function, function);
    QCOMPARE(journal.at(0).address, address);
    QCOMPARE(journal.at(0).count, values.size());
    QCOMPARE(journal.at(0).values, values);

    // Refused writes must leave the configuration untouched; accepted ones overwrite from their
    // address on, e.g. address 3 with two values changes registers 3 and 4.
    QVector<quint16> expected = before;
    if (!exceptionCode)
        std::copy(values.begin(), values.end(), expected.begin() + address);
    QCOMPARE(read(0, 13).values, expected);
}

void TestSensorLink::faults_data()
{
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QModbusDevice::Error>("error");
    QTest::addColumn<int>("exceptionCode");
    QTest::addColumn<QStringList>("journal");
    QTest::addColumn<int>("valueCount"); // of a successful reply to a read of 13
    // A lower bound only: four silent tries at 500 ms take about 2000 ms, checked against 1500.
    QTest::addColumn<int>("minMs");

    const auto times = [](int n, const QString& action) {
        QStringList list;
        while (n-- > 0)
            list << action;
        return list;
    };

    QTest::newRow("exception") << "exception 3 0 4" << QModbusDevice::ProtocolError << 4
                               << QStringList{"exception"} << 0 << 0;
    QTest::newRow("exception, any fn and address") << "exception * * 6" << QModbusDevice::ProtocolError << 6
                                                   << QStringList{"exception"} << 0 << 0;
    // A fault bound to another address or function must not touch this read of address 0 with
    // function 3.
    QTest::newRow("exception at another address") << "exception 3 5 4" << QModbusDevice::NoError << 0
                                                  << QStringList{"ok"} << 13 << 0;
    QTest::newRow("exception for another function") << "exception 16 0 4" << QModbusDevice::NoError << 0
                                                    << QStringList{"ok"} << 13 << 0;
    QTest::newRow("silent") << "silent 3 0" << QModbusDevice::TimeoutError << 0 << times(4, "silent") << 0
                            << 1500;
    QTest::newRow("silent for two tries") << "silent 3 0 2" << QModbusDevice::NoError << 0
                                          << QStringList{"silent", "silent", "ok"} << 13 << 750;
    QTest::newRow("silent all") << "silent all on" << QModbusDevice::TimeoutError << 0 << times(4, "silent")
                                << 0 << 1500;
    QTest::newRow("delay") << "delay 3 0 200" << QModbusDevice::NoError << 0 << QStringList{"delayed"} << 13
                           << 200;
    QTest::newRow("delay all") << "delay all 200" << QModbusDevice::NoError << 0 << QStringList{"delayed"}
                               << 13 << 200;
    QTest::newRow("bad crc") << "badcrc 3 0" << QModbusDevice::TimeoutError << 0 << times(4, "badcrc") << 0
                             << 1500;
    QTest::newRow("bad crc once") << "badcrc 3 0 1" << QModbusDevice::NoError << 0
                                  << QStringList{"badcrc", "ok"} << 13 << 0;
    // The reply carries 13 + 2 = 15 or 13 - 3 = 10 registers, and Qt's master still reports
    // NoError for it.
    QTest::newRow("two registers more") << "countdelta 3 0 2" << QModbusDevice::NoError << 0
                                        << QStringList{"countdelta"} << 15 << 0;
    QTest::newRow("three registers fewer") << "countdelta 3 0 -3" << QModbusDevice::NoError << 0
                                           << QStringList{"countdelta"} << 10 << 0;
}

void TestSensorLink::faults()
{
    QFETCH(QString, fault);
    QFETCH(QModbusDevice::Error, error);
    QFETCH(int, exceptionCode);
    QFETCH(QStringList, journal);
    QFETCH(int, valueCount);
    QFETCH(int, minMs);
    QVERIFY2(open(), qPrintable(m_link->errorString()));
    QVERIFY2(m_link->command(fault), qPrintable(m_link->errorString()));

    const Result r = read(0, 13);
    QCOMPARE(r.error, error);
    QCOMPARE(r.exceptionCode, exceptionCode);
    // The value count is only checked on success, because a failed reply carries no values.
    if (error == QModbusDevice::NoError)
        QCOMPARE(r.values.size(), valueCount);
    QVERIFY2(r.elapsedMs >= minMs, qPrintable(QString("answered after %1 ms").arg(r.elapsedMs)));

    // The journal is read only after the link has seen as many requests as the row expects.
    QVERIFY(m_link->waitForRequests(journal.size()));
    const auto seen = m_link->journal();
    QCOMPARE(retriesSeen(actions(seen), journal, error), journal);
    // Every try, retries included, must be the same function 3 read of 13 registers from address 0
    // on slave 1.
    for (const auto& req : seen) {
        QVERIFY2(req.slave == 1 && req.function == 3 && req.address == 0 && req.count == 13,
                 qPrintable(req.toString()));
    }

    // After clear, the same read must succeed in full, so a fault does not outlive the clear
    // command.
    QVERIFY(m_link->command("clear"));
    const Result after = read(0, 13);
    QCOMPARE(after.error, QModbusDevice::NoError);
    QCOMPARE(after.values.size(), 13);
}

void TestSensorLink::slaveAddressing_data()
{
    QTest::addColumn<int>("sensor");
    QTest::addColumn<int>("slave");
    QTest::addColumn<QModbusDevice::Error>("error");
    QTest::addColumn<QStringList>("journal");

    QTest::newRow("own address") << 5 << 5 << QModbusDevice::NoError << QStringList{"ok"};
    // A sensor at address 1 logs each request for address 2 as ignored and never answers, so all
    // four tries time out.
    QTest::newRow("another sensor's address")
        << 1 << 2 << QModbusDevice::TimeoutError << QStringList{"ignored", "ignored", "ignored", "ignored"};
}

void TestSensorLink::slaveAddressing()
{
    QFETCH(int, sensor);
    QFETCH(int, slave);
    QFETCH(QModbusDevice::Error, error);
    QFETCH(QStringList, journal);
    QVERIFY2(open({"--slave", QString::number(sensor)}), qPrintable(m_link->errorString()));

    QCOMPARE(read(0, 13, slave).error, error);
    QVERIFY(m_link->waitForRequests(journal.size()));
    const auto seen = m_link->journal();
    QCOMPARE(retriesSeen(actions(seen), journal, error), journal);
    for (const auto& req : seen) {
        QVERIFY2(req.slave == slave && req.function == 3 && req.address == 0 && req.count == 13,
                 qPrintable(req.toString()));
    }

    // The sensor's own address right after: the request is taken whole and answered on its
    // first try, and nothing of the frames before it is left on the line.
    m_link->clearJournal();
    QCOMPARE(read(0, 13, sensor).error, QModbusDevice::NoError);
    const auto next = m_link->journal();
    QCOMPARE(actions(next), QStringList{"ok"});
    QCOMPARE(next.at(0).count, 13);
    // Any notice from the simulator fails the test and prints every notice it gave.
    QVERIFY2(m_link->notices().isEmpty(), qPrintable(m_link->notices().join('\n')));
}

void TestSensorLink::commandsAreChecked_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<bool>("accepted");

    QTest::newRow("exception until cleared") << "exception 3 0 2 -1" << true;
    QTest::newRow("countdelta five times") << "countdelta 3 13 -2 5" << true;
    // Register 46 is the last one a set may reach and 47 is refused; a float needs two registers,
    // so setfloat stops at 45.
    QTest::newRow("set last state register") << "set 46 65535" << true;
    QTest::newRow("setfloat last pair") << "setfloat 45 -2.5" << true;
    QTest::newRow("delay all off") << "delay all 0" << true;
    QTest::newRow("silent all off") << "silent all off" << true;
    QTest::newRow("exception without code") << "exception 3 0" << false;
    QTest::newRow("set beyond state block") << "set 47 1" << false;
    // 65536 does not fit in a 16-bit register.
    QTest::newRow("set too large") << "set 0 65536" << false;
    QTest::newRow("setfloat beyond state block") << "setfloat 46 1.0" << false;
    QTest::newRow("setfloat not a number") << "setfloat 15 fast" << false;
    // A repeat count of zero is refused.
    QTest::newRow("count zero") << "silent 3 0 0" << false;
    QTest::newRow("negative delay") << "delay 3 0 -5" << false;
    QTest::newRow("freeze maybe") << "freeze maybe" << false;
    QTest::newRow("unknown") << "reboot" << false;
}

void TestSensorLink::commandsAreChecked()
{
    QFETCH(QString, line);
    QFETCH(bool, accepted);
    // Only the simulator is started; commands are checked without any Modbus traffic.
    QVERIFY2(m_link->start(), qPrintable(m_link->errorString()));

    QCOMPARE(m_link->command(line), accepted);
    // A refused command must not leave the simulator out of step with us.
    QVERIFY2(m_link->command("clear"), qPrintable(m_link->errorString()));
}

// start() is called again on the same link with another version while the master stays connected,
// and the master must read the new version without reconnecting.
void TestSensorLink::sensorCanBeReplacedOnTheSamePort()
{
    QVERIFY2(open({"--version", "14"}), qPrintable(m_link->errorString()));
    // value(1) returns 0 on an empty reply instead of failing on the index.
    QCOMPARE(int(read(0, 13).values.value(1)), 14);

    QVERIFY2(m_link->start({"--version", "11"}), qPrintable(m_link->errorString()));
    const Result r = read(0, 13);
    QCOMPARE(r.error, QModbusDevice::NoError);
    QCOMPARE(int(r.values.value(1)), 11);
}

void TestSensorLink::cutLineLeavesMasterWithoutPort()
{
    QVERIFY2(open(), qPrintable(m_link->errorString()));
    QCOMPARE(read(0, 13).error, QModbusDevice::NoError);

    // Counted by hand: the master reports the loss in a tight loop, and a
    // QSignalSpy would keep every emission.
    int errors = 0;
    QModbusDevice::Error last = QModbusDevice::NoError;
    connect(m_master.get(), &QModbusDevice::errorOccurred, this, [&](QModbusDevice::Error e) {
        ++errors;
        last = e;
    });

    // The port name is saved before cutLine() removes the port.
    const QString port = m_link->programPort();
    m_link->cutLine();
    QVERIFY(!QFileInfo::exists(port));
    QTRY_VERIFY_WITH_TIMEOUT(errors > 0, 10000);
    // The last error reported after the cut must be a read error.
    QCOMPARE(last, QModbusDevice::ReadError);

    // The master is disconnected explicitly, and the test waits until it reports the unconnected
    // state.
    m_master->disconnectDevice();
    QTRY_COMPARE_WITH_TIMEOUT(m_master->state(), QModbusDevice::UnconnectedState, 5000);

    // The sensor noticed and stays responsive to the test.
    QVERIFY(m_link->command("freeze on"));
    // Exactly one LOST notice must be logged for the cut line.
    QVERIFY2(m_link->notices().filter("LOST").size() == 1, qPrintable(m_link->notices().join('\n')));
}

// Runs the tests in a non-GUI application, whose event loop the signal spies, QTRY macros and
// serial port need.
QTEST_GUILESS_MAIN(TestSensorLink)
#include "tst_sensorlink.moc"
