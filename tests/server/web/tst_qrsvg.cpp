// SPDX-License-Identifier: GPL-3.0-or-later
#include "server/web/qrsvg.h"

#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>
#include <QXmlStreamReader>

// The board's QR code as SVG: well-formed, shaped as the board relies on (quiet zone, one
// path of unit squares, crisp edges, level M), and read back by a real QR decoder from a
// real rendering of the image.
namespace {
struct Symbol {
    int size = 0; // the view box's side, quiet zone included
    QString shapeRendering;
    int paths = 0;
    QString pathData;
};

// The SVG as an XML parser sees it; an empty symbol when it is not well-formed.
Symbol parse(const QByteArray &svg) {
    Symbol symbol;
    QXmlStreamReader xml(svg);
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        const QXmlStreamAttributes attributes = xml.attributes();
        if (xml.name() == u"svg") {
            const QStringList box =
                attributes.value(QStringLiteral("viewBox")).toString().split(u' ');
            if (box.size() == 4 && box[2] == box[3])
                symbol.size = box[2].toInt();
            symbol.shapeRendering = attributes.value(QStringLiteral("shape-rendering")).toString();
        } else if (xml.name() == u"path") {
            ++symbol.paths;
            symbol.pathData = attributes.value(QStringLiteral("d")).toString();
        }
    }
    return xml.hasError() ? Symbol{} : symbol;
}

// The error correction level in the format bits beside the top-left finder (bits 0 to 8
// down column 8 and along row 8, bits 9 to 14 along row 8 to the left): 0 is M, 1 L, 2 H,
// 3 Q.
int errorCorrectionLevel(const QList<QPoint> &darkModules) {
    const auto dark = [&](int column, int row) {
        return darkModules.contains(QPoint(column, row));
    };
    int bits = 0;
    for (int i = 0; i <= 5; ++i)
        bits |= int(dark(8, i)) << i;
    bits |= int(dark(8, 7)) << 6;
    bits |= int(dark(8, 8)) << 7;
    bits |= int(dark(7, 8)) << 8;
    for (int i = 9; i < 15; ++i)
        bits |= int(dark(14 - i, 8)) << i;
    return ((bits ^ 0x5412) >> 13) & 3;
}
} // namespace

class TestQrSvg : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void drawsReadableCode_data();
    void drawsReadableCode();
    void drawsNothingForWhatCannotBeEncoded_data();
    void drawsNothingForWhatCannotBeEncoded();
};

void TestQrSvg::drawsReadableCode_data() {
    QTest::addColumn<QString>("text");
    QTest::newRow("office address") << QStringLiteral("http://192.168.1.20:8080/ticket");
    QTest::newRow("one character") << QStringLiteral("x");
    QTest::newRow("host name, query, characters HTML escapes")
        << QStringLiteral("https://hivas.varoshaza.example/ticket?a=1&b=\"2\"<3>");
    QTest::newRow("long address") << QStringLiteral("http://ugyfelhivo.example/") +
                                         QString(200, u'a') + QStringLiteral("/ticket");
}

void TestQrSvg::drawsReadableCode() {
    QFETCH(QString, text);
    const QByteArray svg = qrSvg(text);
    const Symbol symbol = parse(svg);
    // Versions 1 to 40 are 21 to 177 modules wide, 4 more for each; 8 modules of quiet zone.
    QVERIFY2(symbol.size >= 21 + 8 && symbol.size <= 177 + 8 && (symbol.size - 8 - 21) % 4 == 0,
             svg.left(200).constData());
    QCOMPARE(symbol.shapeRendering, QStringLiteral("crispEdges"));
    QCOMPARE(symbol.paths, 1);

    const QRegularExpression square(QStringLiteral(R"(M(\d+),(\d+)h1v1h-1z)"));
    QList<QPoint> dark;
    qsizetype covered = 0;
    for (const QRegularExpressionMatch &match : square.globalMatch(symbol.pathData)) {
        const QPoint module(match.captured(1).toInt() - 4, match.captured(2).toInt() - 4);
        const int width = symbol.size - 8;
        QVERIFY2(module.x() >= 0 && module.y() >= 0 && module.x() < width && module.y() < width,
                 "a dark module in the quiet zone");
        dark.append(module);
        covered += match.capturedLength();
    }
    QCOMPARE(covered, symbol.pathData.size()); // nothing but unit squares
    QCOMPARE(errorCorrectionLevel(dark), 0);

    const QString renderer = QStandardPaths::findExecutable(QStringLiteral("rsvg-convert"));
    const QString decoder = QStandardPaths::findExecutable(QStringLiteral("zbarimg"));
    if (renderer.isEmpty() || decoder.isEmpty())
        QSKIP("rsvg-convert (librsvg2-bin) or zbarimg (zbar-tools) is not installed: the code "
              "is not read back");
    QTemporaryDir folder;
    QFile file(folder.filePath(QStringLiteral("qr.svg")));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(svg);
    file.close();
    const QString png = folder.filePath(QStringLiteral("qr.png"));
    QCOMPARE(
        QProcess::execute(renderer, {QStringLiteral("--width=800"), QStringLiteral("--height=800"),
                                     QStringLiteral("--output=") + png, file.fileName()}),
        0);
    QProcess zbar;
    zbar.start(decoder, {QStringLiteral("--raw"), QStringLiteral("-q"), png});
    QVERIFY(zbar.waitForFinished(30000));
    QCOMPARE(zbar.exitCode(), 0);
    QByteArray decoded = zbar.readAllStandardOutput();
    QVERIFY(decoded.endsWith('\n'));
    decoded.chop(1);
    QCOMPARE(QString::fromUtf8(decoded), text);
}

void TestQrSvg::drawsNothingForWhatCannotBeEncoded_data() {
    QTest::addColumn<QString>("text");
    QTest::newRow("empty") << QString();
    QTest::newRow("NUL inside") << QStringLiteral("http://a/") + QChar(0) + QStringLiteral("b");
    // Level M holds at most 2331 bytes.
    QTest::newRow("too long for any version") << QString(2332, u'a');
}

void TestQrSvg::drawsNothingForWhatCannotBeEncoded() {
    QFETCH(QString, text);
    QCOMPARE(qrSvg(text), QByteArray());
}

QTEST_GUILESS_MAIN(TestQrSvg)
#include "tst_qrsvg.moc"
