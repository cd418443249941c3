// The units the window and the plot are built from, each without a window: the log
// file, the value cells, whole-file saving, the console's line cutting and the zoom
// drag's maths (and the drag on a bare plot).

#include "cellvalue.h"
#include "consolelines.h"
#include "dragzoom.h"
#include "logfile.h"
#include "wholefile.h"
#include "windowtest.h"

#include <QDir>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTest>

#include <algorithm>
#include <cmath>

namespace {

// All the bytes of a literal, NULs included.
template <int size>
QByteArray raw(const char (&text)[size])
{
    // A literal's size counts its closing NUL, so size - 1 keeps every byte before it, and the
    // length-taking constructor keeps embedded NULs: raw("\0a") gives two bytes, not an empty
    // array.
    return QByteArray(text, size - 1);
}

// The lines that feeding `chunks` one after the other gives.
QStringList feedAll(ConsoleLineSplitter& splitter, const QByteArrayList& chunks)
{
    // Every chunk goes through the same splitter, so a line, character or terminator begun in one
    // chunk is finished by a later one; the lines of all feeds are joined in order.
    QStringList lines;
    for (const QByteArray& chunk : chunks)
        lines += splitter.feed(chunk);
    return lines;
}

QStringList linesOf(int limit, const QByteArrayList& chunks)
{
    // A new splitter for each call, so no bytes held back from an earlier run leak into this one.
    ConsoleLineSplitter splitter(limit);
    return feedAll(splitter, chunks);
}

// `bytes` cut before each of `cuts` (ascending positions inside it).
QByteArrayList split(const QByteArray& bytes, const QList<int>& cuts)
{
    // Example: "abcd" with cuts {1, 3} gives "a", "bc" and "d"; with no cuts the whole array comes
    // back as one chunk.
    QByteArrayList chunks;
    int from = 0;
    for (int cut : cuts) {
        chunks << bytes.mid(from, cut - from);
        from = cut;
    }
    // The tail after the last cut is always added, so cuts.size() + 1 chunks come back.
    chunks << bytes.mid(from);
    return chunks;
}

// Lists the cut positions for a failure message, e.g. {1, 3} as "1,3", so a failing random split
// can be repeated by hand.
QString describeCuts(const QList<int>& cuts)
{
    QStringList out;
    for (int cut : cuts)
        out << QString::number(cut);
    return out.join(QLatin1Char(','));
}

QString rangeText(const QCPRange& range)
{
    // Seventeen significant digits print each double closely enough to show differences that the
    // default six digits would hide.
    return QStringLiteral("(%1, %2)").arg(range.lower, 0, 'g', 17).arg(range.upper, 0, 'g', 17);
}

bool closeTo(const QCPRange& actual, const QCPRange& expected)
{
    // The tolerance scales with the expected width: for (0, 100) it is 1e-7, and an expected range
    // of width zero needs an exact match.
    const double tolerance = 1e-9 * expected.size();
    return std::fabs(actual.lower - expected.lower) <= tolerance && std::fabs(actual.upper - expected.upper) <= tolerance;
}

// A four-byte UTF-8 character, which QString holds as a surrogate pair of two units; the console
// tests use it to check that cuts never land inside the pair.
const QString smile = QString::fromUtf8("\xf0\x9f\x98\x80");

} // namespace

// Qt Test runs each private slot as a test; a slot ending in _data fills the rows that the slot of
// the same name then reads with QFETCH, once per row.
class TestUnits : public QObject
{
    Q_OBJECT

private slots:
    void logLinesAppend();
    void unwritableLogLosesTheLine();

    void cellRange_data();
    void cellRange();
    void cellToRegister_data();
    void cellToRegister();

    void savedWhole();
    void failedSaveKeepsEarlierFile_data();
    void failedSaveKeepsEarlierFile();
    void saveAllGoesOnPastAFailure();

    void consoleLines_data();
    void consoleLines();
    void consoleLinesAnyChunking_data();
    void consoleLinesAnyChunking();
    void consoleRandomTextsAnyChunking();
    void consoleReopen();

    void zoomedRange_data();
    void zoomedRange();
    void zoomNeverEmptiesARange();
    void dragOnAPlot();
};

// ---- log file ----

void TestUnits::logLinesAppend()
{
    // false: the fixture's directory starts without tables, and while the fixture lives the
    // program directory points at it, so the log is written there.
    ProgramDirFixture dir(false);
    // No log exists yet, so the first append must create the file.
    QVERIFY(!QFileInfo::exists(dir.filePath(QStringLiteral("log.txt"))));
    QVERIFY(LogFile::append(QStringLiteral("первая")));
    // An empty message still adds a line: the expected bytes hold a lone LF for it.
    QVERIFY(LogFile::append(QString()));
    // An LF inside the message is written as it is; append adds one LF only after the whole
    // message.
    QVERIFY(LogFile::append(QStringLiteral("a\nb ") + smile));
    // The expected bytes are the three messages in UTF-8, each followed by LF.
    const QByteArray expected("\xD0\xBF\xD0\xB5\xD1\x80\xD0\xB2\xD0\xB0\xD1\x8F\n"
                              "\n"
                              "a\nb \xF0\x9F\x98\x80\n");
    QCOMPARE(dir.readFile(QStringLiteral("log.txt")), expected);

    // What an earlier run left stays in front.
    QVERIFY(dir.writeFile(QStringLiteral("log.txt"), "earlier\n"));
    QVERIFY(LogFile::append(QStringLiteral("now")));
    QCOMPARE(dir.readFile(QStringLiteral("log.txt")), QByteArray("earlier\nnow\n"));
}

