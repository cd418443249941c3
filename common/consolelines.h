#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// UTF-8 decoded byte by byte, so that a character split between arrivals is joined and
// the text does not depend on where an arrival ends, invalid bytes included: each byte
// that cannot begin a character, and each begun character cut short, however far it got,
// becomes one replacement character.
class Utf8StreamDecoder
{
public:
    // The text that `bytes` completes; a begun character waits for the next call.
    QString decode(const QByteArray& bytes);
    // Forgets a begun character.
    void reset();

private:
    void begin(int needed, char32_t leadBits, uchar lower, uchar upper);
    bool take(uchar byte, QString& text);

    int bytesNeeded = 0;
    int bytesSeen = 0;
    char32_t codePoint = 0;
    uchar lowerBoundary = 0x80;
    uchar upperBoundary = 0xBF;
};

// Cuts the bytes that a raw serial line delivers into the lines of the console: UTF-8
// decoded as above, NUL bytes dropped, lines ended by CR, LF, CR LF or LF CR (a pair split
// between two arrivals is one terminator), and a line that runs past `lineLimit`
// characters without an end shown in pieces of that length (a line of exactly the limit
// waits for its next character, which may end it). The text, and with it the lines and
// pieces, comes out the same however the bytes were chunked.
class ConsoleLineSplitter
{
public:
    explicit ConsoleLineSplitter(int lineLimit);

    // The complete lines (and full pieces) that `bytes` finishes, in order.
    QStringList feed(const QByteArray& bytes);
    // The port was opened again: a half character and a half terminator belonged to the
    // last opening and are forgotten; an unfinished line is kept, for the next opening's
    // text to complete.
    void portReopened();

private:
    int lineLimit;
    Utf8StreamDecoder decoder;
    QString pending;
    QChar pairedTerminatorExpected;
};
