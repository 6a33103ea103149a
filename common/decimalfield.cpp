#include "common/decimalfield.h"

QByteArray decimalField(long long value, int width) {
    return QByteArray::number(value).rightJustified(width, ' ');
}
