#include "devicedescription.h"

#include <QXmlStreamReader>

QString cleanedDeviceField(const QString& text) {
    QString out;
    out.reserve(qMin(text.size(), DeviceFieldMaxChars));
    bool pendingBlank = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c.isSpace() || c.category() == QChar::Other_Control) {
            pendingBlank = !out.isEmpty();
            continue;
        }
        // Format characters are invisible but act on the text around them: a direction override
        // or isolate in a name would show the address after it backwards.
        const bool pair =
            c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate();
        const char32_t code = pair ? QChar::surrogateToUcs4(c, text[i + 1]) : c.unicode();
        if (QChar::category(code) == QChar::Other_Format) {
            i += pair ? 1 : 0;
            continue;
        }
        if (pendingBlank) {
            out += u' ';
            pendingBlank = false;
        }
        out += c;
        if (pair) {
            out += text[++i];
        }
        if (out.size() >= DeviceFieldMaxChars) {
            break;
        }
    }
    out.truncate(DeviceFieldMaxChars);
    if (!out.isEmpty() && out.back().isHighSurrogate()) {
        out.chop(1);  // never half a character
    }
    if (out.endsWith(u' ')) {
        out.chop(1);  // the cut fell just after a blank
    }
    return out;
}

std::optional<DeviceDescription> parseDeviceDescription(QByteArrayView xml) {
    QXmlStreamReader reader(xml.toByteArray());
    reader.setNamespaceProcessing(true);
    DeviceDescription description;
    bool inRootDevice = false;
    bool sawRootDevice = false;
    int depth = 0;  // element depth: 1 is the root element, 2 its children
    while (!reader.atEnd()) {
        switch (reader.readNext()) {
            case QXmlStreamReader::DTD:
                return std::nullopt;  // no document type, so no entity can ever be expanded
            case QXmlStreamReader::EntityReference:
                return std::nullopt;
            case QXmlStreamReader::StartElement: {
                ++depth;
                const QStringView name = reader.name();
                if (depth == 2 && !sawRootDevice && name == u"device") {
                    inRootDevice = true;
                    sawRootDevice = true;
                } else if (depth == 3 && inRootDevice) {
                    QString* field = name == u"friendlyName"   ? &description.friendlyName
                                     : name == u"manufacturer" ? &description.manufacturer
                                     : name == u"modelName"    ? &description.modelName
                                                               : nullptr;
                    if (field) {
                        // Only the first of a repeated field counts.
                        const QString text = reader.readElementText();
                        --depth;  // readElementText consumed the end element
                        if (field->isEmpty()) {
                            *field = cleanedDeviceField(text);
                        }
                    }
                }
                break;
            }
            case QXmlStreamReader::EndElement:
                if (depth == 2) {
                    inRootDevice = false;
                }
                --depth;
                break;
            default:
                break;
        }
    }
    if (reader.hasError() || !sawRootDevice || description.manufacturer.isEmpty()) {
        return std::nullopt;
    }
    return description;
}

bool isSupportedReceiverMaker(QStringView manufacturer) {
    return manufacturer.contains(u"denon", Qt::CaseInsensitive) ||
           manufacturer.contains(u"marantz", Qt::CaseInsensitive);
}