void TestUnits::unwritableLogLosesTheLine()
{
    ProgramDirFixture dir(false);
    // A directory named log.txt makes opening the log for writing fail.
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("log.txt")));
    QVERIFY(!LogFile::append(QStringLiteral("lost")));
    // The failed append puts nothing into the directory that stands in its way.
    QVERIFY(QDir(dir.filePath(QStringLiteral("log.txt"))).isEmpty());
    // Nor does it leave any other file behind, such as one written under another name.
    QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList {"log.txt"});

    QVERIFY(QDir(dir.path()).rmdir(QStringLiteral("log.txt")));
    // Once the way is clear, append works again: the earlier failure leaves nothing that blocks
    // later lines.
    QVERIFY(LogFile::append(QStringLiteral("back")));
    QCOMPARE(dir.readFile(QStringLiteral("log.txt")), QByteArray("back\n"));
}

// ---- value cells ----

void TestUnits::cellRange_data()
{
    QTest::addColumn<int>("scale");
    QTest::addColumn<qint64>("lowest");
    QTest::addColumn<qint64>("highest");
    // At scale 1 a cell spans the signed 16-bit minimum up to the unsigned 16-bit maximum; at
    // scale 10 both ends are multiplied by ten.
    QTest::newRow("as read") << 1 << qint64(-32768) << qint64(65535);
    QTest::newRow("shown times ten") << 10 << qint64(-327680) << qint64(655350);
}

void TestUnits::cellRange()
{
    QFETCH(int, scale);
    QFETCH(qint64, lowest);
    QFETCH(qint64, highest);
    QCOMPARE(CellValue::lowest(scale), lowest);
    QCOMPARE(CellValue::highest(scale), highest);
}

void TestUnits::cellToRegister_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("scale");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<int>("value");

    QTest::newRow("zero") << "0" << 1 << true << 0;
    QTest::newRow("top") << "65535" << 1 << true << 65535;
    // A negative number is stored as its 16-bit two's complement: -32768 becomes 32768 and -1
    // becomes 65535.
    QTest::newRow("bottom") << "-32768" << 1 << true << 32768;
    QTest::newRow("minus one") << "-1" << 1 << true << 65535;
    QTest::newRow("above the top") << "65536" << 1 << false << 0;
    QTest::newRow("below the bottom") << "-32769" << 1 << false << 0;
    QTest::newRow("letters") << "abc" << 1 << false << 0;
    QTest::newRow("number and letters") << "7x" << 1 << false << 0;
    QTest::newRow("empty") << "" << 1 << false << 0;
    QTest::newRow("fraction") << "2.5" << 1 << false << 0;
    // Numbers too big for 32 or even 64 bits must be refused, not wrapped into the range.
    QTest::newRow("beyond 32 bits") << "99999999999" << 1 << false << 0;
    QTest::newRow("beyond 64 bits") << "99999999999999999999" << 1 << false << 0;
    // Only plain decimal text is accepted.
    QTest::newRow("hexadecimal") << "0x10" << 1 << false << 0;

    // With scale 10 the shown number is divided: 80 / 10 gives register 8.
    QTest::newRow("scaled, divided") << "80" << 10 << true << 8;
    QTest::newRow("scaled, zero") << "0" << 10 << true << 0;
    // -10 / 10 is -1, which is stored as 65535.
    QTest::newRow("scaled, negative multiple") << "-10" << 10 << true << 65535;
    // A number the register cannot hold exactly is refused, never cut to a neighbour.
    QTest::newRow("scaled, no multiple") << "79" << 10 << false << 0;
    // 125 / 10 would be 12.5, so the text is refused rather than rounded to 12 or 13.
    QTest::newRow("scaled, no multiple above a multiple") << "125" << 10 << false << 0;
    QTest::newRow("scaled, negative no multiple") << "-15" << 10 << false << 0;
    // -5 / 10 would truncate to 0; the row demands a refusal instead.
    QTest::newRow("scaled, small negative") << "-5" << 10 << false << 0;
    // 655349 lies inside the shown range but is not a multiple of ten.
    QTest::newRow("scaled, below the top") << "655349" << 10 << false << 0;
    QTest::newRow("scaled, within the shown range") << "100000" << 10 << true << 10000;
    QTest::newRow("scaled, top") << "655350" << 10 << true << 65535;
    QTest::newRow("scaled, bottom") << "-327680" << 10 << true << 32768;
    QTest::newRow("scaled, just above the top") << "655351" << 10 << false << 0;
    // 655359 / 10 would truncate to the top register 65535, yet the text must be refused.
    QTest::newRow("scaled, top of the last tenth") << "655359" << 10 << false << 0;
    QTest::newRow("scaled, just below the bottom") << "-327681" << 10 << false << 0;
    QTest::newRow("scaled, far above") << "700000" << 10 << false << 0;
}

