#pragma once

#include <QString>

namespace dv {

// A library path as it goes into a page address: "%", "#" and "?" percent-encoded, so that
// they stay part of the path (the res: handler decodes it again); everything else,
// blanks and letters beyond ASCII included, as it is.
inline QString addressPath(const QString& libraryPath) {
    QString out;
    out.reserve(libraryPath.size());
    for (const QChar c : libraryPath) {
        if (c == u'%')
            out += QStringLiteral("%25");
        else if (c == u'#')
            out += QStringLiteral("%23");
        else if (c == u'?')
            out += QStringLiteral("%3F");
        else
            out += c;
    }
    return out;
}

// The address of a page of the library: "res://", the library's full path, "/%23" and
// the page number.
inline QString pageAddress(const QString& libraryPath, int page) {
    return QStringLiteral("res://") + addressPath(libraryPath) + QStringLiteral("/%23") +
           QString::number(page);
}

// The address of a content page, which a page control loads: "res://", the library's
// full path, "/" and the resource number.
inline QString contentAddress(const QString& libraryPath, int contentPage) {
    return QStringLiteral("res://") + addressPath(libraryPath) + QLatin1Char('/') +
           QString::number(contentPage);
}

} // namespace dv
