#pragma once

#include <QByteArrayView>
#include <QStringView>
#include <cstdint>

namespace dv {

// Text to a signed 32-bit number: leading white space, an optional sign, then decimal
// digits up to the first non-digit, accumulating with 32-bit wrap. No digits gives 0.
std::int32_t parseNumber(QByteArrayView text);
std::int32_t parseNumber(QStringView text);

} // namespace dv