void TestUnits::cellToRegister()
{
    QFETCH(QString, text);
    QFETCH(int, scale);
    QFETCH(bool, accepted);
    QFETCH(int, value);
    // The out value starts at a sentinel so the check can show that refused text leaves it
    // unchanged.
    const quint16 untouched = 0xbeef;
    quint16 got = untouched;
    QCOMPARE(CellValue::toRegister(text, scale, got), accepted);
    QCOMPARE(int(got), accepted ? value : int(untouched));
    // Whatever is accepted lies in the range the cell names and is exactly what the cell
    // shows once the register holds it.
    if (accepted) {
        // toLongLong parses the same text; accepted text is plain decimal, so this reads the
        // number the cell shows.
        const qint64 shown = text.toLongLong();
        QVERIFY(shown >= CellValue::lowest(scale) && shown <= CellValue::highest(scale));
        // The register may stand for a signed or an unsigned number: "-10" at scale 10 gives
        // 65535, which as qint16 is -1, times 10 is -10; "655350" gives 65535, read unsigned times
        // 10 is 655350.
        QVERIFY(qint64(qint16(got)) * scale == shown || qint64(got) * scale == shown);
    }
}

// ---- whole files ----

void TestUnits::savedWhole()
{
    ProgramDirFixture dir(false);
    const QString path = dir.filePath(QStringLiteral("table.csv"));
    // The earlier content is longer than the new one, so a leftover tail would show if the file
    // were not replaced whole.
    QVERIFY(dir.writeFile(QStringLiteral("table.csv"), "an earlier, longer content\n"));
    // The writer reports success only if all four bytes went into the device that save hands it.
    QVERIFY(WholeFile::save(path, true, [](QIODevice& device) { return device.write("new\n") == 4; }));
    QCOMPARE(dir.readFile(QStringLiteral("table.csv")), QByteArray("new\n"));
    // Only the target file remains: no working copy is left beside it.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList {"table.csv"});
}

void TestUnits::failedSaveKeepsEarlierFile_data()
{
    QTest::addColumn<QString>("fault");
    // The writer puts 100 bytes in and then reports failure.
    QTest::newRow("the writer falls short") << "short";
    // Small writes, each checked: the one the disk refuses must fail then, not go into
    // a buffer whose flush at the end nobody checks.
    QTest::newRow("the disk takes no more") << "full";
    // The target sits in a Plots folder that does not exist.
    QTest::newRow("no such folder") << "folder";
}

void TestUnits::failedSaveKeepsEarlierFile()
{
    QFETCH(QString, fault);
    ProgramDirFixture dir(false);
    const QByteArray earlier("earlier image\n");
    QVERIFY(dir.writeFile(QStringLiteral("plot.png"), earlier));
    // In the folder case the earlier plot.png at the top level is a bystander that must stay; in
    // the other cases it is the file being replaced.
    const QString path = fault == QLatin1String("folder") ? dir.filePath(QStringLiteral("Plots/plot.png"))
                                                         : dir.filePath(QStringLiteral("plot.png"));
    const QByteArray piece(100, 'z');
    bool saved = true;
    if (fault == QLatin1String("full")) {
        // Caps the files this process writes at 150 bytes while limit lives: the first 100-byte
        // piece fits, the second would reach 200 and comes back short, so the writer returns
        // false.
        const FileSizeLimit limit(150);
        saved = WholeFile::save(path, false, [&](QIODevice& device) {
            for (int i = 0; i < 50; ++i) {
                if (device.write(piece) != piece.size())
                    return false;
            }
            return true;
        });
    } else {
        saved = WholeFile::save(path, false, [&](QIODevice& device) {
            // The piece is written and the writer then reports failure anyway.
            device.write(piece);
            return false;
        });
    }
    QVERIFY(!saved);
    // The earlier file keeps its bytes and, as the next line checks, no partial file lies beside
    // it.
    QCOMPARE(dir.readFile(QStringLiteral("plot.png")), earlier);
    QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList {"plot.png"});
}

void TestUnits::saveAllGoesOnPastAFailure()
{
    ProgramDirFixture dir(false);
    QStringList order;
    // Builds a writer that records its text into order when called and succeeds only if all of
    // text went in and ok is true; text and ok are copied into each writer.
    auto writer = [&order](const QByteArray& text, bool ok) {
        return [&order, text, ok](QIODevice& device) {
            order << QString::fromLatin1(text);
            return device.write(text) == text.size() && ok;
        };
    };
    const QVector<WholeFile::Job> jobs = {
        {dir.filePath(QStringLiteral("a.csv")), writer("first", true)},
        {dir.filePath(QStringLiteral("b.csv")), writer("second", false)},
        {dir.filePath(QStringLiteral("c.csv")), writer("third", true)},
    };
    // saveAll returns the paths of the jobs that failed, here only b.csv.
    QCOMPARE(WholeFile::saveAll(jobs, true), QStringList {dir.filePath(QStringLiteral("b.csv"))});
    // The failure of the second job does not stop the third, and the jobs run in list order.
    QCOMPARE(order, (QStringList {"first", "second", "third"}));
    QCOMPARE(dir.readFile(QStringLiteral("a.csv")), QByteArray("first"));
    QCOMPARE(dir.readFile(QStringLiteral("c.csv")), QByteArray("third"));
    // The failed job leaves no b.csv at all.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files, QDir::Name), (QStringList {"a.csv", "c.csv"}));
    // An empty job list gives no failures.
    QVERIFY(WholeFile::saveAll({}, false).isEmpty());
}

