// SPDX-License-Identifier: GPL-3.0-or-later
#include "server/web/qrsvg.h"

#include <memory>
#include <qrencode.h>

namespace {
constexpr int quietZone = 4;

struct QrCodeFree {
    void operator()(QRcode *code) const { QRcode_free(code); }
};
} // namespace

QByteArray qrSvg(const QString &text) {
    if (text.isEmpty() || text.contains(QChar(0)))
        return {};
    // Digits and capitals go in the denser modes, the rest byte by byte: the smallest
    // symbol, which reads best from afar.
    const std::unique_ptr<QRcode, QrCodeFree> code(
        QRcode_encodeString(text.toUtf8().constData(), 0, QR_ECLEVEL_M, QR_MODE_8, 1));
    if (!code)
        return {};
    const int width = code->width;
    const int size = width + 2 * quietZone;
    QByteArray path;
    for (int y = 0; y < width; ++y)
        for (int x = 0; x < width; ++x)
            if (code->data[y * width + x] & 1) // bit 0: a dark module
                path += 'M' + QByteArray::number(x + quietZone) + ',' +
                        QByteArray::number(y + quietZone) + "h1v1h-1z";
    const QByteArray side = QByteArray::number(size);
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 " +
           side + ' ' + side + "\" shape-rendering=\"crispEdges\"><rect width=\"" + side +
           "\" height=\"" + side + "\" fill=\"#fff\"/><path fill=\"#000\" d=\"" + path +
           "\"/></svg>\n";
}
