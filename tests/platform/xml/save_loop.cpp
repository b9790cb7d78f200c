// Saves one of two documents over the same file again and again until killed.
#include "platform/xml/XmlDocument.h"

#include <QCoreApplication>

int main(int argc, char** argv) {
    if (argc != 3)
        return 2;
    const QString path = QString::fromLocal8Bit(argv[1]);
    const int records = QByteArray(argv[2]).toInt();
    xml::Document docs[2];
    for (int v = 0; v < 2; ++v) {
        QByteArray text = "<root>";
        for (int i = 0; i < records; ++i)
            text += "<Object Word=\"w" + QByteArray::number(i) + "\" Version=\"" +
                    QByteArray::number(v) + "\"/>";
        text += "</root>";
        if (!docs[v].loadXml(text))
            return 3;
    }
    for (unsigned n = 0;; ++n)
        if (!docs[n % 2].save(path))
            return 4;
}