// ---- console lines ----

void TestUnits::consoleLines_data()
{
    QTest::addColumn<int>("limit");
    QTest::addColumn<QByteArrayList>("chunks");
    QTest::addColumn<QStringList>("expected");

    // The same limit that the later rows call the window's limit.
    const int wide = 4096;
    // Each of CR, LF, CR LF and LF CR ends one line; a pair of two different terminator bytes
    // counts as one terminator.
    QTest::newRow("CR") << wide << QByteArrayList {"a\rb\r"} << QStringList {"a", "b"};
    QTest::newRow("LF") << wide << QByteArrayList {"a\nb\n"} << QStringList {"a", "b"};
    QTest::newRow("CR LF") << wide << QByteArrayList {"a\r\nb\r\n"} << QStringList {"a", "b"};
    QTest::newRow("LF CR") << wide << QByteArrayList {"a\n\rb\n\r"} << QStringList {"a", "b"};
    // The same terminator byte twice makes two terminators, the second ending an empty line.
    QTest::newRow("CR CR is an empty line") << wide << QByteArrayList {"a\r\rb\n"} << QStringList {"a", "", "b"};
    QTest::newRow("CR LF CR LF") << wide << QByteArrayList {"\r\n\r\n"} << QStringList {"", ""};
    // A pair split between arrivals is still one terminator: the splitter remembers the last byte
    // of the previous chunk.
    QTest::newRow("CR | LF") << wide << QByteArrayList {"a\r", "\nb\n"} << QStringList {"a", "b"};
    QTest::newRow("LF | CR") << wide << QByteArrayList {"a\n", "\rb\n"} << QStringList {"a", "b"};
    QTest::newRow("CR | CR") << wide << QByteArrayList {"a\r", "\rb\n"} << QStringList {"a", "", "b"};
    // After a complete CR LF pair, another CR starts a new terminator rather than joining the
    // pair.
    QTest::newRow("CR LF | CR") << wide << QByteArrayList {"a\r\n", "\rb\n"} << QStringList {"a", "", "b"};
    QTest::newRow("CR | LF CR") << wide << QByteArrayList {"a\r", "\n\rb\n"} << QStringList {"a", "", "b"};
    // The NUL is dropped before pairing, so CR and LF still make one terminator across three
    // arrivals.
    QTest::newRow("CR | NUL | LF") << wide << QByteArrayList {"a\r", QByteArray(1, '\0'), "\nb\n"}
                                   << QStringList {"a", "b"};
    QTest::newRow("NULs dropped") << wide << QByteArrayList {raw("\0a\0b\r\0\nc\0\n")}
                                  << QStringList {"ab", "c"};
    // A NUL inside a multibyte character is dropped and the character joins up around it.
    QTest::newRow("NUL inside a character") << wide << QByteArrayList {raw("\xd0\0\xb2\xd1\x8b\n")}
                                            << QStringList {"вы"};
    QTest::newRow("character split between arrivals") << wide << QByteArrayList {"пр\xd0", "\xb8вет\n"}
                                                      << QStringList {"привет"};
    QTest::newRow("four-byte character byte by byte")
        << wide << QByteArrayList {"<\xf0", "\x9f", "\x98", "\x80>\n"} << QStringList {"<" + smile + ">"};
    // A line with no terminator yet is held back, not emitted.
    QTest::newRow("unfinished line waits") << wide << QByteArrayList {"done\npart", "ial"} << QStringList {"done"};

    // A line of exactly the limit is one line, whenever its end comes.
    QTest::newRow("limit, end in the next arrival") << 8 << QByteArrayList {"12345678", "\n"}
                                                    << QStringList {"12345678"};
    QTest::newRow("limit, CR LF in the next arrival") << 8 << QByteArrayList {"12345678", "\r\n", "x\n"}
                                                      << QStringList {"12345678", "x"};
    QTest::newRow("limit, CR, then LF") << 8 << QByteArrayList {"12345678\r", "\nx\n"}
                                        << QStringList {"12345678", "x"};
    // Sixteen characters at limit 8 give two full pieces; the LF then ends the second, with no
    // empty third line.
    QTest::newRow("twice the limit, end in the next arrival") << 8 << QByteArrayList {"1234567812345678", "\n"}
                                                              << QStringList {"12345678", "12345678"};
    QTest::newRow("window's limit, end in the next arrival")
        << wide << QByteArrayList {QByteArray(wide, 'x'), "\r\n"} << QStringList {QString(wide, QLatin1Char('x'))};
    QTest::newRow("twice the window's limit, end in the next arrival")
        << wide << QByteArrayList {QByteArray(2 * wide, 'x'), "\n"}
        << QStringList {QString(wide, QLatin1Char('x')), QString(wide, QLatin1Char('x'))};
    // A piece of exactly the limit is not sent until the next byte shows whether a terminator
    // follows.
    QTest::newRow("limit waits for the next character") << 8 << QByteArrayList {"12345678"} << QStringList {};
    // The ninth character forces the cut, and "9" stays held as the start of the next line.
    QTest::newRow("one past the limit is cut") << 8 << QByteArrayList {"123456789"} << QStringList {"12345678"};
    // The pair would take units 8 and 9 of a limit of 8, so the cut comes before it: "1234567"
    // alone, then the pair plus "xyz", five units.
    QTest::newRow("never between a surrogate pair")
        << 8 << QByteArrayList {"1234567\xf0\x9f\x98\x80xyz\n"} << QStringList {"1234567", smile + "xyz"};
    // At limit 5 two pairs fill four units; a third would make six, so it starts the next piece.
    QTest::newRow("pairs only") << 5 << QByteArrayList {"\xf0\x9f\x98\x80\xf0\x9f\x98\x80\xf0\x9f\x98\x80\n"}
                                << QStringList {smile + smile, smile};
}

