/*
 * Composes the registration script of one class as text, from its object map entry and its own
 * script resource. The pieces are appended in an order that keeps the deeper indented lines
 * beneath the class identifier's key.
 */
#include "ClassRegistration.h"

#include "platform/module/Resources.h"

namespace dv {

QString classRegistrationScript(const ClassEntry& e) {
    const QString name = QString::fromLatin1(e.name);
    // An entry named X without a display name is shown as "X Class"; its identifiers are
    // "DodevAvovo.X" and, with the version, "DodevAvovo.X.1".
    const QString display =
        e.displayName ? QString::fromLatin1(e.displayName) : name + QStringLiteral(" Class");
    const QString progId = QStringLiteral("DodevAvovo.") + name;
    const QString clsid = e.clsid.toString();

    QString s = QStringLiteral("# Registration of %1.\n").arg(name);
    s += QStringLiteral("root HKCR\n"
                        "  key %1.1 = \"%2\"\n"
                        "    key CLSID = \"%3\"\n"
                        "  key %1 = \"%2\"\n"
                        "    key CLSID = \"%3\"\n"
                        "    key CurVer = \"%1.1\"\n"
                        "  noremove key CLSID\n"
                        "    forceremove key %3 = \"%2\"\n"
                        "      key ProgID = \"%1.1\"\n"
                        "      key VersionIndependentProgID = \"%1\"\n"
                        "      forceremove key Programmable\n")
             .arg(progId, display, clsid);
    // "%MODULE%" has no digit after its percent sign, so arg leaves it in the text and fills in
    // only %1.
    if (e.kind == ClassKind::PageControl)
        s += QStringLiteral("      forceremove key Control\n"
                            "      forceremove key Insertable\n"
                            "      forceremove key ToolboxBitmap32 = \"%MODULE%, %1\"\n"
                            "      key MiscStatus = \"0\"\n"
                            "        key 1 = \"131473\"\n"
                            "      key Version = \"1.0\"\n")
                 .arg(e.toolboxBitmap);
    s += QStringLiteral("      key InprocServer32 = \"%MODULE%\"\n"
                        "        value ThreadingModel = \"Apartment\"\n"
                        "      key TypeLib = \"%1\"\n")
             .arg(LIBID_DODEVAVOVOLib.toString());
    // replace changes a string in place, hence the copy of the const text. Unlike arg, it leaves
    // other percent signs in the resource alone.
    const QString own = QString::fromUtf8(loadResource(QStringLiteral("REGISTRY"), e.script));
    return s + QString(own).replace(QStringLiteral("%CLSID%"), clsid);
}

} // namespace dv
