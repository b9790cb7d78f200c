#pragma once

#include "Upload.h"
#include "WordStore.h"

#include <variant>

namespace dv::server {

// Reads a search from a query string: value, cypher, word (a prefix), limit and offset.
// limit defaults to defaultLimit and may not exceed maxLimit.
std::variant<Search, Rejection> parseSearch(QByteArrayView query, int defaultLimit, int maxLimit);

} // namespace dv::server