void TestUnits::consoleLines()
{
    QFETCH(int, limit);
    QFETCH(QByteArrayList, chunks);
    QFETCH(QStringList, expected);
    QCOMPARE(linesOf(limit, chunks), expected);
}

void TestUnits::consoleLinesAnyChunking_data()
{
    QTest::addColumn<int>("limit");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QStringList>("expected");

    // LF LF and CR CR give empty lines while LF CR and CR LF do not; the NUL is dropped and "tail"
    // has no terminator, so it never appears.
    QTest::newRow("terminators and characters")
        << 4096 << raw("one\r\n\xd0\xb4\xd0\xb2\xd0\xb0\n\r<3>\r\r\xf0\x9f\x98\x80 & four\n\nend\r\n\0tail")
        << QStringList {"one", "два", "<3>", "", smile + " & four", "", "end"};
    // At limit 5, "abcdefghijk" falls into 5, 5 and 1; "12345" is exactly the limit and stays one
    // line; nine Cyrillic letters give 5 and 4; "end12" waits unterminated.
    QTest::newRow("pieces")
        << 5
        << QByteArray("abcdefghijk\r\n12345\n1234512345\r\n\xf0\x9f\x98\x80\xf0\x9f\x98\x80\xf0\x9f\x98\x80\n"
                      "абвгдеёжз\n\r\r\n\r\nend12")
        << QStringList {"abcde", "fghij", "k", "12345", "12345", "12345", smile + smile, smile, "абвгд", "еёжз", "",
               ""};

    // Invalid UTF-8: one replacement character for each byte that cannot begin a character
    // and for each begun character that is cut short, however far it got.
    const auto bads = [](int count) { return QString(count, QChar::ReplacementCharacter); };
    // A single replacement character.
    const QString bad = bads(1);
    QTest::newRow("character cut short by a letter")
        << 4096 << QByteArray("a\xe2\x82" "A\n") << QStringList {"a" + bad + "A"};
    QTest::newRow("four-byte character cut short by LF") << 4096 << QByteArray("\xf0\x9f\x98\n") << QStringList {bad};
    QTest::newRow("character cut short by CR LF")
        << 4096 << QByteArray("x\xd0\r\ny\n") << QStringList {"x" + bad, "y"};
    // The first three-byte start is cut short by another start byte that begins a whole character;
    // the same happens to the four-byte start before the full one.
    QTest::newRow("cut short by the next character")
        << 4096 << QByteArray("\xe2\x82\xe2\x82\xac|\xf0\x9f\x98\xf0\x9f\x98\x80\n")
        << QStringList {bad + "\xe2\x82\xac|" + bad + smile};
    QTest::newRow("lone continuation bytes")
        << 4096 << QByteArray("\x80\xbf" "a\x80\n") << QStringList {bad + bad + "a" + bad};
    QTest::newRow("bytes that never begin a character")
        << 4096 << QByteArray("\xc0\xc1\xf5\xff" "a\n") << QStringList {bads(4) + "a"};
    // Each start is refused where its second byte is out of range, and every byte after it is then
    // a lone continuation: 2, 3 and 4 replacements.
    QTest::newRow("overlong forms")
        << 4096 << QByteArray("\xc0\xaf|\xe0\x80\xaf|\xf0\x80\x80\xaf\n")
        << QStringList {bads(2) + "|" + bads(3) + "|" + bads(4)};
    // Three-byte sequences in the surrogate range and four-byte ones above U+10FFFF are refused
    // byte by byte; the three-byte sequence just below the surrogates is valid and passes.
    QTest::newRow("surrogates and beyond U+10FFFF")
        << 4096 << QByteArray("\xed\xa0\x80|\xf4\x90\x80\x80|\xed\x9f\xbf\n")
        << QStringList {bads(3) + "|" + bads(4) + "|\xed\x9f\xbf"};
    // The start byte is cut short by "(", and the byte after "(" is a lone continuation.
    QTest::newRow("a bad start before a good one") << 4096 << QByteArray("\xe2(\xa1\n") << QStringList {bad + "(" + bad};
    QTest::newRow("edges of the valid range")
        << 4096 << QByteArray("\xc2\x80\xdf\xbf\xe0\xa0\x80\xef\xbf\xbf\xf0\x90\x80\x80\xf4\x8f\xbf\xbf\n")
        << QStringList {QString::fromUcs4(U"\u0080\u07ff\u0800\uffff\U00010000\U0010ffff")};
    // At limit 3 each replacement counts as one unit: "ab" plus the cut-short start fill the first
    // piece, "cd" plus the first invalid byte the second.
    QTest::newRow("invalid bytes count towards the limit")
        << 3 << QByteArray("ab\xe2\x82" "cd\xff\xfe" "e\n") << QStringList {"ab" + bad, "cd" + bad, bad + "e"};
}

