#pragma once

#include <QString>
#include <QUrl>
#include <optional>

namespace host {

inline constexpr char kResScheme[] = "res";
// The resource type of pages (type number 23).
inline constexpr char kHtmlResourceType[] = "HTML";

// A library resource named by a res: address.
struct ResAddress {
    // The library file as the address names it (decoded, not yet canonical).
    QString library;
    int id = 0;
};

// The library and number of res://<library path>/%23<n> or res://<library path>/<n>;
// nullopt for anything else (another scheme, a host part, a query, a name that is not a
// positive decimal number, a relative library path).
std::optional<ResAddress> parseResAddress(const QUrl& url);

// The page address the system forms: "res://" + path + "/%23" + id, where the path's
// "%", "#" and "?" are percent-encoded.
QString pageAddress(const QString& library, int id);
// The content address a page control loads: "res://" + path + "/" + id.
QString contentAddress(const QString& library, int id);

} // namespace host