// The lines fall the same way whether the bytes come whole, byte by byte, in two
// pieces split anywhere, or in random pieces.
void TestUnits::consoleLinesAnyChunking()
{
    QFETCH(int, limit);
    QFETCH(QByteArray, bytes);
    QFETCH(QStringList, expected);

    // First whole, then one byte per chunk.
    QCOMPARE(linesOf(limit, {bytes}), expected);
    QList<int> everyByte;
    for (int at = 1; at < bytes.size(); ++at)
        everyByte << at;
    QCOMPARE(linesOf(limit, split(bytes, everyByte)), expected);
    // Every split into two pieces, the second starting at at.
    for (int at = 1; at < bytes.size(); ++at)
        QVERIFY2(linesOf(limit, split(bytes, {at})) == expected, qPrintable(QStringLiteral("split at %1").arg(at)));
    // A fixed seed makes every run try the same cuts, so a reported failure repeats.
    QRandomGenerator random(20240307);
    for (int round = 0; round < 200; ++round) {
        QList<int> cuts;
        for (int at = 1; at < bytes.size(); ++at) {
            // About one position in four becomes a cut.
            if (random.bounded(4) == 0)
                cuts << at;
        }
        QVERIFY2(linesOf(limit, split(bytes, cuts)) == expected, qPrintable(describeCuts(cuts)));
    }
}

// Long random texts of whole characters, terminators and NULs, against a small limit:
// any chunking gives what the whole text gives, and no piece is longer than the limit
// or splits a character.
void TestUnits::consoleRandomTextsAnyChunking()
{
    // Whole characters of two, three and four bytes, the same starts cut short, a lone
    // continuation byte and a byte that never begins a character, plus the terminators and NUL.
    const QByteArrayList alphabet = {"a", "b", "\r", "\n", QByteArray(1, '\0'), "\xd0\xb8", "\xe2\x82\xac",
        "\xf0\x9f\x98\x80", "\xe2\x82", "\xf0\x9f\x98", "\x80", "\xff"};
    QRandomGenerator random(77);
    for (int text = 0; text < 40; ++text) {
        // A limit from 2 to 7.
        const int limit = 2 + random.bounded(6);
        QByteArray bytes;
        // Between 50 and 299 alphabet entries.
        const int length = 50 + random.bounded(250);
        for (int i = 0; i < length; ++i) {
            // Mostly line characters, so that lines outgrow the limit.
            const int pick = random.bounded(20);
            // A pick from 0 to 11 takes that entry; 12 to 19 take "a" when even and the four-byte
            // character when odd, so each of these two comes with chance 5/20.
            bytes += alphabet.at(pick < 12 ? pick : pick % 2 == 0 ? 0 : 7);
        }
        const QStringList whole = linesOf(limit, {bytes});
        for (const QString& line : whole) {
            // Sizes count UTF-16 units, so a pair counts two against the limit.
            QVERIFY(line.size() <= limit);
            // No piece ends with the first half of a pair or starts with the second.
            QVERIFY(line.isEmpty() || (!line.back().isHighSurrogate() && !line.front().isLowSurrogate()));
        }
        for (int round = 0; round < 30; ++round) {
            QList<int> cuts;
            for (int at = 1; at < bytes.size(); ++at) {
                // About one position in three becomes a cut.
                if (random.bounded(3) == 0)
                    cuts << at;
            }
            QVERIFY2(linesOf(limit, split(bytes, cuts)) == whole,
                qPrintable(QStringLiteral("limit %1, bytes %2, cuts %3")
                               .arg(limit)
                               .arg(QString::fromLatin1(bytes.toHex()), describeCuts(cuts))));
        }
    }
}

// A reopened port forgets the half character and the half terminator of the last opening;
// the half line waits for the next opening's text.
void TestUnits::consoleReopen()
{
    ConsoleLineSplitter splitter(8);
    // "part" has no terminator, so it waits.
    QCOMPARE(splitter.feed("done\npart"), QStringList {"done"});
    splitter.portReopened();
    // The held half line survives the reopen and is finished by the next text.
    QCOMPARE(splitter.feed("ial\n"), QStringList {"partial"});

    QCOMPARE(splitter.feed("a\r"), QStringList {"a"});
    splitter.portReopened();
    // The CR before the reopen no longer pairs with this LF, so the LF is a terminator of its own
    // and ends an empty line.
    QCOMPARE(splitter.feed("\nb\n"), (QStringList {"", "b"}));

    QCOMPARE(splitter.feed("\xd0"), QStringList {});
    splitter.portReopened();
    // The held start byte is forgotten, so the continuation byte arrives alone and becomes one
    // replacement.
    QCOMPARE(splitter.feed("\xb8\n"), QStringList {QString(QChar::ReplacementCharacter)});

    // A half line of the limit is still cut where it would have been without the reopen.
    QCOMPARE(splitter.feed("1234"), QStringList {});
    splitter.portReopened();
    // "1234" plus "5678" reaches the limit and "9" forces the cut, just as without the reopen.
    QCOMPARE(splitter.feed("56789"), QStringList {"12345678"});
    // Only "9" was left over.
    QCOMPARE(splitter.feed("\n"), QStringList {"9"});

    // Without a reopen the same bytes go on where they stopped.
    QCOMPARE(feedAll(splitter, {"x\r", "\n", "\xd0", "\xb8\n"}), (QStringList {"x", "и"}));
}

// ---- zoom drag ----

void TestUnits::zoomedRange_data()
{
    QTest::addColumn<double>("step");
    QTest::addColumn<double>("lower");
    QTest::addColumn<double>("upper");
    QTest::addColumn<int>("pressPixel");
    QTest::addColumn<int>("pixel");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<double>("zoomedLower");
    QTest::addColumn<double>("zoomedUpper");

    // The pixel move times step is added to upper and taken from lower: in the next row 10 * 0.5 =
    // 5 gives (5, 25).
    QTest::newRow("no movement") << 0.5 << 10.0 << 20.0 << 100 << 100 << true << 10.0 << 20.0;
    QTest::newRow("right widens") << 0.5 << 10.0 << 20.0 << 100 << 110 << true << 5.0 << 25.0;
    // -4 * 0.5 = -2 gives (12, 18).
    QTest::newRow("left narrows") << 0.5 << 10.0 << 20.0 << 100 << 96 << true << 12.0 << 18.0;
    // Pixels grow downwards: a vertical axis has a negative step.
    QTest::newRow("down narrows") << -0.5 << 10.0 << 20.0 << 100 << 104 << true << 12.0 << 18.0;
    QTest::newRow("up widens") << -0.5 << 10.0 << 20.0 << 100 << 90 << true << 5.0 << 25.0;
    QTest::newRow("no step, no change") << 0.0 << 10.0 << 20.0 << 100 << 500 << true << 10.0 << 20.0;
    // -10 * 0.5 = -5 gives (15, 15), a range of width zero.
    QTest::newRow("width zero refused") << 0.5 << 10.0 << 20.0 << 100 << 90 << false << 0.0 << 0.0;
    // -20 * 0.5 = -10 gives (20, 10), a range turned round.
    QTest::newRow("inside out refused") << 0.5 << 10.0 << 20.0 << 100 << 80 << false << 0.0 << 0.0;
    QTest::newRow("far inside out refused") << 0.5 << 10.0 << 20.0 << 100 << -5000 << false << 0.0 << 0.0;
    // -1 * 1e-280 gives (1e-280, 2e-280), width 1e-280, which the row expects to be too narrow.
    QTest::newRow("narrower than the smallest range refused")
        << 1e-280 << 0.0 << 3e-280 << 0 << -1 << false << 0.0 << 0.0;
    // 10 * 1e249 = 1e250 on each side gives a width of 2.2e250, which the row expects to be too
    // wide.
    QTest::newRow("wider than the largest range refused") << 1e249 << -1e249 << 1e249 << 0 << 10 << false << 0.0 << 0.0;
    // An empty range at the press is refused even when nothing has moved.
    QTest::newRow("empty press range, no movement") << 0.5 << 10.0 << 10.0 << 100 << 100 << false << 0.0 << 0.0;
}

void TestUnits::zoomedRange()
{
    QFETCH(double, step);
    QFETCH(double, lower);
    QFETCH(double, upper);
    QFETCH(int, pressPixel);
    QFETCH(int, pixel);
    QFETCH(bool, valid);
    QFETCH(double, zoomedLower);
    QFETCH(double, zoomedUpper);

    // A sentinel, so the check can show that a refused zoom leaves the output alone.
    const QCPRange untouched(-7, 7);
    QCPRange zoomed = untouched;
    // The test slot of the same name hides the free function, hence the global scope.
    QCOMPARE(::zoomedRange(step, QCPRange(lower, upper), pressPixel, pixel, zoomed), valid);
    QCOMPARE(zoomed, valid ? QCPRange(zoomedLower, zoomedUpper) : untouched);
}

// Across every pointer position a range is either widened or narrowed about its
// centre, or left alone: never emptied or turned round.
void TestUnits::zoomNeverEmptiesARange()
{
    // An off-centre range of width 9.1.
    const QCPRange atPress(-3.2, 5.9);
    // Both signs and several sizes of step.
    for (const double step : {0.37, -0.37, 0.0455, -9.1}) {
        int accepted = 0;
        for (int pixel = -3000; pixel <= 3000; ++pixel) {
            QCPRange zoomed;
            if (!::zoomedRange(step, atPress, 150, pixel, zoomed))
                continue;
            ++accepted;
            // Any accepted range must keep a positive width.
            QVERIFY2(zoomed.upper > zoomed.lower, qPrintable(rangeText(zoomed)));
            // The centre stays where it was at the press, within a tolerance relative to the new
            // width but never below 1e-9.
            QVERIFY(std::fabs(zoomed.center() - atPress.center()) < 1e-9 * std::max(1.0, zoomed.size()));
        }
        // For each step some moves are accepted and some refused: far enough in one direction
        // turns the range round.
        QVERIFY(accepted > 0 && accepted < 6001);
    }
}

// On a real plot: moves are measured on the scale of the press, a return to the press
// point gives back its ranges, and a logarithmic axis is left alone.
void TestUnits::dragOnAPlot()
{
    QCustomPlot plot;
    // A fixed size keeps the axis rect the same between the press and the measurement.
    plot.setFixedSize(640, 420);
    plot.xAxis->setRange(0, 100);
    plot.yAxis->setRange(-5, 5);
    plot.show();
    // Until the window is shown and laid out, the axis rect has no real size.
    QVERIFY(QTest::qWaitForWindowExposed(&plot));
    plot.replot();

    const QPoint at(320, 200);
    // The press keeps the pointer position, both ranges and the coordinates per pixel at that
    // moment.
    const DragZoomPress press = dragZoomPress(&plot, at);
    QCOMPARE(press.pos, at);
    QCOMPARE(press.xRange, QCPRange(0, 100));
    QCOMPARE(press.yRange, QCPRange(-5, 5));
    const double width = plot.axisRect()->width();
    const double height = plot.axisRect()->height();
    QVERIFY(width > 0 && height > 0);
    // The 100 key units spread over width pixels.
    QCOMPARE(press.xCoordPerPixel, 100 / width);
    // Pixels grow downwards, so the y step is negative: -10 over height.
    QCOMPARE(press.yCoordPerPixel, -10 / height);

    for (const QPoint& offset : {QPoint(60, -40), QPoint(-30, 90), QPoint(200, -150)}) {
        applyDragZoom(&plot, press, at + offset);
        // The labels of the new ranges may change the axis rect; the scale stays the press's.
        plot.replot();
        // Example: offset (60, -40) gives a negative dx and dy, so both ranges widen by those
        // amounts at each end.
        const double dx = -offset.x() * 100 / width;
        const double dy = offset.y() * 10 / height;
        QVERIFY2(closeTo(plot.xAxis->range(), QCPRange(dx, 100 - dx)), qPrintable(rangeText(plot.xAxis->range())));
        QVERIFY2(closeTo(plot.yAxis->range(), QCPRange(-5 + dy, 5 - dy)), qPrintable(rangeText(plot.yAxis->range())));
    }
    // Back at the press point the move is zero, so the press ranges come back exactly.
    applyDragZoom(&plot, press, at);
    QCOMPARE(plot.xAxis->range(), QCPRange(0, 100));
    QCOMPARE(plot.yAxis->range(), QCPRange(-5, 5));

    // A move that would turn the keys inside out leaves them where the last move put them.
    applyDragZoom(&plot, press, at + QPoint(40, 0));
    const QCPRange widened = plot.xAxis->range();
    // A move left by the whole width is -width * 100 / width = -100, which would turn (0, 100)
    // into (100, 0), so it is refused.
    applyDragZoom(&plot, press, at - QPoint(int(width), 0));
    QCOMPARE(plot.xAxis->range(), widened);

    // With a logarithmic key axis the drag must not touch the x range.
    plot.xAxis->setScaleType(QCPAxis::stLogarithmic);
    plot.xAxis->setRange(1, 1000);
    plot.replot();
    const double logHeight = plot.axisRect()->height();
    // A new press after the replot, so the y scale follows the new layout.
    const DragZoomPress logPress = dragZoomPress(&plot, at);
    applyDragZoom(&plot, logPress, at + QPoint(150, 30));
    QCOMPARE(plot.xAxis->range(), QCPRange(1, 1000));
    // The value axis still zooms, measured on the new height.
    const double dy = 30 * 10 / logHeight;
    QVERIFY2(closeTo(plot.yAxis->range(), QCPRange(-5 + dy, 5 - dy)), qPrintable(rangeText(plot.yAxis->range())));
}

// QTEST_MAIN makes the application object the plot widget needs and runs every private slot.
QTEST_MAIN(TestUnits)
#include "tst_units.moc"
